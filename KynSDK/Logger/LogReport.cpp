/*
 * Carries out the server's log pushes. A control push stores a level and end time in DataStore,
 * and a repeating timer re-checks that setting until the end passes. An upload push that passes
 * its address checks either starts an HttpLogReportRequest or is handed to DataStore to wait for a
 * fitting network. isUploading_, upload_ and the timer sit under the recursive mutex_, while the
 * shared instance and the request channel each sit under a global mutex. Upload endings come back
 * through the delegate methods, and network changes through the observer registered in start().
 */
#include "KynSDK/Logger/LogReport.h"

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/LogCtrlInfo.h"
#include "KynSDK/Configuration/LogUploadInfo.h"
#include "KynSDK/KSLogger/KynLogPath.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/HttpLogReportRequest.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "KynSDK/Logger/LogRequestChannel.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {

std::mutex gLogReportInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<LogReport>> gLogReportInstanceHolder;
constinit std::shared_ptr<LogReport>& gLogReportInstance = *gLogReportInstanceHolder;
std::mutex gChannelMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<LogRequestChannel>> gChannelHolder;
constinit std::shared_ptr<LogRequestChannel>& gChannel = *gChannelHolder;

platform::Reachability::Status networkKind() {
  return platform::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus();
}

int32_t nowSeconds() {
  return static_cast<int32_t>(platform::Date::now().timeIntervalSince1970());
}

}  // namespace

// start() runs only after make_shared because it needs weak_from_this(), which is empty inside the
// constructor, so the observer would never reach the object.
std::shared_ptr<LogReport> LogReport::sharedInstance() {
  std::lock_guard lock(gLogReportInstanceMutex);
  if (!gLogReportInstance) {
    gLogReportInstance = std::make_shared<LogReport>();
    gLogReportInstance->start();
  }
  return gLogReportInstance;
}

// The instance is moved out under the instance mutex, then its timer and observer are dropped
// outside it, so a later sharedInstance() builds and starts a fresh object.
void LogReport::resetForTesting() {
  std::shared_ptr<LogReport> old;
  {
    std::lock_guard lock(gLogReportInstanceMutex);
    old = std::move(gLogReportInstance);
  }
  if (old) {
    old->stopMonitorTimer();
    old->networkObserver_.reset();
  }
  setRequestChannel(nullptr);
}

void LogReport::takeOverOnCurrentThread() {
  std::shared_ptr<LogReport> report;
  {
    std::lock_guard lock(gLogReportInstanceMutex);
    report = gLogReportInstance;
  }
  if (!report) return;
  bool monitoring = false;
  std::shared_ptr<HttpLogReportRequest> upload;
  {
    std::lock_guard lock(report->mutex_);
    monitoring = report->monitorTimer_ != nullptr;
    upload = std::move(report->upload_);
    // Clearing the flag in the same step as taking upload_ lets the startUploadLog below pass its
    // one-at-a-time check.
    if (upload) report->isUploading_ = false;
  }
  // Stopping first matters because startMonitorTimer returns early while the old timer is still
  // valid, and no timer would then be made on this thread's loop; processLogControlCmd restarts it
  // here, or applies 0 if the period ended.
  if (monitoring) {
    report->stopMonitorTimer();
    report->processLogControlCmd();
  }
  if (upload) {
    upload->abandon();
    report->startUploadLog(upload->info());
  }
}

void LogReport::setRequestChannel(std::shared_ptr<LogRequestChannel> channel) {
  std::lock_guard lock(gChannelMutex);
  gChannel = std::move(channel);
}

std::shared_ptr<LogRequestChannel> LogReport::requestChannel() {
  std::lock_guard lock(gChannelMutex);
  return gChannel;
}

LogReport::LogReport() = default;

LogReport::~LogReport() {
  if (monitorTimer_) monitorTimer_->invalidate();
}

void LogReport::start() {
  std::weak_ptr<LogReport> weak = weak_from_this();
  networkObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      kNetworkChangedNotification, platform::Value(), [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->reachabilityChanged();
      });
}

void LogReport::applyLogLevel(int32_t level) {
  KynLogger::instance()->setLogLevel(level);
  OrvoLog::setLogLevel(level + 1);
  KYN_LOG(0, "setLogLevel:{}", level);
}

// ---- log control ----

void LogReport::handleLogCtrlSetting(const std::optional<LogControlOrder>& order) {
  KYN_LOG(3, "entry");
  if (!order) return;
  auto info = std::make_shared<LogCtrlInfo>(
      order->logLevel, platform::Date::now().addingTimeInterval(static_cast<double>(order->durationSeconds)));
  DataStore::sharedInstance()->updateLogCtrlInfo(info);
  processLogControlCmd();
  // The level is applied before the server is answered, and the reply status is always 0.
  responseLogControl();
  KYN_LOG(3, "exit");
}

void LogReport::processLogControlCmd() {
  auto info = DataStore::sharedInstance()->logCtrlInfo();
  // Level 0 is applied whenever there is no stored setting, no end time, or an ended period.
  int32_t level = 0;
  // An end time not later than now has passed (a push with a duration of 0 expires at once).
  if (!info || !info->endTime() || *info->endTime() <= platform::Date::now()) {
    stopMonitorTimer();
  } else {
    level = info->logLevel();
    startMonitorTimer();
  }
  applyLogLevel(level);
}

void LogReport::startMonitorTimer() {
  std::lock_guard lock(mutex_);
  // Each tick calls processLogControlCmd, which calls this again; the early return keeps one timer
  // instead of stacking a new one every tick.
  if (monitorTimer_ && monitorTimer_->isValid()) return;
  std::weak_ptr<LogReport> weak = weak_from_this();
  monitorTimer_ = platform::Timer::scheduledSeconds(kMonitorInterval, true, [weak] {
    if (auto self = weak.lock()) self->processLogControlCmd();
  });
}

void LogReport::stopMonitorTimer() {
  std::shared_ptr<platform::Timer> timer;
  {
    std::lock_guard lock(mutex_);
    timer = std::move(monitorTimer_);
  }
  if (timer) timer->invalidate();
}

bool LogReport::isMonitoring() const {
  std::lock_guard lock(mutex_);
  return monitorTimer_ && monitorTimer_->isValid();
}

void LogReport::responseLogControl() {
  if (auto channel = requestChannel()) channel->sendLogControlResponse(nowSeconds(), 0);
}

void LogReport::responseLogUpload() {
  if (auto channel = requestChannel()) channel->sendLogUploadResponse(nowSeconds());
}

// ---- log upload ----

std::shared_ptr<LogUploadInfo> LogReport::convertToUploadInfo(const LogUploadOrder& order) {
  auto info = std::make_shared<LogUploadInfo>();
  info->setTime(order.time);
  info->setReportLogLevel(order.logLevel);
  info->setReportBeginTime(order.startTime);
  info->setReportEndTime(order.endTime);
  KYN_LOG(2, "Start Date = {}, End Date = {}", order.startTime, order.endTime);
  info->setIp(kynRepairUtf8(order.reportIp));
  // The wire carries the port in a signed 16-bit field: read it as the unsigned port it is.
  info->setPort(static_cast<uint16_t>(order.reportPort));
  info->setPriority(order.priority);
  info->setMaxLogLines(order.maxLogLines);
  return info;
}

// An address matches if it appears in any of the five lists; the optimum and detect lists may be
// absent and then count as empty, and null entries are skipped.
bool LogReport::isConfiguredServer(const std::string& ip) {
  auto table = CacheTable::sharedInstance();
  std::vector<IpInfoList> lists = {table->getOptimumIpList().value_or(IpInfoList{}),
                                   table->getDetectIpList().value_or(IpInfoList{}), table->getInstalledIpList(),
                                   table->getBackupRptIpList(), table->getBackupPicRptIpList()};
  for (const auto& list : lists)
    for (const auto& entry : list)
      if (entry && entry->ip() == ip) return true;
  return false;
}

void LogReport::handleLogUploadReq(const std::optional<LogUploadOrder>& order) {
  if (!order) {
    KYN_LOG(0, "request == NULL");
    return;
  }
  // The order is answered before any check, so a rejected order is still acknowledged.
  responseLogUpload();
  KYN_LOG(3,
          "time = {}, loglevel = {}, starttime = {}, endtime = {}, report_ip = {}, report_port = {}, priority = {}, "
          "maxLogLines = {}",
          order->time, order->logLevel, order->startTime, order->endTime, kynRepairUtf8(order->reportIp),
          static_cast<uint16_t>(order->reportPort), order->priority, order->maxLogLines);
  auto info = convertToUploadInfo(*order);
  // All three must hold: a valid address, a nonzero port (the 16-bit cast turns a wire value of -1
  // into port 65535), and membership in the configured lists.
  if (isValidIpAddress(info->ip()) && info->port() > 0 && isConfiguredServer(info->ip())) {
    beginUploadLog(info);
    KYN_LOG(3, "exit");
  } else {
    KYN_LOG(0, "无效上传log的IP或端口");
  }
}

void LogReport::beginUploadLog(const std::shared_ptr<LogUploadInfo>& info) {
  auto kind = networkKind();
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    // Example: on WWAN an order of priority 0 starts but one of priority 1 does not; on Wi-Fi any
    // priority starts; an order arriving while an upload runs, or with no network, goes to
    // updateLogUploadInfo(info, false) instead.
    if (!isUploading_ && kind == platform::Reachability::Status::ReachableViaWiFi) start = true;
    if (!isUploading_ && kind == platform::Reachability::Status::ReachableViaWWAN && info->priority() <= 0)
      start = true;
    if (!start) DataStore::sharedInstance()->updateLogUploadInfo(info, false);
  }
  if (start) startUploadLog(info);
}

void LogReport::startUploadLog(const std::shared_ptr<LogUploadInfo>& info) {
  {
    std::lock_guard lock(mutex_);
    // Checking and setting in one locked step keeps uploads one at a time; a second caller returns
    // here without doing anything.
    if (isUploading_) return;
    isUploading_ = true;
  }
  KYN_LOG(2, "startUploadLog level:{} begin:{} end:{}", info->reportLogLevel(), info->reportBeginTime(),
          info->reportEndTime());
  auto request = HttpLogReportRequest::create(info, requestChannel());
  request->setDelegate(weak_from_this());
  {
    std::lock_guard lock(mutex_);
    upload_ = request;
  }
  request->start();
}

// Runs on every ending, success or not, so the flag is cleared and the info is passed with true in
// each case.
void LogReport::uploadEnded(const std::shared_ptr<LogUploadInfo>& info) {
  std::lock_guard lock(mutex_);
  isUploading_ = false;
  upload_.reset();
  DataStore::sharedInstance()->updateLogUploadInfo(info, true);
}

void LogReport::didUploadSuccess(const std::shared_ptr<LogUploadInfo>& info) {
  KYN_LOG(3, "Upload log success, remove from cache list.");
  // Only a success chains to the next waiting upload; after a failure or timeout the next one
  // waits for reachabilityChanged or a new order.
  uploadEnded(info);
  uploadNextLog();
}

void LogReport::didUploadFail(const std::shared_ptr<LogUploadInfo>& info, int32_t error) {
  KYN_LOG(0, "Upload fail : {}", error);
  uploadEnded(info);
}

void LogReport::didUploadTimeout(const std::shared_ptr<LogUploadInfo>& info) {
  KYN_LOG(0, "Upload timeout");
  uploadEnded(info);
}

// Starts the first list entry the current network allows, by the same Wi-Fi/WWAN rule as
// beginUploadLog; with no network nothing starts.
void LogReport::uploadNextLog() {
  auto kind = networkKind();
  auto list = DataStore::sharedInstance()->logUploadList().value_or(LogUploadList{});
  for (const auto& info : list) {
    if (kind == platform::Reachability::Status::ReachableViaWiFi ||
        (kind == platform::Reachability::Status::ReachableViaWWAN && info->priority() <= 0)) {
      startUploadLog(info);
      return;
    }
  }
}

void LogReport::reachabilityChanged() {
  auto kind = networkKind();
  auto list = DataStore::sharedInstance()->logUploadList().value_or(LogUploadList{});
  // startUploadLog is called for every eligible entry, but only the first gets past its
  // isUploading_ check; priority < 1 here matches <= 0 elsewhere.
  for (const auto& info : list) {
    if (kind == platform::Reachability::Status::ReachableViaWWAN) {
      if (info->priority() < 1) startUploadLog(info);
    } else if (kind == platform::Reachability::Status::ReachableViaWiFi) {
      KYN_LOG(3, "Send cached log upload request : time = {}", info->time());
      startUploadLog(info);
    }
  }
}

bool LogReport::isUploading() const {
  std::lock_guard lock(mutex_);
  return isUploading_;
}

// ---- the account SDK ----

void LogReport::log(const std::string& file, const std::string& /*func*/, int32_t line, const std::string& msg) {
  // Only the file part from KynLogPath and the line number go in front of the message; the
  // function name is not written.
  KynLogger::instance()->logString(fmt::format("|{}({})|{}\n", KynLogPath::getPathFileName(file), line, msg));
}

void LogReport::loginInfo(const platform::Value& record) {
  KynReportMgr::instance()->reportOrvoLoginLog(record);
}

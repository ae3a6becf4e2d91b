/*
 * Keeps the statistics of the session manager's attempts to open the long connection. sessionRun
 * clears the attempt, stamps its begin time and starts a one-shot timer. openSessionError adds
 * each failed address to sTrace_. openSessionSuccess or openSessionFail then ends the attempt, and
 * haveReport_ keeps it to one opensession report. If no report comes before the timer fires, the
 * timer files the opensession.time record; openSessionReport_ keeps that record single until
 * stopOpenSessionTimer clears it. On failure, network details go into the diary (this object's own
 * trace), while failCnt_ counts consecutive failures across attempts.
 */
#include "KynSDK/Protocol/SessionMgrLog.h"

#include <chrono>

#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/SessionLog.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/NumberCast.h"

namespace {
constexpr const char* kNull = "(null)";
}

SessionMgrLog::SessionMgrLog() : random_([] { return platform::Random::shared().next(); }) {}

// The timer's callback captures this, so the destructor invalidates the timer first.
SessionMgrLog::~SessionMgrLog() {
  stopOpenSessionTimer();
}

void SessionMgrLog::appendDiary(const std::string& text) {
  std::string diary = trace() + text;
  // Past the limit, the oldest text is cut down to half the limit, not just to the limit. Example:
  // at 16400 bytes, 8208 are erased and the newest 8192 remain, leaving room for more text before
  // the next cut.
  if (diary.size() > kMaxDiaryLength) diary.erase(0, diary.size() - kMaxDiaryLength / 2);
  setTrace(std::move(diary));
}

void SessionMgrLog::resetAttempt() {
  beginTime_ = 0;
  finishTime_ = 0;
  haveReport_ = false;
  // failCnt_ and lastResult_ are left alone, so consecutive failures keep counting across
  // attempts.
  sTrace_.reset();
  theEndModel_.reset();
}

void SessionMgrLog::sessionRun() {
  resetAttempt();
  beginTime_ = SessionLog::now();
  haveReport_ = false;
  startOpenSessionTimer();
}

int32_t SessionMgrLog::costTime() {
  finishTime_ = SessionLog::now();
  // Without sessionRun the begin time is 0; taking now as the begin makes the cost 0.
  if (beginTime_ == 0) beginTime_ = finishTime_;
  return platform::saturatingCast<int32_t>((finishTime_ - beginTime_) * 1000);
}

const char* SessionMgrLog::descProtocol(int32_t protocol) {
  if (protocol == 0) return "TCP";
  if (protocol == 1) return "HTTP";
  return nullptr;
}

const char* SessionMgrLog::descIPType(int32_t type) {
  switch (type) {
    case SessionLog::kTypeUnknow:
      return "Unknow";
    case SessionLog::kTypeOptimum:
      return "Optimum";
    case SessionLog::kTypeRedirect:
      return "Redirect";
    case SessionLog::kTypeLatest:
      return "Latest";
    case SessionLog::kTypeDNS:
      return "DNS";
    case SessionLog::kTypeBackup:
      return "Backup";
    case SessionLog::kTypeCDN:
      return "CDN";
    case SessionLog::kTypeDEV:
      return "DEV";
    default:
      return nullptr;
  }
}

std::string SessionMgrLog::ipModelDetail(const std::optional<Address>& address) {
  // A missing address prints every field as (null), with port 0.
  if (!address) return fmt::format("ip:{} port:0 protocol:{} type:{}", kNull, kNull, kNull);
  const char* protocol = descProtocol(address->protocol);
  const char* type = descIPType(address->type);
  return fmt::format("ip:{} port:{} protocol:{} type:{}", address->ip, address->port, protocol ? protocol : kNull,
                     type ? type : kNull);
}

int32_t SessionMgrLog::ipCode() const {
  return SessionLog::ipCodeOf(theEndModel_ ? theEndModel_->type : SessionLog::kTypeUnknow);
}

int32_t SessionMgrLog::backgroundCode() {
  return DataStore::sharedInstance()->isAppBackground() ? 8 : 7;
}

void SessionMgrLog::openSessionSuccess(const std::optional<Address>& address, bool isRedirect) {
  // Any success, even through a redirect, clears the consecutive fail count and the last result.
  failCnt_ = 0;
  lastResult_ = 0;
  sTrace_.traceFormat("[{}](r:{}) Succ", ipModelDetail(address), isRedirect ? 1 : 0);
  // A redirect success only tells the renewal handler: it neither reports nor sets haveReport_, so
  // the attempt can still report later.
  if (isRedirect) {
    if (renewResult_) renewResult_(true);
    return;
  }
  if (haveReport_) return;
  haveReport_ = true;
  // Example: in the foreground (7) through a DNS address (ipCodeOf 2), the success code is 72.
  beginReport(getSuccessCode(), address ? std::optional<std::string>(address->ip) : std::nullopt,
              address ? address->port : 0, sTrace_.trace());
}

void SessionMgrLog::openSessionError(const std::optional<Address>& address, bool isRedirect, int32_t result,
                                     const std::optional<std::string>& msg) {
  lastResult_ = result;
  // The leading newline puts each failed address on its own trace line.
  sTrace_.traceFormat("\n[{}](r:{}) Fail(ret:{} msg:{})", ipModelDetail(address), isRedirect ? 1 : 0, result,
                      msg.value_or(kNull));
}

void SessionMgrLog::openSessionFail() {
  // The count goes up before notifyFailEvent, so the sampling sees this failure.
  failCnt_ += 1;
  notifyFailEvent();
  // The negated success code, e.g. -72 for a foreground DNS address. The .nr and .noroute paths
  // only log it and file -633 or -634 instead.
  const int32_t code = getFailCode();
  // The network details go into the diary, not sTrace_, so they are written even when the attempt
  // has already reported.
  appendTraceInfo();
  if (haveReport_) {
    KYN_LOG(0, "已经上报过，不再上报");
    return;
  }
  haveReport_ = true;
  if (!isNetReachable()) {
    KYN_LOG(0, "当前网络不能，上报notReachable的错误命令");
    reportNotReachable(code, sTrace_.trace());
  } else if (lastResult_ == 2) {
    KYN_LOG(0, "最后一次连接的状态为HostNotReachable");
    reportNoRouteToHost(code, sTrace_.trace());
  } else {
    beginReport(code, theEndModel_ ? std::optional<std::string>(theEndModel_->ip) : std::nullopt,
                theEndModel_ ? theEndModel_->port : 0, sTrace_.trace());
  }
}

bool SessionMgrLog::shouldPostFailEvent() {
  // Posts only on every third consecutive failure, and then only on a one-in-samples draw. With
  // the default of 100, a third failure posts about once in 100 times.
  if (failCnt_ % 3 != 0) return false;
  int32_t samples = DataStore::sharedInstance()->commonParm()->reportSessoinFailSamples();
  if (samples < 1) samples = 100;
  return random_() % static_cast<uint32_t>(samples) == 0;
}

void SessionMgrLog::notifyFailEvent() {
  if (!shouldPostFailEvent()) return;
  if (platform::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() ==
      platform::Reachability::Status::NotReachable) {
    return;
  }
  platform::NotificationCenter::defaultCenter().postNotificationName(kOpenSessionFailEvent, platform::Value(failCnt_));
}

std::string SessionMgrLog::carrierName() {
  return platform::Carrier::carrierName().value_or(kNull);
}

std::optional<std::string> SessionMgrLog::getWiFiInfo() {
  auto bssid = platform::Reachability::wifiBSSID();
  if (!bssid) return std::nullopt;
  std::string name = "wifi";
  // The first interface that is up and not loopback names the Wi-Fi line; with none, the name
  // stays "wifi".
  for (const auto& interface : platform::Device::interfaces()) {
    if (interface.isUp() && !interface.isLoopback()) {
      name = interface.name;
      break;
    }
  }
  return fmt::format("{} => BSSID:{};", name, *bssid);
}

void SessionMgrLog::appendTraceInfo() {
  std::string text;
  // Only cellular and Wi-Fi add a network line; any other status adds just the fail count.
  switch (platform::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus()) {
    case platform::Reachability::Status::ReachableViaWWAN:
      text += fmt::format(" 运营商:{} ", carrierName());
      break;
    case platform::Reachability::Status::ReachableViaWiFi:
      text += fmt::format(" WIFI:{} ", getWiFiInfo().value_or(kNull));
      break;
    default:
      break;
  }
  text += fmt::format("连续失败次数:{}", failCnt_);
  appendDiary(text);
}

bool SessionMgrLog::isNetReachable() {
  const auto begin = platform::Clock::now();
  auto status = platform::Reachability::reachabilityWithHostName(kProbeHost)->currentReachabilityStatus();
  // The probe is timed and logged; any status other than NotReachable counts as reachable.
  const double cost = platform::toSeconds(platform::Clock::now() - begin);
  KYN_LOG(2, "isNetReachable timecost:{:.4f} result:{}", cost, static_cast<int>(status));
  return status != platform::Reachability::Status::NotReachable;
}

void SessionMgrLog::beginReport(int32_t code, const std::optional<std::string>& ip, int32_t port,
                                const std::string& detail) {
  const int32_t cost = costTime();
  const char* command =
      DataStore::sharedInstance()->isAppBackground() ? "kyn.internal.opensession.bg" : "kyn.internal.opensession";
  SessionLog::report(command, code, cost, ip, port, detail);
  // A report through beginReport also files the first-opening time; the .nr and .noroute reports
  // do not.
  openSessionTimeReportLog(static_cast<uint32_t>(cost), code);
}

void SessionMgrLog::reportNotReachable(int32_t code, const std::string& trace) {
  const int32_t cost = costTime();
  KYN_LOG(2, "OpenSession(NotReachable) result:{} timecost:{}", code, cost);
  SessionLog::report("kyn.internal.opensession.nr", -633, cost,
                     theEndModel_ ? std::optional<std::string>(theEndModel_->ip) : std::nullopt,
                     theEndModel_ ? theEndModel_->port : 0, trace);
}

void SessionMgrLog::reportNoRouteToHost(int32_t code, const std::string& trace) {
  const int32_t cost = costTime();
  KYN_LOG(2, "OpenSession(NoRouteToHost) result:{} timecost:{}", code, cost);
  SessionLog::report("kyn.internal.opensession.noroute", -634, cost,
                     theEndModel_ ? std::optional<std::string>(theEndModel_->ip) : std::nullopt,
                     theEndModel_ ? theEndModel_->port : 0, trace);
}

void SessionMgrLog::openSessionTimeReportLog(uint32_t milliseconds, int32_t code) {
  // openSessionReport_ lets this record go out once, whether reached from beginReport or from the
  // timer, until stopOpenSessionTimer clears the flag.
  if (openSessionReport_) return;
  openSessionReport_ = true;
  KYN_LOG(2, "openSessionTimeReportLog... timecost {}毫秒, uin {}, ret {}", milliseconds,
          DataStore::sharedInstance()->getCurUin(), code);
  SessionLog::report("kyn.internal.opensession.time", code, static_cast<int32_t>(milliseconds), std::nullopt, 0,
                     std::string());
}

void SessionMgrLog::startOpenSessionTimer() {
  // The timer is not restarted while it runs or after the time record has been filed.
  if (openSessionReport_ || openSessionTimer_) return;
  int32_t seconds = DataStore::sharedInstance()->commonParm()->openSessionTimeCost();
  // A configured time below 1 second falls back to 30 seconds.
  if (seconds < 1) seconds = 30;
  openSessionTimer_ = platform::Timer::scheduledSeconds(seconds, false, [this] { openSessionTimeout(); });
}

void SessionMgrLog::stopOpenSessionTimer() {
  if (openSessionTimer_) openSessionTimer_->invalidate();
  openSessionTimer_.reset();
  // Clearing openSessionReport_ here lets a later sessionRun time and report a first opening
  // again.
  openSessionReport_ = false;
}

void SessionMgrLog::openSessionTimeout() {
  if (openSessionReport_) return;
  int32_t seconds = DataStore::sharedInstance()->commonParm()->openSessionTimeCost();
  if (seconds < 1) seconds = 30;
  // With no report by the deadline, the cost is the whole wait: 30 seconds gives 30000 ms. The ret
  // is 0 when the manager's state is 2, and -1 otherwise, including when no state provider is set.
  const bool available = managerState_ && managerState_() == 2;
  openSessionTimeReportLog(static_cast<uint32_t>(seconds) * 1000, available ? 0 : -1);
}

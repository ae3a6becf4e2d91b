/*
 * Collects statistics records from three entries (generic events, account-SDK login logs and
 * ticket-request results), keeps them in a KynReportQueue, and flushes them as one zlib-compressed
 * form to the report URL. Each entry takes the recursive lock_ and adds a record when sampling
 * lets it through. It then runs checkToReport(), which posts once the queue is due by count or by
 * time; reportLocalData() posts without that check. The connection answers through
 * didConnectionFinished() or didConnectionFailed(), which settle the in-flight batch. A login log
 * forces the next generic event through sampling.
 */
#include "KynSDK/Logger/KynReportMgr.h"

#include <fmt/format.h>
#include <zlib.h>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/KSCommon.h"
#include "KynSDK/Logger/KynBaseURLConnection.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Random.h"

namespace {
std::mutex gKynReportMgrInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<KynReportMgr>> gKynReportMgrInstanceHolder;
constinit std::shared_ptr<KynReportMgr>& gKynReportMgrInstance = *gKynReportMgrInstanceHolder;
std::mutex gURLMutex;
// Read and written only under gURLMutex; setReportBaseURL() affects only posts started after it.
std::string gBaseURL = "http://kynstat.twynhome.example";

std::string text(const std::optional<std::string>& v) {
  return v.value_or("(null)");
}

std::optional<std::string> stringField(const platform::Value& record, const char* key) {
  const platform::Value& v = record[key];
  if (v.isNull()) return std::nullopt;
  // A present non-string value, such as a number, is written as its description rather than
  // dropped.
  return v.isString() ? v.string() : v.description();
}
}  // namespace

std::shared_ptr<KynReportMgr> KynReportMgr::instance() {
  std::lock_guard lock(gKynReportMgrInstanceMutex);
  if (!gKynReportMgrInstance) gKynReportMgrInstance = std::make_shared<KynReportMgr>();
  return gKynReportMgrInstance;
}

void KynReportMgr::resetForTesting() {
  std::lock_guard lock(gKynReportMgrInstanceMutex);
  gKynReportMgrInstance.reset();
}

void KynReportMgr::setReportBaseURL(std::string baseURL) {
  std::lock_guard lock(gURLMutex);
  gBaseURL = std::move(baseURL);
}

std::string KynReportMgr::reportURL() {
  std::lock_guard lock(gURLMutex);
  return gBaseURL + kReportPath;
}

// The common fields are captured once here, so app info changed later does not reach this
// manager's posts.
KynReportMgr::KynReportMgr() : commModel_(getCommReportInfo()) {}

KynStatisticsReportCommModel KynReportMgr::getCommReportInfo() {
  KynStatisticsReportCommModel common;
  if (auto app = DataStore::sharedInstance()->appInfo()) {
    common.appid = app->appId();
    common.releaseversion = app->releaseVersion();
    common.xua = app->xua();
  }
  // Encoded once and used for both device fields.
  std::string device = KSCommon::percentEncode(KSCommon::getDeviceInfo());
  common.device = device;
  common.deviceinfo = device;
  common.build = KSCommon::getBuildVersion();
  return common;
}

int32_t KynReportMgr::reportRatio() const {
  return DataStore::sharedInstance()->commonParm()->accReportSamples();
}
int32_t KynReportMgr::reportCount() const {
  return DataStore::sharedInstance()->commonParm()->accReportCount();
}
int32_t KynReportMgr::reportInterval() const {
  return DataStore::sharedInstance()->commonParm()->accReportInterval();
}

bool KynReportMgr::hitToReport() {
  // One login log lets exactly the next event past sampling, then sampling resumes.
  if (haveLoginLog_) {
    haveLoginLog_ = false;
    return true;
  }
  // Ratios below 1 become 1, which keeps every record. Example: ratio 20 keeps a record when the
  // random number leaves remainder 19, so about one in 20.
  uint32_t ratio = static_cast<uint32_t>(std::max(1, reportRatio()));
  return platform::Random::shared().next() % ratio + 1 == ratio;
}

namespace {
constexpr const char* kReportedHeartbeatCommand = "kyn.internal.heartbeat";
}  // namespace

void KynReportMgr::reportData(const std::optional<std::string>& commandId, int32_t ret, int64_t uin, int32_t tmcost,
                              int32_t reqsize, int32_t rspsize, const std::optional<std::string>& sdkversion,
                              const std::optional<std::string>& seq, const std::optional<std::string>& serverip,
                              int32_t port, const std::optional<std::string>& detail) {
  std::lock_guard lock(lock_);
  // A heartbeat whose reply did not come within its time (-601) measures the network, not a fault
  // of the service: its reply, when it comes later, is still measured. It is no error line.
  if (ret < 0) {
    // Heartbeat failures log at level 2; any other negative result logs at level 0.
    const int32_t level = commandId && *commandId == kReportedHeartbeatCommand ? 2 : 0;
    KYN_LOG(level, "report error Data cmd:{}, uin:{}, ret:{}, tmcost:{}, svrIp:{}, detail:{}", text(commandId), uin,
            ret, tmcost, text(serverip), text(detail));
  }
  if (hitToReport()) {
    KynStatisticsReportModel record;
    record.commandid = commandId;
    record.apn = KSCommon::getNetworkType();
    record.resultcode = ret;
    // Whole seconds since 1970, truncated to int32.
    record.stime = static_cast<int32_t>(platform::Date::now().timeIntervalSince1970());
    record.touin = uin;
    record.tmcost = tmcost;
    record.reqsize = reqsize;
    record.rspsize = rspsize;
    // The configured ratio as read, so a record kept by the login-log rule still carries it.
    record.frequency = reportRatio();
    record.sdkversion = sdkversion;
    record.seq = seq.value_or("");
    record.serverip = serverip;
    record.port = port;
    record.detail = detail.value_or("");
    queue_.add(std::move(record));
  }
  // Runs even for a record dropped by sampling, so a flush that is due by time can start from any
  // event.
  checkToReport();
}

KynStatisticsReportModel KynReportMgr::reportModelFromOrvo(const platform::Value& r) const {
  KynStatisticsReportModel record;
  record.commandid = "kyn.internal.login.qv";
  record.apn = KSCommon::getNetworkType();
  int32_t rst = r["rst1"].intValue();
  // Example: rst1 0 gives 0, and rst1 5 gives -295.
  record.resultcode = rst == 0 ? 0 : rst - 300;
  record.stime = static_cast<int32_t>(platform::Date::now().timeIntervalSince1970());
  record.touin = r["uin"].int64Value();
  record.tmcost = r["used"].intValue();
  record.reqsize = r["tslen"].intValue();
  record.rspsize = r["trlen"].intValue();
  record.sdkversion = "2.0";
  record.seq = "";
  record.serverip = stringField(r, "ip").value_or("");
  record.port = r["port"].intValue();
  // The whole login record, as text, becomes the detail.
  record.detail = kynDescription(r);
  record.frequency = 0;
  return record;
}

KynStatisticsReportModel KynReportMgr::reportModelFromB2login(const platform::Value& r) const {
  KynStatisticsReportModel record;
  record.commandid = "kyn.internal.login.b2";
  record.apn = KSCommon::getNetworkType();
  record.resultcode = r["ret"].intValue();
  record.stime = static_cast<int32_t>(platform::Date::now().timeIntervalSince1970());
  // The uin comes from the current account, not from the record.
  record.touin = static_cast<int64_t>(DataStore::sharedInstance()->getCurUin());
  record.tmcost = r["tmcost"].intValue();
  record.reqsize = r["tslen"].intValue();
  record.rspsize = r["trlen"].intValue();
  record.seq = stringField(r, "seq").value_or("");
  record.sdkversion = "2.0";
  record.serverip = stringField(r, "svrip").value_or("");
  record.port = r["svrport"].intValue();
  record.detail = stringField(r, "detail").value_or("");
  record.frequency = 0;
  return record;
}

void KynReportMgr::reportOrvoLoginLog(const platform::Value& record) {
  std::lock_guard lock(lock_);
  // Set before the type check, so even a non-login record lets the next event past sampling.
  haveLoginLog_ = true;
  if (record.isDictionary() && !record.empty() && record["type"].isString() && record["type"].string() == "login")
    queue_.add(reportModelFromOrvo(record));
  checkToReport();
}

void KynReportMgr::reportB2LoginLog(const platform::Value& record) {
  std::lock_guard lock(lock_);
  haveLoginLog_ = true;
  // Non-dictionary or empty records add nothing but still run the due check.
  if (record.isDictionary() && !record.empty()) queue_.add(reportModelFromB2login(record));
  checkToReport();
}

void KynReportMgr::reportLocalData() {
  std::lock_guard lock(lock_);
  startReportData();
}

bool KynReportMgr::shouldToReport() {
  return queue_.isDue(reportCount(), reportInterval());
}

void KynReportMgr::checkToReport() {
  if (shouldToReport()) startReportData();
}

void KynReportMgr::startReportData() {
  // Does nothing while a post is in flight; the queue keeps the records for the next check.
  queue_.post(commModel_, reportURL(), weak_from_this());
}

void KynReportMgr::didConnectionFinished() {
  std::lock_guard lock(lock_);
  // Completion arrives on the main run loop and takes the same lock as the entries.
  queue_.postFinished();
}

void KynReportMgr::didConnectionFailed(const platform::NetError&) {
  std::lock_guard lock(lock_);
  queue_.postFailed();
}

std::string KynReportMgr::formText(const KynStatisticsReportCommModel& c,
                                   const std::vector<KynStatisticsReportModel>& records) {
  std::string form =
      fmt::format("appid={}&releaseversion={}&xua={}&device={}&deviceinfo={}&build={}&key={}", c.appid,
                  text(c.releaseversion), text(c.xua), text(c.device), text(c.deviceinfo), text(c.build), kFieldKeys);
  // Records are numbered from 1, and each field is written as "<index>_<field number>" in
  // kFieldKeys order, e.g. "&2_3=-75" for the second record's result code.
  int i = 0;
  for (const auto& r : records) {
    ++i;
    // Only the detail is percent-encoded here; missing optional fields appear as "(null)".
    form += fmt::format(
        "&{0}_1={1}&{0}_2={2}&{0}_3={3}&{0}_4={4}&{0}_5={5}&{0}_6={6}&{0}_7={7}&{0}_8={8}&{0}_9={9}&{0}_10={10}"
        "&{0}_11={11}&{0}_12={12}&{0}_13={13}&{0}_14={14}",
        i, text(r.commandid), text(r.apn), r.resultcode, r.stime, r.touin, r.tmcost, r.reqsize, r.rspsize, r.frequency,
        text(r.sdkversion), text(r.seq), text(r.serverip), r.port,
        r.detail ? KSCommon::percentEncode(*r.detail) : std::string("(null)"));
  }
  // The count equals the highest record index written above.
  form += fmt::format("&count={}", records.size());
  return form;
}

platform::Data KynReportMgr::compressReportInfo(const std::string& form) {
  // compressBound gives the largest size compress() can produce, so the buffer fits; compress()
  // then sets length to the real size.
  uLongf length = compressBound(static_cast<uLong>(form.size()));
  platform::Data out(length);
  if (compress(out.data(), &length, reinterpret_cast<const Bytef*>(form.data()), static_cast<uLong>(form.size())) !=
      Z_OK) {
    KYN_LOG(0, "statistics form not compressed, length {}", form.size());
    // On a zlib error the form length is logged and an empty Data is returned.
    return {};
  }
  // Trimmed to the bytes compress() actually wrote.
  out.resize(length);
  return out;
}

size_t KynReportMgr::currentCount() {
  std::lock_guard lock(lock_);
  return queue_.currentCount();
}

size_t KynReportMgr::historyCount() {
  std::lock_guard lock(lock_);
  return queue_.historyCount();
}

bool KynReportMgr::isPosting() {
  std::lock_guard lock(lock_);
  return queue_.isPosting();
}

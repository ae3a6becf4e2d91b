/*
 * Tracks one session-open attempt at a time and reports its outcome through KynReportMgr.
 * beginOpenSession() stamps the start and clears the address, and tryAddr() records the address
 * being tried. openSessionSuccess() or openSessionFail() turns the attempt into a report with its
 * time cost, then zeroes the start so that a later result is ignored. Failures also count up, add
 * network, carrier or WiFi details and the last good address to the trace, and post a notification
 * on every third failure. All state sits behind one recursive mutex, because the public steps call
 * each other while holding it.
 */
#include "KynSDK/Logger/KynLogHelper.h"

#include <fmt/format.h>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/NumberCast.h"

namespace {
std::mutex gKynLogHelperInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<KynLogHelper>> gKynLogHelperInstanceHolder;
constinit std::shared_ptr<KynLogHelper>& gKynLogHelperInstance = *gKynLogHelperInstanceHolder;

double now() {
  return platform::Clock::timeIntervalSinceReferenceDate();
}
}  // namespace

// Created lazily under the mutex. resetForTesting() only drops this reference, so callers still
// holding the old helper keep it.
std::shared_ptr<KynLogHelper> KynLogHelper::instance() {
  std::lock_guard lock(gKynLogHelperInstanceMutex);
  if (!gKynLogHelperInstance) gKynLogHelperInstance = std::make_shared<KynLogHelper>();
  return gKynLogHelperInstance;
}

void KynLogHelper::resetForTesting() {
  std::lock_guard lock(gKynLogHelperInstanceMutex);
  gKynLogHelperInstance.reset();
}

void KynLogHelper::beginOpenSession() {
  std::lock_guard lock(mutex_);
  curIpInfo_.reset();
  startTime_ = now();
}

void KynLogHelper::tryAddr(const std::string& addr, int32_t port, int32_t protocol, int32_t source) {
  KYN_LOG(2, "try ip:{} port:{} protocol:{}", addr, port, protocol);
  std::lock_guard lock(mutex_);
  // Each try replaces the current address, so the report names the last one tried.
  curIpInfo_ = std::make_shared<IpAddrInfo>(addr, port, protocol, source, curApn_);
}

void KynLogHelper::openSessionSuccess(const std::string& trace) {
  std::lock_guard lock(mutex_);
  // 0 means no attempt is open: a result without beginOpenSession(), or a second result after the
  // report zeroed the start, is dropped.
  if (startTime_ == 0) return;
  KYN_LOG(2, "openSession success");
  failCnt_ = 0;
  if (curIpInfo_) curIpInfo_->updateSuccTime();
  // Copied even when no address was tried, which then clears the last good address.
  lastOkIpInfo_ = curIpInfo_;
  reportOpenSession(getSuccessCode(), trace);
}

void KynLogHelper::openSessionFail(const std::string& trace) {
  std::lock_guard lock(mutex_);
  if (startTime_ == 0) return;
  // Counted before notifyFailEvent(), so the 3rd, 6th, 9th consecutive failure can trigger the
  // notification.
  ++failCnt_;
  notifyFailEvent();
  int32_t code = getFailCode();
  std::string text = appendTraceInfo(trace);
  KYN_LOG(0, "OpenSession fail, code:{} trace:{}", code, text);
  // Reachable gives the "kyn.internal.opensession" record with the fail code; not reachable gives
  // the ".nr" record.
  if (isNetReachable())
    reportOpenSession(code, text);
  else
    reportNotReachable(code, text);
}

void KynLogHelper::reportOpenSession(int32_t code, const std::string& trace) {
  std::lock_guard lock(mutex_);
  // Milliseconds since beginOpenSession(), clamped into int32 range by saturatingCast; e.g. 1.5 s
  // gives 1500.
  auto cost = platform::saturatingCast<int32_t>((now() - startTime_) * 1000);
  // Zeroing closes the attempt, so further success or fail calls are ignored until the next
  // beginOpenSession().
  startTime_ = 0;
  KYN_LOG(2, "OpenSession result:{} timecost:{}", code, cost);
  KynReportMgr::instance()->reportData("kyn.internal.opensession", code,
                                       static_cast<int64_t>(DataStore::sharedInstance()->getCurUin()), cost, 0, 0,
                                       "2.0", "", curIpInfo_ ? std::optional(curIpInfo_->addr()) : std::nullopt,
                                       curIpInfo_ ? curIpInfo_->port() : 0, trace);
}

void KynLogHelper::reportNotReachable(int32_t code, const std::string& trace) {
  std::lock_guard lock(mutex_);
  auto cost = platform::saturatingCast<int32_t>((now() - startTime_) * 1000);
  startTime_ = 0;
  KYN_LOG(2, "OpenSession(NotReachable) result:{} timecost:{}", code, cost);
  // The code passed in appears only in the log line; this record always carries -633.
  KynReportMgr::instance()->reportData("kyn.internal.opensession.nr", -633,
                                       static_cast<int64_t>(DataStore::sharedInstance()->getCurUin()), cost, 0, 0,
                                       "2.0", "", curIpInfo_ ? std::optional(curIpInfo_->addr()) : std::nullopt,
                                       curIpInfo_ ? curIpInfo_->port() : 0, trace);
}

bool KynLogHelper::isNetReachable() {
  double begin = now();
  // Asks about kProbeHost on each call and logs how long the check took; it is called with the
  // mutex held from openSessionFail() and notifyFailEvent().
  auto status = platform::Reachability::reachabilityWithHostName(kProbeHost)->currentReachabilityStatus();
  KYN_LOG(2, "isNetReachable timecost:{:.4f} result:{}", now() - begin, static_cast<int>(status));
  return status != platform::Reachability::Status::NotReachable;
}

std::string KynLogHelper::appendTraceInfo(const std::string& trace) {
  std::lock_guard lock(mutex_);
  std::string text;
  auto status = platform::Reachability::networkStatus();
  if (status == platform::Reachability::Status::ReachableViaWWAN)
    text = fmt::format("{} 运营商:{} ", trace, carrierName());
  else if (status == platform::Reachability::Status::ReachableViaWiFi)
    text = fmt::format("{} WiFi:{} ", trace, getWiFiInfo());
  if (lastOkIpInfo_) text += fmt::format("lastOkIp:{} ", lastOkIpInfo_->description());
  text += fmt::format("连续失败次数:{}", failCnt_);
  return text;
}

void KynLogHelper::notifyFailEvent() {
  std::lock_guard lock(mutex_);
  if (failCnt_ % 3 == 0 && isNetReachable())
    platform::NotificationCenter::defaultCenter().postNotificationName(kOpenSessionFailEvent,
                                                                       platform::Value(failCnt_));
}

int32_t KynLogHelper::getSuccessCode() {
  // Example: app in foreground (7) with address source 2 (mapped to 5) gives 75, and getFailCode()
  // then gives -75.
  return backgroundCode() * 10 + ipCode();
}

int32_t KynLogHelper::ipCode() {
  std::lock_guard lock(mutex_);
  // Indexed by the address source, e.g. 0 maps to 6 and 3 to 0; a missing address counts as source
  // 0, and a source outside 0..6 gives 9.
  static const int32_t codes[] = {6, 1, 5, 0, 2, 3, 4};
  int32_t source = curIpInfo_ ? curIpInfo_->source() : 0;
  return source >= 0 && source <= 6 ? codes[source] : 9;
}

int32_t KynLogHelper::backgroundCode() {
  return DataStore::sharedInstance()->isAppBackground() ? 8 : 7;
}

int32_t KynLogHelper::portCode() {
  std::lock_guard lock(mutex_);
  // A missing address counts as port 0 and so lands in the default code 4.
  switch (curIpInfo_ ? curIpInfo_->port() : 0) {
    case 80:
      return 0;
    case 443:
      return 1;
    case 8080:
      return 2;
    case 14000:
      return 3;
    default:
      return 4;
  }
}

int32_t KynLogHelper::protocolCode() {
  std::lock_guard lock(mutex_);
  int32_t protocol = curIpInfo_ ? curIpInfo_->protocol() : 0;
  // Protocols 0 and 1 keep their value; any other value, negative ones included, maps to 2.
  return protocol == 0 ? 0 : protocol == 1 ? 1 : 2;
}

int32_t KynLogHelper::networkCode() {
  auto status = platform::Reachability::networkStatus();
  // Cellular gives 0, WiFi gives 1, anything else (not reachable included) gives 2.
  int32_t code = status == platform::Reachability::Status::ReachableViaWWAN   ? 0
                 : status == platform::Reachability::Status::ReachableViaWiFi ? 1
                                                                              : 2;
  TWYN_LOG_DEBUG("networkCode:{}", code);
  return code;
}

std::string KynLogHelper::carrierName() {
  return platform::Carrier::carrierName().value_or("(null)");
}

std::string KynLogHelper::getWiFiInfo() {
  auto bssid = platform::Reachability::wifiBSSID();
  platform::Value info;
  // Without a BSSID the value stays at its default, and only its description is printed.
  if (bssid) {
    info = platform::Value::emptyDictionary();
    info.set("BSSID", *bssid);
  }
  return fmt::format("{} => {};", "en0", kynDescription(info));
}

std::shared_ptr<IpAddrInfo> KynLogHelper::lastOkIpInfo() {
  std::lock_guard lock(mutex_);
  return lastOkIpInfo_;
}

std::shared_ptr<IpAddrInfo> KynLogHelper::curIpInfo() {
  std::lock_guard lock(mutex_);
  return curIpInfo_;
}

int32_t KynLogHelper::failCnt() {
  std::lock_guard lock(mutex_);
  return failCnt_;
}

double KynLogHelper::startTime() {
  std::lock_guard lock(mutex_);
  return startTime_;
}

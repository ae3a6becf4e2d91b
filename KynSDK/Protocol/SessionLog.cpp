/*
 * Times a session's connect and handshake phases, files them as statistics records, and maps
 * address types and error codes to the shared fail codes. The timing methods form a chain: start
 * stamps startTime_, connectTime stamps connedTime_ and handshakeTime stamps finishTime_. Each one
 * measures from the previous stamp, and takes now as that stamp while it is still 0. report sends
 * each record to the hook set by setReporter or, with none set, to KynReportMgr.
 */
#include "KynSDK/Protocol/SessionLog.h"

#include <cstdint>
#include <mutex>

#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NumberCast.h"

namespace {
std::mutex gReporterMutex;
SessionLog::Reporter gReporter;

// A start time never set (0) or a clock moved far makes the span huge: it is clamped to the range of
// the report's 32-bit field instead of a cast past it.
int32_t millisecondsBetween(double from, double to) { return platform::saturatingCast<int32_t>((to - from) * 1000); }
}  // namespace

double SessionLog::now() {
  return platform::Clock::timeIntervalSinceReferenceDate();
}

void SessionLog::report(const std::string& command, int32_t ret, int32_t tmcost, const std::optional<std::string>& ip,
                        int32_t port, const std::optional<std::string>& detail) {
  const int64_t uin = static_cast<int64_t>(DataStore::sharedInstance()->getCurUin());
  Reporter reporter;
  {
    std::lock_guard lock(gReporterMutex);
    // The hook is copied under the lock and called outside it. A reporter that calls setReporter
    // then cannot deadlock, and a concurrent setReporter cannot replace the function while it
    // runs.
    reporter = gReporter;
  }
  if (reporter) {
    reporter(Report{command, ret, uin, tmcost, ip, port, detail});
    return;
  }
  KynReportMgr::instance()->reportData(command, ret, uin, tmcost, 0, 0, std::string("2.0"), std::string(), ip, port,
                                       detail);
}

void SessionLog::setReporter(Reporter reporter) {
  std::lock_guard lock(gReporterMutex);
  gReporter = std::move(reporter);
}

int32_t SessionLog::ipCodeOf(int32_t addressType) {
  switch (addressType) {
    case kTypeLatest:
      return 0;
    case kTypeOptimum:
      return 1;
    case kTypeDNS:
      return 2;
    case kTypeBackup:
      return 3;
    case kTypeCDN:
      return 4;
    case kTypeRedirect:
      return 5;
    case kTypeUnknow:
      return 6;
    case kTypeDEV:
      return 8;
    default:
      return 9;
  }
}

int32_t SessionLog::connectCode(int32_t errorCode) {
  if (errorCode == 103) return 1;
  if (errorCode == 106) return 2;
  return 0;
}

int32_t SessionLog::getFailCode(int32_t errorCode, int32_t addressType) {
  // Example: a DNS address (ipCodeOf gives 2) whose connect timed out (103 gives 1) yields -500 -
  // 20 - 1 = -521.
  return -500 - 10 * ipCodeOf(addressType) - connectCode(errorCode);
}

int32_t SessionLog::connectTime() {
  connedTime_ = now();
  // A session that was never started takes this moment as its start, so the connect span reads 0
  // instead of the whole clock value.
  if (startTime_ == 0) startTime_ = connedTime_;
  return millisecondsBetween(startTime_, connedTime_);
}

int32_t SessionLog::handshakeTime() {
  finishTime_ = now();
  // Likewise, a handshake with no connect stamp measures 0.
  if (connedTime_ == 0) connedTime_ = finishTime_;
  return millisecondsBetween(connedTime_, finishTime_);
}

int32_t SessionLog::costTime(double time) {
  if (startTime_ == 0) startTime_ = time;
  return millisecondsBetween(startTime_, time);
}

void SessionLog::connectOk(const std::optional<std::string>& ip, int32_t port) {
  report("kyn.internal.connect", 0, connectTime(), ip, port, std::nullopt);
}

void SessionLog::connectError(const std::optional<std::string>& ip, int32_t port, int32_t errorCode,
                              int32_t addressType) {
  // connectTime stamps connedTime_ even on failure, so a later handshakeTime measures from this
  // attempt.
  report("kyn.internal.connect", getFailCode(errorCode, addressType), connectTime(), ip, port, std::nullopt);
}

void SessionLog::handshakeOk(const std::optional<std::string>& ip, int32_t port) {
  report("kyn.internal.handshake", 0, handshakeTime(), ip, port, std::nullopt);
}

void SessionLog::handshakeTimeout(const std::optional<std::string>& ip, int32_t port) {
  report("kyn.internal.handshake", -601, handshakeTime(), ip, port, std::nullopt);
}

/*
 * Tracks runs of request time-outs and the reconnect they lead to, and reports each reconnect's
 * outcome through KynReportMgr with a "|"-joined trace. setTimeoutCnt marks a reconnect once a run
 * reaches the threshold. reconnectResult then either reports failure or starts watching for three
 * replies, which recvRequestData counts down. reportTimeoutState ends every watch by sending the
 * report and clearing the mark, trace and cost.
 */
#include "KynSDK/Logger/RequestTimeoutMgr.h"

#include <fmt/format.h>

#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/KynLogHelper.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NumberCast.h"

namespace {
std::mutex gRequestTimeoutMgrInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<RequestTimeoutMgr>> gRequestTimeoutMgrInstanceHolder;
constinit std::shared_ptr<RequestTimeoutMgr>& gRequestTimeoutMgrInstance = *gRequestTimeoutMgrInstanceHolder;

double now() {
  return platform::Clock::timeIntervalSinceReferenceDate();
}
}  // namespace

std::shared_ptr<RequestTimeoutMgr> RequestTimeoutMgr::instance() {
  std::lock_guard lock(gRequestTimeoutMgrInstanceMutex);
  if (!gRequestTimeoutMgrInstance) gRequestTimeoutMgrInstance = std::make_shared<RequestTimeoutMgr>();
  return gRequestTimeoutMgrInstance;
}

void RequestTimeoutMgr::resetForTesting() {
  std::lock_guard lock(gRequestTimeoutMgrInstanceMutex);
  gRequestTimeoutMgrInstance.reset();
}

void RequestTimeoutMgr::traceFormat(const std::string& piece) {
  trace_ += piece + "|";
}

void RequestTimeoutMgr::traceFormatWithTime(const std::string& piece) {
  trace_ += fmt::format("{}(time:{:.4f})|", piece, now());
}

void RequestTimeoutMgr::setTimeoutCnt(int32_t count) {
  std::lock_guard lock(mutex_);
  if (marked_ && monitorRequest_ == 0) return;  // a reconnect is pending
  int32_t threshold = DataStore::sharedInstance()->commonParm()->timeoutRetryThreshold();
  // Count 1 has its own branch, so the threshold test is reached only from a count of 2; a
  // threshold of 0 or below falls back to 5.
  if (threshold <= 0) threshold = 5;
  if (count == 0) {
    firstTimeout_ = 0;
  } else if (count == 1) {
    firstTimeout_ = now();
    if (marked_) {
      if (monitorRequest_ < 3) {
        // monitorRequest_ counts down from 3 per reply, so 3 minus it is the number of replies
        // seen: after one reply it is 2 and the trace says 1.
        traceFormat(fmt::format("之前成功了{}个包", 3 - monitorRequest_));
        reportTimeoutState(-13);
      } else {
        reportTimeoutState(-12);
      }
    }
  } else if (count >= threshold) {
    // Example: time-outs 1 to 5 one second apart give costTimes_ 4.0, which is reported later as
    // tmcost 4000.
    costTimes_ = now() - firstTimeout_;
    trace_.clear();
    traceFormat(fmt::format("连续{}个包超时，第一个和最后一个时间差：{:.4f}s", count, costTimes_));
    toReconnect_ = true;
    marked_ = true;
    monitorRequest_ = 0;
    TWYN_LOG_DEBUG("_toReconnect:{}", 1);
  }
}

void RequestTimeoutMgr::reconnectResult(bool ok, const std::string& text) {
  std::lock_guard lock(mutex_);
  // Ignored unless a reconnect is pending, so a second result for the same mark does nothing.
  if (!toReconnect_) return;
  toReconnect_ = false;
  traceFormatWithTime(text);
  if (ok) {
    // Success starts watching for three replies instead of reporting at once.
    monitorRequest_ = 3;
  } else {
    reportTimeoutState(-11);
    monitorRequest_ = 0;
  }
}

void RequestTimeoutMgr::recvRequestData(double time) {
  std::lock_guard lock(mutex_);
  TWYN_LOG_DEBUG("recv req data");
  // Replies count only while a marked reconnect is being watched; the initial value 3 has no
  // effect because marked_ starts false.
  if (monitorRequest_ > 0 && marked_) {
    --monitorRequest_;
    traceFormat(fmt::format("recv resp tm:{:.4f}", time));
    if (monitorRequest_ == 0) reportTimeoutState(-10);
  }
}

void RequestTimeoutMgr::reportTimeoutState(int32_t code) {
  // The recursive mutex lets the other methods call this while they hold it; the reset below ends
  // the watch, so a later report needs a new mark.
  std::lock_guard lock(mutex_);
  auto helper = KynLogHelper::instance();
  auto address = helper->curIpInfo();
  KynReportMgr::instance()->reportData(kCommand, code, static_cast<int64_t>(DataStore::sharedInstance()->getCurUin()),
                                       platform::saturatingCast<int32_t>(costTimes_ * 1000), 0, 0, "2.0", "",
                                       address ? std::optional(address->addr()) : std::nullopt,
                                       address ? address->port() : 0, trace_);
  KYN_LOG(2, "timeout info:{}", trace_);
  trace_.clear();
  monitorRequest_ = 0;
  costTimes_ = 0;
  marked_ = false;
}

bool RequestTimeoutMgr::toReconnect() {
  std::lock_guard lock(mutex_);
  return toReconnect_;
}

double RequestTimeoutMgr::costTimes() {
  std::lock_guard lock(mutex_);
  return costTimes_;
}

int32_t RequestTimeoutMgr::monitorRequest() {
  std::lock_guard lock(mutex_);
  return monitorRequest_;
}

std::string RequestTimeoutMgr::trace() {
  std::lock_guard lock(mutex_);
  return trace_;
}

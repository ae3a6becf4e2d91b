/*
 * Watches the manager from two sides. A repeating timer resets it when it claims to be available
 * after a stretch with no activity, provided it has no valid session or too many requests are
 * pending. A count of consecutive request timeouts asks the manager for a fresh connection and
 * then follows that renewal from asked to watching and back to none, reporting its outcome through
 * SessionLog.
 */
#include "KynSDK/SessionMgr/KynSessionMonitor.h"

#include <fmt/format.h>

#include <mutex>

#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/SessionLog.h"
#include "KynSDK/SessionMgr/KynReachability.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/SessionMgr/KynSessionRequestLayer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Timer.h"

namespace {
std::mutex gKynSessionMonitorInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<KynSessionMonitor>> gKynSessionMonitorInstanceHolder;
constinit std::shared_ptr<KynSessionMonitor>& gKynSessionMonitorInstance = *gKynSessionMonitorInstanceHolder;
}  // namespace

std::shared_ptr<KynSessionMonitor> KynSessionMonitor::instance() {
  std::lock_guard lock(gKynSessionMonitorInstanceMutex);
  if (!gKynSessionMonitorInstance) gKynSessionMonitorInstance = std::make_shared<KynSessionMonitor>();
  return gKynSessionMonitorInstance;
}

void KynSessionMonitor::resetForTesting() {
  std::shared_ptr<KynSessionMonitor> old;
  {
    std::lock_guard lock(gKynSessionMonitorInstanceMutex);
    old = std::move(gKynSessionMonitorInstance);
  }
  if (old) old->stop();
}

KynSessionMonitor::~KynSessionMonitor() {
  stop();
}

double KynSessionMonitor::now() {
  return platform::Clock::timeIntervalSinceReferenceDate();
}

void KynSessionMonitor::start() {
  notifyActive();
  if (mTimer_) mTimer_->invalidate();
  std::weak_ptr<KynSessionMonitor> weak = weak_from_this();
  // Repeating timer; start replaces any earlier one and marks the present moment as active.
  mTimer_ = platform::Timer::scheduledSeconds(kCheckPeriod, true, [weak] {
    if (auto self = weak.lock()) self->monitorSession();
  });
}

void KynSessionMonitor::stop() {
  if (mTimer_) {
    mTimer_->invalidate();
    mTimer_.reset();
  }
  activeTime_ = 0;
}

void KynSessionMonitor::reset() {
  activeTime_ = 0;
}

void KynSessionMonitor::notifyActive() {
  activeTime_ = now();
}

void KynSessionMonitor::monitorSession() {
  if (DataStore::sharedInstance()->isAppBackground()) return;
  // Only after kIdleLimit seconds without notifyActive. Since stop and reset set activeTime_ to 0,
  // the next check after start always passes this test.
  if (now() - activeTime_ < kIdleLimit) return;
  // Creates the manager if it does not exist yet.
  auto manager = KynSessionMgr::instance();
  if (manager->state() != KynSessionMgr::kStateAvailable) return;
  if (manager->reach()->currentReachabilityStatus() == KynReachability::kNotReachable) return;
  std::string reason;
  if (manager->hasValidSession()) {
    if (KynSessionRequestLayer::current()->pendingRequestCount() < kPendingLimit) return;
    reason = "Pending too many request need reset";
  } else {
    reason = "KynSessionMgr state = SMS_AVAILABLE, but hasValidSession = NO";
  }
  KYN_LOG(0, "{}", reason);
  manager->reset();
  SessionLog::report("kyn.internal.sessionMonitor", 0, 0, std::nullopt, 0, reason);
}

void KynSessionMonitor::incReqTimeoutCnt() {
  reqTimeoutCnt_ += 1;
  KYN_LOG(0, "连续超时:{}次", reqTimeoutCnt_);
  if (renewSession_ == kRenewWatching) reportTimeoutState(reqOkCnt_);
  auto parameters = DataStore::sharedInstance()->commonParm();
  // A missing parameter set or a threshold below 1 falls back to kDefaultTimeoutThreshold.
  int32_t threshold = parameters ? parameters->timeoutRetryThreshold() : 0;
  if (threshold < 1) threshold = kDefaultTimeoutThreshold;
  if (reqTimeoutCnt_ < threshold) return;
  KYN_LOG(0, "已经超时:{}次，准备新建连接", reqTimeoutCnt_);
  reqTimeoutCnt_ = 0;
  renewSession_ = kRenewAsked;
  reqOkCnt_ = 0;
  KynSessionMgr::instance()->renewCurSession();
}

void KynSessionMonitor::clearReqTimeoutCnt() {
  reqTimeoutCnt_ = 0;
  // Outside watching, a success only clears the timeout streak. While watching, successes are
  // counted until kRenewedSuccesses, and then the outcome is reported.
  if (renewSession_ != kRenewWatching) return;
  reqOkCnt_ += 1;
  if (reqOkCnt_ >= kRenewedSuccesses) reportTimeoutState(reqOkCnt_);
}

void KynSessionMonitor::renewSessionResult(bool ok) {
  // Only the first result after a renewal request counts; a failure is reported at once as -1.
  if (renewSession_ != kRenewAsked) return;
  KYN_LOG(2, "renew session result:{}", ok);
  renewSession_ = kRenewWatching;
  if (!ok) reportTimeoutState(-1);
}

void KynSessionMonitor::reportTimeoutState(int32_t okCount) {
  renewSession_ = kRenewNone;
  // The code is -10 for more than 2 successes, -12 for none, -11 for a failed renewal (-1), and
  // -13 for 1 or 2 successes. Every report returns the state to none.
  int32_t ret = -13;
  if (okCount > 2) {
    ret = -10;
  } else if (okCount == 0) {
    ret = -12;
  } else if (okCount < 0) {
    ret = -11;
  }
  SessionLog::report("kyn.internal.timeoutreconnect", ret, 0, std::nullopt, 0,
                     fmt::format("reConnect reqOk:{}", okCount));
}

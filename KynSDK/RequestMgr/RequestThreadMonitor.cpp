/*
 * Watches the request thread: a repeating timer calls checkThread, which posts changeValue to the
 * request thread and arms a one-shot judge timer, and judgeValue then reads and clears the flag
 * changeValue set. Both timers hold the monitor only weakly, so a destroyed or reset monitor stops
 * reacting. stopTimer takes both timers out under the mutex and invalidates them outside it.
 */
#include "KynSDK/RequestMgr/RequestThreadMonitor.h"

#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Timer.h"

namespace {
std::mutex gRequestThreadMonitorInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<RequestThreadMonitor>> gRequestThreadMonitorInstanceHolder;
// Bound once to the holder's shared_ptr, so the accessors below use it without going through the
// holder again.
constinit std::shared_ptr<RequestThreadMonitor>& gRequestThreadMonitorInstance = *gRequestThreadMonitorInstanceHolder;
}  // namespace

std::shared_ptr<RequestThreadMonitor> RequestThreadMonitor::instance() {
  std::lock_guard lock(gRequestThreadMonitorInstanceMutex);
  if (!gRequestThreadMonitorInstance) gRequestThreadMonitorInstance = std::make_shared<RequestThreadMonitor>();
  return gRequestThreadMonitorInstance;
}

void RequestThreadMonitor::resetForTesting() {
  std::shared_ptr<RequestThreadMonitor> old;
  {
    std::lock_guard lock(gRequestThreadMonitorInstanceMutex);
    old = std::move(gRequestThreadMonitorInstance);
  }
  // The old monitor's timers are stopped after the instance lock is released.
  if (old) old->stopTimer();
}

RequestThreadMonitor::~RequestThreadMonitor() {
  stopTimer();
}

void RequestThreadMonitor::start() {
  startTimer();
}

void RequestThreadMonitor::startTimer() {
  // Earlier timers are cancelled first, so calling it twice leaves one repeating check, not two.
  stopTimer();
  std::weak_ptr<RequestThreadMonitor> weak = weak_from_this();
  auto timer = platform::Timer::scheduledSeconds(kCheckInterval, true, [weak] {
    if (auto self = weak.lock()) self->checkThread();
  });
  std::lock_guard lock(mutex_);
  timer_ = std::move(timer);
}

void RequestThreadMonitor::stopTimer() {
  std::shared_ptr<platform::Timer> timer;
  std::shared_ptr<platform::Timer> judge;
  {
    std::lock_guard lock(mutex_);
    timer = std::move(timer_);
    judge = std::move(judgeTimer_);
  }
  if (timer) timer->invalidate();
  if (judge) judge->invalidate();
}

bool RequestThreadMonitor::isRunning() const {
  std::lock_guard lock(mutex_);
  return timer_ && timer_->isValid();
}

void RequestThreadMonitor::checkThread() {
  KYN_LOG(2, "checkThread");
  std::weak_ptr<RequestThreadMonitor> weak = weak_from_this();
  Request::performOnRequestThread([weak] {
    if (auto self = weak.lock()) self->changeValue();
  });
  // Armed from the timer's thread right after the post, so a request thread that takes longer than
  // the judge delay to reach the task counts as stuck.
  auto judge = platform::Timer::scheduledSeconds(kJudgeDelay, false, [weak] {
    if (auto self = weak.lock()) self->judgeValue();
  });
  std::lock_guard lock(mutex_);
  judgeTimer_ = std::move(judge);
}

void RequestThreadMonitor::changeValue() {
  KYN_LOG(2, "changeValue");
  isOk_ = true;
}

void RequestThreadMonitor::judgeValue() {
  // Reading and clearing happen in one atomic step, so each round starts from false, and a
  // changeValue that lands after it counts toward the next round.
  bool wasOk = isOk_.exchange(false);
  KYN_LOG(2, "judgetValue isOk:{}", wasOk ? 1 : 0);
  if (wasOk) return;
  // A successor still waiting for the thread it replaces to leave its stuck task is not given up
  // (its loop would stop before it ran, with what was posted to it): it runs once that task returns.
  if (!Request::releaseCurrentThread()) {
    KYN_LOG(2, "the request thread waits for the one it replaces: left alone");
    return;
  }
  KYN_LOG(0, "request线程出现异常！无法在其中执行代码！");
  Request::reportThreadException();
  RequestMgr::sharedInstance()->NotifyThreadException();
}

/*
 * Runs one send order on the worker thread that calls start. start captures that thread's run
 * loop, posts prepare into it, and spins the loop until endRun or cancel sets ended_ or the
 * cancelled flag. prepare builds the engine if needed, and send hands it the order with the
 * handler as a weak delegate. The engine's outcomes come back through failWithError, which may
 * schedule a retry timer on the same loop, or through succeedWithResponse. stateMutex_ guards the
 * order, engine, loop, retry count and time-out, which cancel and report read from other threads.
 */
#include "crashreport/network/AnaNetworkHandlerBase.h"

#include <exception>

#include "crashreport/network/AnaNetFlowRecorder.h"
#include "crashreport/network/CommunicateInterface.h"
#include "crashreport/util/AnaNetworkUtil.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {
// One lock shared by every handler for cancellation.
std::mutex gCancelMutex;
}  // namespace

void AnaNetworkHandlerBase::start() {
  // A handler cancelled before it runs finishes at once without touching the network.
  if (isCancelled()) {
    finish();
    return;
  }
  setExecuting(true);
  {
    // cancel() reads the loop from another thread to wake it.
    std::lock_guard lock(stateMutex_);
    loop_ = platform::RunLoop::current();
  }
  // The exchange starts from inside the running loop, so that its ticker and retry timers belong
  // to a loop that runs from the first moment (a stepping manual clock only steps running loops).
  loop_->post([this] {
    // An exception thrown inside the posted task is caught here; endRun then stops the loop so
    // start() can finish.
    try {
      prepare(request());
    } catch (const std::exception& e) {
      TWYN_LOG_ERROR("ERROR: got error when running {} got excepyion {} ", className(), e.what());
      endRun();
    }
  });
  try {
    // runUntil is re-entered in one-hour slices, and the outer loop re-checks because a slice can
    // end with neither condition met. The empty tasks posted by endRun and cancel wake the loop so
    // the predicate is re-read promptly.
    while (!ended_ && !isCancelled()) {
      loop_->runUntil([this] { return ended_.load() || isCancelled(); }, std::chrono::hours(1));
    }
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("ERROR: got error when running {} got excepyion {} ", className(), e.what());
  }
  // A pending retry must not fire after the run, so the timer is invalidated before the loop is
  // drained.
  if (retryTimer_) retryTimer_->invalidate();
  retryTimer_.reset();
  // Tasks posted to this loop while the run ended (a stepping manual clock waits for them).
  if (loop_) loop_->drain();
  // The engine's connection and ticker belong to this thread's loop; release them here.
  std::lock_guard lock(stateMutex_);
  // Reset under the lock so a concurrent cancel or report sees either the live engine or none.
  engine_.reset();
  loop_.reset();
  finish();
}

void AnaNetworkHandlerBase::cancel() {
  std::lock_guard lock(gCancelMutex);
  // Sampled before the base cancel marks the operation cancelled. Only a handler already running
  // gets the doCancel hook, ended_ and a wake-up; one not yet started is finished by start's first
  // check.
  bool executing = isExecuting();
  platform::Operation::cancel();
  if (executing) {
    doCancel();
    ended_ = true;
    std::lock_guard state(stateMutex_);
    // The empty task wakes runUntil so it re-reads its predicate and returns.
    if (loop_) loop_->post([] {});
  }
}

void AnaNetworkHandlerBase::prepare(const std::shared_ptr<AnaRequestDataPackage>& order) {
  // A missing order counts as success with no response: the run ends and FINISH is reported, but
  // finishWithResponse is not called.
  if (!order) {
    succeedWithResponse(nullptr);
    return;
  }
  // A subclass may have made an engine already; otherwise the default envelope settings are used.
  if (!engine()) {
    makeEngine(2, 1, AnalyticsSettings::defaultRequestKey(), AnalyticsSettings::defaultReplyKey());
  }
  {
    std::lock_guard lock(stateMutex_);
    // A time-out of 0 means not yet chosen: 30 seconds on Wi-Fi, otherwise 60. Retries double it,
    // so it is set here only while it is still 0.
    if (timeout_ == 0) timeout_ = AnaNetworkUtil::activeWLAN() ? 30 : 60;
  }
  send();
}

void AnaNetworkHandlerBase::makeEngine(int32_t zipAlg, int32_t encAlg, std::optional<std::string> encKey,
                                       std::optional<std::string> encPubKey) {
  auto order = request();
  auto engine =
      std::make_shared<CommunicateInterface>(order->serverUrl, order->reqKey, order->reqServant, order->reqFunc, zipAlg,
                                             encAlg, std::move(encKey), std::move(encPubKey));
  std::lock_guard lock(stateMutex_);
  engine_ = engine;
}

void AnaNetworkHandlerBase::send() {
  auto engine = this->engine();
  auto order = request();
  // Without an engine or an order, no exchange starts.
  if (!engine || !order) return;
  // The engine takes the delegate as a weak pointer, so it never keeps the handler alive.
  auto self = std::static_pointer_cast<AnaNetworkHandlerBase>(shared_from_this());
  engine->communicateWithSeverAsync(order->requestPackage,
                                    std::static_pointer_cast<AnaCommunicationRequestDelegate>(self), timeout());
}

void AnaNetworkHandlerBase::retryRequest() {
  send();
}

void AnaNetworkHandlerBase::failWithError(const AnalyticsError& error) {
  auto order = request();
  // These are the retryable codes as the engine raises them: 11 for no network, -1005 for the
  // ticker's time-out, and 13 for an empty reply or no connection. The domain is not checked.
  bool worth = error.code == 11 || error.code == -1005 || error.code == 13;
  // A retry happens only while the order allows it and the count is below retryCount. For example,
  // retryCount 3 allows retries at counts 0, 1 and 2, and the fourth failure ends the run.
  if (worth && order && order->needRetry && currentRetryCount() < order->retryCount && !ended_) {
    double wait;
    {
      std::lock_guard lock(stateMutex_);
      // Each retry doubles the silence allowance and the wait. With retryDuratuion 2 and timeout
      // 30, the waits are 2, 4 and 8 seconds and the allowances 60, 120 and 240. The stored wait
      // is truncated to whole seconds, so 1.5 gives waits of 1.5, 3 and 6.
      timeout_ *= 2;
      wait = order->retryDuratuion;
      order->retryDuratuion = static_cast<double>(static_cast<int64_t>(order->retryDuratuion * 2));
    }
    // The timer holds only a weak reference, so a handler released before it fires is not revived.
    // The callback also skips the retry once the run has ended or been cancelled.
    std::weak_ptr<platform::Operation> weak = weak_from_this();
    retryTimer_ = platform::Timer::scheduledSeconds(wait, false, [weak] {
      if (auto self = std::static_pointer_cast<AnaNetworkHandlerBase>(weak.lock())) {
        if (!self->ended_ && !self->isCancelled()) self->retryRequest();
      }
    });
    {
      // Counted once the retry is scheduled.
      std::lock_guard lock(stateMutex_);
      currentRetryCount_++;
    }
    // Each retried time-out is reported; other retried failures are not reported.
    if (error.code == -1005) report("TIMEOUT");
    return;
  }
  // Any other failure, or one whose retries are used up, ends the run and calls the failure hook
  // before FAIL is reported.
  endRun();
  failWithResponse(error);
  report("FAIL");
}

void AnaNetworkHandlerBase::succeedWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  endRun();
  // A cancelled handler gets neither the success hook nor a report.
  if (isCancelled()) return;
  if (response) finishWithResponse(response);
  report("FINISH");
}

void AnaNetworkHandlerBase::endRun() {
  ended_ = true;
  std::lock_guard lock(stateMutex_);
  if (loop_) loop_->post([] {});
}

void AnaNetworkHandlerBase::report(const char* status) {
  // Only CommunicateInterface engines carry the traffic figures; with any other engine, or with no
  // recorder, nothing is reported.
  auto recorder = AnaNetFlowRecorder::netFlowDelegate();
  auto engine = std::dynamic_pointer_cast<CommunicateInterface>(this->engine());
  if (!recorder || !engine) return;
  // Elapsed wall seconds run from the send to the last recorded finish time. The value is 0 when
  // no finish time was set and is clamped at 0 if the clock went back. It is then truncated to an
  // int, so 2.9 gives 2.
  double elapse = engine->finishTime() > 0 ? engine->finishTime() - engine->reqTime() : 0;
  if (elapse < 0) elapse = 0;
  recorder->onNetFlowHappened(engine->servUrl(), status, static_cast<int32_t>(elapse), engine->isWiFi(),
                              engine->upFlow(), engine->downFlow(), engine->reqTime());
}

void AnaNetworkHandlerBase::doStausReset() {
  // Clears the retry count and ended_ so the same handler can be started again; the operation's
  // cancelled and executing state is not touched here.
  std::lock_guard lock(stateMutex_);
  currentRetryCount_ = 0;
  ended_ = false;
}

void AnaNetworkHandlerBase::setRequest(std::shared_ptr<AnaRequestDataPackage> order) {
  std::lock_guard lock(stateMutex_);
  request_ = std::move(order);
}

std::shared_ptr<AnaRequestDataPackage> AnaNetworkHandlerBase::request() const {
  std::lock_guard lock(stateMutex_);
  return request_;
}

std::shared_ptr<CommunicateMethod> AnaNetworkHandlerBase::engine() const {
  std::lock_guard lock(stateMutex_);
  return engine_;
}

int32_t AnaNetworkHandlerBase::currentRetryCount() const {
  std::lock_guard lock(stateMutex_);
  return currentRetryCount_;
}

int32_t AnaNetworkHandlerBase::timeout() const {
  std::lock_guard lock(stateMutex_);
  return timeout_;
}

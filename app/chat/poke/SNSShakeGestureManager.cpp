/*
 * Keeps one shared shake detector, created on first request. It receives accelerometer samples on
 * the main queue and passes them to handleSample, which compares each sample with the previous one
 * and makes the begin, shaked and end calls to the delegate. Each shake restarts a one-shot timer,
 * and when the timer fires, handleStopTimer reports the end and forgets the previous sample.
 * stop() shuts down the updates and the timer without telling the delegate. The sample callback
 * and the timer both hold weak references, so a released manager stops reacting.
 */
#include "app/chat/poke/SNSShakeGestureManager.h"

#include <cmath>

#include "platform/foundation/Immortal.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Timer.h"

namespace {
platform::Immortal<std::shared_ptr<SNSShakeGestureManager>> gShakeGestureManager;
}  // namespace

std::shared_ptr<SNSShakeGestureManager> SNSShakeGestureManager::defaultShakeManager() {
  if (!*gShakeGestureManager) *gShakeGestureManager = std::make_shared<SNSShakeGestureManager>();
  return *gShakeGestureManager;
}

void SNSShakeGestureManager::resetForTesting() {
  // Stopping before dropping the manager ends its updates and timer.
  if (*gShakeGestureManager) (*gShakeGestureManager)->stop();
  gShakeGestureManager->reset();
}

void SNSShakeGestureManager::start() {
  // The update interval is applied only here, so a later setUpdateRate takes effect only after a
  // stop() and a new start().
  if (motionManager_) return;
  motionManager_ = std::make_shared<platform::MotionManager>();
  motionManager_->setAccelerometerUpdateInterval(updateRate_);
  std::weak_ptr<SNSShakeGestureManager> weak = weak_from_this();
  motionManager_->startAccelerometerUpdatesToQueue(
      platform::OperationQueue::mainQueue(),
      [weak](std::shared_ptr<platform::AccelerometerData> data, const platform::ErrorInfo*) {
        if (auto self = weak.lock()) self->handleSample(data);
      });
}

void SNSShakeGestureManager::handleSample(const std::shared_ptr<platform::AccelerometerData>& data) {
  const platform::Acceleration now = data ? data->acceleration() : platform::Acceleration{};
  if (lastAccelerometerData_) {
    const platform::Acceleration& last = *lastAccelerometerData_;
    // If the previous x is 0.2 and the new x is 2.1, the difference of 1.9 is more than 1.8 and
    // counts as a shake. A difference of exactly 1.8 does not.
    const bool shaked = std::fabs(now.x - last.x) > deltaValue_ || std::fabs(now.y - last.y) > deltaValue_ ||
                        std::fabs(now.z - last.z) > deltaValue_;
    if (shaked) {
      // Replacing the timer moves the end of the gesture to 0.6 s after the latest shake.
      if (shakeTimer_) shakeTimer_->invalidate();
      std::weak_ptr<SNSShakeGestureManager> weak = weak_from_this();
      shakeTimer_ = platform::Timer::scheduledSeconds(kGestureEndDelay, false, [weak] {
        if (auto self = weak.lock()) self->handleStopTimer();
      });
      auto d = delegate();
      if (isShakeBegin_) {
        if (d) d->shakedWithManager(*this);
      } else {
        shakedCount_ = 1;
        isShakeBegin_ = true;
        if (d) d->beginShakeWithManager(*this);
      }
    }
  }
  // Every sample, whether or not it is a shake, becomes the reference for the next one, so changes
  // are measured between consecutive samples.
  lastAccelerometerData_ = now;
}

void SNSShakeGestureManager::handleStopTimer() {
  if (auto d = delegate()) d->endShakeWithManager(*this);
  isShakeBegin_ = false;
  // With the last sample forgotten, the first sample of a new gesture only sets the reference, and
  // a shake can be detected from the second sample on.
  lastAccelerometerData_.reset();
  shakeTimer_.reset();
}

void SNSShakeGestureManager::stop() {
  if (motionManager_) motionManager_->stopAccelerometerUpdates();
  // The gesture is cleared without an end callback to the delegate.
  shakedCount_ = 0;
  if (shakeTimer_) shakeTimer_->invalidate();
  shakeTimer_.reset();
  isShakeBegin_ = false;
  motionManager_.reset();
}

#pragma once
// SNSShakeGestureManager: turns the accelerometer into shake gestures. A sample whose change from
// the previous one is larger than `deltaValue` g on some axis is a shake; the first shake begins a
// gesture, every further one within 0.6 s of the last keeps it going, and 0.6 s without a shake
// ends it. The delegate hears the begin, each further shake and the end. One shared manager; its
// motion manager exists only while updates run. Main thread only (samples arrive on the main
// operation queue, the end timer runs on the main run loop).

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/media/MotionManager.h"

namespace platform {
class Timer;
}

class SNSShakeGestureManager;

class SNSShakeGestureManagerDelegate {
 public:
  virtual ~SNSShakeGestureManagerDelegate() = default;
  virtual void beginShakeWithManager(SNSShakeGestureManager& manager) = 0;
  virtual void shakedWithManager(SNSShakeGestureManager& manager) = 0;
  virtual void endShakeWithManager(SNSShakeGestureManager& manager) = 0;
};

class SNSShakeGestureManager : public std::enable_shared_from_this<SNSShakeGestureManager> {
 public:
  // The sampling interval, 1/30 s as a single-precision value.
  static constexpr double kDefaultUpdateRate = static_cast<double>(1.0f / 30.0f);
  static constexpr double kDefaultDeltaValue = 1.8;
  // Quiet time after the last shake that ends a gesture.
  static constexpr double kGestureEndDelay = 0.6;

  static std::shared_ptr<SNSShakeGestureManager> defaultShakeManager();
  static void resetForTesting();

  // Starts the accelerometer updates; nothing when they already run.
  void start();
  // Stops the updates and resets the gesture without telling the delegate of an end.
  void stop();
  // The end-of-gesture timer's action.
  void handleStopTimer();

  double updateRate() const { return updateRate_; }
  void setUpdateRate(double v) { updateRate_ = v; }
  double deltaValue() const { return deltaValue_; }
  void setDeltaValue(double v) { deltaValue_ = v; }
  std::shared_ptr<SNSShakeGestureManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::weak_ptr<SNSShakeGestureManagerDelegate>& d) { delegate_ = d; }
  int32_t shakedCount() const { return shakedCount_; }
  void setShakedCount(int32_t v) { shakedCount_ = v; }
  bool isShakeBegin() const { return isShakeBegin_; }
  void setIsShakeBegin(bool v) { isShakeBegin_ = v; }
  // The motion manager while updates run (tests check there is one).
  const std::shared_ptr<platform::MotionManager>& motionManager() const { return motionManager_; }

  // One sample as the accelerometer delivers it (null counts as no acceleration).
  void handleSample(const std::shared_ptr<platform::AccelerometerData>& data);

 private:
  double updateRate_ = kDefaultUpdateRate;
  double deltaValue_ = kDefaultDeltaValue;
  std::weak_ptr<SNSShakeGestureManagerDelegate> delegate_;
  int32_t shakedCount_ = 0;
  std::shared_ptr<platform::MotionManager> motionManager_;
  std::optional<platform::Acceleration> lastAccelerometerData_;
  bool isShakeBegin_ = false;
  std::shared_ptr<platform::Timer> shakeTimer_;
};

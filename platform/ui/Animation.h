#pragma once
// An explicit animation of one layer property (the phone's core animation objects): timing,
// repetition, reversal and a delegate told when it starts and stops. Added to a layer, an
// animation runs on the platform clock; it never changes the property's model value.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/ui/AnimationValue.h"

namespace platform {

class Animation;
class Layer;
class Timer;

class AnimationDelegate {
 public:
  virtual ~AnimationDelegate() = default;
  virtual void animationDidStart(const std::shared_ptr<Animation>& animation) { (void)animation; }
  // finished is false when the animation was removed (or replaced) before its end.
  virtual void animationDidStop(const std::shared_ptr<Animation>& animation, bool finished) {
    (void)animation;
    (void)finished;
  }
};

class Animation : public std::enable_shared_from_this<Animation> {
 public:
  enum class TimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut };

  virtual ~Animation();
  // Layers keep a copy of the animation they are given.
  virtual std::shared_ptr<Animation> copy() const = 0;

  // The animation time base: seconds of the platform's monotonic clock.
  static double currentMediaTime();

  const std::string& keyPath() const { return keyPath_; }
  void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }
  // 0 means the default of 0.25 seconds.
  double duration() const { return duration_; }
  void setDuration(double seconds) { duration_ = seconds; }
  double effectiveDuration() const { return duration_ > 0 ? duration_ : 0.25; }
  // Start in media time (0: when added); a later time delays the animation.
  double beginTime() const { return beginTime_; }
  void setBeginTime(double mediaTime) { beginTime_ = mediaTime; }
  // 0 or 1 plays once; infinity repeats until removed.
  double repeatCount() const { return repeatCount_; }
  void setRepeatCount(double count) { repeatCount_ = count; }
  bool autoreverses() const { return autoreverses_; }
  void setAutoreverses(bool v) { autoreverses_ = v; }
  bool isRemovedOnCompletion() const { return removedOnCompletion_; }
  void setRemovedOnCompletion(bool v) { removedOnCompletion_ = v; }
  // What shows outside the active time ("removed", "forwards", "backwards", "both"); model
  // values never change, so this is kept for the code that sets it.
  static constexpr const char* kFillModeRemoved = "removed";
  static constexpr const char* kFillModeForwards = "forwards";
  static constexpr const char* kFillModeBackwards = "backwards";
  static constexpr const char* kFillModeBoth = "both";
  const std::string& fillMode() const { return fillMode_; }
  void setFillMode(std::string mode) { fillMode_ = std::move(mode); }
  TimingFunction timingFunction() const { return timing_; }
  void setTimingFunction(TimingFunction f) { timing_ = f; }
  std::shared_ptr<AnimationDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AnimationDelegate> d) { delegate_ = std::move(d); }

  // Seconds from start to end (infinity when it repeats forever).
  double activeDuration() const;
  // Fraction of the way from the start value to the end value at `elapsed` seconds after the
  // start, with repetition, reversal and the timing curve applied.
  double progressAt(double elapsed) const;
  // The property's value at a progress; `model` is the property's model value.
  virtual std::optional<AnimationValue> valueAt(double progress, const AnimationValue& model) const = 0;

  // Set while the animation is on a layer.
  bool isRunning() const { return running_; }
  double startTime() const { return start_; }
  // Whether a view with this animation keeps taking touches (block animations can forbid it).
  bool allowsUserInteraction() const { return allowsUserInteraction_; }
  void setAllowsUserInteraction(bool v) { allowsUserInteraction_ = v; }
  // Called with `finished` after the delegate, once the animation stops (the toolkit's own hook
  // for block animations and transactions).
  void setStopHandler(std::function<void(bool finished)> handler) { stopHandler_ = std::move(handler); }
  const std::function<void(bool finished)>& stopHandler() const { return stopHandler_; }

 protected:
  Animation() = default;
  Animation(const Animation& other);
  Animation& operator=(const Animation&) = delete;

 private:
  friend class Layer;

  std::string keyPath_;
  double duration_ = 0;
  double beginTime_ = 0;
  double repeatCount_ = 0;
  bool autoreverses_ = false;
  bool removedOnCompletion_ = true;
  std::string fillMode_ = kFillModeRemoved;
  TimingFunction timing_ = TimingFunction::Default;
  std::weak_ptr<AnimationDelegate> delegate_;
  bool allowsUserInteraction_ = true;
  std::function<void(bool)> stopHandler_;

  bool running_ = false;
  bool stopped_ = false;
  double start_ = 0;
  std::shared_ptr<Timer> startTimer_;
  std::shared_ptr<Timer> endTimer_;
};

}  // namespace platform

#pragma once
// THHeartRainBounceOperation: one bouncing heart in the heart rain's queue: its tween, its picture,
// the easing function and the time elapsed in the tween. The frame update it names is called on
// the animation that queued it, which the operation does not own (the animation owns the queue).

#include <functional>
#include <memory>

#include "app/chat/poke/THHeartRainBouncePeriod.h"
#include "platform/ui/ImageView.h"

class THHeartRainAnimation;

class THHeartRainBounceOperation {
 public:
  // Elapsed time, start value, change and duration to the value now.
  using TimingFunction = float (*)(float, float, float, float);
  using UpdateSelector = void (THHeartRainAnimation::*)(const std::shared_ptr<THHeartRainBounceOperation>&);

  std::shared_ptr<THHeartRainBouncePeriod> period;
  std::shared_ptr<platform::ImageView> imageView;
  std::weak_ptr<THHeartRainAnimation> target;
  UpdateSelector updateSelector = nullptr;
  TimingFunction timingFunction = nullptr;
  float timeOffset = 0;
  bool canUseBuiltAnimation = false;
};

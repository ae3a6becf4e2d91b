#pragma once
// THHeartRainBouncePeriod: one vertical tween of a bouncing heart: from `startValue` to
// `endValue` (y) over `duration` seconds at the fixed x `orignX`; `tweenedValue` is where it is now.

#include <memory>

class THHeartRainBouncePeriod {
 public:
  static std::shared_ptr<THHeartRainBouncePeriod> periodWithStartValue(float startValue, float orignX, float endValue,
                                                                       float duration) {
    auto p = std::make_shared<THHeartRainBouncePeriod>();
    p->startValue = startValue;
    p->orignX = orignX;
    p->endValue = endValue;
    p->tweenedValue = startValue;
    p->duration = duration;
    return p;
  }

  float startValue = 0;
  float orignX = 0;
  float endValue = 0;
  float tweenedValue = 0;
  float duration = 0;
};

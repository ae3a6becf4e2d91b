#pragma once
// The machinery behind the view class's block animations: the open animation blocks, the
// animations recorded for property changes made inside them, and the completions that wait for
// those animations to stop.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/AnimationValue.h"
#include "platform/ui/View.h"

namespace platform {

class ViewAnimator {
 public:
  // Called by a view before one of its animatable properties changes; inside an open block (and
  // with actions and animations enabled) it adds the animation from the old to the new value.
  static void propertyWillChange(View& view, const char* keyPath, const AnimationValue& from,
                                 const AnimationValue& to);
  // True while an animation block is open.
  static bool isRecording();

  static void animate(double duration, double delay, uint32_t options, std::function<void()> animations,
                      std::function<void(bool)> completion);
  static void begin(std::string animationID);
  static void commit();
  static void setDuration(double duration);
  static void setDelay(double delay);
  static void setCurve(ViewAnimationCurve curve);
  static void setRepeatCount(double count);
  static void setRepeatAutoreverses(bool autoreverses);
  static void setBeginsFromCurrentState(bool v);
  static void setWillStartCallback(std::function<void(const std::string&)> callback);
  static void setDidStopCallback(std::function<void(const std::string&, bool)> callback);
  static void setEnabled(bool enabled);
  static bool isEnabled();
  static void resetForTesting();
};

}  // namespace platform

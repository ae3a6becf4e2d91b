#pragma once
// The system keyboard. It shows while a text input is the first responder and hides when none is,
// with the phone's notifications: will-show (with will-change-frame) at once and did-show (with
// did-change-frame) when its 0.25-second slide ends on the platform clock, likewise for hiding.
// User info carries the begin and end frames as rectangle texts ("{{0, 264}, {320, 216}}"), the
// animation duration and curve. A height change while shown (another input language) posts the
// frame-change notifications.

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"

namespace platform {

class Responder;
class Timer;
class Window;

class Keyboard {
 public:
  static constexpr const char* kWillShowNotification = "UIKeyboardWillShowNotification";
  static constexpr const char* kDidShowNotification = "UIKeyboardDidShowNotification";
  static constexpr const char* kWillHideNotification = "UIKeyboardWillHideNotification";
  static constexpr const char* kDidHideNotification = "UIKeyboardDidHideNotification";
  static constexpr const char* kWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
  static constexpr const char* kDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
  static constexpr const char* kFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
  static constexpr const char* kFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
  static constexpr const char* kAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
  static constexpr const char* kAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";
  static constexpr double kAnimationDuration = 0.25;

  static bool isVisible();
  // The frame on screen while shown (below the screen while hidden).
  static Rect frame();
  static double height();
  static void setHeight(double height);
  // The window that stands for the keyboard on screen (it takes the touches over its frame).
  static std::shared_ptr<Window> window();

  // For responders: shows or hides the keyboard after a first-responder change.
  static void firstResponderDidChange(Responder* responder);

  // "{{x, y}, {w, h}}" and back (absent for a malformed text).
  static std::string stringFromRect(const Rect& rect);
  static std::optional<Rect> rectFromString(const std::string& text);

  static void resetForTesting();
};

}  // namespace platform

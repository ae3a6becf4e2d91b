/*
 * Keeps visibility, height, the keyboard window and any slide under way in one function-local
 * State. A first-responder change flips visibility, places the window and posts the
 * will-notifications at once, with the did-notifications from a one-shot main-run-loop timer after
 * kAnimationDuration. Frames are recomputed from the main screen's bounds each time.
 */
#include "platform/ui/Keyboard.h"

#include <cstdio>

#include <fmt/format.h>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

struct State {
  bool visible = false;
  double height = 216;
  std::shared_ptr<Window> window;
  std::shared_ptr<Timer> pending;
};

State& state() {
  static State s;
  return s;
}

Rect shownFrame() {
  Rect screen = Screen::mainScreen()->bounds();
  // Sits flush with the screen bottom: a 480-high screen and height 216 give y 264.
  return Rect(0, screen.height() - state().height, screen.width(), state().height);
}

Rect hiddenFrame() {
  Rect screen = Screen::mainScreen()->bounds();
  // Starts at the screen's height, entirely below it.
  return Rect(0, screen.height(), screen.width(), state().height);
}

Value userInfo(const Rect& begin, const Rect& end) {
  Value info = Value::emptyDictionary();
  info.set(Keyboard::kFrameBeginUserInfoKey, Keyboard::stringFromRect(begin));
  info.set(Keyboard::kFrameEndUserInfoKey, Keyboard::stringFromRect(end));
  info.set(Keyboard::kAnimationDurationUserInfoKey, Keyboard::kAnimationDuration);
  info.set(Keyboard::kAnimationCurveUserInfoKey, int32_t(0));
  return info;
}

// Posts the will-notifications now and the did-notifications when the slide ends.
void slide(const char* will, const char* did, const Rect& begin, const Rect& end) {
  auto& s = state();
  // Firing the running slide posts its did-notifications first, so each will is followed by its
  // own did in order.
  if (auto running = s.pending) running->fire();  // a slide still under way ends first
  Value info = userInfo(begin, end);
  auto& center = NotificationCenter::defaultCenter();
  center.postNotificationName(will, Value(), info);
  center.postNotificationName(Keyboard::kWillChangeFrameNotification, Value(), info);
  std::string didName = did;
  // Captures the name as a string and the info by value, so both outlive this call.
  s.pending = Timer::scheduled(seconds(Keyboard::kAnimationDuration), false, [didName, info] {
    state().pending.reset();
    auto& c = NotificationCenter::defaultCenter();
    c.postNotificationName(didName, Value(), info);
    c.postNotificationName(Keyboard::kDidChangeFrameNotification, Value(), info);
  }, RunLoop::main());
}

void placeWindow() {
  auto w = Keyboard::window();
  // The window always keeps the shown frame; visibility only hides it.
  w->setFrame(shownFrame());
  w->setHidden(!state().visible);
}

}  // namespace

bool Keyboard::isVisible() { return state().visible; }

Rect Keyboard::frame() { return state().visible ? shownFrame() : hiddenFrame(); }

double Keyboard::height() { return state().height; }

void Keyboard::setHeight(double height) {
  auto& s = state();
  if (height == s.height) return;
  // While hidden a new height is stored silently.
  if (!s.visible) {
    s.height = height;
    return;
  }
  Rect begin = shownFrame();
  s.height = height;
  Rect end = shownFrame();
  placeWindow();
  // A height change has no slide, so will and did are posted together.
  Value info = userInfo(begin, end);
  NotificationCenter::defaultCenter().postNotificationName(kWillChangeFrameNotification, Value(), info);
  NotificationCenter::defaultCenter().postNotificationName(kDidChangeFrameNotification, Value(), info);
}

std::shared_ptr<Window> Keyboard::window() {
  auto& s = state();
  if (!s.window) {
    s.window = std::make_shared<Window>(shownFrame());
    s.window->setWindowLevel(1);
    s.window->setBackgroundColor(Color::rgba(0.82, 0.84, 0.87));
  }
  return s.window;
}

void Keyboard::firstResponderDidChange(Responder* responder) {
  auto& s = state();
  bool wanted = responder && responder->isTextInput();
  // Moving between two text inputs keeps the keyboard shown and posts nothing.
  if (wanted == s.visible) return;
  s.visible = wanted;
  placeWindow();
  if (wanted) {
    slide(kWillShowNotification, kDidShowNotification, hiddenFrame(), shownFrame());
  } else {
    slide(kWillHideNotification, kDidHideNotification, shownFrame(), hiddenFrame());
  }
}

std::string Keyboard::stringFromRect(const Rect& r) {
  // Turns -0 into 0 so it prints "0"; %.6g prints 264 as "264" and 0.5 as "0.5".
  auto n = [](double v) { return fmt::format("{:.6g}", v == 0 ? 0.0 : v); };
  return "{{" + n(r.origin.x) + ", " + n(r.origin.y) + "}, {" + n(r.size.width) + ", " + n(r.size.height) + "}}";
}

std::optional<Rect> Keyboard::rectFromString(const std::string& text) {
  double x, y, w, h;
  char tail;
  // %c should find nothing, so exactly four conversions means nothing follows the closing braces;
  // trailing text gives five, and empty input gives EOF.
  if (std::sscanf(text.c_str(), " {{ %lf , %lf } , { %lf , %lf }}%c", &x, &y, &w, &h, &tail) != 4) return std::nullopt;
  return Rect(x, y, w, h);
}

void Keyboard::resetForTesting() {
  auto& s = state();
  // Invalidated before the reset so the pending did-notifications never post.
  if (s.pending) s.pending->invalidate();
  s = State{};
}

}  // namespace platform

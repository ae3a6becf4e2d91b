#pragma once
// Drives the toolkit as a person would, for tests (and the host): finds views by text, tag or
// class, taps, presses, drags, swipes and pinches with real touches through the application,
// types into text inputs through their delegates, picks alert and sheet buttons, and moves time on
// a manual clock so that animations, transitions and timers run. dump() prints every visible
// window's view tree, for failure messages.
//
// The tester installs a manual clock for its lifetime unless one is installed already. Actions
// run what they cause at once (posted tasks, layout); things that take time (an animated push, an
// alert's fade, a double-tap's wait) need pump(seconds).
//
// In the real-clock mode (a host talking to servers over loopback) the tester leaves the clock as
// it is: pump(seconds) runs the main loop for that much real time, and waitUntil() runs it until
// a condition holds or a real-time bound passes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/View.h"

namespace platform {

class ActionSheet;
class AlertView;
class PickerView;
class ViewController;
class Window;

class UITester {
 public:
  enum class ClockMode { Manual, Real };

  UITester();
  explicit UITester(ClockMode mode);
  ~UITester();
  UITester(const UITester&) = delete;
  UITester& operator=(const UITester&) = delete;

  // The manual clock (manual mode, or a manual clock already installed); usesRealClock() else.
  ManualClock& clock() { return *clock_; }
  bool usesRealClock() const { return clock_ == nullptr; }
  // The key window; one filling the screen is made and shown when there is none.
  std::shared_ptr<Window> window();
  // Makes the screen the key window's root (it appears) and runs what that causes.
  void setRootViewController(const std::shared_ptr<ViewController>& controller);

  // --- Time
  // Runs what is due now on the main run loop (posted tasks, layout passes, due timers).
  void pump();
  // Moves the clock forward, firing the timers that fall due in order and running what each posts.
  void pump(double seconds);
  // Moves the clock from timer to timer until none is left or `maxSeconds` have passed; answers
  // whether it settled (a repeating timer never settles).
  bool pumpAndSettle(double maxSeconds = 10);
  // Runs the main loop (and, on a manual clock, what is due now) until the condition holds or
  // `realLimit` of real time has passed; answers the condition. The clock is not moved.
  bool waitUntil(const std::function<bool()>& condition, Duration realLimit);

  // --- Finding: views shown in visible windows (topmost window first, front-most view first).
  // Hidden views, views with alpha below 0.01 and everything inside them are skipped.
  std::shared_ptr<View> find(const std::function<bool(View&)>& predicate) const;
  std::vector<std::shared_ptr<View>> findAll(const std::function<bool(View&)>& predicate) const;
  std::shared_ptr<View> findByText(const std::string& text) const;
  std::vector<std::shared_ptr<View>> findAllByText(const std::string& text) const;
  std::shared_ptr<View> findByTextContaining(const std::string& fragment) const;
  std::shared_ptr<View> findByTag(int64_t tag) const;
  std::shared_ptr<View> findByClassName(const std::string& className) const;
  template <typename T>
  std::shared_ptr<T> findByType() const {
    return std::dynamic_pointer_cast<T>(find([](View& v) { return dynamic_cast<T*>(&v) != nullptr; }));
  }
  template <typename T>
  std::vector<std::shared_ptr<T>> findAllByType() const {
    std::vector<std::shared_ptr<T>> out;
    for (auto& v : findAll([](View& v) { return dynamic_cast<T*>(&v) != nullptr; })) {
      out.push_back(std::dynamic_pointer_cast<T>(v));
    }
    return out;
  }
  // Every text shown, in the order the finders see them.
  std::vector<std::string> visibleTexts() const;
  // Whether the view is in a visible window with nothing above it hiding it (hidden, alpha).
  static bool isShown(const View& view);
  // The view or one of its ancestors runs an animation that keeps touches away from it (until the
  // clock passes its end, a touch on the view lands on whatever lies behind).
  static bool isAnimatingAwayTouches(const View& view);
  // The view's centre on the screen.
  static Point screenCenterOf(const View& view);

  // --- Touches. Each answers false (and logs what is in the way) when the view is not shown or
  // another view would get the touch.
  bool tap(const std::shared_ptr<View>& view);
  bool tapText(const std::string& text);
  bool tapAt(Point screenPoint);
  bool doubleTap(const std::shared_ptr<View>& view);
  bool longPress(const std::shared_ptr<View>& view, double seconds = 1.0);
  // A finger down at the view's centre, held for `seconds` on the clock and lifted there or,
  // when not inside, first dragged up and out of the view (a button sees a drag exit, then a
  // touch up outside).
  bool hold(const std::shared_ptr<View>& view, double seconds, bool releaseInside);
  // A finger down at the view's centre, moved by `delta` in ten steps and lifted: after resting
  // (no momentum) or, with fling, at once (the last velocity carries on).
  bool drag(const std::shared_ptr<View>& view, Point delta, bool fling = false);
  bool dragFrom(Point screenStart, Point delta, bool fling = false);
  // A quick 150-point stroke in the direction.
  bool swipe(const std::shared_ptr<View>& view, uint32_t direction);
  // Two fingers around the view's centre moving from 100 points apart to 100 × scale.
  bool pinch(const std::shared_ptr<View>& view, double scale);

  // --- Typing (a text field or text view; it is tapped first when it is not editing).
  // Replaces the whole text in one change, as pasting would.
  bool enterText(const std::shared_ptr<View>& input, const std::string& text);
  // Types one character at a time; answers how many the input took.
  int64_t typeText(const std::shared_ptr<View>& input, const std::string& text);
  bool deleteBackward(const std::shared_ptr<View>& input);
  bool pressReturn(const std::shared_ptr<View>& input);

  // --- Alerts, sheets, menus and wheels
  std::shared_ptr<AlertView> visibleAlert() const;
  bool tapAlertButton(const std::string& title);
  std::shared_ptr<ActionSheet> visibleActionSheet() const;
  bool tapActionSheetButton(const std::string& title);
  bool tapMenuItem(const std::string& title);
  bool pickRow(const std::shared_ptr<PickerView>& picker, int64_t row, int64_t component);

  // --- The tree of every visible window, lowest first.
  std::string dump() const;

 private:
  bool focus(const std::shared_ptr<View>& input);
  bool reachable(const View& view, Point screenPoint) const;
  void send(const std::vector<std::shared_ptr<Touch>>& touches);

  std::unique_ptr<ManualClockScope> ownClock_;
  ManualClock* clock_ = nullptr;
  std::shared_ptr<Window> window_;
};

}  // namespace platform

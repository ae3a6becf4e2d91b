#pragma once
// A window: the root of a view tree on screen. Windows start hidden; the visible ones are stacked
// by level (normal, status bar, alert) and the application sends touches to the topmost one under
// the finger. A window shows its root screen's view and tells the screen when it appears.

#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class ViewController;

class Window : public View {
 public:
  static constexpr double kLevelNormal = 0;
  static constexpr double kLevelStatusBar = 1000;
  static constexpr double kLevelAlert = 2000;

  // A window over the whole screen.
  Window();
  explicit Window(const Rect& frame);
  ~Window() override;

  double windowLevel() const { return level_; }
  void setWindowLevel(double level) { level_ = level; }

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  // Shows the screen's view filling the application frame; a visible window makes it appear.
  void setRootViewController(const std::shared_ptr<ViewController>& controller);

  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  void setHidden(bool hidden) override;

  // Delivers a touch event whose touches this window owns: gesture recognizers first, then the
  // views, with exclusive touch and cancellation as the phone does it.
  virtual void sendEvent(Event& event);

  // Every visible window, lowest level first (within a level, in the order they were shown).
  static std::vector<std::shared_ptr<Window>> visibleWindows();
  // Serves the layout requests of every visible window.
  static void layoutAllWindows();
  static void resetForTesting();

 protected:
  void appendDescription(std::string& line) const override;

 private:
  void dropFinishedTouches();

  double level_ = kLevelNormal;
  uint64_t shownOrder_ = 0;
  std::shared_ptr<ViewController> root_;
  TouchSet activeTouches_;
  // The last tap, for counting taps in a row.
  Point lastTapLocation_;
  double lastTapTime_ = -1e9;
  int64_t lastTapCount_ = 0;
};

}  // namespace platform

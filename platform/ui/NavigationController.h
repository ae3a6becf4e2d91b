#pragma once
// A stack of screens of which the top one shows. Pushes and pops change the stack at once; the
// views change and the appearance calls run on the next turn of the main run loop (several
// changes in one turn make one transition), and an animated change completes 0.35 seconds later
// on the platform clock.

#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform {

class NavigationBar;
class NavigationController;
class Timer;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void navigationControllerWillShowViewController(NavigationController& nav,
                                                          const std::shared_ptr<ViewController>& controller,
                                                          bool animated) {
    (void)nav, (void)controller, (void)animated;
  }
  virtual void navigationControllerDidShowViewController(NavigationController& nav,
                                                         const std::shared_ptr<ViewController>& controller,
                                                         bool animated) {
    (void)nav, (void)controller, (void)animated;
  }
};

class NavigationController : public ViewController {
 public:
  static constexpr double kTransitionDuration = 0.35;
  static constexpr double kBarHeight = 44;

  explicit NavigationController(const std::shared_ptr<ViewController>& root = nullptr);
  ~NavigationController() override;

  // The screens, root first. The screens learn their navigation controller once it is used (its
  // view loads, or its stack is read or changed).
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const;
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
  std::shared_ptr<ViewController> topViewController() const;
  // The top screen, or the screen presented over it (or over this controller).
  std::shared_ptr<ViewController> visibleViewController() const;

  // Pushing a screen already on the stack is refused and logged.
  void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
  // Answers the popped screen (none when only the root is left).
  std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  // Answers the popped screens (none when the screen is not on the stack).
  std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                   bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  bool isToolbarHidden() const { return toolbarHidden_; }
  void setToolbarHidden(bool hidden, bool animated = false) {
    (void)animated;
    toolbarHidden_ = hidden;
  }
  std::shared_ptr<NavigationBar> navigationBar();

  std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

  void loadView() override;
  std::vector<std::shared_ptr<ViewController>> childViewControllers() const override { return stack_; }

 protected:
  void appearanceTransitionBegan(bool isAppearing, bool animated) override;
  void appearanceTransitionEnded(bool isAppearing) override;

 private:
  void scheduleTransition(bool animated);
  void runTransition();
  void finishTransition();
  Rect contentFrame() const;
  void adopt(const std::shared_ptr<ViewController>& controller);
  void adoptAll() const;
  // Shows the top screen's navigation item (and the back button to the one below) in the bar.
  void showItemOf(const std::shared_ptr<ViewController>& top);

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<ViewController> displayed_;
  bool transitionPosted_ = false;
  bool transitionAnimated_ = false;
  std::shared_ptr<Timer> transitionTimer_;
  std::function<void()> pendingFinish_;
  bool barHidden_ = false;
  bool toolbarHidden_ = true;
  std::shared_ptr<NavigationBar> bar_;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
};

}  // namespace platform

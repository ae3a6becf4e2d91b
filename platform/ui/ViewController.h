#pragma once
// A screen: it loads its view on first use, hears when it appears and disappears, can present
// another screen modally and dismiss it, and takes the navigator's argument through
// launchWithObject(). Presentations and dismissals change the model at once (presented and
// presenting screens); the views move and the appearance calls run on the next turn of the main
// run loop, and an animated change completes 0.4 seconds later on the platform clock.
//
// Screens are always made with std::make_shared.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Responder.h"

namespace platform {

class NavigationController;
class NavigationItem;
class Timer;
class View;

enum class ModalTransitionStyle : int32_t { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

class ViewController : public Responder {
 public:
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
  static constexpr double kModalTransitionDuration = 0.4;

  ViewController();
  // A screen whose layout resource has this name (loadView of the screen builds it).
  explicit ViewController(std::string nibName);
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  std::shared_ptr<ViewController> sharedController();
  const std::string& nibName() const { return nibName_; }
  const std::string& title() const { return title_; }
  // Also the title of the screen's navigation item.
  void setTitle(std::string title);
  // What the screen shows in a navigation bar (made on first use, with the screen's title).
  std::shared_ptr<NavigationItem> navigationItem();

  // --- The view, loaded on first use: loadView() then viewDidLoad().
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(const std::shared_ptr<View>& view);
  // The default makes a plain view filling the application frame.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillUnload() {}
  virtual void viewDidUnload() {}
  // Drops the view (viewWillUnload, viewDidUnload) when it is loaded but not on screen.
  virtual void didReceiveMemoryWarning();

  // --- Appearance
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  // Containers call these around showing or hiding a screen; repeated calls are ignored.
  void beginAppearanceTransition(bool isAppearing, bool animated);
  void endAppearanceTransition();
  Appearance appearance() const { return appearance_; }

  // --- The navigator's entry points (every screen answers them).
  virtual void launchWithObject(const Value& object) { (void)object; }
  virtual void acceptObject(const Value& object) { (void)object; }
  // Pops this screen's navigation controller, animated.
  virtual void handleReturn();

  // --- Containment
  std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
  void setParentViewController(const std::shared_ptr<ViewController>& parent) { parent_ = parent; }
  std::shared_ptr<NavigationController> navigationController() const;

  // --- Modal presentation. Presenting while already presenting is refused and logged.
  void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion = nullptr);
  void presentModalViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
    presentViewController(controller, animated);
  }
  // Dismisses the screen this one presents, or else this screen when it is presented.
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
  void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated(animated); }
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  std::shared_ptr<ViewController> modalViewController() const { return presented_; }
  std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
  // How this screen comes on when presented (kept for the host; every style takes the same time).
  ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }
  // The animated flags of this screen's last presentation and dismissal.
  std::optional<bool> presentationAnimated() const { return presentedAnimated_; }
  std::optional<bool> dismissalAnimated() const { return dismissedAnimated_; }

  // Orientation 1 (portrait) only, unless a screen says otherwise.
  virtual bool shouldAutorotateToInterfaceOrientation(int32_t orientation) const { return orientation == 1; }

  std::shared_ptr<Responder> nextResponder() const override;

 protected:
  bool isInWindowHierarchy() const override;
  // Containers forward appearance to the child they show.
  virtual void appearanceTransitionBegan(bool isAppearing, bool animated) { (void)isAppearing, (void)animated; }
  virtual void appearanceTransitionEnded(bool isAppearing) { (void)isAppearing; }
  // Every screen this one holds (a navigation stack), for memory warnings and lookups.
 public:
  virtual std::vector<std::shared_ptr<ViewController>> childViewControllers() const { return {}; }

 private:
  void runPresentation(const std::shared_ptr<ViewController>& controller, bool animated,
                       std::function<void()> completion);
  void runDismissal(const std::shared_ptr<ViewController>& presented, bool animated,
                    std::function<void()> completion);
  std::shared_ptr<ViewController> rootContainer();

  std::string nibName_;
  std::string title_;
  std::shared_ptr<NavigationItem> navigationItem_;
  std::shared_ptr<View> view_;
  bool loadingView_ = false;
  Appearance appearance_ = Appearance::Disappeared;
  bool appearanceAnimated_ = false;
  std::weak_ptr<ViewController> parent_;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
  std::optional<bool> presentedAnimated_;
  std::optional<bool> dismissedAnimated_;
  // Set while this (presented) screen's view covers its presenter's: where that view was.
  bool shownModally_ = false;
  std::shared_ptr<View> coveredView_;
  std::weak_ptr<View> coveredSuperview_;
  int64_t coveredIndex_ = 0;
  std::shared_ptr<Timer> transitionTimer_;
};

}  // namespace platform

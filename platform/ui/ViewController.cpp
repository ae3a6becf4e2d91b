/*
 * Drives a screen. Its root view is loaded on first request and can be dropped on a memory
 * warning. An appearance state keeps each will/did appear and disappear pair to one run per
 * transition. Present and dismiss set or clear the presenter and presented links at once, then
 * post the view work to the main run loop. That work adds the presented view to the window and
 * takes away the root container's view, and dismissal puts that view back where it was. Animated
 * transitions end through a one-shot timer; the others end at once.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

ViewController::ViewController() = default;
ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) {}

ViewController::~ViewController() {
  // Stops a pending transition's finish step from running later.
  if (transitionTimer_) transitionTimer_->invalidate();
  if (view_) view_->setViewController({});
}

std::shared_ptr<ViewController> ViewController::sharedController() {
  // Empty when no shared_ptr owns the screen, for example during construction.
  return std::static_pointer_cast<ViewController>(weak_from_this().lock());
}

std::shared_ptr<View> ViewController::view() {
  // loadingView_ stops re-entry: a view() call from inside loadView returns the current, possibly
  // null, view_ instead of loading again.
  if (!view_ && !loadingView_) {
    loadingView_ = true;
    loadView();
    loadingView_ = false;
    if (!view_) {
      TWYN_LOG_ERROR("loadView of a screen set no view; a plain one stands in");
      // The qualified call runs the base implementation, not the override that failed to set a
      // view.
      ViewController::loadView();
    }
    // Runs after every load, including a reload that follows a memory-warning unload.
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(const std::shared_ptr<View>& view) {
  if (view_) view_->setViewController({});
  view_ = view;
  if (view_) view_->setViewController(sharedController());
}

void ViewController::loadView() {
  auto v = std::make_shared<View>(Screen::mainScreen()->applicationFrame());
  // Flexible width and height let the root view follow its superview's size.
  v->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
  setView(v);
}

void ViewController::didReceiveMemoryWarning() {
  // Only a loaded view that is in no window is dropped; the next view() call loads it again.
  if (!view_ || view_->window()) return;
  viewWillUnload();
  setView(nullptr);
  viewDidUnload();
}

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
  if (isAppearing) {
    // A repeated call in the same direction is ignored, so viewWillAppear runs once per
    // appearance.
    if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
    appearance_ = Appearance::Appearing;
    appearanceAnimated_ = animated;
    // Loads the view before viewWillAppear.
    view();
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
    appearance_ = Appearance::Disappearing;
    appearanceAnimated_ = animated;
    viewWillDisappear(animated);
  }
  appearanceTransitionBegan(isAppearing, animated);
}

void ViewController::endAppearanceTransition() {
  // Without a begun transition this does nothing. The did callbacks get the animated flag saved
  // when the transition began.
  if (appearance_ == Appearance::Appearing) {
    appearance_ = Appearance::Appeared;
    viewDidAppear(appearanceAnimated_);
    appearanceTransitionEnded(true);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(appearanceAnimated_);
    appearanceTransitionEnded(false);
  }
}

void ViewController::setTitle(std::string title) {
  title_ = std::move(title);
  // Keeps an existing navigation item's title in step; an item made later copies the title when it
  // is created.
  if (navigationItem_) navigationItem_->setTitle(title_);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
  if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
  return navigationItem_;
}

void ViewController::handleReturn() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  // Starts at the parent, so a navigation controller never finds itself; the nearest such ancestor
  // wins.
  for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
  }
  return nullptr;
}

std::shared_ptr<Responder> ViewController::nextResponder() const {
  // Goes straight to the view's superview; null when the view is unloaded or detached.
  if (view_ && view_->superviewPointer()) return view_->superviewPointer()->shared();
  return nullptr;
}

bool ViewController::isInWindowHierarchy() const { return view_ && view_->window(); }

std::shared_ptr<ViewController> ViewController::rootContainer() {
  auto r = sharedController();
  while (auto p = r->parentViewController()) r = p;
  return r;
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
  // Refuses null and self, a presenter that already presents a screen, and a screen that is
  // already presented; only the last two log.
  if (!controller || controller.get() == this) return;
  if (presented_) {
    TWYN_LOG_WARN("a screen that already presents one cannot present another");
    return;
  }
  if (controller->presenting_.lock()) {
    TWYN_LOG_WARN("the screen to present is already presented");
    return;
  }
  // Links are set now, so a second present or a dismiss in the same turn sees them. The view work
  // waits for the posted step.
  presented_ = controller;
  controller->presenting_ = sharedController();
  controller->presentedAnimated_ = animated;
  controller->dismissedAnimated_.reset();
  std::weak_ptr<ViewController> self = sharedController();
  // Holds the presenter weakly and the presented screen strongly until the posted step runs.
  RunLoop::main()->post([self, controller, animated, completion] {
    if (auto s = self.lock()) s->runPresentation(controller, animated, completion);
  });
}

void ViewController::runPresentation(const std::shared_ptr<ViewController>& controller, bool animated,
                                     std::function<void()> completion) {
  if (presented_ != controller) return;  // dismissed before it was shown
  auto host = rootContainer();
  auto hostView = host->view();
  auto window = hostView->window();
  auto v = controller->view();
  // With no window the completion still runs, but nothing is shown.
  if (!window) {
    TWYN_LOG_WARN("presenting a screen from one that is not on screen");
    if (completion) completion();
    return;
  }
  bool visible = !window->isHidden();
  Rect app = Screen::mainScreen()->applicationFrame();
  Rect wf = window->frame();
  // Moves the application frame into window coordinates. A frame at (0, 20) in a window at (0, 0)
  // stays at (0, 20); in a window at (0, 20) it becomes (0, 0).
  v->setFrame(app.offsetBy(-wf.origin.x, -wf.origin.y));
  if (visible) {
    host->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
  }
  controller->shownModally_ = true;
  controller->coveredView_ = hostView;
  controller->coveredSuperview_ = hostView->superview();
  if (auto sup = hostView->superview()) {
    auto& subs = sup->subviews();
    // The index that dismissal uses to reinsert the covered view where it was.
    controller->coveredIndex_ = std::find(subs.begin(), subs.end(), hostView) - subs.begin();
  }
  window->addSubview(v);
  std::weak_ptr<ViewController> weakHost = host;
  std::weak_ptr<ViewController> weakShown = controller;
  auto finish = [weakHost, weakShown, hostView, visible, completion] {
    auto h = weakHost.lock();
    auto c = weakShown.lock();
    // Takes the covered view away only if the presentation still stands and still covers this
    // view.
    if (c && c->shownModally_ && c->coveredView_ == hostView) hostView->removeFromSuperview();
    if (visible) {
      if (h) h->endAppearanceTransition();
      if (c) c->endAppearanceTransition();
    }
    if (completion) completion();
  };
  if (animated) {
    // The timer is kept on the presented screen so that a dismissal can fire it early.
    controller->transitionTimer_ = Timer::scheduled(seconds(kModalTransitionDuration), false, finish, RunLoop::main());
  } else {
    finish();
  }
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  std::shared_ptr<ViewController> presenter, presented;
  // On a presenter this dismisses the screen it presents. On a presented screen that presents
  // nothing, it dismisses itself through its presenter. Otherwise it does nothing.
  if (presented_) {
    presenter = sharedController();
    presented = presented_;
  } else if (auto p = presenting_.lock()) {
    presenter = p;
    presented = sharedController();
  } else {
    return;
  }
  // Links are broken at once, so a new presentation can start before the dismissal's view work
  // runs.
  presenter->presented_.reset();
  presented->presenting_.reset();
  presented->dismissedAnimated_ = animated;
  std::weak_ptr<ViewController> weakPresenter = presenter;
  RunLoop::main()->post([weakPresenter, presented, animated, completion] {
    if (auto p = weakPresenter.lock()) {
      p->runDismissal(presented, animated, completion);
    } else if (completion) {
      completion();
    }
  });
}

void ViewController::runDismissal(const std::shared_ptr<ViewController>& presented, bool animated,
                                  std::function<void()> completion) {
  // A presentation whose posted step never ran has nothing to undo.
  if (!presented->shownModally_) {
    if (completion) completion();
    return;
  }
  // The presented screen and every screen it presents in turn go away together.
  std::vector<std::shared_ptr<ViewController>> chain{presented};
  // Example: A presents B, B presents C, and A dismisses B. The chain becomes B, C, and every link
  // along it is cleared.
  while (auto next = chain.back()->presented_) {
    chain.back()->presented_.reset();
    next->presenting_.reset();
    chain.push_back(next);
  }
  // Firing a pending presentation timer finishes that presentation now, so its covered-view
  // removal and end-appearance calls come before this dismissal's.
  if (presented->transitionTimer_ && presented->transitionTimer_->isValid()) presented->transitionTimer_->fire();
  auto top = chain.back();
  auto host = rootContainer();
  auto window = presented->view()->window();
  bool visible = window && !window->isHidden();
  // Only the top screen of the chain gets disappear calls; the screens beneath it get none.
  if (visible) top->beginAppearanceTransition(false, animated);
  // The covered view goes back where it was.
  auto covered = presented->coveredView_;
  // Reinserts a detached covered view at its old index under its old superview, or at index 0 of
  // the window if that superview is gone.
  if (covered && !covered->superview()) {
    if (auto sup = presented->coveredSuperview_.lock()) {
      sup->insertSubviewAtIndex(covered, presented->coveredIndex_);
    } else if (window) {
      window->insertSubviewAtIndex(covered, 0);
    }
  }
  if (visible) host->beginAppearanceTransition(true, animated);
  auto finish = [chain, host, visible, completion] {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      (*it)->shownModally_ = false;
      (*it)->coveredView_.reset();
      // isViewLoaded avoids loading a view only to remove it; views go from the top of the chain
      // down.
      if ((*it)->isViewLoaded()) (*it)->view()->removeFromSuperview();
    }
    if (visible) {
      chain.back()->endAppearanceTransition();
      host->endAppearanceTransition();
    }
    if (completion) completion();
  };
  if (animated) {
    // This timer is stored on the presenter.
    transitionTimer_ = Timer::scheduled(seconds(kModalTransitionDuration), false, finish, RunLoop::main());
  } else {
    finish();
  }
}

}  // namespace platform

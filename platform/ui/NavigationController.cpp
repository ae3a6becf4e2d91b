/*
 * Holds a stack of child screens and keeps the one shown (displayed_) in step with the top of that
 * stack. Each stack change updates stack_ and the parent links at once, then calls
 * scheduleTransition, which posts at most one runTransition to the main run loop per turn.
 * runTransition swaps the views, updates the bar, begins the appearance calls and stores the rest
 * in pendingFinish_. finishTransition runs that rest, either at once or from a timer. Each
 * runTransition first finishes the previous one, so only one finish is ever pending.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform {

NavigationController::NavigationController(const std::shared_ptr<ViewController>& root) {
  // A null root leaves the stack empty. The root's parent is not set here because weak_from_this
  // cannot give a pointer to this object during construction; adoptAll does it later.
  if (root) stack_.push_back(root);
}

NavigationController::~NavigationController() {
  if (transitionTimer_) transitionTimer_->invalidate();
}

void NavigationController::adopt(const std::shared_ptr<ViewController>& controller) {
  controller->setParentViewController(sharedController());
}

void NavigationController::adoptAll() const {
  // weak_from_this gives null until a shared_ptr owns this controller, and then nothing is
  // adopted. The const cast is needed because this method is const.
  auto self = std::const_pointer_cast<ViewController>(std::static_pointer_cast<const ViewController>(weak_from_this().lock()));
  if (!self) return;
  for (auto& c : stack_) {
    // Only screens whose parent differs are set, so repeated calls from the getters do no extra
    // work.
    if (c->parentViewController() != self) c->setParentViewController(self);
  }
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
  if (!bar_) {
    // The bar is made lazily at full screen width and starts with the current hidden state.
    bar_ = std::make_shared<NavigationBar>(Rect(0, 0, Screen::mainScreen()->bounds().width(), kBarHeight));
    bar_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
    bar_->setHidden(barHidden_);
  }
  return bar_;
}

Rect NavigationController::contentFrame() const {
  Rect b = const_cast<NavigationController*>(this)->view()->bounds();
  if (barHidden_) return b;
  // For example, bounds of 320x460 give a content frame starting at y 44 that is 416 high.
  return Rect(b.origin.x, b.origin.y + kBarHeight, b.width(), b.height() - kBarHeight);
}

void NavigationController::loadView() {
  auto v = std::make_shared<View>(Screen::mainScreen()->applicationFrame());
  v->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
  setView(v);
  auto bar = navigationBar();
  bar->setFrame(Rect(0, 0, v->bounds().width(), kBarHeight));
  v->addSubview(bar);
  adoptAll();
  // The top screen shows at once; it appears with this controller.
  if (auto top = topViewController()) {
    auto tv = top->view();
    tv->setFrame(contentFrame());
    tv->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    // Inserting below the bar keeps the bar drawn over the screen's view.
    v->insertSubviewBelowSubview(tv, bar);
    // Setting displayed_ here lets a later runTransition see the top as already shown.
    displayed_ = top;
    showItemOf(top);
  }
}

const std::vector<std::shared_ptr<ViewController>>& NavigationController::viewControllers() const {
  adoptAll();
  return stack_;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  adoptAll();
  return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  // A screen presented over this controller wins; otherwise one presented over the top screen.
  // Either way, the chain of presentations is then followed to its last screen.
  std::shared_ptr<ViewController> v = presentedViewController();
  if (!v) {
    auto top = topViewController();
    if (!top) return nullptr;
    v = top->presentedViewController();
    if (!v) return top;
  }
  while (auto next = v->presentedViewController()) v = next;
  return v;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
  // Only screens dropped from the new list lose their parent; the screens that stay are adopted
  // again below.
  for (auto& c : stack_) {
    if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) c->setParentViewController(nullptr);
  }
  stack_ = std::move(controllers);
  for (auto& c : stack_) adopt(c);
  scheduleTransition(animated);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
  if (!controller) return;
  if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
    TWYN_LOG_ERROR("pushing a screen that is already on the navigation stack");
    return;
  }
  // Adopting first gives the screens already on the stack their parent before the new one joins.
  adoptAll();
  stack_.push_back(controller);
  adopt(controller);
  scheduleTransition(animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  // The root is never popped: with fewer than two screens nothing changes and no transition is
  // scheduled.
  if (stack_.size() < 2) return nullptr;
  auto popped = stack_.back();
  stack_.pop_back();
  popped->setParentViewController(nullptr);
  scheduleTransition(animated);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
  auto it = std::find(stack_.begin(), stack_.end(), controller);
  if (it == stack_.end()) return {};
  // The popped screens are copied before the erase; the given screen itself stays on top.
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  stack_.erase(it + 1, stack_.end());
  for (auto& c : popped) c->setParentViewController(nullptr);
  // Popping to the screen already on top returns an empty list and schedules nothing.
  if (!popped.empty()) scheduleTransition(animated);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
  if (stack_.empty()) return {};
  return popToViewController(stack_.front(), animated);
}

void NavigationController::showItemOf(const std::shared_ptr<ViewController>& top) {
  std::shared_ptr<NavigationItem> previous;
  auto it = std::find(stack_.begin(), stack_.end(), top);
  // Only the screen directly below supplies the back title. The root, or a screen not on the
  // stack, gets none, so no back button shows.
  if (it != stack_.end() && it != stack_.begin()) previous = (*(it - 1))->navigationItem();
  std::weak_ptr<ViewController> weakTop = top;
  // The weak capture keeps the bar's closure from holding the screen alive. A tap calls
  // handleReturn on the screen that was on top when this item was shown.
  navigationBar()->showItem(top->navigationItem(), previous, [weakTop] {
    if (auto t = weakTop.lock()) t->handleReturn();
  });
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  (void)animated;
  barHidden_ = hidden;
  if (bar_) bar_->setHidden(hidden);
  // Only the displayed screen is resized now; other screens get contentFrame when they are next
  // shown.
  if (isViewLoaded() && displayed_ && displayed_->isViewLoaded()) displayed_->view()->setFrame(contentFrame());
}

void NavigationController::scheduleTransition(bool animated) {
  // The last call in a turn sets the animation. For example, an animated push followed by an
  // unanimated pop gives one unanimated transition.
  transitionAnimated_ = animated;
  if (transitionPosted_) return;
  transitionPosted_ = true;
  std::weak_ptr<ViewController> self = sharedController();
  // The weak pointer means a controller destroyed before the turn comes runs no transition.
  RunLoop::main()->post([self] {
    if (auto s = std::static_pointer_cast<NavigationController>(self.lock())) s->runTransition();
  });
}

void NavigationController::finishTransition() {
  if (transitionTimer_) transitionTimer_->invalidate();
  transitionTimer_.reset();
  // Moving the closure out and clearing the field before calling it means a finish that triggers
  // another transition cannot run itself twice.
  auto finish = std::move(pendingFinish_);
  pendingFinish_ = nullptr;
  if (finish) finish();
}

void NavigationController::runTransition() {
  // Clearing the flag first lets changes made during this transition post a new one.
  transitionPosted_ = false;
  bool animated = transitionAnimated_;
  // The previous transition's old view is removed and its appearance calls end before the new one
  // begins.
  finishTransition();
  auto target = topViewController();
  // Without a loaded view nothing is shown; loadView shows the top screen when the view loads.
  if (!isViewLoaded()) return;
  if (target == displayed_) {
    // The screens below may have changed: the back button follows them.
    if (target) showItemOf(target);
    return;
  }
  auto from = displayed_;
  // Appearance calls are made only while this controller is on screen, and an off-screen change
  // never animates.
  bool onScreen = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
  bool animate = animated && onScreen;
  if (onScreen && from) from->beginAppearanceTransition(false, animate);
  if (target) {
    auto tv = target->view();
    tv->setFrame(contentFrame());
    tv->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    view()->insertSubviewBelowSubview(tv, navigationBar());
    showItemOf(target);
  }
  if (onScreen && target) target->beginAppearanceTransition(true, animate);
  if (auto d = delegate(); d && target) d->navigationControllerWillShowViewController(*this, target, animate);
  // displayed_ moves to the target before the finish runs, so a change made meanwhile is compared
  // against the new screen.
  displayed_ = target;
  std::weak_ptr<ViewController> self = sharedController();
  // The closure holds from and target strongly, keeping both alive until it runs.
  pendingFinish_ = [self, from, target, onScreen, animate] {
    auto s = std::static_pointer_cast<NavigationController>(self.lock());
    if (from && from != target && from->isViewLoaded()) {
      auto fv = from->view();
      // from's view is removed only while it is still a subview of this controller's view.
      if (s && s->isViewLoaded() && fv->superviewPointer() == s->view().get()) fv->removeFromSuperview();
    }
    if (onScreen) {
      if (from) from->endAppearanceTransition();
      if (target) target->endAppearanceTransition();
    }
    if (s) {
      if (auto d = s->delegate(); d && target) d->navigationControllerDidShowViewController(*s, target, animate);
    }
  };
  if (animate) {
    // If another transition starts first, finishTransition invalidates this timer and runs the
    // finish early.
    transitionTimer_ = Timer::scheduled(seconds(kTransitionDuration), false, [self] {
      if (auto s = std::static_pointer_cast<NavigationController>(self.lock())) s->finishTransition();
    }, RunLoop::main());
  } else {
    // An unanimated change completes within the same run-loop turn.
    finishTransition();
  }
}

void NavigationController::appearanceTransitionBegan(bool isAppearing, bool animated) {
  // Appearance changes of this controller pass on to the screen it shows.
  if (displayed_) displayed_->beginAppearanceTransition(isAppearing, animated);
}

void NavigationController::appearanceTransitionEnded(bool isAppearing) {
  (void)isAppearing;
  if (displayed_) displayed_->endAppearanceTransition();
}

}  // namespace platform

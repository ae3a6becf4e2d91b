/*
 * Keeps a process-wide list of shown windows and routes touch events within one window. Showing a
 * window stamps it from a rising counter and records it in a registry of weak pointers;
 * visibleWindows sorts the registered windows by level, then by that stamp. setRootViewController
 * swaps a controller's view in as a subview and sends appearance callbacks only while the window
 * is visible. sendEvent sorts an event's touches by phase, binds each new touch to a hit-tested
 * view and to the recognizers on that view's ancestor chain, feeds recognizers before views, then
 * records the last tap and prunes finished touches.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace platform {

namespace {

// A function-local static, built on first use. Its weak pointers never keep a window alive, and
// expired entries are swept whenever a window is shown.
std::vector<std::weak_ptr<Window>>& registry() {
  static std::vector<std::weak_ptr<Window>> r;
  return r;
}
// Each show takes the next value, so of two windows at one level the one shown later sorts above.
// resetForTesting sets it back to 0.
uint64_t gShownCounter = 0;

// A new touch counts as a repeated tap only if it begins within this many seconds of the last
// ended touch and within kTapSlop window points of where that touch ended.
constexpr double kTapInterval = 0.35;
constexpr double kTapSlop = 30;

// Only recognizers in these states are given new touches or sent further phases.
bool live(GestureRecognizer::State s) {
  return s == GestureRecognizer::State::Possible || s == GestureRecognizer::State::Began ||
         s == GestureRecognizer::State::Changed;
}

bool watches(const Touch& t, const GestureRecognizer* r) {
  for (auto& x : t.gestureRecognizers()) {
    if (x.get() == r) return true;
  }
  return false;
}

}  // namespace

Window::Window() : Window(Screen::mainScreen()->bounds()) {}

// Calls View::setHidden directly, so construction does no registry or appearance work.
Window::Window(const Rect& frame) : View(frame) { View::setHidden(true); }

Window::~Window() = default;

void Window::setHidden(bool hidden) {
  // The early return stops a repeated show from restamping the order or resending appearance
  // callbacks.
  if (hidden == isHidden()) return;
  View::setHidden(hidden);
  auto self = std::static_pointer_cast<Window>(shared());
  if (!hidden) {
    // Example: A and B shown in that order get stamps 1 and 2; hiding A and showing it again gives
    // it 3, putting it above B.
    shownOrder_ = ++gShownCounter;
    auto& r = registry();
    r.erase(std::remove_if(r.begin(), r.end(), [](auto& w) { return w.expired(); }), r.end());
    // The lock-and-compare check keeps a window shown a second time from being listed twice. A
    // window with no shared owner gives a null self and is never registered.
    bool known = std::any_of(r.begin(), r.end(), [&](auto& w) { return w.lock() == self; });
    if (!known && self) r.push_back(self);
    if (root_) {
      root_->beginAppearanceTransition(true, false);
      root_->endAppearanceTransition();
    }
    setNeedsLayout();
  } else {
    if (root_) {
      root_->beginAppearanceTransition(false, false);
      root_->endAppearanceTransition();
    }
    // Only this window's own key status is cleared; another key window is left alone.
    if (isKeyWindow()) Application::sharedApplication()->setKeyWindow(nullptr);
  }
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller) {
  if (controller == root_) return;
  bool visible = !isHidden();
  auto old = root_;
  if (old) {
    // The old view is removed between begin and end, and only a visible window sends the
    // disappearance callbacks.
    if (visible) old->beginAppearanceTransition(false, false);
    if (old->isViewLoaded()) old->view()->removeFromSuperview();
    if (visible) old->endAppearanceTransition();
  }
  root_ = controller;
  if (!controller) return;
  auto v = controller->view();
  Rect app = Screen::mainScreen()->applicationFrame();
  Rect f = frame();
  // The application frame is in screen coordinates; shifting it by the window's origin moves it
  // into window coordinates. Example: application frame (0,20,320,460) and window origin (0,20)
  // give the view (0,0,320,460).
  v->setFrame(app.offsetBy(-f.origin.x, -f.origin.y));
  addSubview(v);
  // A hidden window skips this step; the appearance callbacks come later from setHidden(false).
  if (visible) {
    controller->beginAppearanceTransition(true, false);
    controller->endAppearanceTransition();
  }
}

void Window::makeKeyAndVisible() {
  // Showing comes first, so the window is registered before it becomes key.
  setHidden(false);
  makeKeyWindow();
}

void Window::makeKeyWindow() {
  Application::sharedApplication()->setKeyWindow(std::static_pointer_cast<Window>(shared()));
}

bool Window::isKeyWindow() const { return Application::sharedApplication()->keyWindow().get() == this; }

std::vector<std::shared_ptr<Window>> Window::visibleWindows() {
  std::vector<std::shared_ptr<Window>> out;
  for (auto& w : registry()) {
    auto p = w.lock();
    if (p && !p->isHidden()) out.push_back(p);
  }
  // The comparator orders by level, then by show stamp, so the last element is the topmost window.
  // An alert-level window shown first still sorts after a normal window shown later.
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) {
    if (a->level_ != b->level_) return a->level_ < b->level_;
    return a->shownOrder_ < b->shownOrder_;
  });
  return out;
}

void Window::layoutAllWindows() {
  for (auto& w : visibleWindows()) w->layoutTree();
}

void Window::resetForTesting() {
  registry().clear();
  gShownCounter = 0;
}

void Window::appendDescription(std::string& line) const {
  // The level is printed only when non-zero, and cast to an integer so that 1000.0 prints as 1000.
  if (level_ != 0) line += " level=" + std::to_string(static_cast<int64_t>(level_));
  if (isKeyWindow()) line += " key";
}

void Window::dropFinishedTouches() {
  activeTouches_.erase(std::remove_if(activeTouches_.begin(), activeTouches_.end(),
                                      [](auto& t) {
                                        // A touch is also dropped once its view is gone.
                                        return t->phase() == Touch::Phase::Ended ||
                                               t->phase() == Touch::Phase::Cancelled || !t->view();
                                      }),
                       activeTouches_.end());
}

void Window::sendEvent(Event& event) {
  // Holds a strong reference, so a handler that releases this window cannot destroy it
  // mid-delivery.
  auto keep = shared();
  double ts = event.timestamp();
  auto isActive = [&](const std::shared_ptr<Touch>& t) {
    return std::find(activeTouches_.begin(), activeTouches_.end(), t) != activeTouches_.end();
  };

  TouchSet began, moved, ended, cancelled;
  for (auto& t : event.allTouches()) {
    if (t->window().get() != this) continue;
    switch (t->phase()) {
      case Touch::Phase::Began: began.push_back(t); break;
      case Touch::Phase::Moved:
      case Touch::Phase::Stationary:
        // Later phases count only for touches this window accepted at Began, so a touch refused
        // there is ignored until it ends. Stationary touches are delivered as moved.
        if (isActive(t)) moved.push_back(t);
        break;
      case Touch::Phase::Ended:
        if (isActive(t)) ended.push_back(t);
        break;
      case Touch::Phase::Cancelled:
        if (isActive(t)) cancelled.push_back(t);
        break;
    }
  }

  // New touches: the view under the finger, exclusive touch, taps in a row, and the recognizers
  // of that view and its ancestors that want the touch.
  TouchSet accepted;
  for (auto& t : began) {
    Point p = convertFromSuperview(t->screenLocation());
    auto hit = hitTest(p, &event);
    if (!hit) continue;
    bool blocked = false;
    // A new touch is refused if any active touch is on a different view and either of the two
    // views is exclusive. A second finger on the same exclusive view is still accepted.
    for (auto& a : activeTouches_) {
      auto v = a->view();
      if (v && v != hit && (v->isExclusiveTouch() || hit->isExclusiveTouch())) blocked = true;
    }
    if (blocked) continue;
    // Example: the last touch ended at 1.00 s at (100,100); a touch beginning at 1.30 s at
    // (110,110) is about 14 points away, so its count becomes lastTapCount_ + 1. The initial
    // lastTapTime_ of -1e9 makes the first touch count 1.
    bool again = ts - lastTapTime_ <= kTapInterval && std::hypot(p.x - lastTapLocation_.x, p.y - lastTapLocation_.y) <= kTapSlop;
    t->setTapCount(again ? lastTapCount_ + 1 : 1);
    t->setView(hit);
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    // Walks from the hit view up to the root, so the nearest view's recognizers come first. A
    // delegate can veto a recognizer for this touch.
    for (View* v = hit.get(); v; v = v->superviewPointer()) {
      for (auto& r : v->gestureRecognizers()) {
        if (!r->isEnabled() || !live(r->state())) continue;
        if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*r, *t)) continue;
        recognizers.push_back(r);
      }
    }
    // The recognizer list is fixed at Began; every later phase goes only to these recognizers.
    t->setGestureRecognizers(std::move(recognizers));
    activeTouches_.push_back(t);
    accepted.push_back(t);
  }

  // Recognizers see the touches first.
  std::vector<std::shared_ptr<GestureRecognizer>> involved;
  // Each recognizer is listed once, in the order first seen across the four sets, so it gets at
  // most one call per phase.
  for (const TouchSet* set : {&accepted, &moved, &ended, &cancelled}) {
    for (auto& t : *set) {
      for (auto& r : t->gestureRecognizers()) {
        if (std::find(involved.begin(), involved.end(), r) == involved.end()) involved.push_back(r);
      }
    }
  }
  auto mine = [](const TouchSet& set, const GestureRecognizer* r) {
    TouchSet out;
    for (auto& t : set) {
      if (watches(*t, r)) out.push_back(t);
    }
    return out;
  };
  for (auto& r : involved) {
    if (TouchSet b = mine(accepted, r.get()); !b.empty()) {
      r->trackTouches(b);
      if (live(r->state())) r->touchesBegan(b, &event);
    }
    // State is checked again before each phase, because the call before may have ended or failed
    // the recognizer.
    if (TouchSet m = mine(moved, r.get()); !m.empty() && live(r->state())) r->touchesMoved(m, &event);
    if (TouchSet e = mine(ended, r.get()); !e.empty() && live(r->state())) r->touchesEnded(e, &event);
    if (TouchSet c = mine(cancelled, r.get()); !c.empty() && live(r->state())) r->touchesCancelled(c, &event);
  }

  // Then the views, for the touches no recognizer took.
  auto byView = [](const TouchSet& set, bool needDelivered) {
    // Groups touches by view in first-seen order. It skips touches a recognizer took from the view
    // and, for later phases, touches whose Began never reached a view, so a view never sees moves
    // or ends without a beginning.
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> groups;
    for (auto& t : set) {
      if (t->isTakenFromView()) continue;
      if (needDelivered && !t->isDeliveredToView()) continue;
      auto v = t->view();
      if (!v) continue;
      auto it = std::find_if(groups.begin(), groups.end(), [&](auto& g) { return g.first == v; });
      if (it == groups.end()) {
        groups.push_back({v, {t}});
      } else {
        it->second.push_back(t);
      }
    }
    return groups;
  };
  for (auto& [v, set] : byView(accepted, false)) {
    for (auto& t : set) t->setDeliveredToView(true);
    v->touchesBegan(set, &event);
  }
  for (auto& [v, set] : byView(moved, true)) v->touchesMoved(set, &event);
  for (auto& [v, set] : byView(ended, true)) v->touchesEnded(set, &event);
  for (auto& [v, set] : byView(cancelled, true)) v->touchesCancelled(set, &event);

  // With several ended touches, the last one in the set sets the tap record.
  for (auto& t : ended) {
    lastTapTime_ = ts;
    lastTapLocation_ = convertFromSuperview(t->screenLocation());
    lastTapCount_ = t->tapCount();
  }
  // Pruning happens only after delivery, so views and recognizers still see the ended and
  // cancelled touches.
  dropFinishedTouches();
  for (auto& r : involved) {
    r->untrackFinishedTouches();
    r->resetIfDone();
  }
}

}  // namespace platform

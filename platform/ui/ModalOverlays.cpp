/*
 * Keeps each modally shown view paired with an alert-level, dimmed window made for it, in the
 * order the views were presented. present builds and shows the window and appends the pair.
 * dismiss drops the pair from the list at once, then hides view and window either now or from a
 * one-shot main-loop timer. reset hides every pair synchronously.
 */
#include "platform/ui/ModalOverlays.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Window.h"

namespace platform {

void ModalOverlays::present(const std::shared_ptr<View>& view,
                            const std::function<void(const std::shared_ptr<Window>&)>& prepare) {
  auto window = std::make_shared<Window>();
  window->setWindowLevel(Window::kLevelAlert);
  window->setBackgroundColor(Color::rgba(0, 0, 0, 0.4));
  // prepare runs before the view is added, so it sees the window still empty.
  prepare(window);
  window->addSubview(view);
  window->setHidden(false);
  // Presenting the same view twice adds a second entry, and each dismiss removes only the first
  // match.
  entries_.push_back({view, window});
}

void ModalOverlays::dismiss(const std::shared_ptr<View>& view, bool animated, double duration,
                            std::function<void()> done) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.view == view; });
  // A view never presented here still gets removed from its superview, and done still runs; with
  // no window, the hiding step is skipped.
  std::shared_ptr<Window> window = it != entries_.end() ? it->window : nullptr;
  // The entry goes before any animation, so views() stops listing the view while it is still
  // fading out.
  if (it != entries_.end()) entries_.erase(it);
  // The captured copies keep the view and window alive once the entry is gone, until finish has
  // run.
  auto finish = [view, window, done = std::move(done)] {
    if (window) window->setHidden(true);
    view->removeFromSuperview();
    if (done) done();
  };
  if (animated) {
    // The view goes away when its animation ends; the timer holds it and its window meanwhile.
    if (window) window->setUserInteractionEnabled(false);
    Timer::scheduled(seconds(duration), false, finish, RunLoop::main());
  } else {
    finish();
  }
}

std::vector<std::shared_ptr<View>> ModalOverlays::views() const {
  std::vector<std::shared_ptr<View>> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.view);
  return out;
}

void ModalOverlays::reset(const std::function<void(View&)>& each) {
  // Moving the list out leaves entries_ empty while each runs, so a callback that presents or
  // dismisses cannot disturb this loop; clear() makes the moved-from vector certainly empty.
  auto list = std::move(entries_);
  entries_.clear();
  for (auto& e : list) {
    e.window->setHidden(true);
    e.view->removeFromSuperview();
    if (each) each(*e.view);
  }
}

}  // namespace platform

/*
 * Keeps a page count, a current page and the page the dots show; the setters clamp and redraw, and
 * a tap steps one page.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>

namespace platform {

PageControl::PageControl() : PageControl(Rect()) {}
PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int64_t n) {
  pages_ = std::max<int64_t>(0, n);
  // Clamps the current page again after the count shrinks.
  setCurrentPage(current_);
}

void PageControl::setCurrentPage(int64_t page) {
  // For example, with 5 pages a request for page 9 gives 4; with 0 pages the range is 0 to 0, so
  // the page is 0.
  current_ = std::clamp<int64_t>(page, 0, std::max<int64_t>(0, pages_ - 1));
  displayed_ = current_;
  setNeedsDisplay();
}

// Each dot takes 16 points of width, and the height is fixed at 36.
Size PageControl::sizeForNumberOfPages(int64_t pages) const { return {static_cast<double>(std::max<int64_t>(0, pages)) * 16, 36}; }

void PageControl::touchesEnded(const TouchSet& touches, Event* event) {
  // Holds this control alive while its actions run.
  auto keep = shared();
  if (isEnabled() && !touches.empty() && bounds().contains(touches.front()->locationInView(this))) {
    Point p = touches.front()->locationInView(this);
    int64_t target = p.x >= bounds().midX() ? current_ + 1 : current_ - 1;
    // A tap beyond the first or last page changes nothing and sends no event.
    if (target >= 0 && target < pages_) {
      current_ = target;
      // While display is deferred, displayed_ keeps the old page until updateCurrentPageDisplay.
      if (!defers_) displayed_ = current_;
      sendActionsForControlEvents(ControlEvents::ValueChanged);
    }
  }
  Control::touchesEnded(touches, event);
}

void PageControl::appendDescription(std::string& line) const {
  Control::appendDescription(line);
  line += " page=" + std::to_string(current_) + "/" + std::to_string(pages_);
}

}  // namespace platform

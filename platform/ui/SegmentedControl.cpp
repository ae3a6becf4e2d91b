/*
 * Keeps one record per segment (title, image, enabled flag, width, label) in a vector and mirrors
 * each title into a centred bold Label subview. Layout places the segments left to right, using
 * fixed widths first and splitting what is left of the bounds among segments whose width is 0. The
 * selection is an index, or kNoSegment when nothing is selected, and insert and remove shift it so
 * it stays on the same segment. touchesBegan remembers the segment under the finger, and
 * touchesEnded selects it and sends ValueChanged only if the finger lifts over that same enabled
 * segment.
 */
#include "platform/ui/SegmentedControl.h"

#include <algorithm>

#include "platform/ui/Label.h"

namespace platform {

// Each title gets 60 points of width, with at least one segment's worth even for an empty list.
// For example, three titles give a 180 by 44 frame.
SegmentedControl::SegmentedControl(std::vector<std::string> titles)
    : Control(Rect(0, 0, std::max<double>(1, static_cast<double>(titles.size())) * 60, 44)) {
  for (auto& t : titles) segments_.push_back(Segment{std::move(t), nullptr, true, 0, nullptr});
  rebuildLabels();
}

// A label is created only for a segment that has none, so repeated calls reuse the existing
// labels. Every call rewrites all texts from the titles and asks for layout, because a title
// change can alter placement.
void SegmentedControl::rebuildLabels() {
  for (auto& s : segments_) {
    if (!s.label) {
      s.label = std::make_shared<Label>();
      s.label->setBackgroundColor(std::nullopt);
      s.label->setTextAlignment(TextAlignment::Center);
      s.label->setFont(Font::boldSystemFont(13));
      addSubview(s.label);
    }
    s.label->setText(s.title);
  }
  setNeedsLayout();
}

// Only redraws; no action is sent, so targets hear nothing of programmatic changes.
void SegmentedControl::setSelectedSegmentIndex(int64_t index) {
  selected_ = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
  setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithTitle(std::string title, int64_t index, bool animated) {
  (void)animated;
  // Clamping makes an index past the end append and a negative index insert at the front. The
  // selection shifts up when the new segment lands at or before it. kNoSegment (-1) is never at
  // least a clamped index (0 or more), so "no selection" survives an insert.
  index = std::clamp<int64_t>(index, 0, numberOfSegments());
  segments_.insert(segments_.begin() + index, Segment{std::move(title), nullptr, true, 0, nullptr});
  if (selected_ >= index) selected_++;
  rebuildLabels();
}

void SegmentedControl::removeSegmentAtIndex(int64_t index, bool animated) {
  (void)animated;
  // The label is detached before its segment is erased, because nothing else would take it off the
  // control. Removing the selected segment clears the selection, and removing an earlier segment
  // moves the selection down by one.
  if (index < 0 || index >= numberOfSegments()) return;
  if (segments_[static_cast<size_t>(index)].label) segments_[static_cast<size_t>(index)].label->removeFromSuperview();
  segments_.erase(segments_.begin() + index);
  if (selected_ == index) selected_ = kNoSegment;
  else if (selected_ > index) selected_--;
  setNeedsLayout();
}

// Detaches every label and clears the selection, since no segment remains to be selected.
void SegmentedControl::removeAllSegments() {
  for (auto& s : segments_) {
    if (s.label) s.label->removeFromSuperview();
  }
  segments_.clear();
  selected_ = kNoSegment;
}

// Out-of-range indices give an empty title here, a null image, width 0 and "not enabled" in the
// getters below, and the matching setters ignore them.
std::string SegmentedControl::titleForSegmentAtIndex(int64_t index) const {
  if (index < 0 || index >= numberOfSegments()) return {};
  return segments_[static_cast<size_t>(index)].title;
}

void SegmentedControl::setTitle(std::string title, int64_t segment) {
  if (segment < 0 || segment >= numberOfSegments()) return;
  segments_[static_cast<size_t>(segment)].title = std::move(title);
  rebuildLabels();
}

std::shared_ptr<Image> SegmentedControl::imageForSegmentAtIndex(int64_t index) const {
  if (index < 0 || index >= numberOfSegments()) return nullptr;
  return segments_[static_cast<size_t>(index)].image;
}

void SegmentedControl::setImage(std::shared_ptr<Image> image, int64_t segment) {
  if (segment < 0 || segment >= numberOfSegments()) return;
  segments_[static_cast<size_t>(segment)].image = std::move(image);
}

bool SegmentedControl::isEnabledForSegmentAtIndex(int64_t index) const {
  return index >= 0 && index < numberOfSegments() && segments_[static_cast<size_t>(index)].enabled;
}

void SegmentedControl::setEnabled(bool enabled, int64_t segment) {
  if (segment < 0 || segment >= numberOfSegments()) return;
  segments_[static_cast<size_t>(segment)].enabled = enabled;
}

double SegmentedControl::widthForSegmentAtIndex(int64_t index) const {
  if (index < 0 || index >= numberOfSegments()) return 0;
  return segments_[static_cast<size_t>(index)].width;
}

// Negative widths become 0, which means the segment shares the leftover width equally.
void SegmentedControl::setWidth(double width, int64_t segment) {
  if (segment < 0 || segment >= numberOfSegments()) return;
  segments_[static_cast<size_t>(segment)].width = std::max(0.0, width);
  setNeedsLayout();
}

// Fixed widths are subtracted first and the rest is divided among the shared segments. For
// example, with bounds 300 wide and widths 100, 0 and 0, fixed is 100 and each shared segment gets
// 100, so segment 2 starts at x 200. When the fixed widths exceed the bounds, the shared segments
// get width 0.
Rect SegmentedControl::rectForSegmentAtIndex(int64_t index) const {
  if (index < 0 || index >= numberOfSegments()) return Rect();
  Rect b = bounds();
  double fixed = 0;
  int64_t shared = 0;
  for (auto& s : segments_) {
    if (s.width > 0) fixed += s.width; else shared++;
  }
  double each = shared > 0 ? std::max(0.0, b.width() - fixed) / static_cast<double>(shared) : 0;
  double x = b.minX();
  for (int64_t i = 0; i < numberOfSegments(); ++i) {
    double w = segments_[static_cast<size_t>(i)].width > 0 ? segments_[static_cast<size_t>(i)].width : each;
    if (i == index) return Rect(x, b.minY(), w, b.height());
    x += w;
  }
  return Rect();
}

// Checks the segments in order and returns the first rectangle that holds the point. Each check
// recomputes the whole layout through rectForSegmentAtIndex.
int64_t SegmentedControl::segmentAtPoint(Point p) const {
  for (int64_t i = 0; i < numberOfSegments(); ++i) {
    if (rectForSegmentAtIndex(i).contains(p)) return i;
  }
  return kNoSegment;
}

void SegmentedControl::layoutSubviews() {
  for (int64_t i = 0; i < numberOfSegments(); ++i) {
    auto& s = segments_[static_cast<size_t>(i)];
    if (s.label) s.label->setFrame(rectForSegmentAtIndex(i));
  }
}

// Records which segment the touch started on; a disabled control records nothing and leaves
// pressed_ at kNoSegment.
void SegmentedControl::touchesBegan(const TouchSet& touches, Event* event) {
  Control::touchesBegan(touches, event);
  if (!isEnabled() || touches.empty()) return;
  pressed_ = segmentAtPoint(touches.front()->locationInView(this));
}

// pressed_ is cleared before the actions run, so a new touch during dispatch starts fresh, and
// keep holds the control across the dispatch. A momentary control sets the selection only while
// its targets run, so they can read the index, and then returns it to kNoSegment. A non-momentary
// control sends nothing when the tapped segment is already selected.
void SegmentedControl::touchesEnded(const TouchSet& touches, Event* event) {
  auto keep = shared();
  int64_t pressed = pressed_;
  pressed_ = kNoSegment;
  if (isEnabled() && !touches.empty() && pressed != kNoSegment && isEnabledForSegmentAtIndex(pressed) &&
      segmentAtPoint(touches.front()->locationInView(this)) == pressed) {
    if (momentary_) {
      selected_ = pressed;
      sendActionsForControlEvents(ControlEvents::ValueChanged);
      selected_ = kNoSegment;
    } else if (pressed != selected_) {
      selected_ = pressed;
      sendActionsForControlEvents(ControlEvents::ValueChanged);
    }
  }
  Control::touchesEnded(touches, event);
}

// A cancelled touch drops the press, so no selection follows.
void SegmentedControl::touchesCancelled(const TouchSet& touches, Event* event) {
  pressed_ = kNoSegment;
  Control::touchesCancelled(touches, event);
}

void SegmentedControl::appendDescription(std::string& line) const {
  Control::appendDescription(line);
  line += " selectedSegment=" + std::to_string(selected_);
}

}  // namespace platform

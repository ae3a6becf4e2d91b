/*
 * A scrolling, multi-line editable text view that holds its text, a selection measured in UTF-16
 * units, and an editing flag. Editing starts only through becomeFirstResponder, which a tap inside
 * an editable view triggers. didBecomeFirstResponder then sets the flag and puts the caret at the
 * end, and didResignFirstResponder clears the flag. Both keyboard paths, insertText and
 * deleteBackward, go through replace. replace checks the editing flag and the range, lets the
 * delegate veto, then updates the text and caret, recomputes the content size, and tells the
 * delegate before posting the change notification.
 */
#include "platform/ui/TextView.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextMeasurer.h"

namespace platform {

TextView::TextView() : TextView(Rect()) {}

TextView::TextView(const Rect& frame) : ScrollView(frame) {
  setBackgroundColor(Color::whiteColor());
  updateContentSize();
}

void TextView::post(const char* name) { NotificationCenter::defaultCenter().postNotificationName(name, asValue()); }

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> d) {
  delegate_ = d;
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d));
}

void TextView::setText(std::string text) {
  text_ = std::move(text);
  // The caret goes to the end with nothing selected, so any earlier selection is dropped.
  selection_ = {TextRange::utf16Length(text_), 0};
  updateContentSize();
  setNeedsDisplay();
}

void TextView::setFont(Font f) {
  font_ = std::move(f);
  updateContentSize();
  setNeedsDisplay();
}

void TextView::setBounds(const Rect& bounds) {
  double oldWidth = this->bounds().width();
  ScrollView::setBounds(bounds);
  // Only a width change rewraps the text; a height change leaves the content size as it is.
  if (this->bounds().width() != oldWidth) updateContentSize();
}

void TextView::updateContentSize() {
  double width = bounds().width();
  // The wrap width never drops below 1. For example, a view 10 wide gives 10 - 16 = -6, which
  // becomes 1.
  double inner = std::max(1.0, width - 2 * kTextPadding);
  // An empty text still takes one line.
  Size s = TextMeasurer::sizeOfText(text_.empty() ? "X" : text_, font_, inner, 0, LineBreakMode::WordWrap);
  // A text that ends in a line break gets one extra line of height, so "ab\n" is given room for
  // two lines.
  if (!text_.empty() && text_.back() == '\n') s.height += TextMeasurer::lineHeight(font_);
  setContentSize({width, s.height + 2 * kTextPadding});
}

void TextView::setSelectedRange(TextRange range) {
  int64_t n = TextRange::utf16Length(text_);
  // Both ends are clamped into the text. With 5 units of text, {3, 10} becomes {3, 2} and {-2, 1}
  // becomes {0, 1}.
  int64_t loc = std::clamp<int64_t>(range.location, 0, n);
  TextRange r{loc, std::clamp<int64_t>(range.length, 0, n - loc)};
  // The delegate hears only real changes, after clamping.
  if (r == selection_) return;
  selection_ = r;
  if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

void TextView::scrollRangeToVisible(TextRange range) {
  (void)range;
  // Text runs down the content: the end of the text is at the bottom.
  Point max = maximumContentOffset();
  setContentOffset({contentOffset().x, max.y});
}

bool TextView::replace(TextRange range, const std::string& replacement) {
  if (!editing_) return false;
  if (!range.fitsIn(TextRange::utf16Length(text_))) return false;
  // Holds a strong reference so the view stays alive through delegate callbacks that might release
  // it.
  auto keep = shared();
  if (auto d = delegate(); d && !d->textViewShouldChangeTextInRangeReplacementText(*this, range, replacement)) {
    return false;
  }
  text_ = TextRange::replacing(text_, range, replacement);
  // The caret lands just after the inserted text. Replacing {2, 3} with "xy" leaves the caret at
  // {4, 0}.
  selection_ = {range.location + TextRange::utf16Length(replacement), 0};
  updateContentSize();
  setNeedsDisplay();
  if (auto d = delegate()) d->textViewDidChange(*this);
  post(kTextDidChangeNotification);
  return true;
}

// Typed text replaces the whole selection, or is inserted at the caret when nothing is selected.
bool TextView::insertText(const std::string& text) { return replace(selection_, text); }

bool TextView::deleteBackward() {
  if (!editing_) return false;
  TextRange range = selection_;
  if (range.length == 0) {
    if (range.location == 0) return false;
    // With only a caret, the view deletes the last composed character before it. Because the
    // substring starts at 0, the range found in it is also a range of the whole text.
    range = TextRange::lastComposedCharacter(TextRange::substring(text_, {0, range.location}));
  }
  return replace(range, "");
}

bool TextView::becomeFirstResponder() {
  // A view that is already first responder answers true without asking the delegate again.
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !isInWindowHierarchy()) return false;
  auto keep = shared();
  if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
  return ScrollView::becomeFirstResponder();
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto keep = shared();
  if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this)) return false;
  return ScrollView::resignFirstResponder();
}

void TextView::didBecomeFirstResponder() {
  editing_ = true;
  // Beginning to edit moves the caret to the end of the text.
  selection_ = {TextRange::utf16Length(text_), 0};
  if (auto d = delegate()) d->textViewDidBeginEditing(*this);
  post(kTextDidBeginEditingNotification);
}

void TextView::didResignFirstResponder() {
  editing_ = false;
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
  post(kTextDidEndEditingNotification);
}

void TextView::touchesEnded(const TouchSet& touches, Event* event) {
  (void)event;
  // Only the first touch is checked, and it must end inside the bounds.
  if (editable_ && !touches.empty() && bounds().contains(touches.front()->locationInView(this))) becomeFirstResponder();
}

std::optional<std::string> TextView::displayedText() const {
  // An empty text shows nothing, so text finders never match an empty text view.
  if (text_.empty()) return std::nullopt;
  return text_;
}

void TextView::appendDescription(std::string& line) const {
  ScrollView::appendDescription(line);
  // The description mentions only the states that differ from the defaults.
  if (!editable_) line += " editable=NO";
  if (editing_) line += " editing";
}

}  // namespace platform

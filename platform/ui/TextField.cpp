/*
 * Implements a one-line text field. Its selection and ranges are counted in UTF-16 units over a
 * UTF-8 string. insertText, deleteBackward and pressReturn act only while editing, and edits
 * funnel through replace. replace asks the delegate, rewrites the text, moves the caret, sends
 * EditingChanged and posts the change notification. Becoming or resigning first responder asks the
 * delegate first. The did-become and did-resign hooks flip the editing flag and tell the targets,
 * the delegate and the notification center.
 */
#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextMeasurer.h"

namespace platform {

namespace {
// Bullets standing for every character of a secure text.
std::string bullets(const std::string& text) {
  std::string out;
  // One bullet per UTF-16 unit, so a four-byte UTF-8 character shows two bullets.
  for (int64_t i = 0, n = TextRange::utf16Length(text); i < n; ++i) out += "\u2022";
  return out;
}
}  // namespace

TextField::TextField() : TextField(Rect()) {}
TextField::TextField(const Rect& frame) : Control(frame) {}

void TextField::post(const char* name) { NotificationCenter::defaultCenter().postNotificationName(name, asValue()); }

void TextField::setText(std::string text) {
  text_ = std::move(text);
  // The caret goes to the end: "héllo" is 5 units, giving {5, 0}.
  selection_ = {TextRange::utf16Length(text_), 0};
  setNeedsDisplay();
}

void TextField::setSelectedRange(TextRange range) {
  int64_t n = TextRange::utf16Length(text_);
  int64_t loc = std::clamp<int64_t>(range.location, 0, n);
  // The range is clamped into the text; for example, {3, 10} on 5 units becomes {3, 2}.
  selection_ = {loc, std::clamp<int64_t>(range.length, 0, n - loc)};
}

bool TextField::replace(TextRange range, const std::string& replacement) {
  if (!editing_) return false;
  if (!range.fitsIn(TextRange::utf16Length(text_))) return false;
  // Holds the result of shared() for the whole call, keeping the field referenced while delegate
  // and target callbacks run.
  auto keep = shared();
  if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRangeReplacementString(*this, range, replacement)) {
    return false;
  }
  text_ = TextRange::replacing(text_, range, replacement);
  // The caret lands just after the inserted text: replacing {1, 2} with "ab" leaves {3, 0}.
  selection_ = {range.location + TextRange::utf16Length(replacement), 0};
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEvents::EditingChanged);
  post(kTextDidChangeNotification);
  return true;
}

bool TextField::insertText(const std::string& text) {
  // A lone newline acts as the return key and never enters the text, so this returns false even
  // when the delegate allowed the return.
  if (text == "\n") {
    pressReturn();
    return false;
  }
  return replace(selection_, text);
}

bool TextField::deleteBackward() {
  if (!editing_) return false;
  TextRange range = selection_;
  // With no selection, the last composed character before the caret is deleted, so a multi-unit
  // character goes at once. At location 0 there is nothing to delete.
  if (range.length == 0) {
    if (range.location == 0) return false;
    std::string before = TextRange::substring(text_, {0, range.location});
    range = TextRange::lastComposedCharacter(before);
  }
  return replace(range, "");
}

bool TextField::pressReturn() {
  if (!editing_) return false;
  auto keep = shared();
  bool answer = true;
  if (auto d = delegate()) answer = d->textFieldShouldReturn(*this);
  if (answer) {
    // Whether any target listens for EditingDidEndOnExit is read before the actions are sent.
    bool resigns = allControlEvents() & ControlEvents::EditingDidEndOnExit;
    sendActionsForControlEvents(ControlEvents::EditingDidEndOnExit);
    // A field whose return key has a target ends editing.
    if (resigns) resignFirstResponder();
  }
  return answer;
}

bool TextField::clear() {
  // Whether the clear button is showing follows from its mode and the editing flag; Never always
  // hides it.
  bool shown = clearButtonMode_ == TextFieldViewMode::Always ||
               (clearButtonMode_ == TextFieldViewMode::WhileEditing && editing_) ||
               (clearButtonMode_ == TextFieldViewMode::UnlessEditing && !editing_);
  if (!shown || text_.empty()) return false;
  auto keep = shared();
  if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return false;
  text_.clear();
  selection_ = {};
  setNeedsDisplay();
  // Change events go out only while editing; clearing a field that is not editing just redraws it.
  if (editing_) {
    sendActionsForControlEvents(ControlEvents::EditingChanged);
    post(kTextDidChangeNotification);
  }
  return true;
}

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  // The field must be enabled and inside a window before the delegate is even asked.
  if (!canBecomeFirstResponder() || !isInWindowHierarchy()) return false;
  auto keep = shared();
  if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  return Control::becomeFirstResponder();
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto keep = shared();
  if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
  return Control::resignFirstResponder();
}

void TextField::didBecomeFirstResponder() {
  editing_ = true;
  // Clearing on begin asks no delegate and sends no EditingChanged; the caret then goes to the
  // end.
  if (clearsOnBeginEditing_) text_.clear();
  selection_ = {TextRange::utf16Length(text_), 0};
  sendActionsForControlEvents(ControlEvents::EditingDidBegin);
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  post(kTextDidBeginEditingNotification);
}

void TextField::didResignFirstResponder() {
  editing_ = false;
  sendActionsForControlEvents(ControlEvents::EditingDidEnd);
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  post(kTextDidEndEditingNotification);
}

void TextField::touchesEnded(const TouchSet& touches, Event* event) {
  Control::touchesEnded(touches, event);
  // Only the first touch is checked; it must end inside the bounds to start editing.
  if (isEnabled() && !touches.empty() && bounds().contains(touches.front()->locationInView(this))) {
    becomeFirstResponder();
  }
}

Size TextField::sizeThatFits(Size size) const {
  (void)size;
  const std::string& shown = text_.empty() ? placeholder_ : text_;
  // When both text and placeholder are empty, "X" is measured to keep one line of height, then the
  // width is zeroed. A border adds 14 across and 10 down.
  Size s = TextMeasurer::sizeOfText(shown.empty() ? "X" : shown, font_, 0, 1);
  if (shown.empty()) s.width = 0;
  double pad = borderStyle_ == TextBorderStyle::None ? 0 : 14;
  return {s.width + pad, s.height + (borderStyle_ == TextBorderStyle::None ? 0 : 10)};
}

std::optional<std::string> TextField::displayedText() const {
  // Empty text gives no value; the placeholder is not reported.
  if (text_.empty()) return std::nullopt;
  return secure_ ? bullets(text_) : text_;
}

void TextField::appendDescription(std::string& line) const {
  Control::appendDescription(line);
  if (!placeholder_.empty()) line += " placeholder=" + quoted(placeholder_);
  if (secure_) line += " secure";
  if (editing_) line += " editing";
}

}  // namespace platform

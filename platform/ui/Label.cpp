/*
 * Implements a read-only text view. Each setter stores its property and marks the view for
 * redisplay. sizeThatFits and textRectForBounds measure the text with TextMeasurer, and drawRect
 * passes the rect from textRectForBounds to drawTextInRect, which draws into the current image
 * context. When font-size adjustment is on for a single line, drawing shrinks a local copy of the
 * font, so the stored font never changes.
 */
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/ImageContext.h"
#include "platform/ui/TextMeasurer.h"

namespace platform {

Label::Label() : Label(Rect()) {}

Label::Label(const Rect& frame) : View(frame) {
  // Labels ignore touches until a caller turns interaction back on.
  setUserInteractionEnabled(false);
  setBackgroundColor(Color::whiteColor());
}

void Label::setText(std::string text) {
  // Setting the same text again skips the redisplay.
  if (text == text_) return;
  text_ = std::move(text);
  setNeedsDisplay();
}

void Label::setFont(Font font) {
  font_ = std::move(font);
  setNeedsDisplay();
}

void Label::setTextColor(Color c) {
  textColor_ = c;
  setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode m) {
  lineBreakMode_ = m;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int64_t n) {
  // A negative count is clamped to 0, which means as many lines as the text needs.
  numberOfLines_ = std::max<int64_t>(0, n);
  setNeedsDisplay();
}

Size Label::sizeThatFits(Size size) const {
  if (text_.empty()) return {0, 0};
  // A single line is measured unwrapped (width 0); only multi-line text wraps at the offered
  // width.
  double width = numberOfLines_ == 1 ? 0 : size.width;
  return TextMeasurer::sizeOfText(text_, font_, width, numberOfLines_, lineBreakMode_);
}

Rect Label::textRectForBounds(const Rect& bounds, int64_t numberOfLines) const {
  Size s = TextMeasurer::sizeOfText(text_, font_, numberOfLines == 1 ? 0 : bounds.width(), numberOfLines,
                                    lineBreakMode_);
  // The text rect never exceeds the bounds and is centred vertically. For example, bounds 100x40
  // with text measuring 60x20, centred, gives x = minX + 20 and y = minY + 10.
  double w = std::min(s.width, bounds.width());
  double h = std::min(s.height, bounds.height());
  double x = bounds.minX();
  if (alignment_ == TextAlignment::Center) x += (bounds.width() - w) / 2;
  if (alignment_ == TextAlignment::Right) x += bounds.width() - w;
  return Rect(x, bounds.minY() + (bounds.height() - h) / 2, w, h);
}

void Label::drawTextInRect(const Rect& rect) {
  auto context = ImageContext::current();
  // Without a current context, or with nothing to draw, the method returns before touching
  // graphics state.
  if (!context || text_.empty() || rect.isEmpty()) return;
  Font font = font_;
  Rect r = rect;
  if (adjustsFontSize_ && numberOfLines_ == 1) {
    // A line too wide for the room is drawn in a smaller size, down to the minimum.
    double width = StringDrawing::sizeWithFont(text_, font).width;
    if (width > r.width() && width > 0) {
      double smallest = std::max(minimumFontSize_, 1.0);
      // The first guess scales the size by room over width, rounded down to a half point and
      // clamped to the minimum (at least 1). For example, 17 pt text 200 wide in 100 of room:
      // floor(17 * 0.5 * 2) / 2 = 8.5.
      font.pointSize = std::max(smallest, std::floor(font_.pointSize * r.width() / width * 2) / 2);
      // The size then steps down by half points while the text is still too wide. It stops at the
      // minimum even if the text still overflows.
      while (font.pointSize - 0.5 >= smallest && StringDrawing::sizeWithFont(text_, font).width > r.width()) {
        font.pointSize -= 0.5;
      }
      // The rect shrinks to the smaller font's line height, centred in the original rect.
      double h = std::ceil(font.lineHeight());
      r = Rect(r.minX(), r.minY() + (r.height() - h) / 2, r.width(), h);
    }
  }
  // The fill colour is set between save and restore, so it does not leak into later drawing.
  context->saveGState();
  // The highlighted colour is used only when the label is highlighted and such a colour is set.
  context->setFillColor(highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_);
  StringDrawing::drawInRect(*context, text_, r, font, lineBreakMode_, alignment_);
  context->restoreGState();
}

std::optional<std::string> Label::displayedText() const {
  // Empty text reports no displayed text rather than an empty string.
  if (text_.empty()) return std::nullopt;
  return text_;
}

void Label::appendDescription(std::string& line) const {
  if (numberOfLines_ != 1) line += " lines=" + std::to_string(numberOfLines_);
  if (!enabled_) line += " enabled=NO";
}

}  // namespace platform

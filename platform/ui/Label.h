#pragma once
// A read-only text: font, colour, alignment, number of lines and how text that does not fit is
// cut. Labels do not take touches unless told to.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/View.h"

namespace platform {

class Label : public View {
 public:
  Label();
  explicit Label(const Rect& frame);

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const Font& font() const { return font_; }
  void setFont(Font font);
  Color textColor() const { return textColor_; }
  void setTextColor(Color c);
  std::optional<Color> highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(std::optional<Color> c) { highlightedTextColor_ = c; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool v) { highlighted_ = v; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool v) { enabled_ = v; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode m);
  // 0: as many lines as the text needs.
  int64_t numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int64_t n);
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool v) { adjustsFontSize_ = v; }
  double minimumFontSize() const { return minimumFontSize_; }
  void setMinimumFontSize(double s) { minimumFontSize_ = s; }
  std::optional<Color> shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> c) { shadowColor_ = c; }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size s) { shadowOffset_ = s; }

  // One line: the whole text's size; more lines: the text wrapped at the given width.
  Size sizeThatFits(Size size) const override;
  // Where the text goes inside the bounds (vertically centred, as the phone's labels).
  Rect textRectForBounds(const Rect& bounds, int64_t numberOfLines) const;
  // Draws the text into the current context (the renderer calls it); subclasses may draw otherwise.
  virtual void drawTextInRect(const Rect& rect);
  void drawRect(const Rect& rect) override { drawTextInRect(textRectForBounds(rect, numberOfLines_)); }
  std::optional<std::string> displayedText() const override;

 protected:
  void appendDescription(std::string& line) const override;

 private:
  std::string text_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::black();
  std::optional<Color> highlightedTextColor_;
  bool highlighted_ = false;
  bool enabled_ = true;
  TextAlignment alignment_ = TextAlignment::Left;
  LineBreakMode lineBreakMode_ = LineBreakMode::TailTruncation;
  int64_t numberOfLines_ = 1;
  bool adjustsFontSize_ = false;
  double minimumFontSize_ = 0;
  std::optional<Color> shadowColor_;
  Size shadowOffset_{0, -1};
};

}  // namespace platform

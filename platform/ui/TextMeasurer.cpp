/*
 * Measures text with an installed function when one is set, otherwise with StringDrawing. The
 * function lives in a function-local static, so it exists before its first use.
 */
#include "platform/ui/TextMeasurer.h"

#include <cmath>

namespace platform {

namespace {
TextMeasurer::Function& installed() {
  static TextMeasurer::Function f;
  return f;
}
}  // namespace

Size TextMeasurer::sizeOfText(std::string_view text, const Font& font, double maxWidth, int64_t numberOfLines,
                              LineBreakMode mode) {
  if (text.empty()) return {0, 0};
  if (installed()) return installed()(text, font, maxWidth, numberOfLines, mode);
  // With a line limit, the height box is that many line heights, rounded up; 0 lines gives a
  // height of 0.
  double height = numberOfLines > 0 ? std::ceil(lineHeight(font) * static_cast<double>(numberOfLines)) : 0;
  if (maxWidth <= 0 && numberOfLines == 1) return StringDrawing::sizeWithFont(text, font);
  return StringDrawing::sizeWithFont(text, font, Size{maxWidth > 0 ? maxWidth : 0, height}, mode);
}

double TextMeasurer::lineHeight(const Font& font) {
  // The installed measure's line height is the height of "X" on one clipped line.
  if (installed()) return installed()("X", font, 0, 1, LineBreakMode::Clip).height;
  return std::ceil(font.lineHeight());
}

void TextMeasurer::setFunction(Function function) { installed() = std::move(function); }

}  // namespace platform

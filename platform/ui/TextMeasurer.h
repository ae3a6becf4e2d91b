#pragma once
// How much room a text takes in a font: the one place where labels, buttons, text fields and text
// views measure text. By default the text engine of the graphics layer measures; a test or the
// host may install another measure.

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/StringDrawing.h"

namespace platform {

class TextMeasurer {
 public:
  // The size of the text in the font, wrapped at maxWidth (0 or less: only line breaks start new
  // lines) and limited to numberOfLines lines (0: no limit).
  using Function = std::function<Size(std::string_view text, const Font& font, double maxWidth,
                                      int64_t numberOfLines, LineBreakMode mode)>;

  static Size sizeOfText(std::string_view text, const Font& font, double maxWidth = 0, int64_t numberOfLines = 0,
                         LineBreakMode mode = LineBreakMode::WordWrap);
  // Height of one line of the font.
  static double lineHeight(const Font& font);
  // Installs a measure (nullptr restores the text engine's).
  static void setFunction(Function function);
};

}  // namespace platform

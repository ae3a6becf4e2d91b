#pragma once
// Measuring and drawing text in a font, as the phone's string drawing does: the user space of
// the context is taken to have its y axis pointing down (an image context), a point given for
// drawing is the top-left corner of the first line, and text is painted in the context's fill
// colour under its blend mode and alpha. Sizes are rounded up to whole points.

#include <string_view>

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsContext.h"

namespace platform {

enum class LineBreakMode {
  WordWrap = 0,
  CharacterWrap = 1,
  Clip = 2,
  HeadTruncation = 3,
  TailTruncation = 4,
  MiddleTruncation = 5,
};

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

class StringDrawing {
 public:
  // The size of the text on one line: the sum of the advances and the font's line height.
  static Size sizeWithFont(std::string_view text, const Font& font);
  // The size of the text laid out in lines no wider than the constrained width (a width of 0 or
  // less means no limit) and as many lines as the constrained height holds (at least one; a height
  // of 0 or less means no limit). Line breaks ("\n") always start a new line. WordWrap breaks
  // between words (and between Chinese characters), CharacterWrap between any two characters;
  // the truncation modes wrap like WordWrap and end the last line that fits with "…" when text is
  // left over (head and middle truncation of a single line cut at their own place); Clip wraps
  // like WordWrap and cuts the last line at the width.
  static Size sizeWithFont(std::string_view text, const Font& font, Size constrainedSize, LineBreakMode mode);
  // Draws the text on one line; returns its size.
  static Size drawAtPoint(GraphicsContext& context, std::string_view text, Point point, const Font& font);
  // Draws the text laid out as sizeWithFont(text, font, rect.size, mode) inside the rectangle,
  // each line aligned in the rectangle's width; returns the size used.
  static Size drawInRect(GraphicsContext& context, std::string_view text, const Rect& rect, const Font& font,
                         LineBreakMode mode = LineBreakMode::WordWrap, TextAlignment alignment = TextAlignment::Left);
};

}  // namespace platform

#pragma once
// The text engine: resolves the fonts that screens name to real faces (FreeType underneath),
// measures and outlines text. Shared by every thread.
//
// Faces: "Verdana" and its "-Bold" form are DejaVu Sans and DejaVu Sans Bold; "Helvetica", the
// system fonts and every other name are WenQuanYi Micro Hei, bold when the name says "Bold"
// (emboldened outlines). A character missing from a face is taken from WenQuanYi Micro Hei, which
// covers Chinese. When a face file is missing, WenQuanYi Micro Hei stands in for it.
//
// Deterministic metrics (for tests where exact widths matter): ascender 0.8 × size, descender
// -0.2 × size, no leading; every wide character (East Asian wide or full-width) advances 1 × size,
// every other visible character 0.5 × size, control and zero-width characters 0. Glyphs are still
// drawn from the real faces, placed at those advances.

#include <string>
#include <string_view>

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"

namespace platform {

struct FontMetrics {
  double ascender = 0;    // above the baseline
  double descender = 0;   // below the baseline: zero or negative
  double leading = 0;     // extra room between lines
  double lineHeight = 0;  // ascender - descender + leading
  double capHeight = 0;
  double xHeight = 0;
};

class FontEngine {
 public:
  static void setDeterministicMetrics(bool on);
  static bool deterministicMetrics();

  static FontMetrics metrics(const Font& font);
  // Advance of one character (a Unicode scalar value) in points.
  static double advance(const Font& font, char32_t c);
  // Sum of the advances of the characters of a UTF-8 text on one line (invalid bytes count as U+FFFD).
  static double widthOfString(const Font& font, std::string_view text);
  // The glyph outlines of a UTF-8 text on one line, in a space whose y axis points down, with the
  // first character's origin at `baselineOrigin` (on the baseline).
  static Path pathForString(const Font& font, std::string_view text, Point baselineOrigin);
  // The family and style of the face the font resolves to, as "family style" ("DejaVu Sans Bold").
  static std::string faceDescription(const Font& font);
  // True when some face of the font's chain has a glyph for the character.
  static bool hasGlyph(const Font& font, char32_t c);
  // True when at least one face file could be loaded.
  static bool isAvailable();

  // Drops the loaded faces and glyph outlines (they load again on demand).
  static void reset();
};

}  // namespace platform

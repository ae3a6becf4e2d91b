// Text with the real font engine (face mapping, widths of ASCII and Chinese text, drawing) and
// with the deterministic metrics (exact layout numbers).

#include <gtest/gtest.h>

#include "platform/graphics/FontEngine.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

// Columns and rows of the pixels with ink, as (min x, max x, min y, max y); all -1 without ink.
struct Ink {
  int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
};
Ink inkOf(const GraphicsContext& c) {
  Ink ink;
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      if (c.pixelAt(x, y).a < 64) continue;
      if (ink.x0 < 0 || x < ink.x0) ink.x0 = x;
      if (x > ink.x1) ink.x1 = x;
      if (ink.y0 < 0) ink.y0 = y;
      ink.y1 = y;
    }
  }
  return ink;
}

TEST(TextTest, FontNamesMapToRealFaces) {
  ASSERT_TRUE(FontEngine::isAvailable());
  struct Case {
    Font font;
    const char* face;
  };
  const Case cases[] = {
      {Font::named("Verdana", 14), "DejaVu Sans Book"},
      {Font::named("Verdana-Bold", 14), "DejaVu Sans Bold"},
      {Font::named("Helvetica", 14), "WenQuanYi Micro Hei Regular"},
      {Font::named("Helvetica-Bold", 14), "WenQuanYi Micro Hei Regular (emboldened)"},
      {Font::systemFont(12), "WenQuanYi Micro Hei Regular"},
      {Font::boldSystemFont(12), "WenQuanYi Micro Hei Regular (emboldened)"},
      {Font::named("Courier", 12), "WenQuanYi Micro Hei Regular"},
  };
  for (const Case& c : cases) EXPECT_EQ(FontEngine::faceDescription(c.font), c.face) << c.font.name;
  // Chinese comes from the Chinese face whatever the font.
  EXPECT_TRUE(FontEngine::hasGlyph(Font::named("Verdana", 14), U'爱'));
  EXPECT_TRUE(FontEngine::hasGlyph(Font::systemFont(14), U'爱'));
}

TEST(TextTest, WidthsOfAsciiAndChineseTextWithTheRealFont) {
  // Chinese characters fill the em square: five of them at 16 points are 80 points wide, in the
  // Chinese face and as the fallback of the Latin one.
  EXPECT_DOUBLE_EQ(FontEngine::widthOfString(Font::systemFont(16), "我们在一起"), 80);
  EXPECT_DOUBLE_EQ(FontEngine::widthOfString(Font::named("Verdana", 16), "我们在一起"), 80);
  // ASCII in the faces' own advances (font units per em: DejaVu Sans 2048, WenQuanYi 1000).
  // DejaVu Sans "Hello": H 1540, e 1260, l 569, l 569, o 1253.
  EXPECT_NEAR(FontEngine::widthOfString(Font::named("Verdana", 20), "Hello"), 5191.0 / 2048 * 20, 1e-9);
  double helvetica = FontEngine::widthOfString(Font::systemFont(20), "Hello");
  EXPECT_GT(helvetica, 40);
  EXPECT_LT(helvetica, 60);
  // Bold text is wider; a mixed string is the sum of its parts.
  EXPECT_GT(FontEngine::widthOfString(Font::boldSystemFont(20), "Hello"), helvetica);
  Font f = Font::systemFont(17);
  EXPECT_DOUBLE_EQ(FontEngine::widthOfString(f, "Hi 你好"),
                   FontEngine::widthOfString(f, "Hi ") + FontEngine::widthOfString(f, "你好"));
  // sizeWithFont rounds up to whole points; its height is the line height.
  Size s = StringDrawing::sizeWithFont("Hello", Font::systemFont(20));
  EXPECT_EQ(s.width, std::ceil(helvetica));
  EXPECT_EQ(s.height, std::ceil(Font::systemFont(20).lineHeight()));
  EXPECT_EQ(StringDrawing::sizeWithFont("", f), (Size{0, 0}));

  Font big = Font::systemFont(20);
  EXPECT_GT(big.ascender(), 10);
  EXPECT_LT(big.descender(), 0);
  EXPECT_NEAR(big.lineHeight(), big.ascender() - big.descender() + FontEngine::metrics(big).leading, 1e-9);
  // Control characters take no room; malformed UTF-8 is drawn as one replacement character.
  EXPECT_DOUBLE_EQ(FontEngine::widthOfString(f, "a\nb"), FontEngine::widthOfString(f, "ab"));
  EXPECT_DOUBLE_EQ(FontEngine::widthOfString(f, "\xFF"), FontEngine::advance(f, 0xFFFD));
}

TEST(TextTest, DrawsEnglishAndChineseGlyphsInTheFillColour) {
  auto c = GraphicsContext::createImageContext({80, 30}, false, 1);
  c->setFillColor(Color::rgba(0, 0, 1, 1));
  Font font = Font::systemFont(20);
  Size drawn = StringDrawing::drawAtPoint(*c, "Ag爱", {4, 2}, font);
  EXPECT_EQ(drawn, StringDrawing::sizeWithFont("Ag爱", font));
  Ink ink = inkOf(*c);
  ASSERT_GE(ink.x0, 0);
  EXPECT_GE(ink.x0, 4);
  EXPECT_LE(ink.x1, 4 + drawn.width + 1);
  // Capitals reach up near the ascender; the g's tail goes below the baseline.
  double baseline = 2 + font.ascender();
  EXPECT_LT(ink.y0, baseline - 10);
  EXPECT_GT(ink.y1, baseline + 1);
  GraphicsContext::Pixel p{};
  for (int y = 0; y < 30 && p.a != 255; ++y) {
    for (int x = 0; x < 80 && p.a != 255; ++x) p = c->pixelAt(x, y);
  }
  EXPECT_EQ(p, (GraphicsContext::Pixel{0, 0, 255, 255}));

  // The Chinese character alone has ink in its own em square, right of the Latin letters.
  auto han = GraphicsContext::createImageContext({30, 30}, false, 1);
  StringDrawing::drawAtPoint(*han, "爱", {0, 0}, font);
  Ink h = inkOf(*han);
  EXPECT_GE(h.x0, 0);
  EXPECT_LE(h.x1, 20);
  EXPECT_GT(h.x1 - h.x0, 12);
}

TEST(TextTest, DeterministicMetricsGiveExactLayouts) {
  FontEngine::setDeterministicMetrics(true);
  Font f = Font::systemFont(10);
  FontMetrics m = FontEngine::metrics(f);
  EXPECT_EQ(m.ascender, 8);
  EXPECT_EQ(m.descender, -2);
  EXPECT_EQ(m.lineHeight, 10);
  EXPECT_EQ(FontEngine::widthOfString(f, "ab我，"), 5 + 5 + 10 + 10);
  EXPECT_EQ(FontEngine::widthOfString(f, "e\u0301\u200D\n"), 5);  // combining mark, joiner, line break

  struct Case {
    const char* text;
    Size constraint;
    LineBreakMode mode;
    Size expected;
  };
  const Case cases[] = {
      {"hello world foo", {60, 0}, LineBreakMode::WordWrap, {55, 20}},   // "hello world" / "foo"
      {"hello world foo", {200, 0}, LineBreakMode::WordWrap, {75, 10}},  // one line
      {"我们在一起吧", {35, 0}, LineBreakMode::WordWrap, {30, 20}},      // Chinese breaks anywhere
      {"abcdefgh", {20, 0}, LineBreakMode::CharacterWrap, {20, 20}},
      {"abcdefghij", {20, 0}, LineBreakMode::WordWrap, {20, 30}},  // a long word is cut
      {"a\nbb", {100, 0}, LineBreakMode::WordWrap, {10, 20}},
      {"hello world foo", {60, 15}, LineBreakMode::WordWrap, {55, 10}},  // one line fits the height
      {"hello world foo", {60, 10}, LineBreakMode::TailTruncation, {60, 10}},
      {"abcdefghij", {30, 10}, LineBreakMode::HeadTruncation, {30, 10}},
      {"", {30, 10}, LineBreakMode::WordWrap, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringDrawing::sizeWithFont(c.text, f, c.constraint, c.mode), c.expected)
        << c.text << " in " << c.constraint.width << " x " << c.constraint.height;
  }
  EXPECT_EQ(StringDrawing::sizeWithFont("ab我", f), (Size{20, 10}));
}

TEST(TextTest, DrawInRectAlignsTruncatesAndClips) {
  FontEngine::setDeterministicMetrics(true);
  Font f = Font::systemFont(10);
  auto inkFor = [&](const char* text, double width, LineBreakMode mode, TextAlignment alignment) {
    auto c = GraphicsContext::createImageContext({60, 12}, false, 1);
    StringDrawing::drawInRect(*c, text, Rect(0, 0, width, 12), f, mode, alignment);
    return inkOf(*c);
  };
  Ink left = inkFor("WW", 40, LineBreakMode::WordWrap, TextAlignment::Left);
  Ink centre = inkFor("WW", 40, LineBreakMode::WordWrap, TextAlignment::Center);
  Ink right = inkFor("WW", 40, LineBreakMode::WordWrap, TextAlignment::Right);
  ASSERT_GE(left.x0, 0);
  EXPECT_LE(left.x0, 2);
  EXPECT_NEAR(centre.x0 - left.x0, 15, 1);  // (40 - 10) / 2
  EXPECT_NEAR(right.x0 - left.x0, 30, 1);
  // Clip cuts what runs past the rectangle; tail truncation ends with an ellipsis inside it.
  Ink clipped = inkFor("WWWWWWWWWWWW", 20, LineBreakMode::Clip, TextAlignment::Left);
  EXPECT_LE(clipped.x1, 20);
  Size truncated = StringDrawing::drawInRect(*GraphicsContext::createImageContext({60, 12}, false, 1), "WWWWWWWWWWWW",
                                             Rect(0, 0, 20, 12), f, LineBreakMode::TailTruncation);
  EXPECT_EQ(truncated, (Size{20, 10}));  // "WWW…"
}

TEST(TextTest, WithoutFontFilesTextIsMeasuredButNotDrawn) {
  GraphicsSettings::setFontDirectory(testing::tempDir() / "no-fonts");
  EXPECT_FALSE(FontEngine::isAvailable());
  Font f = Font::systemFont(10);
  EXPECT_EQ(FontEngine::metrics(f).lineHeight, 10);
  EXPECT_EQ(FontEngine::widthOfString(f, "ab"), 10);
  auto c = GraphicsContext::createImageContext({20, 20}, false, 1);
  StringDrawing::drawAtPoint(*c, "ab", {0, 0}, f);
  EXPECT_EQ(inkOf(*c).x0, -1);
  EXPECT_EQ(FontEngine::faceDescription(f), "");
}

}  // namespace
}  // namespace platform

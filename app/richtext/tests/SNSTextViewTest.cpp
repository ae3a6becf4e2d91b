/*
 * Tests the rich-text components and SNSTextView: the units and sizes of components, line layout
 * and its paddings, alignment, a link's hot zones with touch reporting, and drawn pixels.
 * BundleFixture gives fixed metrics, a 16-point font with Latin letters 8 wide, so expected
 * heights can be written as sums of kAsc, kDesc, the 3-point line gap and the 2-point top and
 * bottom paddings. Layout values such as startX and a link's rects are read only after a draw has
 * assigned them. The golden test switches to real metrics and compares against a stored picture.
 */
#include "app/richtext/SNSTextView.h"

#include <gtest/gtest.h>

#include "app/richtext/SNSTextViewComponentsProvider.h"
#include "app/richtext/tests/RichTextTestSupport.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageContext.h"
#include "platform/testing/GoldenImage.h"
#include "platform/ui/Touch.h"

using platform::Rect;
using platform::Size;
using richtext_test::BundleFixture;

namespace {

// Deterministic metrics, 16-point system font: ascender 12.8, descender -3.2, Latin 8 wide, Chinese 16.
constexpr double kAsc = 12.8, kDesc = -3.2;

// A string component built with the single-argument constructor.
std::shared_ptr<SNSStringComponent> text(const std::string& s) { return std::make_shared<SNSStringComponent>(s); }

// maxWidth is both the frame width and the wrap limit; the 200-point height does not affect the
// measured text height.
std::shared_ptr<SNSTextView> viewWith(double maxWidth, SNSTextView::ComponentList components) {
  auto view = std::make_shared<SNSTextView>(Rect(0, 0, maxWidth, 200));
  view->setTextViewComponents(components);
  return view;
}

// A context whose y grows downward and whose memory row 0 is its top, as the view draws.
std::shared_ptr<platform::GraphicsContext> imageContext(int width, int height) {
  // The context is ended at once; only the returned context is kept, and the tests later draw into
  // it and read its pixels.
  auto context = platform::ImageContext::begin(Size{static_cast<double>(width), static_cast<double>(height)}, false, 1);
  platform::ImageContext::end();
  return context;
}

// Draws onto a throwaway 200×200 bitmap only to run layout, which sets startX and rects on the
// components.
void drawOnce(SNSTextView& view) {
  auto context = platform::GraphicsContext::createBitmap(200, 200);
  view.drawInContext(*context);
}

// Records the delegate callbacks as strings so a test can compare their exact order.
struct TextViewRecorder : SNSTextViewDelegate {
  std::vector<std::string> events;
  void textViewTouchBeginWithComponent(SNSTextView&, SNSTextViewComponent&) override { events.push_back("begin"); }
  void textViewTouchOverWithComponent(SNSTextView&, SNSTextViewComponent&) override { events.push_back("over"); }
  void textViewTouchOutWithComponent(SNSTextView&, SNSTextViewComponent&) override { events.push_back("out"); }
  void textViewTappedWithComponent(SNSTextView&, SNSTextViewComponent&) override { events.push_back("tap"); }
};

}  // namespace

class TextComponents : public BundleFixture {};

TEST_F(TextComponents, UnitsAndTheirSizes) {
  auto abc = text("a\nb");
  // "a\nb" has three units; the newline measures 0×0, and an index past the end (7) also measures
  // 0 rather than failing.
  EXPECT_EQ(abc->numUnits(), 3);
  EXPECT_EQ(abc->sizeWithUnitAtIndex(0).width, 8);
  EXPECT_EQ(abc->sizeWithUnitAtIndex(1).width, 0);
  EXPECT_EQ(abc->sizeWithUnitAtIndex(1).height, 0);
  EXPECT_EQ(abc->sizeWithUnitAtIndex(7).width, 0);
  auto mixed = text("🇯🇵😄中");
  EXPECT_EQ(mixed->units(), (std::vector<std::string>{"🇯🇵", "😄", "中"}));
  // With a null format, a string component measures 0 wide.
  auto bare = std::make_shared<SNSStringComponent>("ab", nullptr);
  EXPECT_EQ(bare->sizeWithUnitAtIndex(0).width, 0);

  // A link with a null format falls back to the shared default link format.
  auto link = std::make_shared<SNSLinkComponent>("x", nullptr, "http://a");
  EXPECT_EQ(link->format(), SNSTextFormat::defaultLinkTextFormat());
  EXPECT_NEAR(link->format()->color.blue, 133 / 255.0, 1e-9);
  EXPECT_EQ(link->link(), "http://a");

  writeStandardFixtures();
  for (Size asked : {Size{}, Size{60, 30}}) {
    auto emoji = std::make_shared<SNSLumoEmojiComponent>("[微笑]");
    (void)asked;
    // Each emoji measures 24×24, with an ascender of 18 and a descender of -6 (18 + 6 = 24).
    EXPECT_EQ(emoji->sizeWithUnitAtIndex(0).width, 24);
    EXPECT_EQ(emoji->sizeWithUnitAtIndex(0).height, 24);
    EXPECT_EQ(emoji->ascender(), 18);
    EXPECT_EQ(emoji->descender(), -6);
    EXPECT_NE(emoji->image(), nullptr);
  }
  auto unknown = std::make_shared<SNSLumoEmojiComponent>("[没有]");
  EXPECT_EQ(unknown->image(), nullptr);
  // An unknown emoji has no picture but still takes the full 24-point width.
  EXPECT_EQ(unknown->sizeWithUnitAtIndex(0).width, 24);
  auto image = SNSImageComponent::withImageName("e100", Size{0, 30});
  // The asked size {0, 30} is not applied: the picture keeps its own 24-point width.
  EXPECT_EQ(image->imageSize.width, 24);  // the picture's own size
  EXPECT_EQ(image->numUnits(), 1);
  // A name containing a relative path does not load a picture.
  EXPECT_EQ(SNSImageComponent::withImageName("../resources/e100")->image(), nullptr);
}

// A default-constructed format uses a 14-point font and caches measured sizes in sizeHash. The
// shared default format keeps no cache.
TEST_F(TextComponents, FormatsCacheSizesOnlyWhenMadePlainly) {
  SNSTextFormat plain;
  EXPECT_EQ(plain.font.pointSize, 14);
  plain.sizeWithString("ab");
  EXPECT_EQ(plain.sizeHash->size(), 1u);
  EXPECT_FALSE(SNSTextFormat::defaultTextFormat()->sizeHash.has_value());
  EXPECT_EQ(SNSTextLineInfo{}.description(),
            "<SNSTextLineInfo> width: 0.000000, height: 0.000000, baseline: 0.000000, descender: 0.000000, acender: 0.000000");
}

class TextViewLayout : public BundleFixture {};

// Paddings are 2 at the top and bottom and 5 at the left and right. Example, "one point over
// wraps": width 49 leaves 39, so "abcde" (40) wraps and the height is 2 + 12.8 + (3.2 + 3 + 12.8)
// + 3.2 + 2 = 39. With the emoji, the line takes the larger extents (18, 6), giving 2 + 18 + 6 + 2
// = 28.
TEST_F(TextViewLayout, HeightsAndWidths) {
  writeStandardFixtures();
  struct Case {
    const char* name;
    double maxWidth;
    SNSTextView::ComponentList components;
    double height, width;
  } cases[] = {
      {"empty", 100, {}, 4, 10},
      {"null components are left out", 100, {nullptr, text("ab"), nullptr}, 2 + kAsc - kDesc + 2, 16 + 10},
      {"one line", 100, {text("ab")}, 2 + kAsc - kDesc + 2, 16 + 10},
      {"reaches the limit exactly", 50, {text("abcde")}, 20, 50},
      {"one point over wraps", 49, {text("abcde")}, 2 + kAsc + (-kDesc + 3 + kAsc) - kDesc + 2, 49},
      {"newline first leaves an empty line", 100, {text("\na")}, 39, 18},
      {"two newlines give one empty line", 100, {text("a\n\nb")}, 2 + kAsc + 2 * (-kDesc + 3 + kAsc) - kDesc + 2, 18},
      {"emoji beside text", 100, {text("a"), std::make_shared<SNSLumoEmojiComponent>("e100")}, 2 + 18 + 6 + 2, 8 + 24 + 10},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = viewWith(c.maxWidth, c.components);
    EXPECT_NEAR(view->textHeight(), c.height, 1e-9);
    EXPECT_NEAR(view->textWidth(), c.width, 1e-9);
  }
}

TEST_F(TextViewLayout, SecondBaselineAndAlignment) {
  auto view = viewWith(49, {text("abcde")});
  // The arguments are the component index, the unit index, and the previous line's baseline and
  // descender. Only four letters (32) fit in the 39-point content width.
  const auto& first = view->lineInfoWithComponentIndex(0, 0, 0, 0);
  EXPECT_NEAR(first.baseline, 2 + kAsc, 1e-9);
  EXPECT_EQ(first.width, 32);
  // The second line starts at unit 4 ("e"). Its baseline is 14.8 + 3.2 + 3 + 12.8 = 33.8.
  const auto& second = view->lineInfoWithComponentIndex(0, 4, 2 + kAsc, kDesc);
  EXPECT_NEAR(second.baseline, 2 + kAsc - kDesc + 3 + kAsc, 1e-9);
  EXPECT_EQ(second.width, 8);

  // For 16-point "ab" in a 100-point view: left alignment uses leftPadding (5), centring gives
  // (100 - 16) / 2 = 42, and right alignment gives 100 - 16 - 5 = 79 even though leftPadding is
  // 20.
  for (auto [align, x] : {std::pair{1, 5.0}, std::pair{2, 42.0}, std::pair{3, 79.0}}) {
    auto c = text("ab");
    auto aligned = viewWith(100, {c});
    aligned->leftPadding = 20;  // centring ignores the paddings
    aligned->alignType = align;
    if (align == 1) aligned->leftPadding = 5;
    drawOnce(*aligned);
    EXPECT_EQ(c->startX, x) << "align " << align;
  }
}

TEST_F(TextViewLayout, AWrappedLinkHasTwoHotZonesAndReportsTouches) {
  auto lead = text("xx");
  auto link = std::make_shared<SNSLinkComponent>("abcdef", nullptr, "http://a");
  auto view = viewWith(50, {lead, link});
  drawOnce(*view);
  // After "xx" (16 wide, ending at x = 21), "abc" fills the line to the 40-point limit. "def"
  // wraps to x = 5 on the second line, so the link gets two 24×16 rects.
  const double b1 = 2 + kAsc, b2 = b1 - kDesc + 3 + kAsc;
  ASSERT_EQ(link->rects.size(), 2u);
  EXPECT_EQ(link->rects[0], Rect(21, b1 - kAsc, 24, kAsc - kDesc));
  EXPECT_EQ(link->rects[1], Rect(5, b2 - kAsc, 24, kAsc - kDesc));
  EXPECT_NEAR(view->textHeight(), b2 - kDesc + 2, 1e-9);

  // Without a delegate nothing is highlighted.
  view->touchBeganAt({30, 10});
  EXPECT_FALSE(link->highlight);
  view->touchEndedAt({30, 10});

  auto recorder = std::make_shared<TextViewRecorder>();
  view->delegate = recorder;
  view->touchBeganAt({10, b2 - 2});  // the second line of the link
  EXPECT_TRUE(link->highlight);
  view->touchMovedTo({150, 150});
  EXPECT_FALSE(link->highlight);
  view->touchMovedTo({30, b1 - 2});  // back, on the first line
  EXPECT_TRUE(link->highlight);
  view->touchMovedTo({150, 150});
  view->touchEndedAt({150, 150});  // lifted outside: no tap
  view->touchBeganAt({30, b1 - 2});
  view->touchEndedAt({31, b1 - 2});
  EXPECT_FALSE(link->highlight);
  // The begin on line two, the moves out, back over line one and out again, and the lift outside
  // give no tap; a fresh touch on line one then gives begin and tap.
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"begin", "out", "over", "out", "begin", "tap"}));
  // The same through the toolkit's touch events.
  auto touch = std::make_shared<platform::Touch>(platform::Point{30, b1 - 2}, 0);
  view->touchesBegan({touch}, nullptr);
  touch->end(0.1);
  view->touchesEnded({touch}, nullptr);
  EXPECT_EQ(recorder->events.back(), "tap");
  // The toolkit path adds its own begin and tap, giving 8 events in all.
  EXPECT_EQ(recorder->events.size(), 8u);
  // Drawing while highlighted paints the rounded background.
  view->touchBeganAt({30, b1 - 2});
  drawOnce(*view);
  view->touchEndedAt({30, b1 - 2});
}

// Uses real font metrics and the source resources. The emoji caches are reset before the test so
// fixture tables do not leak into the golden picture, and reset after it so the real tables do not
// leak into later tests.
TEST(TextViewGolden, ChineseTextEmojiAndAWrappedLink) {
  platform::GraphicsSettings::setBundleDirectory(platform::testing::sourceDir() / "resources");
  platform::FontEngine::setDeterministicMetrics(false);
  SNSLumoEmojiUtil::resetForTesting();
  SNSEmojiUtil::resetForTesting();
  SNSTextViewComponentsProvider provider(SNSTextFormat::defaultTextFormat(), SNSTextFormat::defaultLinkTextFormat());
  auto components = provider.componentsDetectAllWithContentText(
      "今天好开心[em]e100[/em]，晚上一起吃饭吧[em]s1[/em]！看这里 http://twyn.example.com/love/2026 记得回复");
  // A 10-point frame height is only a start; the frame is resized to textHeight before drawing at
  // scale 2.
  auto view = std::make_shared<SNSTextView>(Rect(0, 0, 220, 10));
  view->setTextViewComponents(components);
  view->setBackgroundColor(platform::Color::rgba(0.93, 0.96, 1, 1));
  double height = view->textHeight();
  view->setFrame(Rect(0, 0, 220, height));
  auto context = platform::ImageContext::begin(Size{220, height}, false, 2);
  ASSERT_NE(context, nullptr);
  view->drawInContext(*context);
  auto picture = platform::ImageContext::imageFromCurrentContext();
  platform::ImageContext::end();
  ASSERT_NE(picture, nullptr);
  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "app/richtext/tests/golden/textview.png");
  SNSLumoEmojiUtil::resetForTesting();
  SNSEmojiUtil::resetForTesting();
  platform::GraphicsSettings::resetForTesting();
}

TEST_F(TextComponents, FillsAndDecorations) {
  // Rounded corners only where their bit is set (y grows downward).
  auto context = imageContext(40, 40);
  // With y growing downward, kMinXMinY is the top-left corner (pixel 0,0) and kMaxXMaxY is the
  // bottom-right corner (39,39).
  SNSGraphicUtil::drawRoundRect(Rect(0, 0, 40, 40), 10, platform::Color::black(), *context,
                                SNSGraphicUtil::kMinXMinY | SNSGraphicUtil::kMaxXMaxY);
  EXPECT_EQ(context->pixelAt(0, 0).a, 0);     // rounded
  EXPECT_EQ(context->pixelAt(39, 39).a, 0);   // rounded
  EXPECT_EQ(context->pixelAt(39, 0).a, 255);  // square
  EXPECT_EQ(context->pixelAt(0, 39).a, 255);  // square
  EXPECT_EQ(context->pixelAt(20, 20).a, 255);

  // An underline runs exactly under the units, continuous across them.
  auto format = std::make_shared<SNSTextFormat>(platform::Font::systemFont(16), platform::Color::rgba(1, 0, 0, 1), 1);
  auto underlined = std::make_shared<SNSStringComponent>("ab", format);
  auto view = viewWith(100, {underlined});
  auto canvas = imageContext(100, 40);
  view->drawInContext(*canvas);
  // Row 2 + 12.8 + 3.2 = 18. Rows y and y - 1 are both checked so that an antialiased underline is
  // still found.
  const int y = static_cast<int>(2 + kAsc - kDesc);  // the baseline minus the font's descender
  int first = -1, last = -1;
  for (int x = 0; x < 100; ++x)
    if (canvas->pixelAt(x, y).r > 60 || canvas->pixelAt(x, y - 1).r > 60) {
      if (first < 0) first = x;
      last = x;
    }
  EXPECT_EQ(first, 5);
  // The underline runs from x = 5 to x = 20: the 16 points of "ab" after the 5-point left padding.
  EXPECT_EQ(last, 20);  // 16 points of "ab"
  for (int x = first; x <= last; ++x)
    EXPECT_TRUE(canvas->pixelAt(x, y).r > 60 || canvas->pixelAt(x, y - 1).r > 60) << x;

  // Highlighted without a background colour: only the text colour changes, nothing is filled behind.
  auto plain = std::make_shared<SNSTextFormat>(platform::Font::systemFont(16), platform::Color::black(), 0);
  plain->highlightColor = platform::Color::rgba(0, 0, 1, 1);
  auto lit = std::make_shared<SNSStringComponent>("..", plain);
  auto litView = viewWith(100, {lit});
  // This first draw lays out the hot zone, and the highlight is set only afterwards.
  drawOnce(*litView);
  lit->highlight = true;
  auto litCanvas = imageContext(100, 40);
  litView->drawInContext(*litCanvas);
  EXPECT_EQ(litCanvas->pixelAt(6, 4).a, 0);  // above the dots, inside the hot zone: still clear
}

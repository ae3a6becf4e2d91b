// Drawing view trees into pictures: the sample screen against its stored rendering
// (TWYN_UPDATE_GOLDENS=1 writes a new one), and pixels that show backgrounds, rounded clipping,
// alpha, hidden views, transforms, content modes, labels, buttons, text inputs and drawRect.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/FontEngine.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/tests/FinePicture.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/tools/SampleScreen.h"

using namespace platform;

namespace {

using Pixel = GraphicsContext::Pixel;

// These are opaque pure colours; kRedPx and the pixels below are the same colours on the 0–255
// scale.
const Color kRed = Color::rgba(1, 0, 0);
const Color kGreen = Color::rgba(0, 1, 0);
const Color kBlue = Color::rgba(0, 0, 1);

// Premultiplied pixel of an opaque or translucent colour.
Pixel px(int r, int g, int b, int a = 255) {
  // Channels must already be premultiplied, so half-transparent red is px(128, 0, 0, 128). Alpha
  // defaults to opaque.
  return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
}
const Pixel kClearPx = px(0, 0, 0, 0);
const Pixel kRedPx = px(255, 0, 0);
const Pixel kGreenPx = px(0, 255, 0);
const Pixel kBluePx = px(0, 0, 255);

// A nullopt colour leaves the view without a background, so its pixels stay clear unless something
// inside it draws.
std::shared_ptr<View> coloured(const Rect& frame, std::optional<Color> color) {
  auto v = std::make_shared<View>(frame);
  v->setBackgroundColor(color);
  return v;
}

// At scale 1, pixel coordinates in these tests equal points.
std::shared_ptr<Image> render(View& view) {
  return ViewRenderer::imageOfView(view, 1);
}

// Each channel may differ by the tolerance, enough for blending round-off such as 127.5 landing on
// 127 or 128.
bool near(Pixel a, Pixel b, int tolerance = 2) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
         std::abs(a.a - b.a) <= tolerance;
}

std::string show(Pixel p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
         std::to_string(p.a) + ")";
}

// On failure, the message reports the pixel found and the one expected, both as (r, g, b, a).
#define EXPECT_PIXEL(image, x, y, expected)          \
  EXPECT_TRUE(near((image).pixelAt(x, y), expected)) \
      << "pixel (" << (x) << ", " << (y) << ") is " << show((image).pixelAt(x, y)) << ", expected " << show(expected)

// The bounding box of the pixels that differ from `ground`, as {x0, y0, x1, y1} (x1, y1 past the
// end); all -1 when there are none.
struct Box {
  // -1 marks an empty box. All four fields are set together, so checking x0 is enough.
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  bool empty() const { return x0 < 0; }
  double midX() const { return (x0 + x1) / 2.0; }
};
// Pixels within 8 per channel of ground are skipped, so faint anti-aliased fringes do not widen
// the box. A single differing pixel at (3, 4) gives {3, 4, 4, 5}.
Box inkBox(const Image& image, Pixel ground = kClearPx) {
  Box box;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      if (near(image.pixelAt(x, y), ground, 8)) continue;
      if (box.empty()) {
        box = {x, y, x + 1, y + 1};
      } else {
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
      }
    }
  }
  return box;
}

// A 20 × 10 picture: left half red, right half green.
std::shared_ptr<Image> halves() {
  // The context is not opaque and is at scale 1, so 20 × 10 points are 20 × 10 pixels, red where x
  // is below 10.
  auto c = GraphicsContext::createImageContext({20, 10}, false, 1);
  c->setFillColor(kRed);
  c->fillRect(Rect(0, 0, 10, 10));
  c->setFillColor(kGreen);
  c->fillRect(Rect(10, 0, 10, 10));
  return c->makeImage();
}

std::shared_ptr<Image> solid(Color color, Size size = {8, 8}) {
  auto c = GraphicsContext::createImageContext(size, false, 1);
  c->setFillColor(color);
  c->fillRect(Rect(Point{}, size));
  return c->makeImage();
}

// Compares two renderings pixel by pixel.
bool samePixels(const Image& a, const Image& b) {
  // Sizes are compared first, because equal buffers alone would not tell a 10 × 20 image from a 20
  // × 10 one.
  return a.pixelWidth() == b.pixelWidth() && a.pixelHeight() == b.pixelHeight() && a.pixels() == b.pixels();
}

}  // namespace

TEST(ViewRendererSampleScreen, MatchesTheStoredRenderingWithinASmallTolerance) {
  // The real text engine, as the sample tool draws it.
  FontEngine::setDeterministicMetrics(false);
  // imageOfScreen draws every visible window at scale 1, giving the 320 × 480 checked below.
  auto window = SampleScreen::show();
  auto picture = ViewRenderer::imageOfScreen(1);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->pixelWidth(), 320);
  ASSERT_EQ(picture->pixelHeight(), 480);

  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "platform/ui/tests/data/sample_screen.png");

  // A few landmarks: the navigation bar, the card's white inside, the hidden red block nowhere.
  EXPECT_PIXEL(*picture, 5, 30, px(112, 133, 158));
  EXPECT_PIXEL(*picture, 150, 160, px(255, 255, 255));
  // This counts strongly red pixels over the whole screen; any at all would mean the sample's
  // hidden block was drawn.
  size_t red = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 320; ++x) {
      Pixel p = picture->pixelAt(x, y);
      if (p.r > 240 && p.g < 16 && p.b < 16) ++red;
    }
  }
  EXPECT_EQ(red, 0u);
}

TEST(ViewRendererLayer, CornerRadiusRoundsTheBackgroundAndClipsOnlyWhenMasking) {
  struct Case {
    bool masks;
    Pixel corner;  // the subview fills the whole view; the background is blue
  };
  // With masking, the subviews are cut to the rounded shape, so the red corner squares vanish.
  // Without it, they paint over the corners the background left out.
  for (Case c : {Case{true, kClearPx}, Case{false, kRedPx}}) {
    auto root = coloured(Rect(0, 0, 40, 40), kBlue);
    root->layer()->setCornerRadius(10);
    root->setClipsToBounds(c.masks);
    auto child = coloured(Rect(0, 0, 40, 40), std::nullopt);
    // The child paints its corners only: the middle shows the rounded background.
    child->addSubview(coloured(Rect(0, 0, 4, 4), kRed));
    child->addSubview(coloured(Rect(0, 36, 4, 4), kRed));
    root->addSubview(child);
    auto image = render(*root);
    ASSERT_TRUE(image);
    SCOPED_TRACE(c.masks ? "masking" : "not masking");
    EXPECT_PIXEL(*image, 1, 1, c.corner);
    EXPECT_PIXEL(*image, 1, 38, c.corner);
    // (20, 20) and the top edge's middle at (20, 0) lie away from every corner, where the radius
    // changes nothing.
    EXPECT_PIXEL(*image, 20, 20, kBluePx);
    EXPECT_PIXEL(*image, 20, 0, kBluePx);
    EXPECT_PIXEL(*image, 38, 1, kClearPx);  // the background's own corner is round either way
  }
}

// The 3-point border is painted after the subviews: (1, 1) is green although the red subview
// covers y 0 to 10, while (15, 5) lies past the border and shows red.
TEST(ViewRendererLayer, BorderLiesInsideTheBoundsAboveTheSubviews) {
  auto root = coloured(Rect(0, 0, 30, 30), kBlue);
  root->layer()->setBorderWidth(3);
  root->layer()->setBorderColor(kGreen);
  root->addSubview(coloured(Rect(0, 0, 30, 10), kRed));
  auto image = render(*root);
  ASSERT_TRUE(image);
  EXPECT_PIXEL(*image, 1, 1, kGreenPx);
  EXPECT_PIXEL(*image, 28, 15, kGreenPx);
  EXPECT_PIXEL(*image, 15, 5, kRedPx);
  EXPECT_PIXEL(*image, 15, 15, kBluePx);
}

TEST(ViewRendererLayer, TranslucentViewsBlendAsOneGroup) {
  // A red child covering a blue parent of alpha 0.5 shows half red, not purple.
  auto root = coloured(Rect(0, 0, 20, 20), std::nullopt);
  auto parent = coloured(Rect(0, 0, 20, 20), kBlue);
  parent->setAlpha(0.5);
  parent->addSubview(coloured(Rect(0, 0, 10, 20), kRed));
  root->addSubview(parent);
  auto image = render(*root);
  ASSERT_TRUE(image);
  // The parent and child are drawn together and then faded: 255 × 0.5 = 127.5 gives premultiplied
  // red (128, 0, 0, 128), with no blue showing through the red.
  EXPECT_PIXEL(*image, 5, 10, px(128, 0, 0, 128));
  EXPECT_PIXEL(*image, 15, 10, px(0, 0, 128, 128));

  // Alphas multiply down the tree, over an opaque ground too.
  auto ground = coloured(Rect(0, 0, 20, 20), Color::whiteColor());
  auto outer = coloured(Rect(0, 0, 20, 20), std::nullopt);
  outer->setAlpha(0.5);
  auto inner = coloured(Rect(0, 0, 20, 20), Color::black());
  inner->setAlpha(0.5);
  outer->addSubview(inner);
  ground->addSubview(outer);
  // The black square's effective alpha is 0.5 × 0.5 = 0.25, so white becomes 255 × 0.75 ≈ 191.
  auto greyed = ViewRenderer::imageOfView(*ground, 1, true);
  ASSERT_TRUE(greyed);
  EXPECT_PIXEL(*greyed, 10, 10, px(191, 191, 191));
}

TEST(ViewRendererLayer, HiddenAndFullyTransparentViewsDrawNothing) {
  auto root = coloured(Rect(0, 0, 20, 20), kBlue);
  auto hidden = coloured(Rect(0, 0, 10, 10), kRed);
  hidden->setHidden(true);
  hidden->addSubview(coloured(Rect(0, 0, 5, 5), kGreen));
  auto invisible = coloured(Rect(10, 10, 10, 10), kRed);
  invisible->setAlpha(0);
  root->addSubview(hidden);
  root->addSubview(invisible);
  auto image = render(*root);
  ASSERT_TRUE(image);
  // Measured against blue, neither the hidden view, its green subview nor the alpha-0 view leaves
  // any mark.
  EXPECT_TRUE(inkBox(*image, kBluePx).empty());

  root->setHidden(true);
  auto none = render(*root);
  ASSERT_TRUE(none);
  // With the root hidden, a picture is still made, but it is entirely clear.
  EXPECT_TRUE(inkBox(*none).empty());
}

TEST(ViewRendererLayer, TransformsTurnAndScaleAViewAboutItsCentre) {
  auto root = coloured(Rect(0, 0, 40, 40), std::nullopt);
  auto bar = coloured(Rect(10, 15, 20, 10), kRed);  // centred at (20, 20)
  // Rotating about (20, 20) turns the 20 × 10 bar into a 10 × 20 one spanning x 15 to 25 and y 10
  // to 30. (20, 12) is now red, and (12, 20), red before the turn, is clear.
  bar->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
  root->addSubview(bar);
  auto turned = render(*root);
  ASSERT_TRUE(turned);
  EXPECT_PIXEL(*turned, 20, 12, kRedPx);
  EXPECT_PIXEL(*turned, 12, 20, kClearPx);

  // Scaling by 2 and 0.5 about the centre gives x 0 to 40 and y 17.5 to 22.5. The half-covered
  // edge rows may or may not pass inkBox's threshold, hence the tolerance of 1.
  bar->setTransform(AffineTransform::scale(2, 0.5));
  auto scaled = render(*root);
  ASSERT_TRUE(scaled);
  Box box = inkBox(*scaled);
  EXPECT_EQ(box.x0, 0);
  EXPECT_EQ(box.x1, 40);
  EXPECT_NEAR(box.y0, 17.5, 1);
  EXPECT_NEAR(box.y1, 22.5, 1);
}

TEST(ViewRendererImageView, EveryContentModePlacesThePicture) {
  // A 20 × 10 picture (red left half, green right half) in a 40 × 40 view: where a red and a
  // green pixel land, and a pixel the picture leaves empty.
  struct Case {
    ViewContentMode mode;
    Point red, green, empty;
  };
  // Worked cases: ScaleAspectFit scales by 2 to 40 × 20, centred at y 10 to 30, so (20, 5) stays
  // empty. ScaleAspectFill scales by 4 to 80 × 40 at x −20 to 60, red up to x 20. Center puts the
  // unscaled 20 × 10 at (10, 15), red for x 10 to 20 and green for 20 to 30. An empty point of −1
  // means the picture covers the whole view.
  const Case cases[] = {
      {ViewContentMode::ScaleToFill, {5, 5}, {35, 35}, {-1, -1}},
      {ViewContentMode::Redraw, {5, 35}, {35, 5}, {-1, -1}},
      {ViewContentMode::ScaleAspectFit, {5, 20}, {35, 20}, {20, 5}},
      {ViewContentMode::ScaleAspectFill, {15, 5}, {25, 35}, {-1, -1}},
      {ViewContentMode::Center, {12, 20}, {28, 20}, {5, 20}},
      {ViewContentMode::Top, {12, 5}, {28, 5}, {12, 20}},
      {ViewContentMode::Bottom, {12, 35}, {28, 35}, {12, 20}},
      {ViewContentMode::Left, {5, 20}, {15, 20}, {25, 20}},
      {ViewContentMode::Right, {25, 20}, {35, 20}, {15, 20}},
      {ViewContentMode::TopLeft, {5, 5}, {15, 5}, {5, 15}},
      {ViewContentMode::TopRight, {25, 5}, {35, 5}, {15, 5}},
      {ViewContentMode::BottomLeft, {5, 35}, {15, 35}, {5, 25}},
      {ViewContentMode::BottomRight, {25, 35}, {35, 35}, {35, 25}},
  };
  auto picture = halves();
  for (const Case& c : cases) {
    // The trace names the mode by its enum value.
    SCOPED_TRACE(static_cast<int>(c.mode));
    auto view = std::make_shared<ImageView>(Rect(0, 0, 40, 40));
    view->setImage(picture);
    view->setContentMode(c.mode);
    auto image = render(*view);
    ASSERT_TRUE(image);
    EXPECT_PIXEL(*image, int(c.red.x), int(c.red.y), kRedPx);
    EXPECT_PIXEL(*image, int(c.green.x), int(c.green.y), kGreenPx);
    if (c.empty.x >= 0) {
      EXPECT_PIXEL(*image, int(c.empty.x), int(c.empty.y), kClearPx);
    }
  }
}

TEST(ViewRendererImageView, AspectFillOverflowsUnlessClipped) {
  // Aspect fill makes the picture 80 × 40 over the 40 × 40 view at (20, 20), reaching x 0 to 80 in
  // the root. (10, 40) and (70, 40) therefore show red and green unless clipped. Nothing overflows
  // vertically, so (40, 10) is clear either way.
  for (bool clips : {false, true}) {
    auto root = coloured(Rect(0, 0, 80, 80), std::nullopt);
    auto view = std::make_shared<ImageView>(Rect(20, 20, 40, 40));
    view->setImage(halves());
    view->setContentMode(ViewContentMode::ScaleAspectFill);
    view->setClipsToBounds(clips);
    root->addSubview(view);
    auto image = render(*root);
    ASSERT_TRUE(image);
    EXPECT_PIXEL(*image, 10, 40, clips ? kClearPx : kRedPx);
    EXPECT_PIXEL(*image, 70, 40, clips ? kClearPx : kGreenPx);
    EXPECT_PIXEL(*image, 40, 10, kClearPx);
  }
}

// A photo much larger than its aspect-fill view (drawn at 0.23 of its pixels), in a scroll view
// whose bounds cut the view's top once scrolled past it: scrolled by 1 to 8 points, the rendering
// is the unscrolled one moved up by as many points, so a picture does not change as it scrolls.
TEST(ViewRendererImageView, AnAspectFillPictureScrolledByWholePointsIsTheUnscrolledOneMoved) {
  // At scale 2 one point is two pixel rows, so scrolling k points shifts the picture by 2k rows.
  constexpr int kScale = 2;
  auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 160, 120));
  scroll->setContentSize({160, 400});
  // The view starts at y 3, so after 3 points of scrolling the scroll view's bounds cut its top as
  // well as its own clip.
  auto view = std::make_shared<ImageView>(Rect(10, 3, 140, 100));
  view->setImage(testing_pictures::finePicture(1200, 900));
  view->setContentMode(ViewContentMode::ScaleAspectFill);
  view->setClipsToBounds(true);
  scroll->addSubview(view);
  const auto still = ViewRenderer::imageOfView(*scroll, kScale);
  ASSERT_TRUE(still);
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE("scrolled " + std::to_string(k) + " points");
    scroll->setContentOffset({0, static_cast<double>(k)});
    const auto scrolled = ViewRenderer::imageOfView(*scroll, kScale);
    ASSERT_TRUE(scrolled);
    int worst = 0;
    std::string first;
    // Row y of the scrolled image is compared with row y + 2k of the still one. The still image's
    // last 2k rows have no counterpart and are skipped.
    for (int y = 0; y + k * kScale < still->pixelHeight(); ++y) {
      for (int x = 0; x < still->pixelWidth(); ++x) {
        const Pixel got = scrolled->pixelAt(x, y), expected = still->pixelAt(x, y + k * kScale);
        const int d = testing_pictures::channelDifference(got, expected);
        // Only the first pixel beyond the tolerance is described, for the failure message; worst
        // keeps the largest difference.
        if (d > 2 && first.empty()) {
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + show(got) + " against " + show(expected);
        }
        worst = std::max(worst, d);
      }
    }
    EXPECT_LE(worst, 2) << "first at " << first;
  }
}

TEST(ViewRendererImageView, HighlightedPictureAndTurnedPicturesShowUpright) {
  auto view = std::make_shared<ImageView>(Rect(0, 0, 10, 20));
  // Stored turned a quarter turn: shown as 10 × 20 with red on top.
  view->setImage(Image::imageWithImage(*halves(), 1, ImageOrientation::Right));
  auto upright = render(*view);
  ASSERT_TRUE(upright);
  EXPECT_PIXEL(*upright, 5, 3, kRedPx);
  EXPECT_PIXEL(*upright, 5, 17, kGreenPx);

  view->setHighlightedImage(solid(kBlue));
  // While highlighted, the view shows the highlighted image in place of the normal one.
  view->setHighlighted(true);
  auto highlighted = render(*view);
  ASSERT_TRUE(highlighted);
  EXPECT_PIXEL(*highlighted, 5, 3, kBluePx);
}

TEST(ViewRendererLabel, AlignmentLinesAndColours) {
  struct Case {
    TextAlignment alignment;
    double lo, hi;  // where the middle of the ink lies
  };
  // With narrow glyphs half the point size, "ab" at 10 points is about 10 wide in the 100-wide
  // label. That puts the ink's middle near 5, 50 and 95.
  for (Case c :
       {Case{TextAlignment::Left, 0, 15}, Case{TextAlignment::Center, 43, 57}, Case{TextAlignment::Right, 85, 100}}) {
    auto label = std::make_shared<Label>(Rect(0, 0, 100, 20));
    label->setBackgroundColor(std::nullopt);
    label->setFont(Font::systemFont(10));
    label->setText("ab");
    label->setTextColor(kBlue);
    label->setTextAlignment(c.alignment);
    auto image = render(*label);
    ASSERT_TRUE(image);
    Box box = inkBox(*image);
    ASSERT_FALSE(box.empty());
    EXPECT_GE(box.midX(), c.lo);
    EXPECT_LE(box.midX(), c.hi);
  }

  // Two lines where two are allowed and the text needs more; one line when one is allowed. The
  // text is vertically centred.
  auto label = std::make_shared<Label>(Rect(0, 0, 40, 60));
  label->setBackgroundColor(std::nullopt);
  label->setFont(Font::systemFont(10));
  // Each word is 20 wide, and word, space, word is 45, above 40, so every word wants its own line
  // while only two are allowed. Two lines of 10 centred in 60 start at y 20.
  label->setText("aaaa bbbb cccc dddd");
  label->setLineBreakMode(LineBreakMode::WordWrap);
  label->setNumberOfLines(2);
  auto twoLines = render(*label);
  ASSERT_TRUE(twoLines);
  Box two = inkBox(*twoLines);
  EXPECT_GT(two.y1 - two.y0, 12);
  EXPECT_LE(two.y1 - two.y0, 20);
  EXPECT_GE(two.y0, 20);
  label->setNumberOfLines(1);
  auto oneLine = render(*label);
  Box one = inkBox(*oneLine);
  // One line is at most 10 tall and is cut off within the label's 40 points.
  EXPECT_LE(one.y1 - one.y0, 10);
  EXPECT_LE(one.x1, 40);

  // The highlighted colour while highlighted; the text colour otherwise.
  label->setText("mmmm");
  label->setFont(Font::boldSystemFont(20));
  label->setTextColor(kRed);
  label->setHighlightedTextColor(kGreen);
  label->setHighlighted(true);
  auto lit = render(*label);
  bool green = false;
  // This scans the column x = 10, which crosses the first 'm', for a near-green pixel.
  for (int y = 0; y < 60; ++y) green = green || near(lit->pixelAt(10, y), kGreenPx, 10);
  EXPECT_TRUE(green);
}

TEST(ViewRendererLabel, ShrinksToFitAndSubclassesDrawTheirOwnText) {
  auto label = std::make_shared<Label>(Rect(0, 0, 40, 20));
  label->setBackgroundColor(std::nullopt);
  label->setFont(Font::systemFont(16));
  label->setText("abcdefghij");  // 80 points at 16
  label->setLineBreakMode(LineBreakMode::Clip);
  auto cut = render(*label);
  // To fit 40 points, 10 narrow characters need 4 points each, a font of 8, above the minimum of
  // 6. The shrunk text reaches the right edge, and its ink is shorter than at 16.
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumFontSize(6);
  auto shrunk = render(*label);
  // The whole text fits: its last letter lies near the right edge, in a shorter line.
  Box a = inkBox(*cut), b = inkBox(*shrunk);
  EXPECT_GE(b.x1, 34);
  EXPECT_LT(b.y1 - b.y0, a.y1 - a.y0);

  class Boxed : public Label {
   public:
    using Label::Label;
    // It records the rect it receives and fills it, drawing no text.
    void drawTextInRect(const Rect& rect) override {
      got = rect;
      ImageContext::current()->setFillColor(kGreen);
      ImageContext::current()->fillRect(rect);
    }
    Rect got;
  };
  auto boxed = std::make_shared<Boxed>(Rect(0, 0, 40, 20));
  boxed->setBackgroundColor(std::nullopt);
  boxed->setFont(Font::systemFont(10));
  boxed->setText("ab");
  boxed->setTextAlignment(TextAlignment::Center);
  auto image = render(*boxed);
  // The rect passed is the one textRectForBounds gives for a single line.
  EXPECT_EQ(boxed->got, boxed->textRectForBounds(boxed->bounds(), 1));
  // Centre alignment places the text rect around the 10-wide "ab", near x 15 to 25. The middle is
  // green and x 2 lies outside.
  EXPECT_PIXEL(*image, 20, 10, kGreenPx);
  EXPECT_PIXEL(*image, 2, 10, kClearPx);
}

TEST(ViewRendererButton, TitleAndPicturesFollowTheState) {
  auto button = std::make_shared<Button>(Rect(0, 0, 60, 30));
  button->setBackgroundImage(solid(kRed), ControlState::Normal);
  button->setBackgroundImage(solid(kGreen), ControlState::Selected);
  button->setTitle("WW", ControlState::Normal);
  button->setTitleColor(Color::whiteColor(), ControlState::Normal);
  button->setTitleColor(kBlue, ControlState::Highlighted);

  auto normal = render(*button);
  ASSERT_TRUE(normal);
  EXPECT_PIXEL(*normal, 2, 2, kRedPx);
  // The title is whatever ink differs from the red background; centred, its middle lies near 30 in
  // the 60-wide button.
  Box title = inkBox(*normal, kRedPx);
  ASSERT_FALSE(title.empty());
  EXPECT_NEAR(title.midX(), 30, 4);

  button->setSelected(true);
  auto selected = render(*button);
  EXPECT_PIXEL(*selected, 2, 2, kGreenPx);

  button->setSelected(false);
  button->setHighlighted(true);
  auto highlighted = render(*button);
  bool blue = false;
  // The highlighted title colour, blue, must appear inside the title's box found above.
  for (int y = title.y0; y < title.y1; ++y) {
    for (int x = title.x0; x < title.x1; ++x) blue = blue || near(highlighted->pixelAt(x, y), kBluePx, 10);
  }
  EXPECT_TRUE(blue);

  // An image per state, left of the title.
  auto iconic = std::make_shared<Button>(Rect(0, 0, 60, 30));
  iconic->setImage(solid(kRed, {10, 10}), ControlState::Normal);
  iconic->setImage(solid(kGreen, {10, 10}), ControlState::Highlighted);
  iconic->setTitle("WW", ControlState::Normal);
  auto icon = render(*iconic);
  // With no background, the ink starts at the icon's left edge. Three points in, at mid-height y
  // 15, lies inside the 10 × 10 icon.
  Box iconBox = inkBox(*icon);
  EXPECT_PIXEL(*icon, iconBox.x0 + 3, 15, kRedPx);
  iconic->setHighlighted(true);
  auto litIcon = render(*iconic);
  // The highlighted state shows the green icon in the same place.
  EXPECT_PIXEL(*litIcon, iconBox.x0 + 3, 15, kGreenPx);
}

TEST(ViewRendererTextInput, SecureTextShowsAsBulletsAndPlaceholdersWhenEmpty) {
  auto field = [](const std::string& text, bool secure) {
    auto f = std::make_shared<TextField>(Rect(0, 0, 100, 24));
    f->setFont(Font::systemFont(14));
    f->setTextColor(kBlue);
    f->setText(text);
    f->setSecureTextEntry(secure);
    f->setPlaceholder("写点什么");
    return f;
  };
  // "密码pw" is four characters, so secure entry draws the same pixels as four plain U+2022 bullets
  // and differs from the real text.
  auto secure = render(*field("密码pw", true));
  auto bullets = render(*field("\u2022\u2022\u2022\u2022", false));
  auto plain = render(*field("密码pw", false));
  ASSERT_TRUE(secure && bullets && plain);
  EXPECT_TRUE(samePixels(*secure, *bullets));
  EXPECT_FALSE(samePixels(*secure, *plain));

  // Empty: the placeholder in grey; the text's colour never shows.
  auto empty = render(*field("", false));
  Box box = inkBox(*empty);
  ASSERT_FALSE(box.empty());
  bool grey = false, blue = false;
  for (int y = box.y0; y < box.y1; ++y) {
    for (int x = box.x0; x < box.x1; ++x) {
      Pixel p = empty->pixelAt(x, y);
      // Grey means nearly opaque with equal channels above 120; blue means b clearly above r, as
      // the blue text colour would give.
      grey = grey || (p.a > 200 && p.r > 120 && p.r == p.g && p.g == p.b);
      blue = blue || (p.b > p.r + 40);
    }
  }
  EXPECT_TRUE(grey);
  EXPECT_FALSE(blue);

  // A rounded border: white inside, grey outline, the corner left clear.
  auto bordered = field("", false);
  bordered->setPlaceholder("");
  bordered->setBorderStyle(TextBorderStyle::RoundedRect);
  auto rounded = render(*bordered);
  // The test expects white inside, the outline's grey of 191 on the top edge, and the corner
  // outside the rounded shape clear.
  EXPECT_PIXEL(*rounded, 50, 12, px(255, 255, 255));
  EXPECT_PIXEL(*rounded, 50, 0, px(191, 191, 191));
  EXPECT_PIXEL(*rounded, 0, 0, kClearPx);
}

TEST(ViewRendererTextInput, TextViewsWrapTheirTextAndScrollIt) {
  auto view = std::make_shared<TextView>(Rect(0, 0, 80, 60));
  view->setFont(Font::systemFont(10));
  view->setTextColor(kBlue);
  view->setText("aaaa bbbb cccc dddd eeee ffff");
  view->setBackgroundColor(std::nullopt);
  auto top = render(*view);
  ASSERT_TRUE(top);
  Box box = inkBox(*top);
  ASSERT_FALSE(box.empty());
  // The ink stays inside kTextPadding on both sides, with one point of slack for anti-aliasing.
  EXPECT_GE(box.x0, TextView::kTextPadding - 1);
  EXPECT_LE(box.x1, 80 - TextView::kTextPadding + 1);
  EXPECT_GT(box.y1 - box.y0, 20);  // more than one line

  view->setContentOffset({0, 10});
  auto scrolled = render(*view);
  Box moved = inkBox(*scrolled);
  // Scrolling by 10 points moves the ink's bottom up by exactly 10.
  EXPECT_EQ(moved.y1, box.y1 - 10);
}

TEST(ViewRendererDrawRect, ViewsDrawThemselvesInTheirOwnCoordinatesBetweenBackgroundAndSubviews) {
  class Painter : public View {
   public:
    using View::View;
    // The fill covers the view's left half in its own coordinates, which the root renders at x 20
    // to 30.
    void drawRect(const Rect& rect) override {
      got = rect;
      drewInto = ImageContext::current();
      drewInto->setFillColor(kGreen);
      drewInto->fillRect(Rect(0, 0, 10, 20));
    }
    Rect got;
    std::shared_ptr<GraphicsContext> drewInto;
  };
  auto root = coloured(Rect(0, 0, 40, 40), std::nullopt);
  auto painter = std::make_shared<Painter>(Rect(20, 20, 20, 20));
  painter->setBackgroundColor(kBlue);
  painter->addSubview(coloured(Rect(0, 10, 20, 10), kRed));
  root->addSubview(painter);
  // A new view needs display; rendering draws it and clears the flag.
  EXPECT_TRUE(painter->needsDisplay());
  auto image = render(*root);
  ASSERT_TRUE(image);
  // The rect is the view's bounds, not its frame at (20, 20).
  EXPECT_EQ(painter->got, Rect(0, 0, 20, 20));
  EXPECT_TRUE(painter->drewInto);
  EXPECT_FALSE(painter->needsDisplay());
  // After rendering, no image context is left current.
  EXPECT_FALSE(ImageContext::current());
  EXPECT_PIXEL(*image, 25, 25, kGreenPx);  // over the background
  EXPECT_PIXEL(*image, 35, 25, kBluePx);
  EXPECT_PIXEL(*image, 25, 35, kRedPx);  // the subview above the drawing
  EXPECT_PIXEL(*image, 10, 10, kClearPx);
}

TEST(ViewRendererSnapshot, RenderInContextDrawsALayerIntoAnImageContext) {
  // The phone's snapshot: an opaque image context of the view's size at scale 2.
  auto view = coloured(Rect(50, 50, 20, 10), kBlue);
  view->addSubview(coloured(Rect(0, 0, 10, 10), kRed));
  // 20 × 10 points, opaque, at scale 2 make a 40 × 20 pixel context.
  auto context = ImageContext::begin({20, 10}, true, 2);
  ASSERT_TRUE(context);
  // The frame origin (50, 50) plays no part here. Pixel (5, 10) is point (2.5, 5) in the red half,
  // and (35, 10) is (17.5, 5) in the blue.
  view->layer()->renderInContext(*ImageContext::current());
  auto picture = ImageContext::imageFromCurrentContext();
  ImageContext::end();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixelWidth(), 40);
  EXPECT_EQ(picture->size(), (Size{20, 10}));
  EXPECT_PIXEL(*picture, 5, 10, kRedPx);
  EXPECT_PIXEL(*picture, 35, 10, kBluePx);

  // A scrolled view renders in its own coordinates: the part at the offset lies at the offset.
  auto scrolled = coloured(Rect(0, 0, 20, 20), std::nullopt);
  scrolled->addSubview(coloured(Rect(0, 20, 20, 20), kGreen));
  scrolled->setBounds(Rect(0, 20, 20, 20));
  auto c = GraphicsContext::createImageContext({20, 20}, false, 1);
  // renderInContext does not apply the bounds origin, so the green child at y 20 to 40 falls below
  // the 20-tall context and (10, 10) stays clear. imageOfView does apply it, so green shows there.
  scrolled->layer()->renderInContext(*c);
  EXPECT_PIXEL(*c, 10, 10, kClearPx);
  auto visible = render(*scrolled);
  EXPECT_PIXEL(*visible, 10, 10, kGreenPx);
}

TEST(ViewRendererSnapshot, LaysOutBeforeDrawing) {
  class Filler : public View {
   public:
    using View::View;
    // This stretches the 1 × 1 child to the bounds, so a red (15, 15) proves layout ran before
    // drawing.
    void layoutSubviews() override { subviews()[0]->setFrame(bounds()); }
  };
  auto root = std::make_shared<Filler>(Rect(0, 0, 20, 20));
  root->addSubview(coloured(Rect(0, 0, 1, 1), kRed));
  auto image = render(*root);
  EXPECT_PIXEL(*image, 15, 15, kRedPx);
}

TEST(ViewRendererScreen, VisibleWindowsStackByLevelAtTheirFrames) {
  auto low = std::make_shared<Window>();
  low->setBackgroundColor(kBlue);
  low->makeKeyAndVisible();
  auto high = std::make_shared<Window>(Rect(100, 200, 50, 40));
  // The alert level stacks this window above the blue one, at its frame from (100, 200) to (150,
  // 240).
  high->setWindowLevel(Window::kLevelAlert);
  high->setBackgroundColor(kRed);
  high->setHidden(false);
  // This window is never made visible, so its green never shows.
  auto hidden = std::make_shared<Window>(Rect(0, 0, 50, 50));
  hidden->setBackgroundColor(kGreen);
  auto screen = ViewRenderer::imageOfScreen(1);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->pixelWidth(), 320);
  EXPECT_EQ(screen->pixelHeight(), 480);
  EXPECT_PIXEL(*screen, 10, 10, kBluePx);
  EXPECT_PIXEL(*screen, 120, 220, kRedPx);
  // x 99 lies just left of the alert window.
  EXPECT_PIXEL(*screen, 99, 220, kBluePx);

  low->setHidden(true);
  auto dark = ViewRenderer::imageOfScreen(1);
  // With no visible window over it, the screen is opaque black.
  EXPECT_PIXEL(*dark, 10, 10, px(0, 0, 0));
}

TEST(ViewRendererPNG, WritesAPictureThatReadsBackAndReportsFailures) {
  auto view = coloured(Rect(0, 0, 6, 4), kRed);
  // Scale 2 makes the 6 × 4 view a 12 × 8 picture.
  auto image = ViewRenderer::imageOfView(*view, 2);
  ASSERT_TRUE(image);
  auto path = platform::testing::tempDir() / "shot.png";
  std::string error;
  ASSERT_TRUE(ViewRenderer::writePNG(*image, path, &error)) << error;
  auto back = Image::imageWithContentsOfFile(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixelWidth(), 12);
  EXPECT_EQ(back->pixelHeight(), 8);
  EXPECT_PIXEL(*back, 3, 3, kRedPx);

  error.clear();
  // The parent directory does not exist, so writing fails and fills error.
  EXPECT_FALSE(ViewRenderer::writePNG(*image, platform::testing::tempDir() / "missing" / "shot.png", &error));
  EXPECT_FALSE(error.empty());

  // A view without area gives no picture.
  auto flat = coloured(Rect(0, 0, 0, 10), kRed);
  // A zero-width view gives no image at all.
  EXPECT_FALSE(ViewRenderer::imageOfView(*flat, 1));
}

// A layer that draws a picture of its own, as a camera preview does.
class StripeLayer : public Layer {
 public:
  // It draws a 5-point green stripe across the layer's own top and counts each draw.
  void drawInContext(GraphicsContext& c) override {
    draws++;
    c.setFillColor(kGreen);
    c.fillRect(Rect(0, 0, bounds().width(), 5));
  }
  int draws = 0;
};

TEST(ViewRendererSublayers, APreviewLayerInsertedAtTheBottomShowsUnderTheViewsSubviews) {
  // A screen's view: grey background, a red button over the middle; the preview fills the view.
  auto screen = coloured(Rect(0, 0, 40, 40), Color::white(0.5));
  screen->addSubview(coloured(Rect(15, 15, 10, 10), kRed));
  auto preview = std::make_shared<StripeLayer>();
  preview->setFrame(Rect(0, 10, 40, 30));
  preview->setBackgroundColor(kBlue);
  // Index 0 places the preview under the view's subviews. sublayers() then lists it alone, without
  // the red subview's layer.
  screen->layer()->insertSublayerAtIndex(preview, 0);
  ASSERT_EQ(screen->layer()->sublayers().size(), 1u);
  EXPECT_EQ(preview->superlayer(), screen->layer().get());

  auto image = render(*screen);
  ASSERT_TRUE(image);
  // white(0.5) gives 128 grey above the preview, which starts at y 10.
  EXPECT_PIXEL(*image, 5, 5, px(128, 128, 128));   // above the preview: the view's background
  EXPECT_PIXEL(*image, 5, 12, kGreenPx);           // the preview's own drawing at its frame
  EXPECT_PIXEL(*image, 5, 30, kBluePx);            // the preview's background
  EXPECT_PIXEL(*image, 20, 20, kRedPx);            // the subview stays on top
  // One render produced one drawInContext call.
  EXPECT_EQ(preview->draws, 1);

  // Sublayers of sublayers, contents pictures, order, hiding and opacity.
  auto badge = Layer::layer();
  badge->setFrame(Rect(30, 20, 8, 8));
  badge->setContents(solid(kRed));
  preview->addSublayer(badge);
  auto cover = Layer::layer();
  cover->setFrame(Rect(0, 0, 10, 40));
  cover->setBackgroundColor(Color::black());
  screen->layer()->insertSublayerAbove(cover, preview);
  image = render(*screen);
  // The badge's frame is in the preview's coordinates: (30, 20) + (0, 10) = (30, 30), so (34, 34)
  // falls inside its 8 × 8 square.
  EXPECT_PIXEL(*image, 34, 34, kRedPx);   // (30, 20) inside the preview at (0, 10)
  // Inserted above the preview, the black cover hides the preview's left 10 points.
  EXPECT_PIXEL(*image, 5, 30, px(0, 0, 0));
  EXPECT_EQ(screen->layer()->sublayers(), (std::vector<std::shared_ptr<Layer>>{preview, cover}));
  // A hidden layer and a layer at opacity 0 both vanish, uncovering the preview's blue.
  cover->setHidden(true);
  badge->setOpacity(0);
  image = render(*screen);
  EXPECT_PIXEL(*image, 5, 30, kBluePx);
  EXPECT_PIXEL(*image, 34, 34, kBluePx);

  // A standalone layer renders on its own too; removing it leaves the view as it was.
  auto alone = GraphicsContext::createImageContext({40, 30}, false, 1);
  // On its own, the preview draws from its own origin, so the stripe occupies y 0 to 5.
  preview->renderInContext(*alone);
  EXPECT_PIXEL(*alone, 5, 2, kGreenPx);
  // Removal clears the superlayer, and the view's grey shows again at (5, 30).
  preview->removeFromSuperlayer();
  EXPECT_EQ(preview->superlayer(), nullptr);
  image = render(*screen);
  EXPECT_PIXEL(*image, 5, 30, px(128, 128, 128));
}

TEST(ViewRendererSublayers, ViewsLayersAndCyclesAreRefused) {
  auto view = coloured(Rect(0, 0, 10, 10), kBlue);
  auto other = coloured(Rect(0, 0, 10, 10), kRed);
  // A view's layer cannot become a sublayer of another layer, so the call adds nothing.
  view->layer()->addSublayer(other->layer());
  EXPECT_TRUE(view->layer()->sublayers().empty());

  auto a = Layer::layer();
  auto b = Layer::layer();
  a->addSublayer(b);
  // b is already under a, so putting a under b would form a cycle and is refused. Adding a layer
  // to itself is refused too.
  b->addSublayer(a);
  EXPECT_EQ(a->sublayers().size(), 1u);
  EXPECT_TRUE(b->sublayers().empty());
  a->addSublayer(a);
  EXPECT_EQ(a->sublayers().size(), 1u);
  // Moving a layer takes it from its old superlayer.
  auto c = Layer::layer();
  // Adding b to c detaches it from a.
  c->addSublayer(b);
  EXPECT_TRUE(a->sublayers().empty());
  EXPECT_EQ(b->superlayer(), c.get());
}

// Bitmap and image contexts: origins, transforms, state, shapes, clipping, alpha, image drawing
// and pixel readback.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"

namespace platform {
namespace {

using Pixel = GraphicsContext::Pixel;
const Pixel kOpaqueRed{255, 0, 0, 255}, kOpaqueBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0}, kBlack{0, 0, 0, 255};

std::shared_ptr<GraphicsContext> bitmap(int w, int h) {
  auto c = GraphicsContext::createBitmap(w, h);
  c->setFillColor(Color::rgba(1, 0, 0, 1));
  return c;
}

// A 2 × 2 picture: red, green / blue, white (stored rows, row 0 on top).
std::shared_ptr<Image> quadrants() {
  Data px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  return Image::imageWithPixels(2, 2, px);
}

TEST(GraphicsContextTest, BitmapContextsHaveTheOriginAtTheLowerLeftAndImageContextsAtTheTopLeft) {
  auto lower = bitmap(4, 4);
  lower->fillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(lower->pixelAt(0, 3), kOpaqueRed);  // bottom row in memory order
  EXPECT_EQ(lower->pixelAt(0, 0), kClear);

  auto top = GraphicsContext::createImageContext({4, 4}, false, 1);
  top->setFillColor(Color::rgba(1, 0, 0, 1));
  top->fillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(top->pixelAt(0, 0), kOpaqueRed);
  EXPECT_EQ(top->pixelAt(0, 3), kClear);

  // At scale 2 a point is two pixels; the image keeps the scale and the size in points.
  auto retina = GraphicsContext::createImageContext({3, 2}, false, 2);
  ASSERT_EQ(retina->width(), 6);
  ASSERT_EQ(retina->height(), 4);
  retina->setFillColor(Color::rgba(0, 0, 1, 1));
  retina->fillRect(Rect(1, 0, 1, 1));
  EXPECT_EQ(retina->pixelAt(2, 0), kOpaqueBlue);
  EXPECT_EQ(retina->pixelAt(3, 1), kOpaqueBlue);
  EXPECT_EQ(retina->pixelAt(4, 0), kClear);
  auto image = retina->makeImage();
  EXPECT_EQ(image->size(), (Size{3, 2}));
  EXPECT_EQ(image->scale(), 2);

  // Opaque image contexts start black and stay opaque.
  auto opaque = GraphicsContext::createImageContext({2, 2}, true, 1);
  EXPECT_EQ(opaque->pixelAt(1, 1), kBlack);
  opaque->clearRect(Rect(0, 0, 2, 2));
  EXPECT_EQ(opaque->pixelAt(1, 1), kBlack);

  EXPECT_FALSE(GraphicsContext::createBitmap(0, 10));
  EXPECT_FALSE(GraphicsContext::createBitmap(100000, 100000));
  EXPECT_FALSE(GraphicsContext::createImageContext({0, 5}, false, 1));
}

TEST(GraphicsContextTest, DrawsIntoACallersBufferWithItsRowLength) {
  std::vector<uint8_t> buffer(3 * 16, 7);  // 3 rows of 16 bytes for a 2-pixel-wide bitmap
  auto c = GraphicsContext::createBitmap(2, 3, buffer.data(), 16);
  ASSERT_TRUE(c);
  c->setBlendMode(BlendMode::Copy);
  c->setFillColor(Color::rgba(0, 0, 1, 1));
  c->fillRect(Rect(1, 2, 1, 1));  // top row, right pixel
  EXPECT_EQ(buffer[4], 0);
  EXPECT_EQ(buffer[6], 255);
  EXPECT_EQ(buffer[7], 255);
  EXPECT_EQ(buffer[8], 7);                                              // padding untouched
  EXPECT_FALSE(GraphicsContext::createBitmap(2, 3, buffer.data(), 4));  // row too short
}

TEST(GraphicsContextTest, TransformsAndSavedStates) {
  auto c = bitmap(10, 10);
  c->saveGState();
  c->translateCTM(5, 5);
  c->scaleCTM(2, 2);
  c->fillRect(Rect(0, 0, 1, 1));  // device (5..7, 5..7), lower-left origin
  c->restoreGState();
  EXPECT_EQ(c->pixelAt(5, 4), kOpaqueRed);
  EXPECT_EQ(c->pixelAt(6, 3), kOpaqueRed);
  EXPECT_EQ(c->pixelAt(7, 4), kClear);
  EXPECT_EQ(c->ctm(), AffineTransform::identity());

  // A quarter turn about the origin sends +x to +y.
  c = bitmap(10, 10);
  c->translateCTM(5, 0);
  c->rotateCTM(std::numbers::pi / 2);
  c->fillRect(Rect(1, 0, 3, 1));  // device x 4..5, y 1..4
  EXPECT_EQ(c->pixelAt(4, 7), kOpaqueRed);
  EXPECT_EQ(c->pixelAt(4, 6), kOpaqueRed);
  EXPECT_EQ(c->pixelAt(4, 9), kClear);
  EXPECT_EQ(c->pixelAt(5, 7), kClear);

  // concatCTM applies the given transform first, in user space.
  c = bitmap(10, 10);
  c->concatCTM(AffineTransform::translation(2, 0));
  c->concatCTM(AffineTransform::scale(3, 1));
  c->fillRect(Rect(1, 0, 1, 1));  // x: 1 × 3 + 2 = 5 .. 8
  EXPECT_EQ(c->pixelAt(5, 9), kOpaqueRed);
  EXPECT_EQ(c->pixelAt(7, 9), kOpaqueRed);
  EXPECT_EQ(c->pixelAt(4, 9), kClear);
  EXPECT_EQ(c->pixelAt(8, 9), kClear);

  // Restoring brings back colour, alpha and blend mode; unbalanced restores are ignored.
  c = bitmap(2, 2);
  c->saveGState();
  c->setFillColor(Color::rgba(0, 0, 1, 1));
  c->setAlpha(0.5);
  c->setBlendMode(BlendMode::Multiply);
  c->restoreGState();
  c->restoreGState();
  EXPECT_EQ(c->fillColor(), Color::rgba(1, 0, 0, 1));
  EXPECT_EQ(c->alpha(), 1);
  EXPECT_EQ(c->blendMode(), BlendMode::Normal);
}

TEST(GraphicsContextTest, RoundedRectangleEdgePixels) {
  // A 20 × 20 rounded rectangle of radius 8 at (2, 2) in a top-left context.
  auto c = GraphicsContext::createImageContext({24, 24}, false, 1);
  c->setFillColor(Color::rgba(0, 0, 0, 1));
  Path p;
  p.addRoundedRect(Rect(2, 2, 20, 20), 8, 8);
  c->fillPath(p);
  auto alphaAt = [&](int x, int y) { return c->pixelAt(x, y).a; };
  // Straight edges: full inside, nothing outside.
  EXPECT_EQ(alphaAt(12, 2), 255);
  EXPECT_EQ(alphaAt(12, 1), 0);
  EXPECT_EQ(alphaAt(2, 12), 255);
  EXPECT_EQ(alphaAt(1, 12), 0);
  EXPECT_EQ(alphaAt(21, 12), 255);
  EXPECT_EQ(alphaAt(22, 12), 0);
  // The corner is cut: the pixel at the very corner is empty, the arc's pixels partly covered.
  EXPECT_EQ(alphaAt(2, 2), 0);
  EXPECT_EQ(alphaAt(21, 21), 0);
  // The pixel (4, 4) lies across the arc of the corner (centre (10, 10), radius 8): 0.76 of its
  // area is inside.
  int edge = alphaAt(4, 4);
  EXPECT_NEAR(edge, 0.76 * 255, 10);
  // Along the diagonal, pixels inside the arc are full, the one on it partial, beyond it empty.
  EXPECT_EQ(alphaAt(6, 6), 255);
  EXPECT_EQ(alphaAt(3, 3), 0);
  // Symmetric corners.
  EXPECT_NEAR(alphaAt(19, 4), edge, 8);
  EXPECT_NEAR(alphaAt(4, 19), edge, 8);
  EXPECT_NEAR(alphaAt(19, 19), edge, 8);
}

TEST(GraphicsContextTest, ArcsStrokesAndFillRules) {
  // A full circle of radius 5 stroked 2 wide: the ring is painted, the middle is not.
  auto c = GraphicsContext::createImageContext({20, 20}, false, 1);
  c->setStrokeColor(Color::rgba(0, 0, 1, 1));
  c->setLineWidth(2);
  c->addArc(10, 10, 5, 0, 2 * std::numbers::pi, false);
  c->strokePath();
  EXPECT_TRUE(c->isPathEmpty());
  EXPECT_EQ(c->pixelAt(14, 10).a, 255);  // between radius 4 and 6
  EXPECT_EQ(c->pixelAt(10, 10).a, 0);
  EXPECT_EQ(c->pixelAt(17, 10).a, 0);

  // An open arc sweeps by its direction: growing angles from 0 to π pass through +y (downwards
  // in a top-left context); shrinking ones pass through -y.
  auto down = GraphicsContext::createImageContext({20, 20}, false, 1);
  down->setStrokeColor(Color::rgba(0, 0, 1, 1));
  down->setLineWidth(2);
  down->addArc(10, 10, 6, 0, std::numbers::pi, false);
  down->strokePath();
  EXPECT_EQ(down->pixelAt(10, 15).a, 255);
  EXPECT_EQ(down->pixelAt(10, 4).a, 0);
  auto up = GraphicsContext::createImageContext({20, 20}, false, 1);
  up->setStrokeColor(Color::rgba(0, 0, 1, 1));
  up->setLineWidth(2);
  up->addArc(10, 10, 6, 0, std::numbers::pi, true);
  up->strokePath();
  EXPECT_EQ(up->pixelAt(10, 4).a, 255);
  EXPECT_EQ(up->pixelAt(10, 15).a, 0);

  // A square inside a square, same direction: non-zero fills the hole, even-odd leaves it.
  auto rings = [](bool evenOdd) {
    auto k = GraphicsContext::createImageContext({10, 10}, false, 1);
    k->setFillColor(Color::black());
    k->addRect(Rect(0, 0, 10, 10));
    k->addRect(Rect(3, 3, 4, 4));
    if (evenOdd) {
      k->eoFillPath();
    } else {
      k->fillPath();
    }
    return k;
  };
  EXPECT_EQ(rings(false)->pixelAt(5, 5).a, 255);
  EXPECT_EQ(rings(true)->pixelAt(5, 5).a, 0);
  EXPECT_EQ(rings(true)->pixelAt(1, 1).a, 255);

  // Caps: a horizontal line from x 4 to 8, 2 wide, with butt and square caps.
  auto line = [](LineCap cap) {
    auto k = GraphicsContext::createImageContext({12, 4}, false, 1);
    k->setLineWidth(2);
    k->setLineCap(cap);
    k->moveToPoint(4, 2);
    k->addLineToPoint(8, 2);
    k->strokePath();
    return k;
  };
  EXPECT_EQ(line(LineCap::Butt)->pixelAt(3, 1).a, 0);
  EXPECT_EQ(line(LineCap::Butt)->pixelAt(4, 1).a, 255);
  EXPECT_EQ(line(LineCap::Square)->pixelAt(3, 1).a, 255);
  EXPECT_EQ(line(LineCap::Square)->pixelAt(2, 1).a, 0);

  // Miter joins reach into the corner; bevel joins cut it.
  auto corner = [](LineJoin join) {
    auto k = GraphicsContext::createImageContext({20, 20}, false, 1);
    k->setLineWidth(4);
    k->setLineJoin(join);
    k->moveToPoint(4, 16);
    k->addLineToPoint(4, 4);
    k->addLineToPoint(16, 4);
    k->strokePath();
    return k;
  };
  EXPECT_EQ(corner(LineJoin::Miter)->pixelAt(2, 2).a, 255);
  EXPECT_LT(corner(LineJoin::Bevel)->pixelAt(2, 2).a, 128);

  // The tangent arc of addArcToPoint rounds a corner: the corner pixel stays empty.
  auto rounded = GraphicsContext::createImageContext({20, 20}, false, 1);
  rounded->moveToPoint(2, 18);
  rounded->addArcToPoint(2, 2, 18, 2, 8);
  rounded->addLineToPoint(18, 18);
  rounded->closePath();
  rounded->fillPath();
  EXPECT_EQ(rounded->pixelAt(2, 2).a, 0);
  EXPECT_EQ(rounded->pixelAt(10, 10).a, 255);
  EXPECT_EQ(rounded->pixelAt(2, 17).a, 255);
}

TEST(GraphicsContextTest, ClippingAndGlobalAlpha) {
  auto c = GraphicsContext::createImageContext({10, 10}, false, 1);
  c->setFillColor(Color::rgba(1, 0, 0, 1));
  c->saveGState();
  c->clipToRect(Rect(2, 2, 3, 3));
  EXPECT_EQ(c->clipBoundingBox(), Rect(2, 2, 3, 3));
  c->fillRect(Rect(0, 0, 10, 10));
  c->restoreGState();
  EXPECT_EQ(c->pixelAt(2, 2), kOpaqueRed);
  EXPECT_EQ(c->pixelAt(4, 4), kOpaqueRed);
  EXPECT_EQ(c->pixelAt(5, 5), kClear);
  EXPECT_EQ(c->pixelAt(1, 1), kClear);

  // A circular clip path, intersected with a rectangle; the path is used up.
  c = GraphicsContext::createImageContext({10, 10}, false, 1);
  c->setFillColor(Color::rgba(0, 0, 1, 1));
  c->addEllipseInRect(Rect(0, 0, 10, 10));
  c->clip();
  EXPECT_TRUE(c->isPathEmpty());
  c->clipToRect(Rect(0, 0, 5, 10));
  c->fillRect(Rect(0, 0, 10, 10));
  EXPECT_EQ(c->pixelAt(2, 5), kOpaqueBlue);
  EXPECT_EQ(c->pixelAt(0, 0).a, 0);  // outside the circle
  EXPECT_EQ(c->pixelAt(7, 5).a, 0);  // outside the rectangle
  EXPECT_GT(c->pixelAt(0, 5).a, 0);  // on the circle's edge: partly

  // A mask: its alpha decides what shows.
  c = GraphicsContext::createImageContext({2, 1}, false, 1);
  Data maskPixels = {0, 0, 0, 255, 0, 0, 0, 0};
  auto mask = Image::imageWithPixels(2, 1, maskPixels);
  c->clipToMask(Rect(0, 0, 2, 1), *mask);
  c->setFillColor(Color::rgba(1, 0, 0, 1));
  c->fillRect(Rect(0, 0, 2, 1));
  EXPECT_EQ(c->pixelAt(0, 0), kOpaqueRed);
  EXPECT_EQ(c->pixelAt(1, 0), kClear);

  // Global alpha multiplies what is drawn.
  c = GraphicsContext::createImageContext({1, 1}, false, 1);
  c->setAlpha(0.5);
  c->setFillColor(Color::rgba(1, 1, 1, 1));
  c->fillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(c->pixelAt(0, 0), (Pixel{128, 128, 128, 128}));
}

TEST(GraphicsContextTest, DrawingImages) {
  auto image = quadrants();
  const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};

  // drawImage puts pixel row 0 at the rectangle's maximum y: upright in a lower-left bitmap...
  auto lower = GraphicsContext::createBitmap(2, 2);
  lower->drawImage(Rect(0, 0, 2, 2), *image);
  EXPECT_EQ(lower->pixelAt(0, 0), red);
  EXPECT_EQ(lower->pixelAt(1, 1), white);

  // ...and upside down in a top-left image context, where Image::drawInRect draws it upright.
  auto top = GraphicsContext::createImageContext({2, 2}, false, 1);
  top->drawImage(Rect(0, 0, 2, 2), *image);
  EXPECT_EQ(top->pixelAt(0, 0), blue);
  auto upright = GraphicsContext::createImageContext({2, 2}, false, 1);
  image->drawInRect(*upright, Rect(0, 0, 2, 2));
  EXPECT_EQ(upright->pixelAt(0, 0), red);
  EXPECT_EQ(upright->pixelAt(1, 0), green);
  EXPECT_EQ(upright->pixelAt(0, 1), blue);

  // Scaled up without interpolation, each pixel becomes a 4 × 4 block.
  auto big = GraphicsContext::createImageContext({8, 8}, false, 1);
  big->setInterpolationQuality(InterpolationQuality::None);
  image->drawInRect(*big, Rect(0, 0, 8, 8));
  EXPECT_EQ(big->pixelAt(3, 3), red);
  EXPECT_EQ(big->pixelAt(4, 3), green);
  EXPECT_EQ(big->pixelAt(7, 7), white);

  // Drawn much smaller, areas are averaged: a 64 × 64 checkerboard becomes grey.
  Data checker(64 * 64 * 4);
  for (int i = 0; i < 64 * 64; ++i) {
    uint8_t v = ((i % 64) + (i / 64)) % 2 ? 255 : 0;
    checker[i * 4] = checker[i * 4 + 1] = checker[i * 4 + 2] = v;
    checker[i * 4 + 3] = 255;
  }
  auto small = GraphicsContext::createImageContext({4, 4}, false, 1);
  Image::imageWithPixels(64, 64, checker)->drawInRect(*small, Rect(0, 0, 4, 4));
  EXPECT_NEAR(small->pixelAt(1, 2).r, 128, 3);

  // Blend mode and alpha of drawInRect apply to that drawing only.
  auto blended = GraphicsContext::createImageContext({2, 2}, false, 1);
  blended->setFillColor(Color::whiteColor());
  blended->fillRect(Rect(0, 0, 2, 2));
  image->drawInRect(*blended, Rect(0, 0, 2, 2), BlendMode::Multiply, 0.5);
  EXPECT_EQ(blended->pixelAt(0, 0), (Pixel{255, 128, 128, 255}));
  EXPECT_EQ(blended->blendMode(), BlendMode::Normal);
  EXPECT_EQ(blended->alpha(), 1);

  // The current image context of the thread.
  EXPECT_FALSE(ImageContext::current());
  auto ctx = ImageContext::begin({2, 2}, false, 1);
  EXPECT_EQ(ImageContext::current(), ctx);
  image->drawInRect(*ImageContext::current(), Rect(0, 0, 2, 2));
  auto snapshot = ImageContext::imageFromCurrentContext();
  ImageContext::end();
  EXPECT_FALSE(ImageContext::current());
  EXPECT_EQ(snapshot->pixels(), image->pixels());
}

TEST(GraphicsContextTest, HugeOrNonFiniteGeometryIsHandledSafely) {
  auto c = GraphicsContext::createImageContext({8, 8}, false, 1);
  c->setFillColor(Color::rgba(1, 0, 0, 1));
  c->fillRect(Rect(-1e300, -1e300, 2e300, 2e300));  // covers everything
  EXPECT_EQ(c->pixelAt(7, 7), kOpaqueRed);
  c->setFillColor(Color::rgba(0, 0, 1, 1));
  c->fillRect(Rect(NAN, 0, 4, 4));
  c->fillRect(Rect(0, 0, INFINITY, 4));
  c->moveToPoint(0, 0);
  c->addLineToPoint(8, 1e-300);  // nearly flat
  c->addLineToPoint(8, 0);
  c->fillPath();
  c->saveGState();
  c->scaleCTM(0, 1);  // singular
  c->fillRect(Rect(0, 0, 8, 8));
  c->setLineWidth(3);
  c->strokeRect(Rect(0, 0, 8, 8));
  quadrants()->drawInRect(*c, Rect(0, 0, 8, 8));
  c->restoreGState();
  c->saveGState();
  c->scaleCTM(1e-300, 1e300);
  quadrants()->drawInRect(*c, Rect(0, 0, 8, 8));
  c->restoreGState();
  EXPECT_EQ(c->pixelAt(0, 0), kOpaqueRed);
  EXPECT_EQ(c->pixelAt(7, 7), kOpaqueRed);
}

}  // namespace
}  // namespace platform

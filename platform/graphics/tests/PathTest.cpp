// Paths (arcs by direction, tangent arcs, inside tests, bounds) and the EXIF orientation reader.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/graphics/ExifReader.h"
#include "platform/graphics/Path.h"

namespace platform {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(PathTest, ArcsFollowTheirDirectionAndJoinTheCurrentPoint) {
  struct Case {
    double start, end;
    bool clockwise;
    Point inside, outside;  // points that the arc's chord-closed area holds / does not hold
  };
  // Half circles of radius 10 about the origin: growing angles from 0 to π pass through +y.
  const Case cases[] = {
      {0, kPi, false, {0, 5}, {0, -5}},
      {0, kPi, true, {0, -5}, {0, 5}},
      {kPi, 0, false, {0, -5}, {0, 5}},  // π to 2π
      {kPi / 2, -kPi / 2, true, {5, 0}, {-5, 0}},
  };
  for (const Case& c : cases) {
    Path p;
    p.addArc({0, 0}, 10, c.start, c.end, c.clockwise);
    p.closeSubpath();
    EXPECT_TRUE(p.containsPoint(c.inside)) << c.start << " -> " << c.end << (c.clockwise ? " cw" : " ccw");
    EXPECT_FALSE(p.containsPoint(c.outside)) << c.start << " -> " << c.end << (c.clockwise ? " cw" : " ccw");
  }
  // A full turn or more is one circle; a line joins the current point to the arc's start.
  Path circle;
  circle.moveToPoint({-20, 0});
  circle.addArc({0, 0}, 10, 0, 7 * kPi, false);
  EXPECT_EQ(circle.elements()[1].type, Path::ElementType::AddLineToPoint);
  EXPECT_EQ(circle.elements()[1].points[0], (Point{10, 0}));
  Point end = *circle.currentPoint();
  EXPECT_NEAR(end.x, 10, 1e-9);
  EXPECT_NEAR(end.y, 0, 1e-9);
  Rect box = circle.boundingBox();
  EXPECT_NEAR(box.minX(), -20, 1e-9);
  EXPECT_NEAR(box.maxY(), 10, 1e-9);
}

TEST(PathTest, TangentArcsAndFillRules) {
  Path p;
  p.moveToPoint({0, 10});
  p.addArcToPoint({0, 0}, {10, 0}, 5);
  // The arc starts where the circle touches the first line and ends where it touches the second.
  EXPECT_EQ(p.elements()[1].type, Path::ElementType::AddLineToPoint);
  EXPECT_NEAR(p.elements()[1].points[0].x, 0, 1e-9);
  EXPECT_NEAR(p.elements()[1].points[0].y, 5, 1e-9);
  EXPECT_NEAR(p.currentPoint()->x, 5, 1e-9);
  EXPECT_NEAR(p.currentPoint()->y, 0, 1e-9);
  // Collinear points give a plain line.
  Path straight;
  straight.moveToPoint({0, 0});
  straight.addArcToPoint({5, 0}, {10, 0}, 3);
  EXPECT_EQ(straight.elements().size(), 2u);
  EXPECT_EQ(*straight.currentPoint(), (Point{5, 0}));

  Path rings;
  rings.addRect(Rect(0, 0, 10, 10));
  rings.addRect(Rect(3, 3, 4, 4));
  EXPECT_TRUE(rings.containsPoint({5, 5}));
  EXPECT_FALSE(rings.containsPoint({5, 5}, true));
  EXPECT_TRUE(rings.containsPoint({1, 5}, true));
  EXPECT_EQ(rings.boundingBox(), Rect(0, 0, 10, 10));

  // Transforms apply to the points added; non-finite points are dropped when flattening.
  Path moved;
  moved.addRect(Rect(0, 0, 1, 1), AffineTransform::translation(5, 5));
  EXPECT_EQ(moved.boundingBox(), Rect(5, 5, 1, 1));
  Path bad;
  bad.moveToPoint({0, 0});
  bad.addLineToPoint({NAN, 1});
  bad.addLineToPoint({1, 1});
  auto lines = bad.flatten(0.1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points.size(), 2u);
}

Data tiff(bool bigEndian, uint16_t tag, uint16_t type, uint16_t value) {
  auto u16 = [&](uint16_t v) {
    return bigEndian ? Data{uint8_t(v >> 8), uint8_t(v)} : Data{uint8_t(v), uint8_t(v >> 8)};
  };
  Data d = bigEndian ? Data{'M', 'M'} : Data{'I', 'I'};
  append(d, u16(42));
  append(d, bigEndian ? Data{0, 0, 0, 8} : Data{8, 0, 0, 0});
  append(d, u16(2));
  append(d, u16(0x0110));  // a first entry to skip
  append(d, u16(2));
  append(d, Data{0, 0, 0, 4, 'a', 'b', 'c', 0});
  append(d, u16(tag));
  append(d, u16(type));
  append(d, bigEndian ? Data{0, 0, 0, 1} : Data{1, 0, 0, 0});
  append(d, u16(value));
  append(d, Data{0, 0});
  return d;
}

TEST(PathTest, ExifOrientationIsReadInBothByteOrdersAndRejectedWhenMalformed) {
  EXPECT_EQ(ExifReader::tiffOrientation(tiff(false, 0x0112, 3, 6)), 6);
  EXPECT_EQ(ExifReader::tiffOrientation(tiff(true, 0x0112, 3, 8)), 8);
  EXPECT_FALSE(ExifReader::tiffOrientation(tiff(true, 0x0112, 3, 9)));   // out of range
  EXPECT_FALSE(ExifReader::tiffOrientation(tiff(true, 0x0112, 4, 6)));   // not a SHORT
  EXPECT_FALSE(ExifReader::tiffOrientation(tiff(false, 0x0113, 3, 6)));  // no orientation tag
  Data cut = tiff(false, 0x0112, 3, 6);
  cut.resize(20);  // the entry runs past the end
  EXPECT_FALSE(ExifReader::tiffOrientation(cut));
  Data farIfd = tiff(false, 0x0112, 3, 6);
  farIfd[4] = 0xFF, farIfd[5] = 0xFF, farIfd[6] = 0xFF, farIfd[7] = 0xFF;
  EXPECT_FALSE(ExifReader::tiffOrientation(farIfd));
  EXPECT_FALSE(ExifReader::jpegOrientation(dataFromString("\xFF\xD8\xFF\xE1\xFF\xFF")));  // segment too long
}

}  // namespace
}  // namespace platform

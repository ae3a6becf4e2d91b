/*
 * Plain value types whose fields are all zero by default, except the transform, which starts as
 * the identity. Equality compares floats exactly, with no tolerance. Rect queries treat the origin
 * as the minimum corner and count the edges as inside.
 */
#pragma once
// Points, sizes, rectangles, colours and the 2D affine transform of the engine (y grows upwards).

#include <cstdint>

namespace cocos2d {

struct CCPoint {
  float x = 0, y = 0;
  CCPoint() = default;
  CCPoint(float px, float py) : x(px), y(py) {}
  CCPoint operator+(const CCPoint& o) const { return {x + o.x, y + o.y}; }
  CCPoint operator-(const CCPoint& o) const { return {x - o.x, y - o.y}; }
  CCPoint operator*(float s) const { return {x * s, y * s}; }
  // An exact comparison, so values reached by different arithmetic may compare unequal.
  bool equals(const CCPoint& o) const { return x == o.x && y == o.y; }
  bool operator==(const CCPoint& o) const { return equals(o); }
};

struct CCSize {
  float width = 0, height = 0;
  CCSize() = default;
  CCSize(float w, float h) : width(w), height(h) {}
  bool equals(const CCSize& o) const { return width == o.width && height == o.height; }
  bool operator==(const CCSize& o) const { return equals(o); }
};

struct CCRect {
  CCPoint origin;
  CCSize size;
  CCRect() = default;
  CCRect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
  float getMinX() const { return origin.x; }
  float getMaxX() const { return origin.x + size.width; }
  float getMidX() const { return origin.x + size.width / 2; }
  float getMinY() const { return origin.y; }
  float getMaxY() const { return origin.y + size.height; }
  float getMidY() const { return origin.y + size.height / 2; }
  // Edges are inclusive: (0,0,10,10) contains (10,10). With a negative width, getMaxX is below
  // getMinX and no point is contained.
  bool containsPoint(const CCPoint& p) const {
    return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
  }
  // Rectangles that only share an edge count as intersecting, e.g. (0,0,10,10) and (10,0,5,5).
  bool intersectsRect(const CCRect& r) const {
    return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() || r.getMaxY() < getMinY());
  }
  bool equals(const CCRect& o) const { return origin == o.origin && size == o.size; }
};

inline CCPoint ccp(float x, float y) { return {x, y}; }
inline CCPoint CCPointMake(float x, float y) { return {x, y}; }
inline CCSize CCSizeMake(float w, float h) { return {w, h}; }
inline CCRect CCRectMake(float x, float y, float w, float h) { return {x, y, w, h}; }
// Inline variables, so every translation unit shares one object for each constant.
inline const CCPoint CCPointZero{};
inline const CCSize CCSizeZero{};
inline const CCRect CCRectZero{};

struct ccColor3B {
  uint8_t r = 0, g = 0, b = 0;
  // The defaulted comparison checks every channel in turn.
  bool operator==(const ccColor3B&) const = default;
};
struct ccColor4B {
  // When default-constructed, alpha starts at 0 like the other channels.
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const ccColor4B&) const = default;
};
inline ccColor3B ccc3(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b}; }
inline ccColor4B ccc4(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a}; }
inline constexpr ccColor3B ccWHITE{255, 255, 255};
inline constexpr ccColor3B ccBLACK{0, 0, 0};

// x' = a x + c y + tx, y' = b x + d y + ty.
struct CCAffineTransform {
  // These defaults form the identity, so a default-constructed value equals
  // CCAffineTransformIdentity.
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};
inline constexpr CCAffineTransform CCAffineTransformIdentity{};
// The arguments follow the field order a, b, c, d, tx, ty.
CCAffineTransform CCAffineTransformMake(float a, float b, float c, float d, float tx, float ty);
CCPoint CCPointApplyAffineTransform(const CCPoint& p, const CCAffineTransform& t);
CCRect CCRectApplyAffineTransform(const CCRect& r, const CCAffineTransform& t);
CCAffineTransform CCAffineTransformTranslate(const CCAffineTransform& t, float tx, float ty);
CCAffineTransform CCAffineTransformRotate(const CCAffineTransform& t, float radians);
CCAffineTransform CCAffineTransformScale(const CCAffineTransform& t, float sx, float sy);
// t1 applied first, then t2.
CCAffineTransform CCAffineTransformConcat(const CCAffineTransform& t1, const CCAffineTransform& t2);
CCAffineTransform CCAffineTransformInvert(const CCAffineTransform& t);

}  // namespace cocos2d

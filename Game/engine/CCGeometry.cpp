/*
 * Builds, applies, composes and inverts 2D affine transforms. Translate, rotate and scale each
 * build an elementary transform and pass it as the first argument of Concat, so the new step acts
 * on points before the given transform does.
 */
#include "Game/engine/CCGeometry.h"

#include <algorithm>
#include <cmath>

namespace cocos2d {

CCAffineTransform CCAffineTransformMake(float a, float b, float c, float d, float tx, float ty) {
  return {a, b, c, d, tx, ty};
}

CCPoint CCPointApplyAffineTransform(const CCPoint& p, const CCAffineTransform& t) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

CCRect CCRectApplyAffineTransform(const CCRect& r, const CCAffineTransform& t) {
  CCPoint p[4] = {CCPointApplyAffineTransform({r.getMinX(), r.getMinY()}, t),
                  CCPointApplyAffineTransform({r.getMaxX(), r.getMinY()}, t),
                  CCPointApplyAffineTransform({r.getMinX(), r.getMaxY()}, t),
                  CCPointApplyAffineTransform({r.getMaxX(), r.getMaxY()}, t)};
  // The result is the bounding box of the four mapped corners. A 90-degree rotation maps rect
  // (0,0,2,1) to corners (0,0), (0,2), (-1,0) and (-1,2), giving (-1,0,1,2).
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const CCPoint& q : p) {
    x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

CCAffineTransform CCAffineTransformConcat(const CCAffineTransform& t1, const CCAffineTransform& t2) {
  return {t1.a * t2.a + t1.b * t2.c,          t1.a * t2.b + t1.b * t2.d,          t1.c * t2.a + t1.d * t2.c,
          t1.c * t2.b + t1.d * t2.d,          t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

CCAffineTransform CCAffineTransformTranslate(const CCAffineTransform& t, float tx, float ty) {
  // Example: translating a scale-by-2 transform by (1,0) maps point (0,0) to (1,0) and then to
  // (2,0).
  return CCAffineTransformConcat({1, 0, 0, 1, tx, ty}, t);
}

CCAffineTransform CCAffineTransformRotate(const CCAffineTransform& t, float radians) {
  // With y up, a positive angle turns (1,0) into (cos, sin), i.e. counterclockwise.
  float s = std::sin(radians), k = std::cos(radians);
  return CCAffineTransformConcat({k, s, -s, k, 0, 0}, t);
}

CCAffineTransform CCAffineTransformScale(const CCAffineTransform& t, float sx, float sy) {
  return CCAffineTransformConcat({sx, 0, 0, sy, 0, 0}, t);
}

CCAffineTransform CCAffineTransformInvert(const CCAffineTransform& t) {
  float det = t.a * t.d - t.b * t.c;
  // A singular transform (determinant 0, such as a scale by 0) comes back unchanged rather than
  // dividing by zero.
  if (det == 0) return t;
  // Example: x' = 2x + 4 has det 4, and its inverse is a = 0.5 with tx = (0 - 2*4)/4 = -2, i.e. x
  // = 0.5x' - 2.
  return {t.d / det, -t.b / det, -t.c / det, t.a / det, (t.c * t.ty - t.d * t.tx) / det,
          (t.b * t.tx - t.a * t.ty) / det};
}

}  // namespace cocos2d

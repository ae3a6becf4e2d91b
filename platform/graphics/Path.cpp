/*
 * Builds and queries vector paths. Every add method maps its points through the given transform
 * before storing them and keeps `current_` and `subpathStart_` in step: a move sets both, lines
 * and curves move `current_` to their end, and a close returns it to the subpath's start.
 * Rectangles, ellipses, rounded rectangles and arcs are built from these few primitives, with arcs
 * going through `addArcSweep`, which cuts a sweep into cubic pieces of at most a quarter turn.
 * `flatten` turns the stored elements into polylines, and `containsPoint` counts edge crossings on
 * that output.
 */
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Control-point distance of a quarter ellipse drawn with one cubic curve.
constexpr double kKappa = 0.5522847498307936;

bool finite(Point p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

double length(Point v) {
  return std::hypot(v.x, v.y);
}

}  // namespace

// Callers pass a point they have already transformed, and it is moved to with the default
// transform.
void Path::ensureStart(Point p) {
  if (!current_) moveToPoint(p);
}

void Path::moveToPoint(Point p, const AffineTransform& t) {
  Point q = t.apply(p);
  elements_.push_back({ElementType::MoveToPoint, {q}});
  current_ = q;
  subpathStart_ = q;
}

void Path::addLineToPoint(Point p, const AffineTransform& t) {
  Point q = t.apply(p);
  ensureStart(q);
  elements_.push_back({ElementType::AddLineToPoint, {q}});
  current_ = q;
}

void Path::addQuadCurveToPoint(Point control, Point end, const AffineTransform& t) {
  Point c = t.apply(control), e = t.apply(end);
  // Without a current point, the curve's subpath begins at its transformed control point, not at
  // an end point.
  ensureStart(c);
  elements_.push_back({ElementType::AddQuadCurveToPoint, {c, e}});
  current_ = e;
}

void Path::addCurveToPoint(Point control1, Point control2, Point end, const AffineTransform& t) {
  Point c1 = t.apply(control1), c2 = t.apply(control2), e = t.apply(end);
  ensureStart(c1);
  elements_.push_back({ElementType::AddCurveToPoint, {c1, c2, e}});
  current_ = e;
}

void Path::closeSubpath() {
  // On an empty path a close adds nothing.
  if (!current_) return;
  elements_.push_back({ElementType::CloseSubpath, {}});
  current_ = subpathStart_;
}

void Path::addRect(const Rect& r, const AffineTransform& t) {
  Rect s = r.standardized();
  moveToPoint({s.minX(), s.minY()}, t);
  addLineToPoint({s.maxX(), s.minY()}, t);
  addLineToPoint({s.maxX(), s.maxY()}, t);
  addLineToPoint({s.minX(), s.maxY()}, t);
  closeSubpath();
}

void Path::addEllipseInRect(const Rect& r, const AffineTransform& t) {
  Rect s = r.standardized();
  double rx = s.width() / 2, ry = s.height() / 2, cx = s.midX(), cy = s.midY();
  double kx = rx * kKappa, ky = ry * kKappa;
  // Starts at the rightmost point and runs through the bottom (cx, cy + ry) first, in four quarter
  // curves. For a 100 x 50 rect, rx = 50, ry = 25, kx ≈ 27.6 and ky ≈ 13.8.
  moveToPoint({cx + rx, cy}, t);
  addCurveToPoint({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry}, t);
  addCurveToPoint({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy}, t);
  addCurveToPoint({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry}, t);
  addCurveToPoint({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy}, t);
  closeSubpath();
}

void Path::addRoundedRect(const Rect& r, double cornerWidth, double cornerHeight, const AffineTransform& t) {
  Rect s = r.standardized();
  // Example: for a 10 x 4 rect with corners 8 x 8, cw = 5 and ch = 2, so the ends become half
  // ellipses. A zero-width side makes its limit 0, which falls through to a plain rect.
  double cw = std::clamp(cornerWidth, 0.0, s.width() / 2), ch = std::clamp(cornerHeight, 0.0, s.height() / 2);
  if (cw <= 0 || ch <= 0) {
    addRect(s, t);
    return;
  }
  double x0 = s.minX(), y0 = s.minY(), x1 = s.maxX(), y1 = s.maxY();
  double kx = cw * kKappa, ky = ch * kKappa;
  moveToPoint({x0 + cw, y0}, t);
  addLineToPoint({x1 - cw, y0}, t);
  addCurveToPoint({x1 - cw + kx, y0}, {x1, y0 + ch - ky}, {x1, y0 + ch}, t);
  addLineToPoint({x1, y1 - ch}, t);
  addCurveToPoint({x1, y1 - ch + ky}, {x1 - cw + kx, y1}, {x1 - cw, y1}, t);
  addLineToPoint({x0 + cw, y1}, t);
  addCurveToPoint({x0 + cw - kx, y1}, {x0, y1 - ch + ky}, {x0, y1 - ch}, t);
  addLineToPoint({x0, y0 + ch}, t);
  addCurveToPoint({x0, y0 + ch - ky}, {x0 + cw - kx, y0}, {x0 + cw, y0}, t);
  closeSubpath();
}

void Path::addArcSweep(Point center, double radius, double startAngle, double sweep, const AffineTransform& t) {
  Point start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
  if (current_) {
    // When a point already exists, a straight line joins it to the arc's start, so arcs chain onto
    // what precedes them.
    addLineToPoint(start, t);
  } else {
    moveToPoint(start, t);
  }
  if (sweep == 0 || radius == 0) return;
  // The 1e-9 keeps an exact multiple of a quarter turn from gaining a piece through rounding: a
  // sweep of π gives 2 segments, not 3.
  int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
  double step = sweep / segments;
  // Tangent length for one piece. For a quarter-turn step it is 4/3·tan(π/8)·r ≈ 0.5523·r,
  // matching kKappa. A negative step makes k negative, which flips the tangents to follow the
  // direction of travel.
  double k = 4.0 / 3.0 * std::tan(step / 4) * radius;
  double a = startAngle;
  for (int i = 0; i < segments; ++i) {
    double b = a + step;
    double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    Point p0{center.x + radius * ca, center.y + radius * sa};
    Point p3{center.x + radius * cb, center.y + radius * sb};
    // The controls lie along the circle's tangent (−sin, cos) at each end of the piece.
    addCurveToPoint({p0.x - k * sa, p0.y + k * ca}, {p3.x + k * sb, p3.y - k * cb}, p3, t);
    a = b;
  }
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise,
                  const AffineTransform& t) {
  // Non-finite input adds nothing at all, not even the line to the start.
  if (!std::isfinite(startAngle) || !std::isfinite(endAngle) || !std::isfinite(radius)) return;
  radius = std::fabs(radius);
  double sweep = endAngle - startAngle;
  if (!clockwise) {
    // Wraps a backward sweep forward. For example, −π/2 becomes 3π/2, and −2π becomes 2π. The
    // clamp then caps a sweep of 5π at one full circle.
    if (sweep < 0) sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
    sweep = std::min(sweep, kTwoPi);
  } else {
    // The mirror case for a clockwise sweep: for example, π/2 becomes −3π/2.
    if (sweep > 0) sweep = std::fmod(sweep, kTwoPi) - kTwoPi;
    sweep = std::max(sweep, -kTwoPi);
  }
  addArcSweep(center, radius, startAngle, sweep, t);
}

void Path::addArcToPoint(Point p1, Point p2, double radius, const AffineTransform& t) {
  if (!current_) {
    moveToPoint(p1, t);
    return;
  }
  // The tangent construction runs in the caller's space: bring the current point back into it.
  Point p0 = t.inverted().apply(*current_);
  Point v1{p0.x - p1.x, p0.y - p1.y}, v2{p2.x - p1.x, p2.y - p1.y};
  double l1 = length(v1), l2 = length(v2);
  double cross = v1.x * v2.y - v1.y * v2.x;
  // Treated as collinear when the sine of the angle between the two directions is below 1e-12.
  if (radius <= 0 || l1 == 0 || l2 == 0 || std::fabs(cross) < 1e-12 * l1 * l2) {
    addLineToPoint(p1, t);
    return;
  }
  v1 = {v1.x / l1, v1.y / l1};
  v2 = {v2.x / l2, v2.y / l2};
  double cosTheta = std::clamp(v1.x * v2.x + v1.y * v2.y, -1.0, 1.0);
  double theta = std::acos(cosTheta);
  // theta is the angle at p1 between the two directions. The tangent points lie d from p1, and the
  // centre lies h from p1 along the bisector. Example: for a right angle and r = 10, d = 10 and h
  // ≈ 14.14.
  double d = radius / std::tan(theta / 2);
  Point t1{p1.x + v1.x * d, p1.y + v1.y * d}, t2{p1.x + v2.x * d, p1.y + v2.y * d};
  Point bis{v1.x + v2.x, v1.y + v2.y};
  double lb = length(bis);
  double h = radius / std::sin(theta / 2);
  Point c{p1.x + bis.x / lb * h, p1.y + bis.y / lb * h};
  double a1 = std::atan2(t1.y - c.y, t1.x - c.x), a2 = std::atan2(t2.y - c.y, t2.x - c.x);
  // Normalised to the short way round, at most π in either direction. addArcSweep then draws the
  // line from the current point to t1.
  double sweep = a2 - a1;
  while (sweep > std::numbers::pi) sweep -= kTwoPi;
  while (sweep < -std::numbers::pi) sweep += kTwoPi;
  addArcSweep(c, radius, a1, sweep, t);
}

void Path::addLines(const std::vector<Point>& points, const AffineTransform& t) {
  for (size_t i = 0; i < points.size(); ++i) {
    // The first point always starts a new subpath. An empty vector adds nothing.
    if (i == 0) {
      moveToPoint(points[i], t);
    } else {
      addLineToPoint(points[i], t);
    }
  }
}

// Replays through the public methods so that `t` applies and the current point is tracked. The
// other path's points are taken as stored, that is, already transformed by its own calls.
void Path::addPath(const Path& other, const AffineTransform& t) {
  for (const Element& e : other.elements_) {
    switch (e.type) {
      case ElementType::MoveToPoint:
        moveToPoint(e.points[0], t);
        break;
      case ElementType::AddLineToPoint:
        addLineToPoint(e.points[0], t);
        break;
      case ElementType::AddQuadCurveToPoint:
        addQuadCurveToPoint(e.points[0], e.points[1], t);
        break;
      case ElementType::AddCurveToPoint:
        addCurveToPoint(e.points[0], e.points[1], e.points[2], t);
        break;
      case ElementType::CloseSubpath:
        closeSubpath();
        break;
    }
  }
}

Rect Path::boundingBox() const {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const Element& e : elements_) {
    // The number of points stored for each element type. Control points count too, so a curve's
    // box may reach past the curve itself.
    int n = e.type == ElementType::CloseSubpath          ? 0
            : e.type == ElementType::AddQuadCurveToPoint ? 2
            : e.type == ElementType::AddCurveToPoint     ? 3
                                                         : 1;
    for (int i = 0; i < n; ++i) {
      const Point& p = e.points[i];
      if (!any) {
        x0 = x1 = p.x, y0 = y1 = p.y, any = true;
      } else {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
    }
  }
  // A path with no points gives a default Rect.
  return any ? Rect(x0, y0, x1 - x0, y1 - y0) : Rect();
}

Path Path::transformed(const AffineTransform& t) const {
  Path p;
  p.addPath(*this, t);
  return p;
}

std::vector<Path::Polyline> Path::flatten(double tolerance) const {
  // Tolerances of zero or below are raised to 1e-4, which keeps the segment counts finite.
  tolerance = std::max(tolerance, 1e-4);
  std::vector<Polyline> out;
  Polyline cur;
  Point last{0, 0}, start{0, 0};
  // An empty polyline is dropped, so a lone close or repeated moves produce no output.
  auto flush = [&](bool closed) {
    if (!cur.points.empty()) {
      cur.closed = closed;
      out.push_back(std::move(cur));
    }
    cur = Polyline{};
  };
  auto add = [&](Point p) {
    if (!finite(p)) return;
    // Consecutive duplicate points are skipped, and non-finite points are dropped.
    if (cur.points.empty() || cur.points.back().x != p.x || cur.points.back().y != p.y) cur.points.push_back(p);
  };
  auto beginIfNeeded = [&]() {
    // After a close, `last` is the subpath start, so a following segment opens its polyline there.
    if (cur.points.empty()) add(last);
  };
  constexpr int kMaxSegments = 1000;
  for (const Element& e : elements_) {
    switch (e.type) {
      case ElementType::MoveToPoint:
        flush(false);
        last = start = e.points[0];
        add(last);
        break;
      case ElementType::AddLineToPoint:
        beginIfNeeded();
        add(e.points[0]);
        last = e.points[0];
        break;
      case ElementType::AddQuadCurveToPoint: {
        beginIfNeeded();
        Point p0 = last, p1 = e.points[0], p2 = e.points[1];
        double dd = length({p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y});
        // The count grows with the square root of the curve's second difference over the
        // tolerance. Example: dd = 80 at tolerance 0.05 gives sqrt(400) = 20 segments. It is
        // capped at 1000.
        int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.25 * dd / tolerance))), 1, kMaxSegments);
        if (!std::isfinite(dd)) n = 1;
        for (int i = 1; i <= n; ++i) {
          double s = static_cast<double>(i) / n, u = 1 - s;
          add({u * u * p0.x + 2 * u * s * p1.x + s * s * p2.x, u * u * p0.y + 2 * u * s * p1.y + s * s * p2.y});
        }
        last = p2;
        break;
      }
      case ElementType::AddCurveToPoint: {
        beginIfNeeded();
        Point p0 = last, p1 = e.points[0], p2 = e.points[1], p3 = e.points[2];
        double d1 = length({p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y});
        double d2 = length({p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y});
        double dd = std::max(d1, d2);
        // Same as above, using the larger of the cubic's two second differences and a factor of
        // 0.75.
        int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * dd / tolerance))), 1, kMaxSegments);
        if (!std::isfinite(dd)) n = 1;
        for (int i = 1; i <= n; ++i) {
          double s = static_cast<double>(i) / n, u = 1 - s;
          double a = u * u * u, b = 3 * u * u * s, c = 3 * u * s * s, d = s * s * s;
          add({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
        }
        last = p3;
        break;
      }
      case ElementType::CloseSubpath:
        // The start point is not appended again. The closed flag stands for the return to it.
        flush(true);
        last = start;
        break;
    }
  }
  flush(false);
  return out;
}

bool Path::containsPoint(Point p, bool evenOdd) const {
  int winding = 0;
  for (const Polyline& poly : flatten(0.05)) {
    size_t n = poly.points.size();
    for (size_t i = 0; i < n; ++i) {
      // Every polyline is wrapped back to its first point here, whether or not it is marked
      // closed.
      Point a = poly.points[i], b = poly.points[(i + 1) % n];
      // The half-open test counts a vertex on the ray's line once and skips horizontal edges, so
      // the division never has b.y equal to a.y.
      if ((a.y <= p.y) != (b.y <= p.y)) {
        double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        // Only crossings strictly to the right of p count, signed by whether the edge runs towards
        // larger or smaller y.
        if (x > p.x) winding += b.y > a.y ? 1 : -1;
      }
    }
  }
  return evenOdd ? (winding & 1) != 0 : winding != 0;
}

}  // namespace platform

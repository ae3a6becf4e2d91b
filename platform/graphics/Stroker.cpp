/*
 * Builds the outline of a stroke as separate polygons that are filled together. Each polyline gets
 * one quadrilateral per segment, a piece at each join and caps at its open ends. Each piece is
 * reversed when needed so that all of them share one orientation, which makes their overlaps add
 * to the winding rather than cancel. Circles for round caps and joins get as many sides as the
 * tolerance needs.
 */
#include "platform/graphics/Stroker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

double signedArea(const std::vector<Point>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Point& u = p[i];
    const Point& v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

void orient(std::vector<Point>& p) {
  if (signedArea(p) < 0) std::reverse(p.begin(), p.end());
}

std::vector<Point> circle(Point c, double r, double tolerance) {
  double t = std::clamp(tolerance / r, 1e-6, 1.0);
  // Sides are chosen so the gap between a side and the arc, r(1 - cos(pi / n)), stays within the
  // tolerance. For r = 10 and tolerance 0.05, t = 0.005 and pi / acos(0.995) is about 31.4, giving
  // 32 sides.
  int n = static_cast<int>(std::ceil(std::numbers::pi / std::acos(1 - t)));
  n = std::clamp(n, 8, 512);
  std::vector<Point> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    double a = 2 * std::numbers::pi * i / n;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

Point leftNormal(Point d) {
  return {-d.y, d.x};
}

}  // namespace

std::vector<std::vector<Point>> Stroker::strokePolygons(const std::vector<Path::Polyline>& lines, double width,
                                                        LineCap cap, LineJoin join, double miterLimit,
                                                        double tolerance) {
  std::vector<std::vector<Point>> out;
  double hw = width / 2;
  // A width that is zero, negative, NaN or infinite gives no polygons.
  if (!(hw > 0) || !std::isfinite(hw)) return out;
  auto push = [&out](std::vector<Point> poly) {
    orient(poly);
    out.push_back(std::move(poly));
  };

  for (const Path::Polyline& line : lines) {
    std::vector<Point> pts;
    for (const Point& p : line.points) {
      if (pts.empty() || pts.back().x != p.x || pts.back().y != p.y) pts.push_back(p);
    }
    bool closed = line.closed;
    // A closed polyline that repeats its first point at the end loses that copy. Together with the
    // duplicate removal above, this gives every segment a nonzero length, so the division below is
    // defined.
    if (closed && pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) pts.pop_back();
    if (pts.empty()) continue;
    if (pts.size() == 1) {
      // A zero-length subpath shows only through round or square caps.
      Point c = pts[0];
      if (cap == LineCap::Round) push(circle(c, hw, tolerance));
      if (cap == LineCap::Square)
        push({{c.x - hw, c.y - hw}, {c.x + hw, c.y - hw}, {c.x + hw, c.y + hw}, {c.x - hw, c.y + hw}});
      continue;
    }
    // Two distinct points, if closed, would be the same segment twice, so they are stroked as an
    // open line.
    if (pts.size() == 2) closed = false;
    size_t count = pts.size();
    size_t segments = closed ? count : count - 1;
    std::vector<Point> dirs(segments);
    for (size_t i = 0; i < segments; ++i) {
      Point a = pts[i], b = pts[(i + 1) % count];
      double len = std::hypot(b.x - a.x, b.y - a.y);
      dirs[i] = {(b.x - a.x) / len, (b.y - a.y) / len};
    }
    for (size_t i = 0; i < segments; ++i) {
      Point a = pts[i], b = pts[(i + 1) % count], d = dirs[i];
      if (!closed && cap == LineCap::Square) {
        // Square caps extend the first and last segments by half the width beyond their ends.
        if (i == 0) a = {a.x - d.x * hw, a.y - d.y * hw};
        if (i == segments - 1) b = {b.x + d.x * hw, b.y + d.y * hw};
      }
      Point n = leftNormal(d);
      n = {n.x * hw, n.y * hw};
      push({{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, {b.x - n.x, b.y - n.y}, {a.x - n.x, a.y - n.y}});
    }
    // Joins at every vertex between two segments.
    size_t firstJoin = closed ? 0 : 1, lastJoin = closed ? count : count - 1;
    for (size_t v = firstJoin; v < lastJoin; ++v) {
      Point p = pts[v];
      Point d1 = dirs[(v + segments - 1) % segments], d2 = dirs[v % segments];
      double cross = d1.x * d2.y - d1.y * d2.x, dot = d1.x * d2.x + d1.y * d2.y;
      // Collinear segments that continue in the same direction need no join. A full reversal (dot
      // < 0) still gets one.
      if (std::fabs(cross) < 1e-12 && dot > 0) continue;
      if (join == LineJoin::Round) {
        push(circle(p, hw, tolerance));
        continue;
      }
      // s picks the outer side of the turn. A positive cross product turns toward the left normal,
      // so the outer corners lie on the right.
      double s = cross > 0 ? -1 : 1;
      Point n1 = leftNormal(d1), n2 = leftNormal(d2);
      Point o1{p.x + s * n1.x * hw, p.y + s * n1.y * hw}, o2{p.x + s * n2.x * hw, p.y + s * n2.y * hw};
      // half is the cosine of half the turn angle, and 1 / half is the miter length divided by the
      // line width. For a right angle, half is about 0.707, so the ratio 1.414 is compared with
      // miterLimit and the tip lies hw × 1.414 from the vertex along the bisector of the normals.
      double half = std::sqrt(std::max(0.0, (1 + dot) / 2));
      if (join == LineJoin::Miter && half > 1e-12 && 1 / half <= miterLimit) {
        Point m{n1.x + n2.x, n1.y + n2.y};
        double ml = std::hypot(m.x, m.y);
        double reach = hw / half;
        Point tip{p.x + s * m.x / ml * reach, p.y + s * m.y / ml * reach};
        push({p, o1, tip, o2});
      } else {
        // Bevel: the triangle from the vertex to the two outer corners fills the notch.
        push({p, o1, o2});
      }
    }
    if (!closed && cap == LineCap::Round) {
      push(circle(pts.front(), hw, tolerance));
      push(circle(pts.back(), hw, tolerance));
    }
  }
  return out;
}

}  // namespace platform

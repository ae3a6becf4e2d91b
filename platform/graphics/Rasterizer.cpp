/*
 * Converts closed polygons into per-pixel coverage by sampling scanlines. addPolygon and addPath
 * store each non-horizontal edge from top to bottom with a winding direction and track the
 * vertical extent of all edges. rasterize then walks the rows inside the bounds, sampling each row
 * at one sub-scanline or at sixteen. At each sub-scanline it sorts the edge crossings, and the
 * fill rule turns winding changes into spans. The spans build up in per-pixel arrays of partial
 * coverage and running deltas, and the row callback gets the clamped result. rasterize leaves the
 * stored edges as they are, so it can run more than once.
 */
#include "platform/graphics/Rasterizer.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Sub-scanlines per pixel row: vertical coverage steps of 1/16; horizontal coverage is exact.
constexpr int kSubSamples = 16;
}  // namespace

PixelBounds PixelBounds::intersection(const PixelBounds& o) const {
  PixelBounds r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  // An empty overlap always comes back as the all-zero bounds, never as inverted corners.
  if (r.isEmpty()) return PixelBounds{};
  return r;
}

void Rasterizer::addPolygon(const std::vector<Point>& points) {
  if (points.size() < 3) return;
  for (const Point& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  }
  for (size_t i = 0; i < points.size(); ++i) {
    Point a = points[i], b = points[(i + 1) % points.size()];
    // A horizontal edge crosses no sub-scanline, so it adds nothing to the winding.
    if (a.y == b.y) continue;
    int dir = 1;
    // Edges are stored top to bottom, and dir keeps the original direction: +1 when the edge ran
    // downward, -1 when it ran upward. The winding sum adds dir at each crossing.
    if (a.y > b.y) {
      std::swap(a, b);
      dir = -1;
    }
    double dxdy = (b.x - a.x) / (b.y - a.y);
    if (!std::isfinite(dxdy)) continue;  // flat enough to cross no sample line
    if (edges_.empty()) {
      minY_ = a.y, maxY_ = b.y;
    } else {
      minY_ = std::min(minY_, a.y), maxY_ = std::max(maxY_, b.y);
    }
    edges_.push_back({a.x, a.y, b.y, dxdy, dir});
  }
}

void Rasterizer::addPath(const Path& path, double tolerance) {
  for (const Path::Polyline& poly : path.flatten(tolerance)) addPolygon(poly.points);
}

void Rasterizer::rasterize(FillRule rule, bool antialias, const RowFunction& row) const {
  if (edges_.empty() || bounds_.isEmpty()) return;
  double fy0 = std::floor(minY_), fy1 = std::ceil(maxY_);
  int yStart = fy0 < bounds_.y0 ? bounds_.y0 : static_cast<int>(fy0);
  int yEnd = fy1 > bounds_.y1 ? bounds_.y1 : static_cast<int>(fy1);
  if (yStart >= yEnd) return;

  // Sorting by top edge lets edges be admitted in one forward pass. next never moves back, because
  // sub-scanline positions only increase from row to row.
  std::vector<Edge> sorted = edges_;
  std::sort(sorted.begin(), sorted.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });

  const int width = bounds_.x1 - bounds_.x0;
  const double bx0 = bounds_.x0;
  std::vector<float> acc(width + 1, 0.0f), delta(width + 2, 0.0f), coverage(width + 1, 0.0f);
  std::vector<const Edge*> active;
  std::vector<std::pair<double, int>> crossings;
  size_t next = 0;
  const int samples = antialias ? kSubSamples : 1;
  const float weight = 1.0f / samples;
  auto filled = [rule](int w) { return rule == FillRule::NonZero ? w != 0 : (w & 1) != 0; };

  for (int y = yStart; y < yEnd; ++y) {
    int touchedMin = width, touchedMax = -1;
    auto addSpan = [&](double xa, double xb) {
      double a = std::clamp(xa - bx0, 0.0, static_cast<double>(width));
      double b = std::clamp(xb - bx0, 0.0, static_cast<double>(width));
      if (!(b > a)) return;
      if (!antialias) {
        // A pixel is in when its centre lies in [a, b). For a = 2.3 and b = 5.7, i0 = ceil(1.8) =
        // 2 and i1 = ceil(5.2) = 6, so pixels 2 to 5 are set through the delta run.
        int i0 = static_cast<int>(std::ceil(a - 0.5)), i1 = static_cast<int>(std::ceil(b - 0.5));
        i1 = std::min(i1, width);
        if (i1 <= i0) return;
        delta[i0] += 1.0f;
        delta[i1] -= 1.0f;
        touchedMin = std::min(touchedMin, i0);
        touchedMax = std::max(touchedMax, i1 - 1);
        return;
      }
      // Horizontal coverage is exact: the partial cells at each end go to acc, and the full cells
      // between them go to delta as one run. For a = 2.25, b = 4.5 and weight 1/16, acc[2] gets
      // 0.75/16, pixel 3 gets 1/16 from the run and acc[4] gets 0.5/16.
      int ia = static_cast<int>(a), ib = static_cast<int>(b);
      if (ia == ib) {
        acc[ia] += static_cast<float>(b - a) * weight;
      } else {
        acc[ia] += static_cast<float>(ia + 1 - a) * weight;
        delta[ia + 1] += weight;
        delta[ib] -= weight;
        // When b sits on the right edge, ib equals width and there is no partial cell to add.
        if (ib < width) acc[ib] += static_cast<float>(b - ib) * weight;
      }
      touchedMin = std::min(touchedMin, ia);
      touchedMax = std::max(touchedMax, std::min(ib, width - 1));
    };

    for (int s = 0; s < samples; ++s) {
      double sy = y + (s + 0.5) / samples;
      // An edge covers the half-open span [y0, y1), so an edge ending exactly on a sample line is
      // dropped there. An edge that starts and ends between two sample lines is never admitted.
      active.erase(std::remove_if(active.begin(), active.end(), [sy](const Edge* e) { return e->y1 <= sy; }),
                   active.end());
      while (next < sorted.size() && sorted[next].y0 <= sy) {
        if (sorted[next].y1 > sy) active.push_back(&sorted[next]);
        ++next;
      }
      if (active.empty()) continue;
      crossings.clear();
      for (const Edge* e : active) crossings.emplace_back(e->x0 + (sy - e->y0) * e->dxdy, e->dir);
      std::sort(crossings.begin(), crossings.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      int w = 0;
      double spanStart = 0;
      for (const auto& [x, dir] : crossings) {
        bool was = filled(w);
        w += dir;
        bool is = filled(w);
        if (!was && is) {
          spanStart = x;
        } else if (was && !is) {
          addSpan(spanStart, x);
        }
      }
    }
    if (touchedMax < touchedMin) continue;
    float running = 0;  // deltas lie at or after touchedMin
    for (int i = touchedMin; i <= touchedMax; ++i) {
      running += delta[i];
      coverage[i] = std::clamp(acc[i] + running, 0.0f, 1.0f);
    }
    row(y, bounds_.x0 + touchedMin, bounds_.x0 + touchedMax + 1, coverage.data() + touchedMin);
    // acc and delta must be zeroed for the next row. coverage need not be, because only the
    // touched range is written and passed on.
    std::fill(acc.begin(), acc.end(), 0.0f);
    std::fill(delta.begin(), delta.end(), 0.0f);
  }
}

}  // namespace platform

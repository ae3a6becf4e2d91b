#pragma once
// Scan conversion of filled polygons into per-pixel coverage (internal to the drawing code).
// Coordinates are in pixels with y growing downwards; pixel (x, y) covers [x, x+1) × [y, y+1).

#include <functional>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"

namespace platform {

struct PixelBounds {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open
  bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
  PixelBounds intersection(const PixelBounds& o) const;
};

enum class FillRule { NonZero, EvenOdd };

class Rasterizer {
 public:
  // Coverage is produced only inside `bounds`.
  explicit Rasterizer(PixelBounds bounds) : bounds_(bounds) {}

  // One closed polygon (the last point joins the first). Non-finite points drop the polygon.
  void addPolygon(const std::vector<Point>& points);
  // Every subpath of the path, flattened with the tolerance, as a closed polygon.
  void addPath(const Path& path, double tolerance = 0.05);
  bool isEmpty() const { return edges_.empty(); }

  // Calls `row(y, x0, x1, coverage)` for each row that has coverage; coverage[i] (0..1) belongs
  // to pixel x0 + i, for x0 <= x0 + i < x1. Without antialiasing a pixel is in or out by its centre.
  using RowFunction = std::function<void(int y, int x0, int x1, const float* coverage)>;
  void rasterize(FillRule rule, bool antialias, const RowFunction& row) const;

 private:
  struct Edge {
    double x0, y0, y1, dxdy;
    int dir;
  };
  PixelBounds bounds_;
  std::vector<Edge> edges_;
  double minY_ = 0, maxY_ = 0;
};

}  // namespace platform

#pragma once
// Outlines of stroked polylines (internal to the drawing code): every segment, join and cap
// becomes a polygon of the same orientation, so that filling them all with the non-zero rule
// paints their union.

#include <vector>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

namespace platform {

class Stroker {
 public:
  // `tolerance` bounds the error of round joins and caps, in the polylines' units.
  static std::vector<std::vector<Point>> strokePolygons(const std::vector<Path::Polyline>& lines, double width,
                                                        LineCap cap, LineJoin join, double miterLimit,
                                                        double tolerance);
};

}  // namespace platform

#pragma once
// A vector path: subpaths of lines and quadratic or cubic Bézier curves. Angles are in radians,
// measured from the positive x axis towards the positive y axis. Every operation that takes a
// transform applies it to the points it adds (the path itself keeps the transformed points).

#include <optional>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

class Path {
 public:
  enum class ElementType { MoveToPoint, AddLineToPoint, AddQuadCurveToPoint, AddCurveToPoint, CloseSubpath };
  struct Element {
    ElementType type;
    Point points[3];  // 1 for move and line, 2 for a quadratic curve, 3 for a cubic one
  };
  // A flattened subpath: straight segments between the points; closed subpaths return to the first.
  struct Polyline {
    std::vector<Point> points;
    bool closed = false;
  };

  void moveToPoint(Point p, const AffineTransform& t = {});
  // Lines and curves begin at the current point; without one they begin with a move to their start.
  void addLineToPoint(Point p, const AffineTransform& t = {});
  void addQuadCurveToPoint(Point control, Point end, const AffineTransform& t = {});
  void addCurveToPoint(Point control1, Point control2, Point end, const AffineTransform& t = {});
  void closeSubpath();

  // A closed subpath of the rectangle, starting at its minimum corner.
  void addRect(const Rect& r, const AffineTransform& t = {});
  void addEllipseInRect(const Rect& r, const AffineTransform& t = {});
  // A closed rectangle whose corners are quarter ellipses of the given size (each limited to half the side).
  void addRoundedRect(const Rect& r, double cornerWidth, double cornerHeight, const AffineTransform& t = {});
  // An arc of the circle from startAngle to endAngle. `clockwise` false sweeps with growing angles,
  // true with shrinking ones (in a y-up space, where growing angles turn counter-clockwise). A sweep of
  // a full turn or more is one full circle. A line joins the current point to the arc's start.
  void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise,
              const AffineTransform& t = {});
  // A line towards p1 and an arc of the radius tangent to the lines current point -> p1 and p1 -> p2.
  // With no room for an arc (radius 0, collinear points) it is a line to p1.
  void addArcToPoint(Point p1, Point p2, double radius, const AffineTransform& t = {});
  void addLines(const std::vector<Point>& points, const AffineTransform& t = {});
  void addPath(const Path& other, const AffineTransform& t = {});

  bool isEmpty() const { return elements_.empty(); }
  std::optional<Point> currentPoint() const { return current_; }
  const std::vector<Element>& elements() const { return elements_; }
  // The smallest rectangle that holds every point, control points included.
  Rect boundingBox() const;
  Path transformed(const AffineTransform& t) const;
  // Curves replaced by lines no farther than `tolerance` from them. Non-finite points are dropped.
  std::vector<Polyline> flatten(double tolerance) const;
  // Inside test with the non-zero (or even-odd) rule.
  bool containsPoint(Point p, bool evenOdd = false) const;

 private:
  void ensureStart(Point p);
  void addArcSweep(Point center, double radius, double startAngle, double sweep, const AffineTransform& t);

  std::vector<Element> elements_;
  std::optional<Point> current_;
  std::optional<Point> subpathStart_;
};

}  // namespace platform

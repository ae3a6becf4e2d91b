#pragma once
// A drawing context over an RGBA bitmap: 8 bits a component, 4 bytes a pixel in the order red,
// green, blue, alpha, alpha premultiplied; memory row 0 is the top of the picture.
//
// User space maps to the device through the current transformation matrix (CTM). Device space has
// its origin at the lower-left corner of the bitmap with y growing upwards, one unit a pixel: a
// bitmap context starts with the identity CTM, so its user space has the lower-left origin too.
// An image context (createImageContext) starts with a CTM that flips and scales, so its user space
// is in points with the origin at the top left and y growing downwards.
//
// The current path is not part of the graphics state: saveGState/restoreGState leave it alone,
// and filling, stroking or clipping with it empties it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/graphics/BlendMode.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"

namespace platform {

class Image;

enum class LineCap { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin { Miter = 0, Round = 1, Bevel = 2 };
enum class PathDrawingMode { Fill = 0, EOFill = 1, Stroke = 2, FillStroke = 3, EOFillStroke = 4 };
// None samples the nearest pixel; Low bilinear; Default, Medium and High bilinear after an
// area-averaging reduction when the picture is drawn much smaller than its pixels.
enum class InterpolationQuality { Default = 0, None = 1, Low = 2, High = 3, Medium = 4 };

class GraphicsContext {
 public:
  // A bitmap context of width × height pixels. With a buffer, the context draws into it (the caller
  // keeps it alive for the context's life); bytesPerRow 0 means 4 × width. Without a buffer the
  // context owns a cleared one. Null when a size is not positive, a row is too short, or the bitmap
  // would exceed the size limit.
  static std::shared_ptr<GraphicsContext> createBitmap(int width, int height, uint8_t* buffer = nullptr,
                                                       size_t bytesPerRow = 0);
  // An image context of `size` points at `scale` pixels a point (scale 0 takes the screen scale of
  // GraphicsSettings), top-left origin. Opaque contexts start black and keep every pixel opaque.
  static std::shared_ptr<GraphicsContext> createImageContext(Size size, bool opaque, double scale);

  int width() const { return width_; }
  int height() const { return height_; }
  size_t bytesPerRow() const { return bytesPerRow_; }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  double scale() const { return scale_; }
  bool isOpaque() const { return opaque_; }

  // Graphics state.
  void saveGState();
  void restoreGState();
  void translateCTM(double tx, double ty);
  void scaleCTM(double sx, double sy);
  void rotateCTM(double radians);
  void concatCTM(const AffineTransform& t);
  AffineTransform ctm() const { return gs_.ctm; }
  void setFillColor(const Color& c) { gs_.fillColor = c; }
  void setStrokeColor(const Color& c) { gs_.strokeColor = c; }
  Color fillColor() const { return gs_.fillColor; }
  Color strokeColor() const { return gs_.strokeColor; }
  void setLineWidth(double w) { gs_.lineWidth = w; }
  double lineWidth() const { return gs_.lineWidth; }
  void setLineCap(LineCap c) { gs_.lineCap = c; }
  void setLineJoin(LineJoin j) { gs_.lineJoin = j; }
  void setMiterLimit(double m) { gs_.miterLimit = m; }
  // Global alpha, 0..1, applied to everything drawn.
  void setAlpha(double a);
  double alpha() const { return gs_.alpha; }
  void setBlendMode(BlendMode m) { gs_.blendMode = m; }
  BlendMode blendMode() const { return gs_.blendMode; }
  void setInterpolationQuality(InterpolationQuality q) { gs_.interpolation = q; }
  InterpolationQuality interpolationQuality() const { return gs_.interpolation; }
  void setShouldAntialias(bool on) { gs_.antialias = on; }

  // The current path, in user space at the time of each call.
  void beginPath();
  void moveToPoint(double x, double y);
  void addLineToPoint(double x, double y);
  void addQuadCurveToPoint(double cx, double cy, double x, double y);
  void addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y);
  void addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise);
  void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
  void addRect(const Rect& r);
  void addEllipseInRect(const Rect& r);
  void addPath(const Path& path);
  void closePath();
  bool isPathEmpty() const { return path_.isEmpty(); }
  // The current point in user space.
  std::optional<Point> pathCurrentPoint() const;

  void fillPath();
  void eoFillPath();
  // Fills a path given in user space with the fill colour; the current path stays as it is.
  void fillPath(const Path& path, bool evenOdd = false);
  void strokePath();
  void drawPath(PathDrawingMode mode);
  void fillRect(const Rect& r);
  void strokeRect(const Rect& r);
  void strokeRectWithWidth(const Rect& r, double width);
  // Clears the rectangle to transparent (black in an opaque context), whatever the blend mode.
  void clearRect(const Rect& r);
  void fillEllipseInRect(const Rect& r);
  void strokeEllipseInRect(const Rect& r);
  // Pairs of points: a line from each even point to the next one.
  void strokeLineSegments(const std::vector<Point>& points);

  // Clipping narrows the clip area of the graphics state.
  void clipToRect(const Rect& r);
  void clip();
  void eoClip();
  // The mask's pixels, drawn into the rectangle as drawImage would, give how much shows: its
  // alpha, or for a fully opaque mask its luminance. Everything outside the rectangle is clipped.
  void clipToMask(const Rect& r, const Image& mask);
  // The clip area's bounds in user space.
  Rect clipBoundingBox() const;

  // Draws the image's pixels (without regard to its orientation or scale) stretched over the
  // rectangle, pixel row 0 at the rectangle's maximum y: upright in a space whose y grows upwards.
  void drawImage(const Rect& r, const Image& image);
  // Draws the image's pixels mapped into user space by `pixelToUser`, whose input is the pixel
  // coordinate space of the picture: x to the right and y down from its top-left corner.
  void drawImage(const Image& image, const AffineTransform& pixelToUser);

  // Pixel readback: premultiplied red, green, blue and alpha of the pixel in memory row y.
  struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Pixel&) const = default;
  };
  Pixel pixelAt(int x, int y) const;
  // The contents as a new image (scale of the context, upright).
  std::shared_ptr<Image> makeImage() const;
  // The same image, for a context that is done: its own buffer (rows packed) goes to the image
  // without a copy, and the context is left empty (0 × 0, drawing nothing). A context over a
  // caller's buffer copies, as makeImage.
  std::shared_ptr<Image> takeImage();

  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

 private:
  struct State {
    AffineTransform ctm;
    Color fillColor = Color::black();
    Color strokeColor = Color::black();
    double lineWidth = 1;
    LineCap lineCap = LineCap::Butt;
    LineJoin lineJoin = LineJoin::Miter;
    double miterLimit = 10;
    double alpha = 1;
    BlendMode blendMode = BlendMode::Normal;
    InterpolationQuality interpolation = InterpolationQuality::Default;
    bool antialias = true;
    int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;    // pixel bounds, memory rows
    std::shared_ptr<const std::vector<uint8_t>> clipMask;  // width × height coverage, or none
  };

  GraphicsContext() = default;
  // User space to memory pixels (y down from row 0).
  AffineTransform pixelTransform() const;
  double deviceScale() const;
  void fillDevicePath(const Path& pixelPath, bool evenOdd, const Color& color);
  void strokeDevicePath(const Path& pixelPath);
  void clipWithDevicePath(const Path& pixelPath, bool evenOdd);

  int width_ = 0, height_ = 0;
  size_t bytesPerRow_ = 0;
  uint8_t* data_ = nullptr;
  std::vector<uint8_t> owned_;
  double scale_ = 1;
  bool opaque_ = false;
  State gs_;
  std::vector<State> stack_;
  Path path_;  // in memory pixel space

  friend struct GraphicsContextPainter;
};

}  // namespace platform

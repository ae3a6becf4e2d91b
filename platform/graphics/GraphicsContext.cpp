#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/foundation/AllocatorSettings.h"
#include "platform/graphics/Compositor.h"
#include "platform/graphics/FrameReserve.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageScaler.h"
#include "platform/graphics/Rasterizer.h"
#include "platform/graphics/Stroker.h"

namespace platform {

namespace {

// Limits of a bitmap: a side and the pixel count (256 MiB of pixels).
constexpr int kMaxSide = 32768;
constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;
// Flattening tolerance in device pixels: chords stay within a twentieth of a pixel of their curves,
// so that antialiased edges keep their area.
constexpr double kTolerance = 0.05;
// Draws covering at least this many pixels composite through tables of the resulting bytes: for
// images a table of every source and destination byte (256 × 256 entries), for colours one of every
// destination byte (256 entries); an entry costs about as much as a pixel.
constexpr int64_t kImageTableMinPixels = 4 * 256 * 256;
constexpr int64_t kColorTableMinPixels = 4 * 256;

float unit(double v) {
  return static_cast<float>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0));
}

PremultipliedColor premultiplied(const Color& c) {
  float a = unit(c.alpha);
  return {unit(c.red) * a, unit(c.green) * a, unit(c.blue) * a, a};
}

double determinant(const AffineTransform& t) {
  return t.a * t.d - t.b * t.c;
}

bool usable(const AffineTransform& t) {
  double det = determinant(t);
  return std::isfinite(det) && det != 0 && std::isfinite(t.tx) && std::isfinite(t.ty);
}

// Samples a premultiplied picture at the centres of device pixels through the inverse mapping.
struct ImageSampler {
  const uint8_t* pixels;
  int w, h;
  size_t stride;
  AffineTransform inverse;  // device pixel -> picture pixel coordinates
  bool nearest;
  // Set when the picture is drawn at its own size on whole pixels (maybe upside down).
  bool aligned = false, flipY = false;
  int offsetX = 0, offsetY = 0;

  void alignIfPossible() {
    const AffineTransform& t = inverse;
    auto whole = [](double v) { return std::isfinite(v) && std::fabs(v - std::round(v)) < 1e-9 && std::fabs(v) < 1e9; };
    if (t.a != 1 || t.b != 0 || t.c != 0 || (t.d != 1 && t.d != -1) || !whole(t.tx) || !whole(t.ty)) return;
    aligned = true;
    flipY = t.d == -1;
    offsetX = static_cast<int>(std::round(t.tx));
    // u = x + tx; v = y + ty, or v = ty - y - 1 for a flipped picture (pixel centres map to centres).
    offsetY = static_cast<int>(std::round(t.ty)) - (flipY ? 1 : 0);
  }

  const uint8_t* at(int u, int v) const {
    return pixels + static_cast<size_t>(v) * stride + static_cast<size_t>(u) * 4;
  }

  // When pixels land on pixels: the picture's row for device row y (device column x is its
  // column x + offsetX, clamped as in operator()).
  const uint8_t* alignedRow(int y) const {
    return pixels + static_cast<size_t>(std::clamp(flipY ? offsetY - y : y + offsetY, 0, h - 1)) * stride;
  }

  PremultipliedColor operator()(int x, int y) const {
    if (aligned) {
      // Pixels land on pixels: no interpolation to do.
      int u = std::clamp(x + offsetX, 0, w - 1), v = std::clamp(flipY ? offsetY - y : y + offsetY, 0, h - 1);
      return Compositor::load(at(u, v));
    }
    Point p = inverse.apply({x + 0.5, y + 0.5});
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    if (nearest) {
      int u = static_cast<int>(std::clamp(std::floor(p.x), 0.0, static_cast<double>(w - 1)));
      int v = static_cast<int>(std::clamp(std::floor(p.y), 0.0, static_cast<double>(h - 1)));
      return Compositor::load(at(u, v));
    }
    double u = std::clamp(p.x - 0.5, -1.0, static_cast<double>(w));
    double v = std::clamp(p.y - 0.5, -1.0, static_cast<double>(h));
    double fu = std::floor(u), fv = std::floor(v);
    float ax = static_cast<float>(u - fu), ay = static_cast<float>(v - fv);
    int u0 = static_cast<int>(fu), v0 = static_cast<int>(fv);
    int u1 = std::clamp(u0 + 1, 0, w - 1), v1 = std::clamp(v0 + 1, 0, h - 1);
    u0 = std::clamp(u0, 0, w - 1), v0 = std::clamp(v0, 0, h - 1);
    PremultipliedColor c00 = Compositor::load(at(u0, v0)), c10 = Compositor::load(at(u1, v0));
    PremultipliedColor c01 = Compositor::load(at(u0, v1)), c11 = Compositor::load(at(u1, v1));
    auto mix = [&](float a, float b, float c, float d) {
      return (a * (1 - ax) + b * ax) * (1 - ay) + (c * (1 - ax) + d * ax) * ay;
    };
    return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
            mix(c00.a, c10.a, c01.a, c11.a)};
  }
};

struct SolidSource {
  PremultipliedColor color;
  PremultipliedColor operator()(int, int) const { return color; }
};

// One pixel of paint: the source under the global alpha, blended onto the destination, then moved
// towards it by the coverage k. The fast paths below fill their tables with this very function, so
// that they give the same bytes.
inline PremultipliedColor composite(BlendMode mode, PremultipliedColor s, const PremultipliedColor& d, float alpha,
                                    float k, bool opaque) {
  s = {s.r * alpha, s.g * alpha, s.b * alpha, s.a * alpha};
  PremultipliedColor o = mode == BlendMode::Normal
                             ? PremultipliedColor{s.r + d.r * (1 - s.a), s.g + d.g * (1 - s.a),
                                                  s.b + d.b * (1 - s.a), s.a + d.a * (1 - s.a)}
                             : Compositor::blend(mode, s, d);
  if (k < 1) o = {d.r + (o.r - d.r) * k, d.g + (o.g - d.g) * k, d.b + (o.b - d.b) * k, d.a + (o.a - d.a) * k};
  if (opaque) o.a = 1;
  return o;
}

// Modes whose colour components are each a function of the same component of source and
// destination (and of the alphas): all but the four that mix the components.
bool componentwise(BlendMode mode) {
  return mode != BlendMode::Hue && mode != BlendMode::Saturation && mode != BlendMode::Color &&
         mode != BlendMode::Luminosity;
}

uint8_t storedRed(const PremultipliedColor& c) {
  uint8_t p[4];
  Compositor::store(p, c);
  return p[0];
}
uint8_t storedAlpha(const PremultipliedColor& c) {
  uint8_t p[4];
  Compositor::store(p, c);
  return p[3];
}

// Fully covered pixels over an opaque destination: under a componentwise mode and a constant
// alpha, each stored colour byte depends only on the source byte (or the solid colour) and the
// destination byte, and the stored alpha on neither. The tables hold those bytes.
struct OpaqueDestinationTables {
  bool usable = false;
  // Image sources: byte for (source, destination) of an opaque source pixel, and for a transparent
  // black one; the stored alphas of both.
  std::vector<uint8_t> pair;  // 256 × 256, source major
  uint8_t clear[256] = {};
  uint8_t pairAlpha = 0, clearAlpha = 0;
  // Solid sources: byte for each destination byte, a table a component.
  uint8_t solid[3][256] = {};
  uint8_t solidAlpha = 0;

  static PremultipliedColor grey(int v, int a) {
    const uint8_t p[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v),
                          static_cast<uint8_t>(a)};
    return Compositor::load(p);
  }

  void buildForImage(BlendMode mode, float alpha, bool opaque) {
    usable = true;
    pair.resize(256 * 256);
    for (int s = 0; s < 256; ++s) {
      const PremultipliedColor sc = grey(s, 255);
      for (int d = 0; d < 256; ++d) pair[s * 256 + d] = storedRed(composite(mode, sc, grey(d, 255), alpha, 1, opaque));
    }
    for (int d = 0; d < 256; ++d) clear[d] = storedRed(composite(mode, grey(0, 0), grey(d, 255), alpha, 1, opaque));
    pairAlpha = storedAlpha(composite(mode, grey(0, 255), grey(0, 255), alpha, 1, opaque));
    clearAlpha = storedAlpha(composite(mode, grey(0, 0), grey(0, 255), alpha, 1, opaque));
  }

  void buildForColor(BlendMode mode, const PremultipliedColor& c, float alpha, bool opaque) {
    usable = true;
    for (int d = 0; d < 256; ++d) {
      uint8_t p[4];
      Compositor::store(p, composite(mode, c, grey(d, 255), alpha, 1, opaque));
      solid[0][d] = p[0], solid[1][d] = p[1], solid[2][d] = p[2];
    }
    solidAlpha = storedAlpha(composite(mode, c, grey(0, 255), alpha, 1, opaque));
  }
};

}  // namespace

// Paints coverage from a rasterizer with a colour source into the bitmap, through the clip,
// global alpha and blend mode of the current state.
struct GraphicsContextPainter {
  // `expectedPixels` estimates how many pixels the draw covers; large image draws are worth a table.
  template <typename Source>
  static void paint(GraphicsContext& c, const Rasterizer& r, FillRule rule, const Source& source,
                    int64_t expectedPixels = 0) {
    const GraphicsContext::State& gs = c.gs_;
    const uint8_t* mask = gs.clipMask ? gs.clipMask->data() : nullptr;
    const float alpha = unit(gs.alpha);
    const BlendMode mode = gs.blendMode;
    const bool opaque = c.opaque_;
    constexpr bool kImage = std::is_same_v<Source, ImageSampler>;
    OpaqueDestinationTables tables;
    if (componentwise(mode)) {
      if constexpr (kImage) {
        if (source.aligned && expectedPixels >= kImageTableMinPixels) tables.buildForImage(mode, alpha, opaque);
      } else {
        if (expectedPixels >= kColorTableMinPixels) tables.buildForColor(mode, source.color, alpha, opaque);
      }
    }
    r.rasterize(rule, gs.antialias, [&](int y, int x0, int x1, const float* coverage) {
      // Copied into locals once a row, so that the byte stores into the bitmap (which may alias
      // anything in memory) do not make the compiler read them again for each pixel.
      uint8_t* const row = c.data_ + static_cast<size_t>(y) * c.bytesPerRow_;
      const uint8_t* const maskRow = mask ? mask + static_cast<size_t>(y) * c.width_ : nullptr;
      const bool useTables = tables.usable;
      const uint8_t *const pair = tables.pair.data(), *const clear = tables.clear;
      const uint8_t *const solidR = tables.solid[0], *const solidG = tables.solid[1], *const solidB = tables.solid[2];
      const uint8_t pairAlpha = tables.pairAlpha, clearAlpha = tables.clearAlpha, solidAlpha = tables.solidAlpha;
      [[maybe_unused]] const uint8_t* sourceRow = nullptr;
      [[maybe_unused]] int columnOffset = 0, lastColumn = 0;
      if constexpr (kImage) {
        if (useTables) sourceRow = source.alignedRow(y);
        columnOffset = source.offsetX, lastColumn = source.w - 1;
      }
      for (int x = x0; x < x1; ++x) {
        float k = coverage[x - x0];
        if (maskRow) k *= maskRow[x] * (1.0f / 255.0f);
        if (k <= 0) continue;
        uint8_t* p = row + static_cast<size_t>(x) * 4;
        if (useTables && !(k < 1) && p[3] == 255) {
          if constexpr (kImage) {
            const uint8_t* q = sourceRow + static_cast<size_t>(std::clamp(x + columnOffset, 0, lastColumn)) * 4;
            if (q[3] == 255) {
              p[0] = pair[q[0] * 256 + p[0]], p[1] = pair[q[1] * 256 + p[1]], p[2] = pair[q[2] * 256 + p[2]];
              p[3] = pairAlpha;
              continue;
            }
            if ((q[0] | q[1] | q[2] | q[3]) == 0) {
              p[0] = clear[p[0]], p[1] = clear[p[1]], p[2] = clear[p[2]], p[3] = clearAlpha;
              continue;
            }
          } else {
            p[0] = solidR[p[0]], p[1] = solidG[p[1]], p[2] = solidB[p[2]], p[3] = solidAlpha;
            continue;
          }
        }
        Compositor::store(p, composite(mode, source(x, y), Compositor::load(p), alpha, k, opaque));
      }
    });
  }

  static PixelBounds clipBounds(const GraphicsContext& c) {
    return {c.gs_.clipX0, c.gs_.clipY0, c.gs_.clipX1, c.gs_.clipY1};
  }

  // The number of pixels of a box in memory pixel space that lie within the clip bounds.
  static int64_t pixelsWithinClip(const GraphicsContext& c, const Rect& box) {
    if (!std::isfinite(box.minX()) || !std::isfinite(box.minY()) || !std::isfinite(box.maxX()) ||
        !std::isfinite(box.maxY())) {
      return 0;
    }
    const PixelBounds b = clipBounds(c);
    double w = std::min(box.maxX(), double(b.x1)) - std::max(box.minX(), double(b.x0));
    double h = std::min(box.maxY(), double(b.y1)) - std::max(box.minY(), double(b.y0));
    return w > 0 && h > 0 ? static_cast<int64_t>(w * h) : 0;
  }

  // Multiplies the clip by the coverage of the rasterizer (times a per-pixel value).
  template <typename Value>
  static void narrowClip(GraphicsContext& c, const Rasterizer& r, FillRule rule, const Value& value) {
    auto mask = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(c.width_) * c.height_, 0);
    const uint8_t* old = c.gs_.clipMask ? c.gs_.clipMask->data() : nullptr;
    int nx0 = c.width_, ny0 = c.height_, nx1 = 0, ny1 = 0;
    r.rasterize(rule, c.gs_.antialias, [&](int y, int x0, int x1, const float* coverage) {
      for (int x = x0; x < x1; ++x) {
        size_t i = static_cast<size_t>(y) * c.width_ + x;
        float v = coverage[x - x0] * value(x, y) * (old ? old[i] * (1.0f / 255.0f) : 1.0f);
        int b = static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        if (b <= 0) continue;
        (*mask)[i] = static_cast<uint8_t>(b);
        nx0 = std::min(nx0, x), nx1 = std::max(nx1, x + 1), ny0 = std::min(ny0, y), ny1 = std::max(ny1, y + 1);
      }
    });
    if (nx1 <= nx0 || ny1 <= ny0) nx0 = ny0 = nx1 = ny1 = 0;
    c.gs_.clipMask = std::move(mask);
    c.gs_.clipX0 = nx0, c.gs_.clipY0 = ny0, c.gs_.clipX1 = nx1, c.gs_.clipY1 = ny1;
  }
};

std::shared_ptr<GraphicsContext> GraphicsContext::createBitmap(int width, int height, uint8_t* buffer,
                                                               size_t bytesPerRow) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (static_cast<int64_t>(width) * height > kMaxPixels) return nullptr;
  size_t minRow = static_cast<size_t>(width) * 4;
  if (bytesPerRow == 0) bytesPerRow = minRow;
  if (bytesPerRow < minRow) return nullptr;
  std::shared_ptr<GraphicsContext> c(new GraphicsContext);
  c->width_ = width;
  c->height_ = height;
  c->bytesPerRow_ = bytesPerRow;
  if (buffer) {
    c->data_ = buffer;
  } else {
    const size_t bytes = bytesPerRow * height;
    // A bitmap the allocator would map on its own (a screen's, a cell's) takes the buffer of one
    // gone before it when the reserve keeps one: drawn again and again, it is not mapped and
    // faulted in each time.
    if (bytes >= AllocatorSettings::kMapThresholdBytes) c->owned_ = FrameReserve::take(bytes);
    c->owned_.assign(bytes, 0);
    c->data_ = c->owned_.data();
  }
  c->gs_.clipX1 = width;
  c->gs_.clipY1 = height;
  return c;
}

std::shared_ptr<GraphicsContext> GraphicsContext::createImageContext(Size size, bool opaque, double scale) {
  if (scale <= 0 || !std::isfinite(scale)) scale = GraphicsSettings::screenScale();
  double pw = size.width * scale, ph = size.height * scale;
  if (!(pw >= 0.5) || !(ph >= 0.5) || pw > kMaxSide || ph > kMaxSide) return nullptr;
  int w = static_cast<int>(std::ceil(pw - 1e-6)), h = static_cast<int>(std::ceil(ph - 1e-6));
  auto c = createBitmap(w, h);
  if (!c) return nullptr;
  c->scale_ = scale;
  c->opaque_ = opaque;
  c->gs_.ctm = AffineTransform{scale, 0, 0, -scale, 0, static_cast<double>(h)};
  if (opaque) {
    for (size_t i = 3; i < c->owned_.size(); i += 4) c->owned_[i] = 255;
  }
  return c;
}

GraphicsContext::~GraphicsContext() {
  if (owned_.capacity() >= AllocatorSettings::kMapThresholdBytes) FrameReserve::give(std::move(owned_));
}

AffineTransform GraphicsContext::pixelTransform() const {
  return gs_.ctm.concat(AffineTransform{1, 0, 0, -1, 0, static_cast<double>(height_)});
}

double GraphicsContext::deviceScale() const {
  return std::sqrt(std::fabs(determinant(gs_.ctm)));
}

void GraphicsContext::saveGState() {
  stack_.push_back(gs_);
}

void GraphicsContext::restoreGState() {
  if (stack_.empty()) return;
  gs_ = std::move(stack_.back());
  stack_.pop_back();
}

void GraphicsContext::translateCTM(double tx, double ty) {
  gs_.ctm = gs_.ctm.translated(tx, ty);
}
void GraphicsContext::scaleCTM(double sx, double sy) {
  gs_.ctm = gs_.ctm.scaled(sx, sy);
}
void GraphicsContext::rotateCTM(double radians) {
  gs_.ctm = gs_.ctm.rotated(radians);
}
void GraphicsContext::concatCTM(const AffineTransform& t) {
  gs_.ctm = t.concat(gs_.ctm);
}

void GraphicsContext::setAlpha(double a) {
  gs_.alpha = std::clamp(std::isfinite(a) ? a : 1.0, 0.0, 1.0);
}

void GraphicsContext::beginPath() {
  path_ = Path();
}
void GraphicsContext::moveToPoint(double x, double y) {
  path_.moveToPoint({x, y}, pixelTransform());
}
void GraphicsContext::addLineToPoint(double x, double y) {
  path_.addLineToPoint({x, y}, pixelTransform());
}
void GraphicsContext::addQuadCurveToPoint(double cx, double cy, double x, double y) {
  path_.addQuadCurveToPoint({cx, cy}, {x, y}, pixelTransform());
}
void GraphicsContext::addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  path_.addCurveToPoint({c1x, c1y}, {c2x, c2y}, {x, y}, pixelTransform());
}
void GraphicsContext::addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise) {
  path_.addArc({x, y}, radius, startAngle, endAngle, clockwise, pixelTransform());
}
void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
  path_.addArcToPoint({x1, y1}, {x2, y2}, radius, pixelTransform());
}
void GraphicsContext::addRect(const Rect& r) {
  path_.addRect(r, pixelTransform());
}
void GraphicsContext::addEllipseInRect(const Rect& r) {
  path_.addEllipseInRect(r, pixelTransform());
}
void GraphicsContext::addPath(const Path& path) {
  path_.addPath(path, pixelTransform());
}
void GraphicsContext::closePath() {
  path_.closeSubpath();
}

std::optional<Point> GraphicsContext::pathCurrentPoint() const {
  auto p = path_.currentPoint();
  if (!p || !usable(pixelTransform())) return std::nullopt;
  return pixelTransform().inverted().apply(*p);
}

void GraphicsContext::fillDevicePath(const Path& pixelPath, bool evenOdd, const Color& color) {
  Rasterizer r(GraphicsContextPainter::clipBounds(*this));
  r.addPath(pixelPath, kTolerance);
  GraphicsContextPainter::paint(*this, r, evenOdd ? FillRule::EvenOdd : FillRule::NonZero,
                                SolidSource{premultiplied(color)},
                                GraphicsContextPainter::pixelsWithinClip(*this, pixelPath.boundingBox()));
}

void GraphicsContext::strokeDevicePath(const Path& pixelPath) {
  AffineTransform t = pixelTransform();
  if (!usable(t)) return;
  Path user = pixelPath.transformed(t.inverted());
  double tolerance = kTolerance / std::max(deviceScale(), 1e-9);
  auto polygons = Stroker::strokePolygons(user.flatten(tolerance), gs_.lineWidth, gs_.lineCap, gs_.lineJoin,
                                          gs_.miterLimit, tolerance);
  Rasterizer r(GraphicsContextPainter::clipBounds(*this));
  for (auto& poly : polygons) {
    for (Point& p : poly) p = t.apply(p);
    r.addPolygon(poly);
  }
  GraphicsContextPainter::paint(*this, r, FillRule::NonZero, SolidSource{premultiplied(gs_.strokeColor)});
}

void GraphicsContext::fillPath() {
  fillDevicePath(path_, false, gs_.fillColor);
  path_ = Path();
}

void GraphicsContext::eoFillPath() {
  fillDevicePath(path_, true, gs_.fillColor);
  path_ = Path();
}

void GraphicsContext::fillPath(const Path& path, bool evenOdd) {
  if (!usable(pixelTransform())) return;
  fillDevicePath(path.transformed(pixelTransform()), evenOdd, gs_.fillColor);
}

void GraphicsContext::strokePath() {
  strokeDevicePath(path_);
  path_ = Path();
}

void GraphicsContext::drawPath(PathDrawingMode mode) {
  switch (mode) {
    case PathDrawingMode::Fill:
    case PathDrawingMode::EOFill:
      fillDevicePath(path_, mode == PathDrawingMode::EOFill, gs_.fillColor);
      break;
    case PathDrawingMode::Stroke:
      strokeDevicePath(path_);
      break;
    case PathDrawingMode::FillStroke:
    case PathDrawingMode::EOFillStroke:
      fillDevicePath(path_, mode == PathDrawingMode::EOFillStroke, gs_.fillColor);
      strokeDevicePath(path_);
      break;
  }
  path_ = Path();
}

void GraphicsContext::fillRect(const Rect& r) {
  Path p;
  p.addRect(r, pixelTransform());
  fillDevicePath(p, false, gs_.fillColor);
}

void GraphicsContext::strokeRect(const Rect& r) {
  Path p;
  p.addRect(r, pixelTransform());
  strokeDevicePath(p);
}

void GraphicsContext::strokeRectWithWidth(const Rect& r, double width) {
  double saved = gs_.lineWidth;
  gs_.lineWidth = width;
  strokeRect(r);
  gs_.lineWidth = saved;
}

void GraphicsContext::clearRect(const Rect& r) {
  BlendMode savedMode = gs_.blendMode;
  double savedAlpha = gs_.alpha;
  gs_.blendMode = BlendMode::Clear;
  gs_.alpha = 1;
  fillRect(r);
  gs_.blendMode = savedMode;
  gs_.alpha = savedAlpha;
}

void GraphicsContext::fillEllipseInRect(const Rect& r) {
  Path p;
  p.addEllipseInRect(r, pixelTransform());
  fillDevicePath(p, false, gs_.fillColor);
}

void GraphicsContext::strokeEllipseInRect(const Rect& r) {
  Path p;
  p.addEllipseInRect(r, pixelTransform());
  strokeDevicePath(p);
}

void GraphicsContext::strokeLineSegments(const std::vector<Point>& points) {
  Path p;
  AffineTransform t = pixelTransform();
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    p.moveToPoint(points[i], t);
    p.addLineToPoint(points[i + 1], t);
  }
  strokeDevicePath(p);
}

void GraphicsContext::clipWithDevicePath(const Path& pixelPath, bool evenOdd) {
  Rasterizer r(GraphicsContextPainter::clipBounds(*this));
  r.addPath(pixelPath, kTolerance);
  GraphicsContextPainter::narrowClip(*this, r, evenOdd ? FillRule::EvenOdd : FillRule::NonZero,
                                     [](int, int) { return 1.0f; });
}

void GraphicsContext::clipToRect(const Rect& rect) {
  AffineTransform t = pixelTransform();
  if (t.b == 0 && t.c == 0) {
    Rect d = t.applyToRect(rect.standardized());
    auto whole = [](double v) { return std::isfinite(v) && std::fabs(v - std::round(v)) < 1e-6; };
    if (whole(d.minX()) && whole(d.minY()) && whole(d.maxX()) && whole(d.maxY())) {
      auto clampInt = [](double v, int hi) { return static_cast<int>(std::clamp(std::round(v), 0.0, double(hi))); };
      PixelBounds b{clampInt(d.minX(), width_), clampInt(d.minY(), height_), clampInt(d.maxX(), width_),
                    clampInt(d.maxY(), height_)};
      b = b.intersection(GraphicsContextPainter::clipBounds(*this));
      gs_.clipX0 = b.x0, gs_.clipY0 = b.y0, gs_.clipX1 = b.x1, gs_.clipY1 = b.y1;
      return;
    }
  }
  Path p;
  p.addRect(rect, t);
  clipWithDevicePath(p, false);
}

void GraphicsContext::clip() {
  clipWithDevicePath(path_, false);
  path_ = Path();
}

void GraphicsContext::eoClip() {
  clipWithDevicePath(path_, true);
  path_ = Path();
}

void GraphicsContext::clipToMask(const Rect& rect, const Image& mask) {
  AffineTransform toPixel;
  int w = mask.pixelWidth(), h = mask.pixelHeight();
  Rect r = rect.standardized();
  AffineTransform pixelToUser{r.width() / w, 0, 0, -r.height() / h, r.minX(), r.maxY()};
  toPixel = pixelToUser.concat(pixelTransform());
  Rasterizer raster(GraphicsContextPainter::clipBounds(*this));
  if (usable(toPixel)) {
    raster.addPolygon({toPixel.apply({0, 0}), toPixel.apply({double(w), 0}), toPixel.apply({double(w), double(h)}),
                       toPixel.apply({0, double(h)})});
  }
  ImageSampler sampler{mask.pixels().data(),
                       w,
                       h,
                       mask.bytesPerRow(),
                       toPixel.inverted(),
                       gs_.interpolation == InterpolationQuality::None};
  bool luminance = mask.isOpaque();
  GraphicsContextPainter::narrowClip(*this, raster, FillRule::NonZero, [&](int x, int y) {
    PremultipliedColor c = sampler(x, y);
    return luminance ? 0.3f * c.r + 0.59f * c.g + 0.11f * c.b : c.a;
  });
}

Rect GraphicsContext::clipBoundingBox() const {
  AffineTransform t = pixelTransform();
  if (!usable(t) || gs_.clipX1 <= gs_.clipX0 || gs_.clipY1 <= gs_.clipY0) return Rect();
  Rect b(gs_.clipX0, gs_.clipY0, gs_.clipX1 - gs_.clipX0, gs_.clipY1 - gs_.clipY0);
  return t.inverted().applyToRect(b);
}

void GraphicsContext::drawImage(const Rect& rect, const Image& image) {
  int w = image.pixelWidth(), h = image.pixelHeight();
  if (w <= 0 || h <= 0) return;
  Rect r = rect.standardized();
  drawImage(image, AffineTransform{r.width() / w, 0, 0, -r.height() / h, r.minX(), r.maxY()});
}

void GraphicsContext::drawImage(const Image& image, const AffineTransform& pixelToUser) {
  int w = image.pixelWidth(), h = image.pixelHeight();
  if (w <= 0 || h <= 0) return;
  AffineTransform toPixel = pixelToUser.concat(pixelTransform());
  if (!usable(toPixel)) return;
  const uint8_t* pixels = image.pixels().data();
  size_t stride = image.bytesPerRow();
  Data reduced;
  InterpolationQuality quality = gs_.interpolation;
  // Where the picture's pixels land (its outline), and the inverse the sampler reads through.
  AffineTransform outline = toPixel;
  int outlineW = w, outlineH = h;
  AffineTransform inverse = toPixel.inverted();
  if (quality != InterpolationQuality::None && quality != InterpolationQuality::Low) {
    // Much smaller than its pixels: average areas first, so that nothing is skipped.
    double su = std::hypot(toPixel.a, toPixel.b), sv = std::hypot(toPixel.c, toPixel.d);
    if (su < 0.5 || sv < 0.5) {
      // The averages are taken over the whole picture's grid of cells, fixed to the picture's own
      // corner, but only the cells that land within the clip are worked out (with two more on
      // each side for the interpolation between cell centres). So a drawing the clip cuts is the
      // same pixels as the whole drawing clipped, wherever the clip cuts it, while the working
      // copy follows what is drawn, not the size the whole picture would have at this scale.
      const int nw = su < 0.5 ? std::max(1, static_cast<int>(std::lround(w * su))) : w;
      const int nh = sv < 0.5 ? std::max(1, static_cast<int>(std::lround(h * sv))) : h;
      const AffineTransform cellToPixel =
          AffineTransform::scale(static_cast<double>(w) / nw, static_cast<double>(h) / nh).concat(toPixel);
      const AffineTransform pixelToCell = cellToPixel.inverted();
      PixelBounds cells{0, 0, nw, nh};
      const Rect seen = pixelToCell.applyToRect(
          Rect(gs_.clipX0, gs_.clipY0, gs_.clipX1 - gs_.clipX0, gs_.clipY1 - gs_.clipY0));
      if (std::isfinite(seen.minX()) && std::isfinite(seen.minY()) && std::isfinite(seen.maxX()) &&
          std::isfinite(seen.maxY())) {
        auto cell = [](double v, int n) { return static_cast<int>(std::clamp(v, 0.0, double(n))); };
        cells.x0 = cell(std::floor(seen.minX()) - 2, nw), cells.x1 = cell(std::ceil(seen.maxX()) + 2, nw);
        cells.y0 = cell(std::floor(seen.minY()) - 2, nh), cells.y1 = cell(std::ceil(seen.maxY()) + 2, nh);
      }
      if (cells.isEmpty()) return;  // nothing of the picture lands within the clip
      reduced = ImageScaler::reduceCells(pixels, w, h, stride, nw, nh, cells);
      if (reduced.empty()) return;
      outline = cellToPixel, outlineW = nw, outlineH = nh;
      inverse = pixelToCell.concat(AffineTransform::translation(-cells.x0, -cells.y0));
      pixels = reduced.data();
      w = cells.x1 - cells.x0, h = cells.y1 - cells.y0, stride = static_cast<size_t>(w) * 4;
    }
  }
  Rasterizer r(GraphicsContextPainter::clipBounds(*this));
  r.addPolygon({outline.apply({0, 0}), outline.apply({double(outlineW), 0}),
                outline.apply({double(outlineW), double(outlineH)}), outline.apply({0, double(outlineH)})});
  ImageSampler sampler{pixels, w, h, stride, inverse, quality == InterpolationQuality::None};
  sampler.alignIfPossible();
  GraphicsContextPainter::paint(
      *this, r, FillRule::NonZero, sampler,
      GraphicsContextPainter::pixelsWithinClip(*this, outline.applyToRect(Rect(0, 0, outlineW, outlineH))));
  // The working copy goes to the next reduced drawing.
  if (reduced.capacity() >= AllocatorSettings::kMapThresholdBytes) FrameReserve::give(std::move(reduced));
}

GraphicsContext::Pixel GraphicsContext::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const uint8_t* p = data_ + static_cast<size_t>(y) * bytesPerRow_ + static_cast<size_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

std::shared_ptr<Image> GraphicsContext::makeImage() const {
  size_t row = static_cast<size_t>(width_) * 4;
  Data pixels(row * height_);
  for (int y = 0; y < height_; ++y) std::memcpy(pixels.data() + row * y, data_ + bytesPerRow_ * y, row);
  return Image::imageWithPixels(width_, height_, std::move(pixels), scale_);
}

std::shared_ptr<Image> GraphicsContext::takeImage() {
  const size_t row = static_cast<size_t>(width_) * 4;
  if (data_ != owned_.data() || bytesPerRow_ != row || owned_.size() != row * height_) return makeImage();
  auto image = Image::imageWithPixels(width_, height_, std::move(owned_), scale_);
  owned_ = {};
  data_ = nullptr;
  width_ = height_ = 0;
  bytesPerRow_ = 0;
  gs_.clipX0 = gs_.clipY0 = gs_.clipX1 = gs_.clipY1 = 0;
  gs_.clipMask.reset();
  stack_.clear();
  path_ = Path();
  return image;
}

}  // namespace platform

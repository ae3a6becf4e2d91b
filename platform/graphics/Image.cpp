/*
 * Builds, loads, reshapes, draws and encodes Image objects. imageWithPixels and
 * imageWithFramePixels check the byte count and wrap the bytes in a shared buffer. Copies of an
 * image share that buffer. imageNamed resolves a name against the bundle folder, picks the @2x or
 * plain file by the screen scale, and caches the result by name until clearNamedImageCache.
 * Drawing, cropping, resizing and encoding start from the stored pixels and turn them upright
 * through orientationTransform where the displayed picture is needed.
 */
#include "platform/graphics/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/graphics/FrameReserve.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/ImageScaler.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"

namespace platform {

namespace {

bool quarterTurned(ImageOrientation o) {
  return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored ||
         o == ImageOrientation::RightMirrored;
}

struct NamedCache {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Image>> images;
};

// Allocated once and never destroyed, so the cache stays usable during static destruction.
NamedCache& namedCache() {
  static NamedCache* c = new NamedCache;
  return *c;
}

bool endsWith2x(const std::string& stem) {
  return stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0;
}

// A path that is missing, or is not a regular file, gives null without logging, so callers can
// probe a @2x name and fall back. A file that exists but does not decode is logged. The image is
// built from frame 0 with the source's orientation.
std::shared_ptr<Image> loadFile(const std::filesystem::path& path, double scale) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  std::string error;
  auto source = ImageSource::createWithFile(path, &error, true);
  if (!source) {
    TWYN_LOG_WARN("image file {} cannot be decoded: {}", path.string(), error);
    return nullptr;
  }
  return Image::imageWithImage(*source->imageAtIndex(0), scale, source->orientation());
}

}  // namespace

Image::Image(int width, int height, std::shared_ptr<const Data> pixels, double scale, ImageOrientation orientation)
    : width_(width), height_(height), pixels_(std::move(pixels)), scale_(scale), orientation_(orientation) {}

Image::~Image() {
  // The last owner of an animation frame's pixels hands them to the next frames (the reserve keeps
  // what its bound allows and gives back the rest). The pixels of a frame image are never const.
  if (framePixels_ && pixels_ && pixels_.use_count() == 1) {
    FrameReserve::give(std::move(const_cast<Data&>(*pixels_)));
  }
}

// The pixel pointer is copied, so the copy shares the same bytes. Every other field, the frame
// flag included, is carried over.
std::shared_ptr<Image> Image::copy() const {
  auto c = std::make_shared<Image>(width_, height_, pixels_, scale_, orientation_);
  c->capInsets_ = capInsets_;
  c->hasCaps_ = hasCaps_;
  c->resizingMode_ = resizingMode_;
  c->leftCapWidth_ = leftCapWidth_;
  c->topCapHeight_ = topCapHeight_;
  c->images_ = images_;
  c->duration_ = duration_;
  c->opaque_ = opaque_.load();
  c->framePixels_ = framePixels_;
  return c;
}

std::shared_ptr<Image> Image::imageWithPixels(int width, int height, Data pixels, double scale,
                                              ImageOrientation orientation) {
  // Example: 3 × 2 pixels need exactly 24 bytes. The product is taken in size_t, so large sides do
  // not overflow int. A zero, negative, NaN or infinite scale becomes 1.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height * 4) return nullptr;
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  return std::make_shared<Image>(width, height, std::make_shared<const Data>(std::move(pixels)), scale, orientation);
}

std::shared_ptr<Image> Image::imageWithFramePixels(int width, int height, Data pixels) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height * 4) return nullptr;
  // Created as non-const Data, so the const_cast in the destructor writes to an object that was
  // never made const.
  auto owned = std::make_shared<Data>(std::move(pixels));
  auto image = std::make_shared<Image>(width, height, std::move(owned), 1, ImageOrientation::Up);
  image->framePixels_ = true;
  return image;
}

std::shared_ptr<Image> Image::imageWithData(ByteView data, double scale, std::string* error) {
  std::string why;
  auto source = ImageSource::createWithFirstFrame(data, &why);
  if (!source) {
    TWYN_LOG_WARN("image data cannot be decoded: {}", why);
    if (error) *error = why;
    return nullptr;
  }
  return imageWithImage(*source->imageAtIndex(0), scale, source->orientation());
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::filesystem::path& path) {
  std::string stem = path.stem().string();
  if (endsWith2x(stem)) return loadFile(path, 2);
  if (GraphicsSettings::screenScale() >= 2) {
    auto hi = path.parent_path() / (stem + "@2x" + path.extension().string());
    if (auto image = loadFile(hi, 2)) return image;
  }
  return loadFile(path, 1);
}

std::shared_ptr<Image> Image::imageNamed(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
  std::filesystem::path relative(name);
  if (relative.is_absolute() || relative.has_root_path()) return nullptr;
  for (const auto& part : relative) {
    if (part == "..") return nullptr;
  }
  NamedCache& cache = namedCache();
  {
    std::lock_guard lock(cache.mutex);
    auto it = cache.images.find(name);
    if (it != cache.images.end()) return it->second;
  }
  std::filesystem::path base = GraphicsSettings::bundleDirectory() / relative;
  std::string ext = relative.extension().string();
  std::filesystem::path stemPath = base;
  // Example: "btn/ok" gives stem "ok" with ".png". "btn/ok.jpg" strips ".jpg" from the path and
  // keeps it as the extension. Either way the two candidates are "ok<ext>" and "ok@2x<ext>" in the
  // same folder.
  if (ext.empty()) {
    ext = ".png";
  } else {
    stemPath.replace_extension();
  }
  std::string stem = stemPath.filename().string();
  std::shared_ptr<Image> image;
  // A name already ending in @2x loads only that file, at scale 2, with no fallback.
  if (endsWith2x(stem)) {
    image = loadFile(stemPath.parent_path() / (stem + ext), 2);
  } else {
    auto lo = stemPath.parent_path() / (stem + ext);
    auto hi = stemPath.parent_path() / (stem + "@2x" + ext);
    if (GraphicsSettings::screenScale() >= 2) {
      image = loadFile(hi, 2);
      if (!image) image = loadFile(lo, 1);
    } else {
      image = loadFile(lo, 1);
      if (!image) image = loadFile(hi, 2);
    }
  }
  if (!image) return nullptr;
  // The file is decoded outside the lock, so two threads may load the same name at once. emplace
  // keeps whichever entry went in first and returns it, so both callers get the same cached image.
  std::lock_guard lock(cache.mutex);
  return cache.images.emplace(name, image).first->second;
}

void Image::clearNamedImageCache() {
  NamedCache& cache = namedCache();
  std::lock_guard lock(cache.mutex);
  cache.images.clear();
}

std::shared_ptr<Image> Image::imageWithImage(const Image& image, double scale, ImageOrientation orientation) {
  auto c = image.copy();
  c->scale_ = scale > 0 && std::isfinite(scale) ? scale : 1;
  c->orientation_ = orientation;
  return c;
}

std::shared_ptr<Image> Image::animatedImageWithImages(std::vector<std::shared_ptr<Image>> images, double duration) {
  // Null frames are dropped first. The result is a copy of the first remaining frame, with its
  // pixels, scale, orientation and caps, and with its frame list and duration replaced.
  std::erase(images, nullptr);
  if (images.empty()) return nullptr;
  auto c = images.front()->copy();
  c->images_ = std::move(images);
  c->duration_ = duration;
  return c;
}

GraphicsContext::Pixel Image::pixelAt(int x, int y) const {
  // Outside the picture the default Pixel is returned. Example: in a 4-pixel-wide picture, (2, 1)
  // starts at byte (1 × 4 + 2) × 4 = 24.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const uint8_t* p = pixels_->data() + (static_cast<size_t>(y) * width_ + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

bool Image::isOpaque() const {
  // The result is computed once and stored. Two threads asking first may both scan and both store
  // the same value. The scan reads only the alpha bytes and stops at the first one below 255.
  int known = opaque_.load();
  if (known >= 0) return known == 1;
  bool opaque = true;
  for (size_t i = 3; i < pixels_->size(); i += 4) {
    if ((*pixels_)[i] != 255) {
      opaque = false;
      break;
    }
  }
  opaque_ = opaque ? 1 : 0;
  return opaque;
}

Size Image::size() const {
  // Example: 200 × 100 pixels at scale 2 with orientation Left give 50 × 100 points.
  double w = width_ / scale_, h = height_ / scale_;
  return quarterTurned(orientation_) ? Size{h, w} : Size{w, h};
}

std::shared_ptr<Image> Image::stretchableImage(int leftCapWidth, int topCapHeight) const {
  auto c = copy();
  Size s = size();
  leftCapWidth = std::max(0, leftCapWidth);
  topCapHeight = std::max(0, topCapHeight);
  c->leftCapWidth_ = leftCapWidth;
  c->topCapHeight_ = topCapHeight;
  c->hasCaps_ = leftCapWidth > 0 || topCapHeight > 0;
  c->resizingMode_ = ImageResizingMode::Stretch;
  // The right and bottom caps cover everything after the single stretched point. Example: a
  // 20-point-wide image with a left cap of 9 gets a right cap of 10. With both caps 0, hasCaps_
  // stays false and the image draws plainly.
  double right = leftCapWidth > 0 ? std::max(0.0, s.width - leftCapWidth - 1) : 0;
  double bottom = topCapHeight > 0 ? std::max(0.0, s.height - topCapHeight - 1) : 0;
  c->capInsets_ = EdgeInsets{static_cast<double>(topCapHeight), static_cast<double>(leftCapWidth), bottom, right};
  return c;
}

std::shared_ptr<Image> Image::resizableImage(const EdgeInsets& capInsets, ImageResizingMode mode) const {
  auto c = copy();
  // Negative insets become 0. hasCaps_ is set even when every inset is 0, so such an image still
  // goes through the nine-part drawing.
  c->capInsets_ = {std::max(0.0, capInsets.top), std::max(0.0, capInsets.left), std::max(0.0, capInsets.bottom),
                   std::max(0.0, capInsets.right)};
  c->hasCaps_ = true;
  c->resizingMode_ = mode;
  c->leftCapWidth_ = static_cast<int>(c->capInsets_.left);
  c->topCapHeight_ = static_cast<int>(c->capInsets_.top);
  return c;
}

AffineTransform Image::orientationTransform() const {
  // Maps stored pixel coordinates into the upright picture. For example, Down sends (u, v) to (w −
  // u, h − v).
  double w = width_, h = height_;
  switch (orientation_) {
    case ImageOrientation::Up:
      return {};
    case ImageOrientation::Down:
      return {-1, 0, 0, -1, w, h};
    case ImageOrientation::Left:
      return {0, -1, 1, 0, 0, w};
    case ImageOrientation::Right:
      return {0, 1, -1, 0, h, 0};
    case ImageOrientation::UpMirrored:
      return {-1, 0, 0, 1, w, 0};
    case ImageOrientation::DownMirrored:
      return {1, 0, 0, -1, 0, h};
    case ImageOrientation::LeftMirrored:
      return {0, 1, 1, 0, 0, 0};
    case ImageOrientation::RightMirrored:
      return {0, -1, -1, 0, h, w};
  }
  return {};
}

void Image::drawInRect(GraphicsContext& context, const Rect& rect) const {
  if (hasCaps_) {
    drawNineParts(context, rect);
    return;
  }
  Rect r = rect.standardized();
  bool turned = quarterTurned(orientation_);
  // The upright pixel size swaps width and height for quarter turns. Example: a 100 × 50 Right
  // image drawn into a 25 × 50 rectangle has an upright size of 50 × 100, so it is scaled by 0.5
  // both ways.
  double uw = turned ? height_ : width_, uh = turned ? width_ : height_;
  AffineTransform toUser =
      orientationTransform().concat(AffineTransform{r.width() / uw, 0, 0, r.height() / uh, r.minX(), r.minY()});
  context.drawImage(*this, toUser);
}

void Image::drawInRect(GraphicsContext& context, const Rect& rect, BlendMode mode, double alpha) const {
  // The blend mode and alpha are set inside a saved state, so they end with this draw.
  context.saveGState();
  context.setBlendMode(mode);
  context.setAlpha(alpha);
  drawInRect(context, rect);
  context.restoreGState();
}

void Image::drawAtPoint(GraphicsContext& context, Point point) const {
  drawInRect(context, Rect(point, size()));
}

void Image::drawNineParts(GraphicsContext& context, const Rect& rect) const {
  // Cap insets are measured on the displayed picture, so the parts are cut from the upright
  // pixels.
  std::shared_ptr<const Image> up = uprightImage();
  Rect r = rect.standardized();
  const int W = up->width_, H = up->height_;
  const double s = scale_;
  auto px = [s](double points) { return static_cast<int>(std::lround(points * s)); };
  // The insets are turned into pixels at the image's scale and clamped so the right cap fits after
  // the left. Example: W = 40 at scale 2 with insets of 12 points gives L = 24 and R = 16.
  int L = std::clamp(px(capInsets_.left), 0, W), R = std::clamp(px(capInsets_.right), 0, W - L);
  int T = std::clamp(px(capInsets_.top), 0, H), B = std::clamp(px(capInsets_.bottom), 0, H - T);
  // Destination sizes of the caps in points, squeezed together when the room is too small.
  auto split = [](double room, double a, double b, double out[3]) {
    // Example: a room of 10 with caps of 8 and 8 scales both caps by 0.625 to 5 each. That leaves
    // 0 for the middle, which is then skipped.
    if (a + b > room && a + b > 0) {
      double f = room / (a + b);
      a *= f, b *= f;
    }
    out[0] = a, out[1] = std::max(0.0, room - a - b), out[2] = b;
  };
  double dw[3], dh[3];
  split(r.width(), L / s, R / s, dw);
  split(r.height(), T / s, B / s, dh);
  // These are the source edges in pixels, with the matching destination edges in points below.
  // Part (i, j) spans from edge i to i + 1 across and from edge j to j + 1 down.
  int sx[4] = {0, L, W - R, W}, sy[4] = {0, T, H - B, H};
  double dx[4] = {r.minX(), r.minX() + dw[0], r.minX() + dw[0] + dw[1], r.maxX()};
  double dy[4] = {r.minY(), r.minY() + dh[0], r.minY() + dh[0] + dh[1], r.maxY()};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      int sw = sx[i + 1] - sx[i], sh = sy[j + 1] - sy[j];
      double cw = dx[i + 1] - dx[i], ch = dy[j + 1] - dy[j];
      if (sw <= 0 || sh <= 0 || cw <= 0 || ch <= 0) continue;
      auto part = up->croppedImage(Rect(sx[i], sy[j], sw, sh));
      if (!part) continue;
      auto drawPart = [&](double x, double y, double w, double h) {
        context.drawImage(*part, AffineTransform{w / sw, 0, 0, h / sh, x, y});
      };
      // Only the middle row and column are tiled; the corners are always stretched to fit their
      // room.
      bool tile = resizingMode_ == ImageResizingMode::Tile && (i == 1 || j == 1);
      if (!tile) {
        drawPart(dx[i], dy[j], cw, ch);
        continue;
      }
      // Tiles keep their size along the axes in which the part is a middle part.
      double tw = i == 1 ? sw / s : cw, th = j == 1 ? sh / s : ch;
      // A part that would need more than 100000 tiles is stretched instead.
      if (cw / tw * (ch / th) > 100000) {
        drawPart(dx[i], dy[j], cw, ch);
        continue;
      }
      context.saveGState();
      context.clipToRect(Rect(dx[i], dy[j], cw, ch));
      // The clip trims a last tile that overruns its room. The 1e-9 margin keeps a rounding error
      // from starting an extra tile at the edge.
      for (double y = dy[j]; y < dy[j + 1] - 1e-9; y += th) {
        for (double x = dx[i]; x < dx[i + 1] - 1e-9; x += tw) drawPart(x, y, tw, th);
      }
      context.restoreGState();
    }
  }
}

std::shared_ptr<const Image> Image::uprightImage() const {
  if (orientation_ == ImageOrientation::Up) {
    // weak_from_this gives nothing when this image is not owned by a shared_ptr; a copy is
    // returned then.
    if (auto self = weak_from_this().lock()) return self;
    return copy();
  }
  return turnedUpright();
}

std::shared_ptr<Image> Image::turnedUpright() const {
  bool turned = quarterTurned(orientation_);
  int uw = turned ? height_ : width_, uh = turned ? width_ : height_;
  Data out(pixels_->size());
  AffineTransform t = orientationTransform();
  for (int v = 0; v < height_; ++v) {
    for (int u = 0; u < width_; ++u) {
      // The centre of each stored pixel is mapped and the pixel is copied into the cell it lands
      // in; the clamp keeps edge pixels inside. Example: Down at 4 × 3 sends stored (0, 0) to (3,
      // 2).
      Point q = t.apply({u + 0.5, v + 0.5});
      int x = std::clamp(static_cast<int>(q.x), 0, uw - 1), y = std::clamp(static_cast<int>(q.y), 0, uh - 1);
      std::memcpy(out.data() + (static_cast<size_t>(y) * uw + x) * 4,
                  pixels_->data() + (static_cast<size_t>(v) * width_ + u) * 4, 4);
    }
  }
  // The result is Up at the same scale, without caps, frames or the frame flag. The known opacity
  // carries over because the pixel values are unchanged.
  auto c = imageWithPixels(uw, uh, std::move(out), scale_);
  c->opaque_ = opaque_.load();
  return c;
}

std::shared_ptr<Image> Image::resizedImage(int pixelWidth, int pixelHeight, InterpolationQuality quality) const {
  if (pixelWidth < 1 || pixelHeight < 1) return nullptr;
  // At most 64 Mi pixels; the product is taken in 64 bits so it cannot overflow.
  if (static_cast<int64_t>(pixelWidth) * pixelHeight > 64LL * 1024 * 1024) return nullptr;
  bool high = quality != InterpolationQuality::None && quality != InterpolationQuality::Low;
  // Resampled as stored, then turned: the upright copy made is the result's size, not the
  // picture's (resampling commutes with turns and mirrors).
  const bool turned = quarterTurned(orientation_);
  // Example: asking a Left image for 300 × 200 resamples the stored pixels to 200 × 300. Turning
  // those upright gives 300 × 200.
  const int sw = turned ? pixelHeight : pixelWidth, sh = turned ? pixelWidth : pixelHeight;
  Data out = ImageScaler::resize(pixels_->data(), width_, height_, bytesPerRow(), sw, sh, high);
  auto stored = imageWithPixels(sw, sh, std::move(out), scale_, orientation_);
  return orientation_ == ImageOrientation::Up ? stored : stored->turnedUpright();
}

std::shared_ptr<Image> Image::croppedImage(const Rect& pixelRect) const {
  // The crop is cut to the stored picture, in stored coordinates rather than upright ones. The
  // result keeps the scale but is Up, with no caps or frames.
  Rect r = pixelRect.standardized().integral().intersection(Rect(0, 0, width_, height_));
  if (r.isEmpty()) return nullptr;
  int x0 = static_cast<int>(r.minX()), y0 = static_cast<int>(r.minY());
  int w = static_cast<int>(r.width()), h = static_cast<int>(r.height());
  Data out(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    std::memcpy(out.data() + static_cast<size_t>(y) * w * 4,
                pixels_->data() + (static_cast<size_t>(y0 + y) * width_ + x0) * 4, static_cast<size_t>(w) * 4);
  }
  return imageWithPixels(w, h, std::move(out), scale_);
}

std::optional<Data> Image::pngData() const {
  std::shared_ptr<const Image> up = uprightImage();
  Data straight(static_cast<size_t>(up->width_) * up->height_ * 4);
  const uint8_t* p = up->pixels_->data();
  uint8_t* q = straight.data();
  for (size_t i = 0; i < straight.size(); i += 4, p += 4, q += 4) {
    unsigned a = p[3];
    // Colour is divided by alpha with rounding and capped at 255; a fully transparent pixel
    // becomes 0. Example: alpha 128 with colour 64 gives (16320 + 64) / 128 = 128.
    auto unmultiplied = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
    q[0] = static_cast<uint8_t>(unmultiplied(p[0]));
    q[1] = static_cast<uint8_t>(unmultiplied(p[1]));
    q[2] = static_cast<uint8_t>(unmultiplied(p[2]));
    q[3] = static_cast<uint8_t>(a);
  }
  auto png = PngCodec::encode(straight.data(), up->width_, up->height_);
  if (!png) TWYN_LOG_WARN("PNG encoding of a {} x {} picture failed", up->width_, up->height_);
  return png;
}

std::optional<Data> Image::jpegData(double quality) const {
  std::shared_ptr<const Image> up = uprightImage();
  // A NaN or infinite quality becomes 1. The 0..1 value is then scaled to 0..100, so 0.85 gives
  // 85.
  int q = static_cast<int>(std::lround(std::clamp(std::isfinite(quality) ? quality : 1.0, 0.0, 1.0) * 100));
  // Premultiplied colour is the picture over black; the encoder skips the alpha byte.
  auto jpeg = JpegCodec::encode(up->pixels_->data(), up->width_, up->height_, q);
  if (!jpeg) TWYN_LOG_WARN("JPEG encoding of a {} x {} picture failed", up->width_, up->height_);
  return jpeg;
}

}  // namespace platform

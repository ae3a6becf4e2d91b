#include "app/photos/clip/ResizeCategory.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/photos/imaging/CvOps.h"
#include "app/photos/imaging/Imaging.h"
#include "app/photos/imaging/PixelOps.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"

using platform::AffineTransform;
using platform::Size;

namespace {

bool resizeCategoryQuarterTurn(int o) {
  return o == 2 || o == 3 || o == 6 || o == 7;
}

photos::cvops::Reorient resizeCategoryReorient(int o) {
  using photos::cvops::Reorient;
  switch (o) {
    case 1:
      return Reorient::HalfTurn;
    case 2:
      return Reorient::Anticlockwise;
    case 3:
      return Reorient::Clockwise;
    case 4:
      return Reorient::MirrorX;
    case 5:
      return Reorient::MirrorY;
    case 6:
      return Reorient::Transpose;
    case 7:
      return Reorient::Transverse;
    default:
      return Reorient::None;
  }
}

// A reduction (the common case: a photo fitted into a box) is done on the pixels themselves: the
// stored pixels averaged down by area to the canvas's pixel size, then turned upright by whole
// quarter turns and mirrors, which is what the drawing below does for such a target, without its
// general sampling. Null when the target is larger than the picture on either side.
std::shared_ptr<platform::Image> resizeCategoryReduced(const platform::Image& image, Size canvas, double scale) {
  const int w = image.pixelWidth(), h = image.pixelHeight();
  const int o = static_cast<int>(image.imageOrientation());
  const int pw = static_cast<int>(std::ceil(canvas.width * scale - 1e-6));
  const int ph = static_cast<int>(std::ceil(canvas.height * scale - 1e-6));
  if (pw < 1 || ph < 1) return nullptr;
  // The target in the stored pixels' own orientation.
  const bool quarter = resizeCategoryQuarterTurn(o);
  const int sw = quarter ? ph : pw, sh = quarter ? pw : ph;
  if (sw > w || sh > h || image.bytesPerRow() < static_cast<size_t>(w) * 4) return nullptr;
  const size_t bytes = static_cast<size_t>(pw) * static_cast<size_t>(ph) * 4;
  platform::Data upright(bytes);
  const auto how = resizeCategoryReorient(o);
  if (how == photos::cvops::Reorient::None) {
    photos::cvops::resizeAreaRgba(image.pixels().data(), w, h, image.bytesPerRow(), upright.data(), sw, sh);
  } else {
    platform::Data reduced(bytes);
    photos::cvops::resizeAreaRgba(image.pixels().data(), w, h, image.bytesPerRow(), reduced.data(), sw, sh);
    photos::cvops::reorientRgba(reduced.data(), sw, sh, upright.data(), how);
  }
  return platform::Image::imageWithPixels(pw, ph, std::move(upright), scale);
}

}  // namespace

AffineTransform ResizeCategory::orientationTransform(int o, double w, double h) {
  const double pi = std::numbers::pi;
  AffineTransform t;
  switch (o) {
    case 1:
      return t.translated(w, h).rotated(pi);
    case 2:
      return t.translated(0, w).rotated(3 * pi / 2);
    case 3:
      return t.translated(h, 0).rotated(pi / 2);
    case 4:
      return t.translated(w, 0).scaled(-1, 1);
    case 5:
      return t.translated(0, h).scaled(1, -1);
    // The two transposing orientations: each takes the other's well-known transform, which turns
    // the transposed picture upright (taken as it stands, each would come out half a turn wrong).
    case 6:
      return t.scaled(-1, 1).rotated(pi / 2);
    case 7:
      return t.translated(h, w).scaled(-1, 1).rotated(3 * pi / 2);
    default:
      return t;
  }
}

std::shared_ptr<platform::Image> ResizeCategory::resizedImageToSize(const platform::Image& image, Size size) {
  const double w = image.pixelWidth(), h = image.pixelHeight();
  const double tw = size.width, th = size.height;
  // An empty picture or target has no scale (and no division by its width).
  if (!(w >= 1 && h >= 1 && tw > 0 && th > 0) || !std::isfinite(tw) || !std::isfinite(th)) return nullptr;
  const int o = static_cast<int>(image.imageOrientation());
  const bool quarter = resizeCategoryQuarterTurn(o);
  const Size canvas = quarter ? Size{th, tw} : Size{tw, th};
  const double scale = platform::GraphicsSettings::screenScale();
  if (canvas.width * scale > photos::kMaxBitmapSide || canvas.height * scale > photos::kMaxBitmapSide) return nullptr;
  if (auto reduced = resizeCategoryReduced(image, canvas, scale)) return reduced;
  auto context = platform::GraphicsContext::createImageContext(canvas, false, scale);
  if (!context) return nullptr;
  context->setInterpolationQuality(platform::InterpolationQuality::High);
  // The picture fills the target: each side scaled to its own (a side kept at one pixel for a
  // very thin picture would otherwise cut the picture off).
  const double kx = tw / w, ky = th / h;
  if (quarter) {
    context->scaleCTM(-ky, kx);
    context->translateCTM(-h, 0);
  } else {
    context->scaleCTM(kx, -ky);
    context->translateCTM(0, -h);
  }
  context->concatCTM(orientationTransform(o, w, h));
  context->drawImage(platform::Rect(0, 0, w, h), image);
  return context->takeImage();
}

std::shared_ptr<platform::Image> ResizeCategory::correctImge(const platform::Image& image, Size box) {
  const double w = image.pixelWidth(), h = image.pixelHeight();
  if (!(w >= 1 && h >= 1)) return nullptr;
  const platform::Rect fit =
      photos::fitRectInBox(static_cast<float>(w), static_cast<float>(h), platform::Rect(0, 0, box.width, box.height));
  Size target = fit.size.width > w ? Size{w, h} : fit.size;
  // A very thin picture keeps a side of at least one pixel: rounded to 0 it would be lost. A box
  // that leaves nothing still gives nothing.
  if (!(box.width > 0 && box.height > 0)) return nullptr;
  target.width = std::max(1.0, target.width);
  target.height = std::max(1.0, target.height);
  return resizedImageToSize(image, target);
}

std::shared_ptr<platform::Image> ResizeCategory::resizedImageToFitInSize(const platform::Image& image, Size bounds,
                                                                         bool scaleIfSmaller) {
  const double w = image.pixelWidth(), h = image.pixelHeight();
  if (!(w >= 1 && h >= 1)) return nullptr;
  double bw = bounds.width, bh = bounds.height;
  if (resizeCategoryQuarterTurn(static_cast<int>(image.imageOrientation()))) std::swap(bw, bh);
  if (!scaleIfSmaller && w < bw && h < bh) return resizedImageToSize(image, Size{w, h});
  if (bw / w < bh / h) return resizedImageToSize(image, Size{bw, std::max(1.0, std::floor(h * bw / w))});
  return resizedImageToSize(image, Size{std::max(1.0, std::floor(w * bh / h)), bh});
}

#include "app/photos/clip/ResizeCategory.h"

#include <cmath>
#include <numbers>

#include "app/photos/imaging/Imaging.h"
#include "app/photos/imaging/PixelOps.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"

using platform::AffineTransform;
using platform::Size;

namespace {

bool resizeCategoryQuarterTurn(int o) { return o == 2 || o == 3 || o == 6 || o == 7; }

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
  auto context = platform::GraphicsContext::createImageContext(canvas, false, scale);
  if (!context) return nullptr;
  context->setInterpolationQuality(platform::InterpolationQuality::High);
  const double k = tw / w;
  if (quarter) {
    context->scaleCTM(-k, k);
    context->translateCTM(-h, 0);
  } else {
    context->scaleCTM(k, -k);
    context->translateCTM(0, -h);
  }
  context->concatCTM(orientationTransform(o, w, h));
  context->drawImage(platform::Rect(0, 0, w, h), image);
  return context->makeImage();
}

std::shared_ptr<platform::Image> ResizeCategory::correctImge(const platform::Image& image, Size box) {
  const double w = image.pixelWidth(), h = image.pixelHeight();
  if (!(w >= 1 && h >= 1)) return nullptr;
  const platform::Rect fit = photos::fitRectInBox(static_cast<float>(w), static_cast<float>(h),
                                                  platform::Rect(0, 0, box.width, box.height));
  const Size target = fit.size.width > w ? Size{w, h} : fit.size;
  return resizedImageToSize(image, target);
}

std::shared_ptr<platform::Image> ResizeCategory::resizedImageToFitInSize(const platform::Image& image, Size bounds,
                                                                         bool scaleIfSmaller) {
  const double w = image.pixelWidth(), h = image.pixelHeight();
  if (!(w >= 1 && h >= 1)) return nullptr;
  double bw = bounds.width, bh = bounds.height;
  if (resizeCategoryQuarterTurn(static_cast<int>(image.imageOrientation()))) std::swap(bw, bh);
  if (!scaleIfSmaller && w < bw && h < bh) return resizedImageToSize(image, Size{w, h});
  if (bw / w < bh / h) return resizedImageToSize(image, Size{bw, std::floor(h * bw / w)});
  return resizedImageToSize(image, Size{std::floor(w * bh / h), bh});
}

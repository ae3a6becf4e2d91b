#include "SNSLib/Foundation/SNSBitmapDataUtil.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Screen.h"

using platform::GraphicsContext;
using platform::Image;
using platform::Rect;
using platform::Size;

std::shared_ptr<Image> SNSBitmapDataUtil::thumbnailFromImage(const std::shared_ptr<Image>& image, Size size,
                                                             int32_t mode) {
  if (!image || (mode != kThumbnailModeFill && mode != kThumbnailModeFit)) return image;
  double s = platform::Screen::mainScreen()->scale();
  double tw = size.width * s, th = size.height * s;
  Size source = image->size();
  if (!(tw > 0) || !(th > 0) || source.width <= 0 || source.height <= 0) return nullptr;
  double rw = source.width / tw, rh = source.height / th;
  double r = mode == kThumbnailModeFill ? std::min(rw, rh) : std::max(rw, rh);
  Size drawn{source.width / r, source.height / r};
  if (!std::isfinite(drawn.width) || !std::isfinite(drawn.height)) return nullptr;
  // The picture scaled to cover (or fit) the target, centred on it: only the pixels the thumbnail
  // keeps are drawn, so the cost follows the target's size, however wide or tall the picture.
  const Rect whole{0, 0, std::ceil(drawn.width - 1e-6), std::ceil(drawn.height - 1e-6)};
  // The target's whole pixels, at the whole pixel nearest the centred place.
  const Rect kept = Rect{std::round((drawn.width - tw) / 2), std::round((drawn.height - th) / 2),
                         std::ceil(tw - 1e-6), std::ceil(th - 1e-6)}
                        .intersection(whole);
  if (kept.isEmpty() || !(kept.width() >= 1) || !(kept.height() >= 1)) return nullptr;
  // What the step holds: the bitmap, and the part of the picture reduced to draw into it.
  platform::DecodeBudget::Share share;
  share.take(static_cast<int64_t>(kept.width()) * static_cast<int64_t>(kept.height()) * 4 * 2);
  auto context = GraphicsContext::createImageContext(kept.size, false, 1);
  if (!context) return nullptr;
  image->drawInRect(*context, Rect{-kept.minX(), -kept.minY(), drawn.width, drawn.height});
  return context->takeImage();
}

std::shared_ptr<Image> SNSBitmapDataUtil::cropImage(const Image& image, const Rect& pixelRect) {
  auto cut = image.croppedImage(pixelRect);
  if (!cut) return nullptr;
  return Image::imageWithImage(*cut, 1, platform::ImageOrientation::Up);
}

std::shared_ptr<Image> SNSBitmapDataUtil::resizeImage(const Image& image, Size size) {
  auto context = GraphicsContext::createImageContext(size, false, image.scale());
  if (!context) return nullptr;
  image.drawInRect(*context, Rect{0, 0, size.width, size.height});
  return context->takeImage();
}

std::shared_ptr<Image> SNSBitmapDataUtil::imageWithImage(const Image& image, const Image& mask) {
  Size points = image.size();
  int width = static_cast<int>(std::lround(points.width));
  int height = static_cast<int>(std::lround(points.height));
  auto context = GraphicsContext::createBitmap(width, height);
  if (!context) return nullptr;
  Rect all{0, 0, static_cast<double>(width), static_cast<double>(height)};
  context->clipToMask(all, mask);
  context->drawImage(all, *image.uprightImage());
  auto drawn = context->takeImage();
  if (!drawn) return nullptr;
  return Image::imageWithImage(*drawn, image.scale(), platform::ImageOrientation::Up);
}

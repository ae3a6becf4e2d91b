#pragma once
// Bitmap helpers: thumbnails (fill or fit), crops, resizing and masking.

#include <cstdint>
#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

class SNSBitmapDataUtil {
 public:
  static constexpr int32_t kThumbnailModeFill = 0;
  static constexpr int32_t kThumbnailModeFit = 1;

  // A scale-1 image of exactly size × screen scale pixels: mode 0 scales the image to cover the
  // target and crops the centre, mode 1 scales it to fit inside (the crop keeps what exists). Any
  // other mode answers the image itself. Only the pixels kept are drawn, so the cost follows the
  // target's size, not the size the whole picture would have at that scale; what the step holds
  // is taken from the decoding budget (within a caller's turn, it stays the turn's). Null when the
  // drawing cannot be made (a target too large, nothing to draw).
  static std::shared_ptr<platform::Image> thumbnailFromImage(const std::shared_ptr<platform::Image>& image,
                                                             platform::Size size, int32_t mode);
  // The part of the underlying bitmap inside the rectangle (pixels), as a scale-1 image.
  static std::shared_ptr<platform::Image> cropImage(const platform::Image& image, const platform::Rect& pixelRect);
  // The image drawn into a transparent context of that size at the image's own scale.
  static std::shared_ptr<platform::Image> resizeImage(const platform::Image& image, platform::Size size);
  // The image drawn into a bitmap of its point size in pixels, clipped to the mask (the mask's
  // alpha, or its luminance when it is opaque); the result keeps the image's scale, upright.
  static std::shared_ptr<platform::Image> imageWithImage(const platform::Image& image, const platform::Image& mask);
};

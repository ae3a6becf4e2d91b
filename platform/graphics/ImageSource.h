#pragma once
// A decoded image file with its frames and their properties (the counterpart of the phone's
// image sources): the frames of an animated GIF with their delays, the orientation of a JPEG,
// and thumbnails.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoder.h"

namespace platform {

class ImageSource {
 public:
  // The bounds of every decode: a picture declaring more pixels is refused from its header, and an
  // animation keeps the frames that fit in the bytes and the count (the first always).
  static constexpr int64_t kMaxPixels = ImageDecoder::kMaxPixels;
  static constexpr int64_t kMaxAnimationBytes = ImageDecoder::kMaxAnimationBytes;
  static constexpr size_t kMaxFrames = ImageDecoder::kMaxFrames;

  // Null for data that is not a well-formed JPEG, PNG, GIF or WebP picture within the bounds
  // (reason in `error`).
  static std::shared_ptr<ImageSource> createWithData(ByteView data, std::string* error = nullptr);
  // The first frame only: a still picture, whose further frames are not read.
  static std::shared_ptr<ImageSource> createWithFirstFrame(ByteView data, std::string* error = nullptr);
  // The same keeping at most `maxDecodedBytes` of decoded frames: an animation that needs more
  // keeps its first frames (at least one) and `cut` is set.
  static std::shared_ptr<ImageSource> createWithData(ByteView data, std::string* error, int64_t maxDecodedBytes,
                                                     bool& cut);
  static std::shared_ptr<ImageSource> createWithFile(const std::filesystem::path& path, std::string* error = nullptr,
                                                     bool firstFrameOnly = false);

  // "public.jpeg", "public.png", "com.compuserve.gif" or "org.webmproject.webp".
  const std::string& type() const { return type_; }
  size_t count() const { return frames_.size(); }
  // True when an animation's later frames were dropped to stay within the bounds.
  bool isCut() const { return cut_; }
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  // The orientation the file asks for (a JPEG's EXIF tag; Up for the others).
  ImageOrientation orientation() const { return orientation_; }

  // The stored pixels of frame `index` (orientation Up, scale 1); null outside 0..count-1.
  std::shared_ptr<Image> imageAtIndex(size_t index) const;
  // A frame's delay as the file gives it, in seconds (GIF; 0 for the other formats).
  double unclampedDelayTimeAtIndex(size_t index) const;
  // The same with delays below 0.011 s read as 0.1 s, as players do.
  double delayTimeAtIndex(size_t index) const;
  // The first frame reduced so that neither side exceeds maxPixelSize (never enlarged; 0 or less:
  // full size), turned upright first when `applyOrientation` is set.
  std::shared_ptr<Image> createThumbnail(int maxPixelSize, bool applyOrientation) const;

 private:
  static std::shared_ptr<ImageSource> fromDecoded(DecodedImage& decoded);

  std::string type_;
  int width_ = 0, height_ = 0;
  ImageOrientation orientation_ = ImageOrientation::Up;
  std::vector<std::shared_ptr<Image>> frames_;
  std::vector<double> delays_;
  bool cut_ = false;
};

}  // namespace platform

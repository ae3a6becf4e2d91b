/*
 * Reads a file or byte buffer, decodes it with ImageDecoder and keeps each frame as an Image
 * together with its delay, plus the type, size, EXIF orientation and whether an animation was cut.
 * createWithFile reads the whole file and passes the bytes to createWithData or
 * createWithFirstFrame; each of these decodes and hands the result to fromDecoded. Failures return
 * null and put a reason in `error` only when the caller passed one.
 */
#include "platform/graphics/ImageSource.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/graphics/ImageDecoder.h"

namespace platform {

namespace {

// EXIF values 2 to 8 map to a turn or mirror; 1 and any other number, such as 0 or 9, give Up.
ImageOrientation fromExif(int v) {
  switch (v) {
    case 3:
      return ImageOrientation::Down;
    case 8:
      return ImageOrientation::Left;
    case 6:
      return ImageOrientation::Right;
    case 2:
      return ImageOrientation::UpMirrored;
    case 4:
      return ImageOrientation::DownMirrored;
    case 5:
      return ImageOrientation::LeftMirrored;
    case 7:
      return ImageOrientation::RightMirrored;
    default:
      return ImageOrientation::Up;
  }
}

// Files larger than this are not read.
constexpr std::uintmax_t kMaxFileSize = 256ULL * 1024 * 1024;

}  // namespace

std::shared_ptr<ImageSource> ImageSource::createWithData(ByteView data, std::string* error) {
  DecodedImage decoded;
  std::string why;
  if (!ImageDecoder::decode(data, decoded, why)) {
    if (error) *error = why;
    return nullptr;
  }
  return fromDecoded(decoded);
}

std::shared_ptr<ImageSource> ImageSource::createWithFirstFrame(ByteView data, std::string* error) {
  DecodedImage decoded;
  std::string why;
  if (!ImageDecoder::decodeFirstFrame(data, decoded, why)) {
    if (error) *error = why;
    return nullptr;
  }
  return fromDecoded(decoded);
}

std::shared_ptr<ImageSource> ImageSource::createWithData(ByteView data, std::string* error, int64_t maxDecodedBytes,
                                                         bool& cut) {
  DecodedImage decoded;
  std::string why;
  if (!ImageDecoder::decode(data, decoded, why, maxDecodedBytes, cut)) {
    if (error) *error = why;
    return nullptr;
  }
  return fromDecoded(decoded);
}

// Takes a non-const reference because each frame's pixel buffer is moved out, so `decoded` no
// longer holds those pixels afterwards.
std::shared_ptr<ImageSource> ImageSource::fromDecoded(DecodedImage& decoded) {
  auto source = std::make_shared<ImageSource>();
  source->type_ = decoded.type;
  source->width_ = decoded.width;
  source->height_ = decoded.height;
  source->orientation_ = fromExif(decoded.exifOrientation);
  source->cut_ = decoded.cut;
  for (DecodedFrame& f : decoded.frames) {
    const int w = decoded.width, h = decoded.height;
    // Every frame takes the picture's width and height; a buffer taken from FrameReserve goes
    // through imageWithFramePixels instead of imageWithPixels.
    source->frames_.push_back(f.reserved ? Image::imageWithFramePixels(w, h, std::move(f.pixels))
                                         : Image::imageWithPixels(w, h, std::move(f.pixels)));
    source->delays_.push_back(f.delay);
  }
  return source;
}

std::shared_ptr<ImageSource> ImageSource::createWithFile(const std::filesystem::path& path, std::string* error,
                                                         bool firstFrameOnly) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // A missing path fails file_size; is_regular_file turns away directories and other non-files
  // with the same message.
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    if (error) *error = "no such file: " + path.string();
    return nullptr;
  }
  // Checked before the buffer is allocated, so a file over 256 MiB never gets memory.
  if (size > kMaxFileSize) {
    if (error) *error = "the file is too large: " + path.string();
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  Data bytes(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    if (error) *error = "the file cannot be read: " + path.string();
    return nullptr;
  }
  // Takes the overload without a byte budget, so a cut is not reported to the caller.
  return firstFrameOnly ? createWithFirstFrame(bytes, error) : createWithData(bytes, error);
}

std::shared_ptr<Image> ImageSource::imageAtIndex(size_t index) const {
  return index < frames_.size() ? frames_[index] : nullptr;
}

double ImageSource::unclampedDelayTimeAtIndex(size_t index) const {
  return index < delays_.size() ? delays_[index] : 0;
}

double ImageSource::delayTimeAtIndex(size_t index) const {
  double d = unclampedDelayTimeAtIndex(index);
  // Stored delays under 0.011 s become 0.1 s: 0 and 0.01 play at 0.1, while 0.02 stays 0.02.
  return d < 0.011 ? 0.1 : d;
}

std::shared_ptr<Image> ImageSource::createThumbnail(int maxPixelSize, bool applyOrientation) const {
  if (frames_.empty()) return nullptr;
  std::shared_ptr<const Image> image = frames_[0];
  // Sides are read after the turn, so a sideways photo is bounded by its upright width and height.
  if (applyOrientation) image = Image::imageWithImage(*image, 1, orientation_)->uprightImage();
  int w = image->pixelWidth(), h = image->pixelHeight();
  if (maxPixelSize > 0 && std::max(w, h) > maxPixelSize) {
    double s = static_cast<double>(maxPixelSize) / std::max(w, h);
    // For 4000 × 3000 with maxPixelSize 1000, s = 0.25 gives 1000 × 750; the max with 1 keeps a
    // 10000 × 1 strip at one row.
    int nw = std::max(1, static_cast<int>(std::lround(w * s))), nh = std::max(1, static_cast<int>(std::lround(h * s)));
    return image->resizedImage(nw, nh);
  }
  // A frame already within the limit comes back as a new Image marked Up, so without
  // applyOrientation its EXIF turn is dropped.
  return Image::imageWithImage(*image, 1, ImageOrientation::Up);
}

}  // namespace platform

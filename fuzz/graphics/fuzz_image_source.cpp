// Image files from outside (downloads, messages, the photo library): decoding of JPEG (with its
// EXIF block), PNG, GIF and WebP as a still picture and as frames within the decoder's bounds,
// then the operations every decoded picture meets first. Each decode is measured on the heap: it
// holds at most the decoding bound and a small margin, whatever the file (and no allocation
// passes the limit fuzz_image_source.flags gives libFuzzer).

#include <cstddef>
#include <cstdint>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/tests/HeapPeak.h"

namespace {

// What one decode may hold beyond the bound: the codecs' small fixed buffers.
constexpr int64_t kMargin = 16 * platform::testing_heap::kMiB;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::ImageSource;
  // Whatever the file declares, no picture passes the pixel bound and an animation's frames stay
  // within the count and the budget of decoded bytes (the first frame always kept).
  std::shared_ptr<platform::Image> image;
  const int64_t stillHeld =
      platform::testing_heap::peakGrowth([&] { image = platform::Image::imageWithData(platform::ByteView(data, size)); });
  if (stillHeld > platform::ImageDecoder::kMaxDecodeBytes + kMargin) __builtin_trap();
  if (image &&
      (int64_t{image->pixelWidth()} * image->pixelHeight() > ImageSource::kMaxPixels || !image->images().empty())) {
    __builtin_trap();
  }
  std::shared_ptr<ImageSource> source;
  const int64_t held =
      platform::testing_heap::peakGrowth([&] { source = ImageSource::createWithData(platform::ByteView(data, size)); });
  if (held > platform::ImageDecoder::kMaxDecodeBytes + kMargin) __builtin_trap();
  if (!source) return 0;
  if (source->count() == 0 || source->count() > ImageSource::kMaxFrames) __builtin_trap();
  if (image && image->pixels() != source->imageAtIndex(0)->pixels()) __builtin_trap();
  int64_t decoded = 0;
  for (size_t i = 0; i < source->count(); ++i) {
    auto frame = source->imageAtIndex(i);
    if (!frame || frame->pixels().size() != static_cast<size_t>(frame->pixelWidth()) * frame->pixelHeight() * 4) {
      __builtin_trap();
    }
    decoded += static_cast<int64_t>(frame->pixels().size());
    (void)source->delayTimeAtIndex(i);
  }
  if (source->count() > 1 && decoded > ImageSource::kMaxAnimationBytes) __builtin_trap();
  auto thumbnail = source->createThumbnail(16, true);
  if (!thumbnail) __builtin_trap();
  auto context = platform::GraphicsContext::createImageContext({8, 8}, false, 1);
  if (image && context) image->drawInRect(*context, platform::Rect(0, 0, 8, 8));
  return 0;
}

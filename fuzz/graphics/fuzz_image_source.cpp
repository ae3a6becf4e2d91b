// Image files from outside (downloads, messages, the photo library): decoding of JPEG (with its
// EXIF block), PNG, GIF and WebP, then the operations every decoded picture meets first.

#include <cstddef>
#include <cstdint>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto source = platform::ImageSource::createWithData(platform::ByteView(data, size));
  if (!source) return 0;
  for (size_t i = 0; i < source->count(); ++i) {
    auto frame = source->imageAtIndex(i);
    if (!frame || frame->pixels().size() != static_cast<size_t>(frame->pixelWidth()) * frame->pixelHeight() * 4) {
      __builtin_trap();
    }
    (void)source->delayTimeAtIndex(i);
  }
  auto thumbnail = source->createThumbnail(16, true);
  if (!thumbnail) __builtin_trap();
  auto image = platform::Image::imageWithData(platform::ByteView(data, size));
  auto context = platform::GraphicsContext::createImageContext({8, 8}, false, 1);
  if (image && context) image->drawInRect(*context, platform::Rect(0, 0, 8, 8));
  return 0;
}

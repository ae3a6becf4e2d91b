// The reading of what a lossless WebP stream makes libwebp hold (its transforms' images, its
// entropy image and its groups of prefix codes), as a file, as a lossless chunk's payload and as
// an alpha plane's headerless stream: whatever the bytes, it ends, walking no more than the images
// the stream's size allows, and counts at least one group.

#include <cstddef>
#include <cstdint>

#include "platform/graphics/WebPLossless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::WebPLossless;
  const platform::ByteView bytes(data, size);
  bool malformed = false;
  auto check = [](const std::optional<WebPLossless::Layout>& layout) {
    if (layout && (layout->groups < 1 || layout->groups > 65536 || layout->heldBytes <= 0)) __builtin_trap();
  };
  check(WebPLossless::readFileLayout(bytes, malformed));
  check(WebPLossless::readLayout(bytes, true));
  if (size >= 4) {
    // The first four bytes give an alpha plane's size.
    const int width = 1 + ((data[0] | (data[1] << 8)) & 0x3FFF);
    const int height = 1 + ((data[2] | (data[3] << 8)) & 0x3FFF);
    check(WebPLossless::readLayout(bytes.subspan(4), false, width, height));
  }
  return 0;
}

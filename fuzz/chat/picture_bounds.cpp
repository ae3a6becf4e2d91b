// Any bytes as a picture from the partner: the header's size is read without reading past the
// data, and a picture is decoded only within the chat's pixel bound.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/chat/parser/THPictureBounds.h"
#include "fuzz/FuzzSetup.h"
#include "platform/graphics/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzzSandbox("fuzz_chat_picture_bounds");
    return true;
  }();
  (void)ready;
  const platform::ByteView bytes(data, size);
  const auto declared = THPictureBounds::pixelSize(bytes);
  if (auto image = THPictureBounds::imageWithData(bytes)) {
    if (!declared) __builtin_trap();
    if (int64_t{image->pixelWidth()} * image->pixelHeight() > THPictureBounds::maxPixels()) __builtin_trap();
  }
  return 0;
}

// Text from outside (messages, records, names) measured and laid out in lines: UTF-8 decoding,
// line breaking and truncation with the real faces.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/graphics/FontEngine.h"
#include "platform/graphics/StringDrawing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  auto mode = static_cast<platform::LineBreakMode>(data[0] % 6);
  double width = data[1];
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  platform::Font font = data[0] & 0x80 ? platform::Font::named("Verdana-Bold", 13) : platform::Font::systemFont(16);
  platform::Size one = platform::StringDrawing::sizeWithFont(text, font);
  platform::Size lines = platform::StringDrawing::sizeWithFont(text, font, {width, data[0] & 0x40 ? 40.0 : 0.0}, mode);
  if (one.width < 0 || lines.width < 0 || lines.height < 0) __builtin_trap();
  if (width > 0 && lines.width > width) __builtin_trap();
  (void)platform::FontEngine::pathForString(font, text.substr(0, 64), {0, 0});
  return 0;
}

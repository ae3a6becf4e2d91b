// Compressed bodies from outside: inflating never returns more than its cap, whatever the stream says.
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/Compression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kCap = 1 << 20;
  const platform::CompressionFormat formats[] = {platform::CompressionFormat::kAuto, platform::CompressionFormat::kRaw};
  for (auto format : formats) {
    auto out = platform::Compression::inflate(platform::ByteView(data, size), format, kCap);
    if (out && out->size() > kCap) std::abort();
  }
  return 0;
}

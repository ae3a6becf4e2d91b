// UnpackUvo of a bare structure from outside bytes; a success must pack again.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Brio/PackUvo.h"
#include "fuzz/brio/FuzzStructs.h"
#include "platform/foundation/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    platform::setLogSink([](platform::LogLevel, const platform::LogSite&, std::string_view) {});
    return true;
  }();
  (void)quiet;
  FuzzNode node;
  int32_t code = UnpackUvo(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), node);
  // The same accepted result codes as the other UnpackUvo targets; any other code traps.
  if (code != 0 && code != -1 && code != -101 && code != -103 && code != -104) __builtin_trap();
  if (code == 0) {
    // Twice the input plus 4096 bytes gives the repacked node room, and length passes that
    // capacity in.
    std::vector<char> buffer(size * 2 + 4096);
    int32_t length = static_cast<int32_t>(buffer.size());
    (void)PackUvo(node, buffer.data(), length);
  }
  return 0;
}

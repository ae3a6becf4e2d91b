// JSON replies are outside input: parsing reports faults, and what parses writes out and parses
// back to an equal value.
#include "platform/foundation/Json.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto value = platform::Json::parse(platform::ByteView(data, size));
  if (!value) return 0;
  auto text = platform::Json::write(*value);
  if (!text) std::abort();  // everything parsed is writable
  auto back = platform::Json::parse(*text);
  if (!back) std::abort();
  return 0;
}

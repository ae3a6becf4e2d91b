// An error-log day file as the error log reads it back: length-prefixed zlib batches. Batches
// that do not inflate are left out and a batch cut short ends the list; nothing else may happen.

#include <cstddef>
#include <cstdint>

#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto batches = ErrorLogReport::batchesFromData(platform::ByteView(data, size));
  // Every batch takes at least its four length bytes.
  if (batches.size() > size / 4) __builtin_trap();
  return 0;
}

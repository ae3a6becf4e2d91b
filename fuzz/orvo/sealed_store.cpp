// The account SDK's stored memory of sealed answers taken, read back at the first take of a run:
// any bytes are either a list of whole digests within the bound or no store at all.

#include <cstddef>
#include <cstdint>

#include "KynSDK/extern/OrvoSDK/Util/OrvoSealedOnce.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto digests = OrvoSealedOnce::digestsOfStore(platform::ByteView(data, size));
  if (!digests) return 0;
  if (digests->size() > OrvoSealedOnce::kRemembered) __builtin_trap();
  for (const auto& digest : *digests) {
    if (digest.size() != OrvoSealedOnce::kDigestLength) __builtin_trap();
  }
  return 0;
}

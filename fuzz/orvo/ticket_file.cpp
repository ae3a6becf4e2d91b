// The ticket file as the platform information reads it at start-up: a head, then a keyed archive
// that is plain or enciphered. The first byte picks the secure store's TGTGT entry (none, short,
// or a 16-byte key), the rest is the file. Reading must never fail other than by answering none.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::optional<platform::Data> entry;
  switch (data[0] % 3) {
    case 0:
      break;
    case 1:
      entry = platform::Data(4, 0x11);
      break;
    default:
      entry = platform::dataFromString("0123456789abcdef");
      break;
  }
  auto dictionary = OrvoPlatformInfo::sigDictionaryFromFile(platform::ByteView(data + 1, size - 1), entry);
  if (dictionary) {
    for (const auto& [uin, account] : *dictionary) {
      if (!account) __builtin_trap();
      account->topPriorityAppid();
    }
  }
  return 0;
}

#pragma once
// The keys both targets open packets with; the seeds under fuzz/corpus are enciphered with them.

#include "platform/foundation/Data.h"

namespace kynfuzz {

inline platform::Data key(uint8_t first) {
  platform::Data k(16);
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(first + i);
  return k;
}
inline platform::Data b2Key() {
  return key(0x10);
}
inline platform::Data oldB2Key() {
  return key(0x20);
}
inline platform::Data stKey() {
  return key(0x30);
}

}  // namespace kynfuzz

/*
 * Writes and reads the 0x138 table: a four-byte count, then for each entry a two-byte sigType, a
 * four-byte validity and four bytes written as 0, so two entries take 4 + 2 × 10 = 24 bytes.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x138.h"

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x138::encodeValue(platform::Data& out) {
  orvoAppendU32(out, static_cast<uint32_t>(entries_.size()));
  for (const Entry& entry : entries_) {
    orvoAppendU16(out, entry.sigType);
    orvoAppendU32(out, entry.validity);
    orvoAppendU32(out, 0);
  }
}

int32_t OrvoTlv_0x138::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint32_t count = 0;
  if (!r.u32(count)) return -1;
  entries_.clear();
  // While decoding, each entry's validity is passed to the current platform facts as it is read;
  // when there are none, the entries are still collected.
  auto facts = OrvoPlatformFacts::current();
  for (uint32_t i = 0; i < count; ++i) {
    Entry entry;
    uint32_t unused = 0;
    if (!r.u16(entry.sigType) || !r.u32(entry.validity) || !r.u32(unused)) return -1;
    if (facts) facts->setSigVailidateTime(entry.validity, entry.sigType);
    entries_.push_back(entry);
  }
  r.finish(cursor);
  return 0;
}

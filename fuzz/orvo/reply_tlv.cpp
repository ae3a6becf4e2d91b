// One reply TLV kind at a time: the first input byte picks the kind, the rest is its length and
// value. A value that decodes must encode to a form that decodes again to the same encoding
// (except for the two request kinds whose encoders cut texts: 0x2 by characters, 0x147 at 32 bytes).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvFactory.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"

namespace {

// Every tag the client reads with a kind of its own, then the generic kinds.
constexpr uint16_t kReplyTags[] = {0xa,   0x17,  0x105, 0x113, 0x118, 0x11a, 0x11d, 0x11f, 0x122, 0x125, 0x126, 0x129,
                                   0x130, 0x132, 0x138, 0x140, 0x146, 0x149, 0x150, 0x112, 0x106, 0x119, 0x2,   0x18,
                                   0x100, 0x107, 0x116, 0x123, 0x124, 0x127, 0x128, 0x141, 0x142, 0x147, 0x200};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x10000) return 0;
  const uint16_t tag = kReplyTags[data[0] % (sizeof kReplyTags / sizeof kReplyTags[0])];
  const uint8_t* p = data + 1;
  int32_t left = static_cast<int32_t>(size - 1);
  auto tlv = OrvoTlvFactory::initTlvWithTag(tag);
  if (tlv->decode(&p, &left) != 0) return 0;
  if (left < 0 || static_cast<size_t>(p - data) + static_cast<size_t>(left) != size) std::abort();

  platform::Data first;
  if (tlv->encode(first) != 0) return 0;  // a value grown past its 16-bit length is refused
  const uint8_t* q = first.data();
  int32_t remaining = static_cast<int32_t>(first.size());
  uint16_t readTag = 0;
  if (orvo_get_u16(&q, &readTag, &remaining) != 0 || readTag != tag) std::abort();
  const bool exact = tag != 0x200 && tag != 0x2 && tag != 0x147;
  auto again = OrvoTlvFactory::initTlvWithTag(tag);
  if (again->decode(&q, &remaining) != 0 && exact) std::abort();
  platform::Data second;
  again->encode(second);
  if (exact && second != first) std::abort();
  return 0;
}

// A login reply's TLV list as the protocol engine walks it: a u16 count, then tag, length and
// value per TLV, each read by the kind the factory gives for its tag. The walk must stay inside
// the input and keep the cursor and the remaining count in step.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvFactory.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7fffffff) return 0;
  const uint8_t* p = data;
  int32_t left = static_cast<int32_t>(size);
  uint16_t count = 0;
  if (orvo_get_u16(&p, &count, &left) != 0) return 0;
  for (uint16_t i = 0; i < count && left > 0; ++i) {
    uint16_t tag = 0;
    if (orvo_get_u16(&p, &tag, &left) != 0) break;
    auto tlv = OrvoTlvFactory::initTlvWithTag(tag);
    if (tlv->wTlvT() != tag) std::abort();
    int32_t result = tlv->decode(&p, &left);
    if (result != 0 && result != -1) std::abort();
    if (result != 0) break;
    if (left < 0 || p < data || p > data + size) std::abort();
    if (static_cast<size_t>(p - data) + static_cast<size_t>(left) != size) std::abort();
  }
  return 0;
}

// Envelopes of the upload and crash-report replies: the template form's packet decode, then a re-encode.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "Brio/uvo/UniPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uvo::UniPacket<> packet;
  try {
    packet.decode(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    (void)packet.attributes().getString("detail");
    std::vector<char> out;
    packet.encode(out);
  } catch (const std::exception&) {
  }
  return 0;
}

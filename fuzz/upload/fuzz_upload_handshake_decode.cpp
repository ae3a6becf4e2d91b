// Upload handshake replies, with and without the redirect list.
#include <cstddef>
#include <cstdint>

#include "upload/KSUploadModule2/Model/KSUploadRespPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The low bit of the first byte chooses whether the reply is decoded with the redirect list; the
  // rest of the bytes is the packet.
  const int32_t redirect = data[0] & 1;
  auto reply = decodeHandShakePacket(platform::ByteView(data + 1, size - 1), redirect);
  // Only a handshake reply carries the address list, and each entry is described so that its
  // reader runs too.
  if (auto* hs = dynamic_cast<KSUploadHandShakeResp*>(reply.get())) {
    if (hs->ipList) {
      for (const auto& ip : *hs->ipList) (void)ip.description();
    }
  }
  return 0;
}

// Upload replies: one received unit through the reply decoder (envelope, reply record, body by
// command and file type).
#include <cstddef>
#include <cstdint>

#include "upload/KSUploadModule2/Model/KSUploadRespPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto reply = KSUploadRespPacket::decodePacket(platform::ByteView(data, size));
  if (reply && reply->retCode == 0 && reply->errDesc.size() > (1u << 30)) return 1;
  return 0;
}

// kyn_unpack of any bytes, with the B2, previous B2 and ST keys of the seeds, once accepting any
// mode and once only the B2 mode. An accepted packet must have announced what it said.

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "fuzz/kyn/FuzzKeys.h"
#include "platform/foundation/Sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::Sandbox::setRoot((std::filesystem::temp_directory_path() / "fuzz_kyn_packets").string());
    KynLogger::setConsoleEchoEnabled(false);
    KynLogger::instance()->setLogLevel(-1);
    return true;
  }();
  (void)quiet;
  platform::ByteView bytes(data, size);
  KynPacketWrapper any(kynfuzz::b2Key(), kynfuzz::stKey(), kynfuzz::oldB2Key());
  auto down = kyn_unpack(bytes, any);
  if (down) {
    KynPacketHead head;
    if (head.read(bytes) != KynPacketHead::Error::None) std::abort();
    if (any.enc() != head.enc || any.encryptKey().size() != 16) std::abort();
  }
  KynPacketWrapper b2Only(kynfuzz::b2Key(), kynfuzz::stKey(), kynfuzz::oldB2Key());
  b2Only.setExpectedEnc(kKynEncB2);
  auto strict = kyn_unpack(bytes, b2Only);
  if (strict && b2Only.enc() != kKynEncB2) std::abort();
  return 0;
}

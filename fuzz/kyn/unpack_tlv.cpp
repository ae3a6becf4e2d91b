// kyn_unpack_tlv of any bytes under the head key of a B2 stream and of an unenciphered one, and
// the unit framing of the streamed-reply helper over the same bytes as a stream of units.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "KynSDK/Protocol/KynTLVHelper.h"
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
  for (uint8_t enc : {kKynEncB2, kKynEncNone}) {
    KynPacketWrapper wrapper(kynfuzz::b2Key(), std::nullopt, std::nullopt);
    wrapper.setEnc(enc);
    wrapper.setEncryptKey(enc == kKynEncB2 ? kynfuzz::b2Key() : platform::Data(16, 0));
    wrapper.setHasOpened(true);  // as after the stream's head opened
    auto payload = kyn_unpack_tlv(bytes, wrapper);
    if (payload && payload->size() > kKynMaxInflatedLength) std::abort();
  }

  // The units one after another, cut the way a connection cuts them.
  KynTLVHelper helper;
  helper.updateVersionSeqno(data, size);
  helper.updateKynFlag(data, size);
  helper.readyForReceive();
  size_t at = 0;
  while (size - at >= KynTLVHelper::kUnitHeadLength) {
    std::memcpy(helper.lenBuf(), data + at, KynTLVHelper::kUnitHeadLength);
    const uint32_t length = getUint32BE(helper.lenBuf());
    helper.updateTLVFlag(helper.lenBuf()[4]);
    if (length <= 4 || length > kKynMaxUnitLength || length > size - at) break;
    helper.setILenToRead(static_cast<int32_t>(length));
    helper.didRecvLen();
    std::memcpy(helper.packetBuf() + KynTLVHelper::kUnitHeadLength, data + at + KynTLVHelper::kUnitHeadLength,
                length - KynTLVHelper::kUnitHeadLength);
    at += length;
    if (helper.isTailTLV()) break;
    helper.readyForNext();
  }
  helper.didRecvAllTLV();
  return 0;
}

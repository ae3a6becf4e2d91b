// A transfer-channel reply as the channel reads it: the body decoder on its own (reply code,
// type, data length, reserved bytes, a payload sealed under the ST key for types 1 and 2), and the
// whole reply through the transport's adapter callbacks with the body sealed under its request
// key. Every length is checked before use; nothing may be read outside the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoErrorLogSink.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTransport.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

namespace {

class NoLog : public OrvoErrorLogSink {
 public:
  int32_t writeLog(const std::string&) override { return 0; }
  uint32_t uin_() const override { return 0; }
};

class Counter : public OrvoTransportDelegate {
 public:
  void tranSelfSuccess(OrvoTransport&, const platform::Data&) override { ++calls; }
  void tranSelfFailed(OrvoTransport&, int32_t, const std::optional<std::string>&) override { ++calls; }
  int calls = 0;
};

struct World {
  World() {
    platform::Sandbox::setRoot((std::filesystem::temp_directory_path() / "fuzz_orvo_tran_reply").string());
    OrvoLog::setErrorLogSink(std::make_shared<NoLog>());
    orvo_platform_info_acquire();
  }
};

const platform::Data kKey(16, 0x3c);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size > 0x8000) return 0;
  const platform::ByteView input(data, size);

  // The decoder alone: a payload it hands over lies inside what it was given (or deciphers).
  std::string why;
  if (auto reply = OrvoTransport::decodeReplyBody(input, kKey, &why)) {
    if (reply->type != 1 && reply->type != 2 && reply->payload.size() + 5 + reply->reservedLength != size) std::abort();
  } else if (why.empty()) {
    std::abort();
  }

  // The whole reply through the transport: exactly one result per reply.
  auto counter = std::make_shared<Counter>();
  auto transport = OrvoTransport::initTranWithClientVer(8001, 1, 1, counter);
  platform::Data cipher = lumoEncryptData(input, platform::Data(16, 0)).value_or(platform::Data());
  platform::Data frame;
  orvoAppendU8(frame, 0x02);
  orvoAppendU16(frame, static_cast<uint16_t>(cipher.size() + 17 > 0xFFFF ? 0xFFFF : cipher.size() + 17));
  orvoAppendBytes(frame, platform::Data(13, 0));
  orvoAppendBytes(frame, cipher);
  orvoAppendU8(frame, 0x03);
  auto adapter = transport->socketAdapter();
  transport->onSocketDidReadData(*adapter, platform::Data(frame.begin(), frame.begin() + 16), OrvoTransport::kTagHead);
  if (auto same = transport->socketAdapter()) {
    transport->onSocketDidReadData(*same, platform::Data(frame.begin() + 16, frame.end()), OrvoTransport::kTagBody);
  }
  if (counter->calls != 1) std::abort();
  transport.reset();
  platform::RunLoop::main()->drain();
  return 0;
}

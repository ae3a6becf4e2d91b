// A login reply as the protocol engine reads it: the 16-byte head read, then the rest, through
// the engine's own adapter callbacks. The first input byte picks the form: the raw frame as it
// came off the wire, a plain reply body sealed under the engine's request key, or a body whose
// TLV 0x119 seals the input's inner list under the A1 key. Every length is checked before use;
// nothing may be read outside the input or the engine's buffers.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoErrorLogSink.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoProtocol.h"
#include "KynSDK/extern/OrvoSDK/Protocol/ProcessCallback.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/AlertView.h"

namespace {

class Quiet : public OrvoSelfCallBackProcotol, public ProcessCallback {
 public:
  void caculateChallenge() override {}
  void protocolLoginSuccessSig(const platform::Value&, const platform::Value&, const platform::Value&) override {}
  void protocolLoginFailed(int32_t, const std::shared_ptr<OrvoErrInfo>&) override {}
  void protocolLoginError(int32_t, const std::shared_ptr<OrvoErrInfo>&) override {}
  void protocolShowPicture(const platform::Value&) override {}
  void protocolInputSmsCode(uint32_t, uint32_t, const std::optional<std::string>&) override {}
  void networkInfo(const OrvoNetStepInfo&) override {}
};

// Keeps no lines: no day files, so a TLV 0x150 finds nothing to upload.
class NoLog : public OrvoErrorLogSink {
 public:
  int32_t writeLog(const std::string&) override { return 0; }
  uint32_t uin_() const override { return 0; }
};

struct World {
  World() {
    platform::Sandbox::setRoot((std::filesystem::temp_directory_path() / "fuzz_orvo_reply_frame").string());
    OrvoLog::setErrorLogSink(std::make_shared<NoLog>());
    OrvoSdkSettings::setLogServiceHost("127.0.0.1:9");
    orvo_platform_info_acquire();
  }
  std::shared_ptr<Quiet> delegate = std::make_shared<Quiet>();
};

platform::Data frameAround(platform::ByteView plain, platform::ByteView key) {
  platform::Data cipher = lumoEncryptData(plain, key).value_or(platform::Data());
  platform::Data frame;
  orvoAppendU8(frame, 0x02);
  orvoAppendU16(frame, static_cast<uint16_t>(cipher.size() + 17));
  orvoAppendBytes(frame, platform::Data(13, 0));
  orvoAppendBytes(frame, cipher);
  orvoAppendU8(frame, 0x03);
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 1 || size > 0x8000) return 0;
  auto engine = OrvoProtocol::initWithClientVer(8001, 1, 1, world.delegate);
  const platform::ByteView input(data + 1, size - 1);
  const auto& key = engine->sKey();

  platform::Data frame;
  switch (data[0] % 3) {
    case 0:
      frame.assign(input.begin(), input.end());
      break;
    case 1:
      frame = frameAround(input, key);
      break;
    default: {
      platform::Data body;
      orvoAppendU16(body, 9);
      orvoAppendU8(body, input.empty() ? 0 : input[0]);
      orvoAppendU16(body, 1);
      platform::Data sealed =
          lumoEncryptData(input.empty() ? input : input.subspan(1), engine->A1_Key()).value_or(platform::Data());
      orvoAppendU16(body, 0x119);
      orvoAppendU16(body, static_cast<uint16_t>(sealed.size()));
      orvoAppendBytes(body, sealed);
      frame = frameAround(body, key);
      break;
    }
  }

  auto adapter = engine->socketAdapter();
  const size_t head = frame.size() < 16 ? frame.size() : 16;
  engine->onSocketDidReadData(*adapter, platform::Data(frame.begin(), frame.begin() + head), OrvoProtocol::kTagHead);
  if (auto same = engine->socketAdapter()) {
    engine->onSocketDidReadData(*same, platform::Data(frame.begin() + head, frame.end()), OrvoProtocol::kTagBody);
  }
  engine.reset();
  // Server tips are shown on a later turn of the main queue.
  platform::RunLoop::main()->drain();
  platform::AlertView::resetForTesting();
  return 0;
}

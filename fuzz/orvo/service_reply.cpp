// Replies of the account services as their commands read them: the QR-code verify and confirm
// replies and the device push registration replies. The first input byte picks the command, the
// rest is the reply. A decoder reads only inside the reply, never moves past it, and what it keeps
// comes from it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "KynSDK/extern/OrvoSDK/Log/OrvoErrorLogSink.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd_0x1.h"
#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd_0x2.h"
#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd_0x3.h"
#include "KynSDK/extern/OrvoSDK/Services/QRCodeCmd_0x3.h"
#include "KynSDK/extern/OrvoSDK/Services/QRCodeCmd_0x4.h"
#include "platform/foundation/Sandbox.h"

namespace {

class NoLog : public OrvoErrorLogSink {
 public:
  int32_t writeLog(const std::string&) override { return 0; }
  uint32_t uin_() const override { return 0; }
};

std::shared_ptr<OrvoProtocolBuff> commandFor(uint8_t selector) {
  switch (selector % 5) {
    case 0: {
      auto c = std::make_shared<QRCodeCmd_0x3>();
      c->setDdwUin(10001);
      return c;
    }
    case 1: {
      auto c = std::make_shared<QRCodeCmd_0x4>();
      c->setDdwUin(10001);
      return c;
    }
    case 2:
      return std::make_shared<DevRegCmd_0x1>();
    case 3:
      return std::make_shared<DevRegCmd_0x2>();
    default:
      return std::make_shared<DevRegCmd_0x3>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    platform::Sandbox::setRoot((std::filesystem::temp_directory_path() / "fuzz_orvo_service_reply").string());
    OrvoLog::setErrorLogSink(std::make_shared<NoLog>());
    return true;
  }();
  (void)once;
  if (size < 1 || size > 0x20000) return 0;
  auto command = commandFor(data[0]);
  const uint8_t* reply = data + 1;
  const uint8_t* cursor = reply;
  int32_t left = static_cast<int32_t>(size - 1);
  const int32_t result = command->decode(&cursor, &left);
  if (result != 0 && result != -1) std::abort();
  if (left < 0 || cursor < reply || cursor + left != data + size) std::abort();
  if (result != 0) return 0;
  if (auto verify = std::dynamic_pointer_cast<QRCodeCmd_0x3>(command)) {
    size_t kept = 0;
    for (const auto& [tag, value] : verify->rspTlvDataDic()) kept += value.size();
    if (kept > size) std::abort();
    if (verify->PkgLen() != size - 1) std::abort();
  } else if (auto devReg = std::dynamic_pointer_cast<DevRegCmd>(command)) {
    if (devReg->PkgGuid().size() != DevRegCmd::kGuidLength || devReg->PkgLen() != size - 1) std::abort();
  }
  return 0;
}

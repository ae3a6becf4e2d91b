// The text of a scanned QR code as the QR-code login service reads it: the key (only from a code
// of the login host) and the appid. Any text gives an answer; a key never exceeds what the key
// buffer can hold, and only codes of the login host give one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "KynSDK/extern/OrvoSDK/Log/OrvoErrorLogSink.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceSettings.h"
#include "KynSDK/extern/OrvoSDK/Services/QRCodeSdk.h"

namespace {
class NoLog : public OrvoErrorLogSink {
 public:
  int32_t writeLog(const std::string&) override { return 0; }
  uint32_t uin_() const override { return 0; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    OrvoLog::setErrorLogSink(std::make_shared<NoLog>());
    return true;
  }();
  (void)once;
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string prefix = "http://" + OrvoServiceSettings::qrCodeLoginHost();
  for (const std::string& candidate : {text, prefix + "/?k=" + text, prefix + "?" + text}) {
    auto key = QRCodeSdk::parseQRCode(candidate);
    if (key && (key->size() >= QRCodeSdk::kKeyBufferLength || candidate.compare(0, prefix.size(), prefix) != 0)) {
      std::abort();
    }
    if (QRCodeSdk::isValiedLoginQRCode(candidate) != key.has_value()) std::abort();
    (void)QRCodeSdk::getAppidByLoginQRCode(candidate);
  }
  return 0;
}

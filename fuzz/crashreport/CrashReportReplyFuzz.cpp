// The crash-report server's reply envelope: the length-prefixed packet, its attribute set, the
// response struct and, for bodies sent without cipher and compression (-1 types), the body
// readers of the strategy and mixed replies (commands 300, 302, 304, 305). The input is also
// tried as a bare strategy body.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "crashreport/core/AnaProtocolDataRegister.h"
#include "crashreport/mix/NSMixPackage.h"
#include "crashreport/protocol/AnaUvoWrapHelper.h"
#include "crashreport/strategy/AnaCrashStrategy.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "platform/foundation/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::setLogLevel(platform::LogLevel::Error);
    platform::setLogSink([](platform::LogLevel, const platform::LogSite&, std::string_view) {});
    auto& registry = AnaProtocolDataRegister::sharedInstance();
    registry.registResponseObjectType<AnaLocalStrategy>(300);
    registry.registResponseObjectType<AnaCrashStrategy>(302);
    registry.registResponseObjectType<NSMixPackage>(304);
    registry.registResponseObjectType<NSMixPackage>(305);
  });
  platform::ByteView bytes(data, size);
  AnaUvoWrapHelper helper;
  std::optional<AnalyticsError> error;
  auto response = helper.createRspData(bytes, std::string("detail"), std::string("Yq]w=N;p"), &error);
  if (response && response->sBuffer) {
    if (auto strategy = std::dynamic_pointer_cast<AnaLocalStrategy>(response->sBuffer)) strategy->encodeData();
  }

  analyticstarn::InputStream in(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  AnaLocalStrategy strategy;
  strategy.initLocalObjWithUvoBuffer(&in);
  if (auto archive = strategy.encodeData()) {
    AnaLocalStrategy copy;
    copy.setEncodeData(*archive);
  }
  return 0;
}

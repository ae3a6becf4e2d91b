// The statistics server's reply, deciphered: JSON whose "cfg" object carries online
// configurations, decoded and applied to the settings as the dispatcher does.

#include <cstddef>
#include <cstdint>

#include "analytics/EVRConfig.h"
#include "analytics/EVRDataConfig.h"
#include "analytics/EVRDataConfigHolder.h"
#include "platform/foundation/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto reply = platform::Json::parse(platform::ByteView(data, size));
  if (!reply || !reply->isDictionary()) return 0;
  const platform::Value& cfg = (*reply)["cfg"];
  if (!cfg.isDictionary()) return 0;
  // A holder of its own: the shared one would store what it applies. With statistics off, the
  // app errors a bad configuration reports stay out of the SDK's store.
  EVRConfig::getInstance().setStatEnable(false);
  EVRDataConfigHolder holder;
  for (uint32_t type : {1u, 2u}) {
    EVRDataConfig config;
    if (!config.decode(cfg[platform::Value(std::to_string(type))])) continue;
    config.setType(type);
    holder.setConfig(config);
  }
  EVRConfig::resetForTesting();
  return 0;
}

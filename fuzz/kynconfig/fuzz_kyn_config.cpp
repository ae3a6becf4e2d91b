// Server configuration entries and HTTP reply heads from outside. The first byte chooses what the
// rest is: 0 the setting list, 1 the server lists, 2 the Wi-Fi optimal server (attribute sets),
// 3 a server-list JSON text, 4 an HTTP reply head.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    auto root = std::filesystem::temp_directory_path() / "fuzz_kyn_config";
    platform::Sandbox::setRoot(root.string());
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    platform::Reachability::setWifiBSSID("aa:bb:cc:dd:ee:ff");
    KynLogger::setConsoleEchoEnabled(false);
    KynLogger::instance()->setLogLevel(-1);
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  platform::Data rest(data + 1, data + size);
  auto handler = ConfigHandler::sharedInstance();
  platform::Value map = platform::Value::emptyDictionary();
  switch (data[0] % 5) {
    case 0:
      map.set(ConfigHandler::kSettingKey, platform::Value(rest));
      handler->processKynSetting(map);
      break;
    case 1:
      map.set(ConfigHandler::kServerListKey, platform::Value(rest));
      handler->processKynSvrList(map);
      break;
    case 2:
      map.set(ConfigHandler::kWifiOptimalKey, platform::Value(rest));
      handler->processWifiOptimalIp(map);
      break;
    case 3:
      ConfigHandler::parseIpListJson(platform::stringFromData(rest), 1);
      break;
    case 4: {
      int32_t body = 0, total = 0;
      httpGetLen(rest.data(), rest.size(), &body, &total);
      break;
    }
  }
  return 0;
}

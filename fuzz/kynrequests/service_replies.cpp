// One server body read by every reader of the request layer: as a server-list answer, a setting
// answer, a log-control order and a log-upload order.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/RequestMgr/RequestLayer.h"
#include "KynSDK/RequestMgr/ServerListRequest.h"
#include "KynSDK/RequestMgr/SettingRequest.h"
#include "platform/foundation/Sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::Sandbox::setRoot((std::filesystem::temp_directory_path() / "fuzz_kyn_service_replies").string());
    KynLogger::instance()->setLogLevel(-1);
    return true;
  }();
  (void)quiet;
  std::vector<char> body(data, data + size);
  for (const auto& [name, list] : ServerListRequest::listsFromReply(body)) {
    for (const auto& info : list) (void)info->description();
  }
  (void)SettingRequest::settingFromReply(body);
  (void)RequestLayer::logControlOrder(body);
  if (auto order = RequestLayer::logUploadOrder(body)) (void)order->reportIp.size();
  return 0;
}

// The extra-data set of a heartbeat reply, as the heartbeat reads its configuration from it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "KynSDK/SessionMgr/HeartBeatMgr.h"
#include "platform/foundation/Sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The readers log and keep state under the sandbox: a folder of the temporary directory, never ./sandbox.
  static const bool rooted = [] {
    platform::Sandbox::setRoot((std::filesystem::temp_directory_path() / "fuzz_kyn_heartbeat_extra").string());
    return true;
  }();
  (void)rooted;
  std::vector<char> extra(data, data + size);
  auto rsp = HeartBeatMgr::readConfiguration(extra);
  if (rsp) {
    size_t total = rsp->Cookie.size();
    for (const auto& [key, value] : rsp->Config) total += key.size() + value.size();
    (void)total;
  }
  return 0;
}

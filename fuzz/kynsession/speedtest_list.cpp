// The body of a "kyn.gettestip" reply, as the speed test reads its addresses from it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "KynSDK/IPSpeedTestMgr/IPSpeedTestMgr.h"
#include "platform/foundation/Sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The readers log and keep state under the sandbox: a folder of the temporary directory, never ./sandbox.
  static const bool rooted = [] {
    platform::Sandbox::setRoot((std::filesystem::temp_directory_path() / "fuzz_kyn_speedtest_list").string());
    return true;
  }();
  (void)rooted;
  std::vector<char> body(data, data + size);
  if (auto list = IPSpeedTestMgr::parseTestIpList(body)) {
    auto report = IPSpeedTestMgr::buildReportBody(*list, 1);
    (void)report;
  }
  return 0;
}

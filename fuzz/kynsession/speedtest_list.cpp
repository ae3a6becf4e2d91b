// The body of a "kyn.gettestip" reply, as the speed test reads its addresses from it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KynSDK/IPSpeedTestMgr/IPSpeedTestMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> body(data, data + size);
  if (auto list = IPSpeedTestMgr::parseTestIpList(body)) {
    auto report = IPSpeedTestMgr::buildReportBody(*list, 1);
    (void)report;
  }
  return 0;
}

// The extra-data set of a heartbeat reply, as the heartbeat reads its configuration from it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KynSDK/SessionMgr/HeartBeatMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> extra(data, data + size);
  auto rsp = HeartBeatMgr::readConfiguration(extra);
  if (rsp) {
    size_t total = rsp->Cookie.size();
    for (const auto& [key, value] : rsp->Config) total += key.size() + value.size();
    (void)total;
  }
  return 0;
}

// evr_upload_victim: runs the analytics SDK in a process of its own so that a test can kill it in
// the middle of an upload.
//
//   evr_upload_victim <sandbox root> <report URL> <event count>
//
// Stores the events (report strategy 6, store only), prints "stored <n>", then uploads them and
// waits to be killed.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "analytics/EVR.h"
#include "analytics/EVRConfig.h"
#include "analytics/EVRStore.h"
#include "analytics/EVRWork.h"
#include "platform/foundation/Sandbox.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: evr_upload_victim <sandbox root> <report URL> <event count>\n");
    return 2;
  }
  if (!platform::Sandbox::setRoot(argv[1])) return 1;
  EVRConfig& config = EVRConfig::getInstance();
  config.setStatReportURL(std::string(argv[2]));
  config.setReportStrategy(6);
  config.setSmartReporting(false);
  config.setAutoExceptionCaught(false);
  EVR::startWithAppkey(std::string("victim"));
  int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    EVR::trackCustomEvent(std::string("victim"), platform::Value(platform::Value::Array{platform::Value(i)}));
  }
  EVRWork::waitUntilIdle();
  std::printf("stored %u\n", EVRStore::getInstance()->storedEventCount());
  std::fflush(stdout);
  EVR::commitCachedStats(-1);
  for (;;) pause();
}

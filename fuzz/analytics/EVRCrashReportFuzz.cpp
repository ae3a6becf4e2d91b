// A crash report file left by an earlier run, read back as crash-log text.

#include <cstddef>
#include <cstdint>

#include "analytics/EVRSignalCrashReporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static EVRSignalCrashReporter reporter("/nonexistent");
  reporter.crashLogText(platform::Data(data, data + size));
  return 0;
}

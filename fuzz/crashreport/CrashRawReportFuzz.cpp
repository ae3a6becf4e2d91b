// The raw crash report a crashed run leaves in the store's folder, read at the next launch and
// rendered into the report text and the crash facts.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "crashreport/crash/AnaCrashGenerator.h"
#include "crashreport/crash/AnaCrashRawReport.h"
#include "platform/foundation/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::once_flag once;
  std::call_once(once,
                 [] { platform::setLogSink([](platform::LogLevel, const platform::LogSite&, std::string_view) {}); });
  auto parsed = AnaCrashRawReport::parse(std::string(reinterpret_cast<const char*>(data), size));
  if (parsed.report) AnaCrashGenerator::sharedInstance().generateReport(*parsed.report, size % 2 == 0);
  return 0;
}

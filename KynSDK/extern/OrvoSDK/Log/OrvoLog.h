#pragma once
// The log facility of the login SDK. Every site reports a severity (1 transport failures, 2 errors,
// 3 progress, 4 dumps) and a message. The line always goes to the error log sink, prefixed with
// "[date][thread][file][line]function[uin] ", and is echoed to the app's log delegate, or to the
// console when there is none, when the SDK's log level is at least the severity.
//
// Sites never write ticket, key, ksid or password bytes: they log lengths.

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "KynSDK/extern/OrvoSDK/Log/OrvoErrorLogSink.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLogProtocol_v2.h"

class OrvoLog {
 public:
  // The SDK's process-wide log level (0 until set: nothing is echoed).
  static void setLogLevel(int32_t level);
  static int32_t logLevel();
  // The app's log delegate, not retained.
  static void setLogDelegate(std::weak_ptr<OrvoLogProtocol_v2> delegate);
  static std::shared_ptr<OrvoLogProtocol_v2> logDelegate();
  // The error log that keeps every line (none: lines are only echoed).
  static void setErrorLogSink(std::shared_ptr<OrvoErrorLogSink> sink);
  static std::shared_ptr<OrvoErrorLogSink> errorLogSink();

  // True when a line of this severity goes anywhere (saves formatting otherwise).
  static bool wants(int32_t severity);
  // One log site.
  static void write(int32_t severity, const char* file, int32_t line, const char* function, std::string_view message);
  template <typename... Args>
  static void writeFormat(int32_t severity, const char* file, int32_t line, const char* function,
                          fmt::format_string<Args...> format, Args&&... args) {
    if (!wants(severity)) return;
    write(severity, file, line, function, fmt::format(format, std::forward<Args>(args)...));
  }

  // Local time as "YYYY-MM-DD hh:mm:ss.mmm" of the platform clock.
  static std::string generateDate();
  // The error-log line of a site, without line break.
  static std::string errorLogLine(const char* file, int32_t line, const char* function, uint32_t uin,
                                  std::string_view message);

  // Level 0, no delegate, no sink.
  static void resetForTesting();
};

#define ORVO_LOG(severity, ...) OrvoLog::writeFormat(severity, __FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)

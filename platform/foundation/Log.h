#pragma once
// The platform's diagnostic log. Lines go to a sink (stderr by default); the network service's
// shared logger installs itself as the sink once it exists. Outside text is always an argument.

#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace platform {

enum class LogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };

struct LogSite {
  const char* file;
  const char* function;
  int line;
};

using LogSink = std::function<void(LogLevel, const LogSite&, std::string_view message)>;

// Installs a sink (nullptr restores stderr). Thread-safe.
void setLogSink(LogSink sink);
// Lines above this level are dropped before formatting (default Info; TWYN_LOG_LEVEL overrides).
void setLogLevel(LogLevel level);
LogLevel logLevel();
void logMessage(LogLevel level, const LogSite& site, std::string_view message);

template <typename... Args>
void logFormat(LogLevel level, const LogSite& site, fmt::format_string<Args...> format, Args&&... args) {
  if (static_cast<int>(level) > static_cast<int>(logLevel())) return;
  logMessage(level, site, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace platform

#define TWYN_LOG_AT(level, ...) \
  ::platform::logFormat(level, ::platform::LogSite{__FILE__, __func__, __LINE__}, __VA_ARGS__)
#define TWYN_LOG_ERROR(...) TWYN_LOG_AT(::platform::LogLevel::Error, __VA_ARGS__)
#define TWYN_LOG_WARN(...) TWYN_LOG_AT(::platform::LogLevel::Warning, __VA_ARGS__)
#define TWYN_LOG_INFO(...) TWYN_LOG_AT(::platform::LogLevel::Info, __VA_ARGS__)
#define TWYN_LOG_DEBUG(...) TWYN_LOG_AT(::platform::LogLevel::Debug, __VA_ARGS__)

/*
 * Sends each log line to one process-wide sink, or to stderr when none is set, and keeps the level
 * threshold that logFormat checks. The threshold is an atomic that is read without the sink's
 * mutex.
 */
#include "platform/foundation/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/foundation/Immortal.h"

namespace platform {

namespace {
std::mutex gSinkMutex;
// Never destroyed: threads may still use it while the process exits.
Immortal<LogSink> gSinkHolder;
LogSink& gSink = *gSinkHolder;

LogLevel initialLevel() {
  const char* env = std::getenv("TWYN_LOG_LEVEL");
  // Only a first character from '0' to '3' counts, so "3" gives Debug; an unset variable or any
  // other text keeps Info.
  if (env && *env >= '0' && *env <= '3') return static_cast<LogLevel>(*env - '0');
  return LogLevel::Info;
}
std::atomic<int> gLevel{static_cast<int>(initialLevel())};

const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}
}  // namespace

void setLogSink(LogSink sink) {
  std::lock_guard lock(gSinkMutex);
  gSink = std::move(sink);
}

void setLogLevel(LogLevel level) { gLevel = static_cast<int>(level); }
LogLevel logLevel() { return static_cast<LogLevel>(gLevel.load()); }

void logMessage(LogLevel level, const LogSite& site, std::string_view message) {
  // The lock is held across the sink call, so setLogSink waits for a line that is being written.
  std::lock_guard lock(gSinkMutex);
  if (gSink) {
    gSink(level, site, message);
    return;
  }
  static const char* names[] = {"E", "W", "I", "D"};
  std::fprintf(stderr, "[%s] %s:%d %.*s\n", names[static_cast<int>(level)], baseName(site.file), site.line,
               static_cast<int>(message.size()), message.data());
}

}  // namespace platform

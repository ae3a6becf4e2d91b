/*
 * Keeps the process-wide log state (level, weak delegate, error log sink) and routes each site's
 * line. The sink and the delegate are read under one mutex but called after it is released, so a
 * sink or delegate that logs again never waits on that mutex. The sink gets every line, stamped
 * with date, thread id and uin. The delegate, or stderr when there is none, gets only lines whose
 * severity the level reaches.
 */
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Immortal.h"

namespace {

// Read without the mutex by wants and write; only the sink and delegate need the lock.
std::atomic<int32_t> gLevel{0};
std::mutex gOrvoLogMutex;
std::weak_ptr<OrvoLogProtocol_v2> gDelegate;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<OrvoErrorLogSink>> gSinkHolder;
constinit std::shared_ptr<OrvoErrorLogSink>& gSink = *gSinkHolder;
// Mirrors whether gSink is non-null, so wants can answer without taking the mutex; setErrorLogSink
// updates both under the lock.
std::atomic<bool> gHasSink{false};

// "/a/b/c.cpp" gives "c.cpp"; a path without a slash comes back whole; null gives "".
const char* lastPathComponent(const char* path) {
  if (!path) return "";
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The kernel thread id, printed in hex in error-log lines.
unsigned long threadNumber() {
  return static_cast<unsigned long>(syscall(SYS_gettid));
}

}  // namespace

void OrvoLog::setLogLevel(int32_t level) {
  gLevel = level;
}

int32_t OrvoLog::logLevel() {
  return gLevel;
}

void OrvoLog::setLogDelegate(std::weak_ptr<OrvoLogProtocol_v2> delegate) {
  std::lock_guard lock(gOrvoLogMutex);
  gDelegate = std::move(delegate);
}

std::shared_ptr<OrvoLogProtocol_v2> OrvoLog::logDelegate() {
  std::lock_guard lock(gOrvoLogMutex);
  return gDelegate.lock();
}

void OrvoLog::setErrorLogSink(std::shared_ptr<OrvoErrorLogSink> sink) {
  std::lock_guard lock(gOrvoLogMutex);
  gHasSink = sink != nullptr;
  gSink = std::move(sink);
}

std::shared_ptr<OrvoErrorLogSink> OrvoLog::errorLogSink() {
  std::lock_guard lock(gOrvoLogMutex);
  return gSink;
}

// Any sink makes every severity wanted, because the sink keeps lines whatever the level; with no
// sink and level 3, severities 1 to 3 pass and 4 does not.
bool OrvoLog::wants(int32_t severity) {
  return gHasSink || gLevel >= severity;
}

void OrvoLog::write(int32_t severity, const char* file, int32_t line, const char* function, std::string_view message) {
  std::shared_ptr<OrvoErrorLogSink> sink;
  std::shared_ptr<OrvoLogProtocol_v2> delegate;
  {
    std::lock_guard lock(gOrvoLogMutex);
    sink = gSink;
    delegate = gDelegate.lock();
  }
  // The uin is read per line, so a uin learned later stamps only later lines.
  if (sink) sink->writeLog(errorLogLine(file, line, function, sink->uin_(), message));
  if (gLevel < severity) return;
  if (delegate) {
    delegate->log(file ? file : "", function ? function : "", line, std::string(message));
    return;
  }
  // For example "[c.cpp][42]func msg\n".
  std::string text = fmt::format("[{}][{}]{} {}\n", lastPathComponent(file), line, function ? function : "", message);
  std::fputs(text.c_str(), stderr);
}

std::string OrvoLog::generateDate() {
  double now = platform::Clock::wallTime();
  double whole = std::floor(now);
  time_t seconds = static_cast<time_t>(whole);
  long millis = static_cast<long>((now - whole) * 1000.0);
  // Keeps the millisecond field at three digits should the product round up to 1000.
  if (millis > 999) millis = 999;
  struct tm local {};
  localtime_r(&seconds, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3ld", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
  return text;
}

std::string OrvoLog::errorLogLine(const char* file, int32_t line, const char* function, uint32_t uin,
                                  std::string_view message) {
  char uinText[16];
  // Right-aligned in ten columns: uin 0 becomes nine spaces and "0".
  std::snprintf(uinText, sizeof uinText, "%10u", uin);
  return fmt::format("[{}][{:x}][{}][{}]{}[{}] {}", generateDate(), threadNumber(), lastPathComponent(file), line,
                     function ? function : "", uinText, message);
}

void OrvoLog::resetForTesting() {
  std::lock_guard lock(gOrvoLogMutex);
  gLevel = 0;
  gDelegate.reset();
  gSink.reset();
  gHasSink = false;
}

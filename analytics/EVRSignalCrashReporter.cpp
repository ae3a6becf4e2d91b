/*
 * Installs one process-wide set of fatal-signal handlers that write a crash report to a fixed
 * path, and later turns a report found on disk into readable crash-log text. enableCrashReporter
 * copies the report path into a static buffer, saves the earlier actions in gPrevious and sets
 * gInstalled; handleSignal relies only on that static state. The shared reporter is made on first
 * use unless one has been set. Reading, converting and purging the report all go through the
 * instance's path_.
 */
#include "analytics/EVRSignalCrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Sandbox.h"

namespace {

constexpr int kSignals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr const char* kMagic = "EVRCRASH 1";

// The actions in place before enableCrashReporter, one per entry of kSignals at the same index;
// restorePrevious reinstalls them.
struct sigaction gPrevious[kSignalCount];
std::atomic<bool> gInstalled{false};
// A fixed buffer, so the handler needs no allocation to find the file; enableCrashReporter refuses
// any path that does not fit with its terminator.
char gReportPath[4096];
std::mutex gInstallMutex;

// Async-signal-safe writing of texts and numbers.
void writeText(int fd, const char* text) {
  size_t length = std::strlen(text);
  // A partial write continues from where it stopped; an error or a zero-byte write ends the text
  // early without retrying.
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

// Digits are filled from the end of the buffer backwards, so no reversing is needed: 255 in base
// 16 gives "ff", in lower case.
void writeNumber(int fd, unsigned long long value, unsigned base = 10) {
  char buffer[32];
  size_t at = sizeof buffer;
  buffer[--at] = '\0';
  do {
    unsigned digit = static_cast<unsigned>(value % base);
    buffer[--at] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    value /= base;
  } while (value != 0 && at > 0);
  writeText(fd, buffer + at);
}

void restorePrevious() {
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  gInstalled = false;
}

void handleSignal(int signal, siginfo_t* info, void*) {
  // O_TRUNC replaces any older report, so only the last crash is kept.
  int fd = open(gReportPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    writeText(fd, kMagic);
    writeText(fd, "\nsignal ");
    writeNumber(fd, static_cast<unsigned>(signal));
    writeText(fd, "\ncode ");
    writeNumber(fd, static_cast<unsigned>(info ? info->si_code : 0));
    writeText(fd, "\naddress ");
    writeNumber(fd, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
    writeText(fd, "\ntime ");
    writeNumber(fd, static_cast<unsigned long long>(time(nullptr)));
    writeText(fd, "\npid ");
    writeNumber(fd, static_cast<unsigned long long>(getpid()));
    writeText(fd, "\nbacktrace\n");
    void* frames[64];
    int count = backtrace(frames, 64);
    for (int i = 0; i < count; ++i) {
      writeText(fd, "0x");
      writeNumber(fd, reinterpret_cast<uintptr_t>(frames[i]), 16);
      writeText(fd, "\n");
    }
    close(fd);
  }
  // With the earlier actions back, raising the same signal again lets them, or the default action,
  // run as if this handler had not been there.
  restorePrevious();
  raise(signal);
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGSYS:
      return "SIGSYS";
    case SIGTRAP:
      return "SIGTRAP";
    default:
      return "UNKNOWN";
  }
}

std::mutex gSharedMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<EVRCrashReporter>> gSharedHolder;
constinit std::shared_ptr<EVRCrashReporter>& gShared = *gSharedHolder;

}  // namespace

std::shared_ptr<EVRCrashReporter> EVRCrashReporter::sharedReporter() {
  std::lock_guard lock(gSharedMutex);
  // The report ends up as "evr_live_report.crash" inside an "evr.crash" folder under the caches
  // path.
  if (!gShared) gShared = std::make_shared<EVRSignalCrashReporter>(platform::Sandbox::cachesPath() + "/evr.crash");
  return gShared;
}

void EVRCrashReporter::setSharedReporter(std::shared_ptr<EVRCrashReporter> reporter) {
  std::lock_guard lock(gSharedMutex);
  gShared = std::move(reporter);
}

EVRSignalCrashReporter::EVRSignalCrashReporter(std::string folder)
    : folder_(std::move(folder)), path_(folder_ + "/" + kReportName) {}

bool EVRSignalCrashReporter::hasPendingCrashReport() {
  return platform::FileManager::fileExists(path_);
}

std::optional<platform::Data> EVRSignalCrashReporter::loadPendingCrashReport(std::string* error) {
  return platform::FileManager::contentsAtPath(path_, error);
}

std::optional<std::string> EVRSignalCrashReporter::crashLogText(const platform::Data& report) {
  std::istringstream in(platform::stringFromData(report));
  std::string line;
  // The first line must be exactly the magic text, otherwise the data is not treated as a report
  // of this handler.
  if (!std::getline(in, line) || line != kMagic) return std::nullopt;
  long long signal = -1, code = 0, when = 0, pid = 0;
  std::string address = "0", frames;
  bool inBacktrace = false;
  // Each line before "backtrace" is a key, a space and a value, and unknown keys are ignored;
  // every non-empty line after it is a frame.
  while (std::getline(in, line)) {
    if (inBacktrace) {
      if (!line.empty()) frames += line + "\n";
      continue;
    }
    auto space = line.find(' ');
    std::string key = line.substr(0, space);
    std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    char* end = nullptr;
    if (key == "signal")
      signal = std::strtoll(value.c_str(), &end, 10);
    else if (key == "code")
      code = std::strtoll(value.c_str(), &end, 10);
    else if (key == "address")
      address = value;
    else if (key == "time")
      when = std::strtoll(value.c_str(), &end, 10);
    else if (key == "pid")
      pid = std::strtoll(value.c_str(), &end, 10);
    else if (key == "backtrace")
      inBacktrace = true;
  }
  // A report without a positive signal number is rejected.
  if (signal <= 0) return std::nullopt;

  char date[64] = "unknown";
  time_t t = static_cast<time_t>(when);
  struct tm utc {};
  // The time is shown in UTC; if it cannot be converted, the date stays "unknown".
  if (gmtime_r(&t, &utc)) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S +0000", &utc);
  std::string text;
  text += "Process:         " + std::to_string(pid) + "\n";
  text += std::string("Date/Time:       ") + date + "\n";
  text += std::string("Exception Type:  ") + signalName(static_cast<int>(signal)) + "\n";
  text += "Exception Codes: " + std::to_string(code) + " at 0x" + address + "\n";
  text += "\nThread 0 Crashed:\n";
  int index = 0;
  std::istringstream frameLines(frames);
  while (std::getline(frameLines, line)) text += std::to_string(index++) + "  " + line + "\n";
  return text;
}

bool EVRSignalCrashReporter::purgePendingCrashReport() {
  if (!platform::FileManager::fileExists(path_)) return true;
  return platform::FileManager::removeItem(path_);
}

bool EVRSignalCrashReporter::enableCrashReporter(std::string* error) {
  std::lock_guard lock(gInstallMutex);
  if (path_.size() + 1 > sizeof gReportPath) {
    if (error) *error = "report path too long";
    return false;
  }
  if (!platform::FileManager::createDirectory(folder_, true, error)) return false;
  // A second enable first reinstalls the saved actions, so gPrevious never ends up holding this
  // handler's own action.
  if (gInstalled) restorePrevious();
  std::memcpy(gReportPath, path_.c_str(), path_.size() + 1);
  // backtrace() loads its unwinder on first use: do it now, not inside the handler.
  void* warm[1];
  backtrace(warm, 1);
  struct sigaction action {};
  action.sa_sigaction = handleSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) {
    // If one signal cannot be taken, the signals already taken get their earlier actions back and
    // capture is not marked as installed.
    if (sigaction(kSignals[i], &action, &gPrevious[i]) != 0) {
      for (size_t j = 0; j < i; ++j) sigaction(kSignals[j], &gPrevious[j], nullptr);
      if (error) *error = std::string("sigaction failed: ") + std::strerror(errno);
      return false;
    }
  }
  gInstalled = true;
  return true;
}

void EVRSignalCrashReporter::disableForTesting() {
  std::lock_guard lock(gInstallMutex);
  if (gInstalled) restorePrevious();
}

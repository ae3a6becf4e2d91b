// A process that installs the crash capture and then crashes, for the tests of the next launch.
//   crashreport_crash_victim <home> <segv|abort|throw|none> [chain-marker]
// With a chain marker, a handler standing for the usage-analytics SDK's reporter is installed
// first; it writes the marker when the crash reaches it and then lets the default action run.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "crashreport/core/AnaBackgroundWork.h"
#include "crashreport/crash/CrashReporter.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

namespace {

const char* gMarker = nullptr;

void earlierReporter(int signal, siginfo_t*, void*) {
  int fd = open(gMarker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    const char* text = signal == SIGSEGV ? "SIGSEGV" : "other";
    ssize_t ignored = write(fd, text, strlen(text));
    (void)ignored;
    close(fd);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

[[gnu::noinline]] void crashNow(const std::string& mode) {
  if (mode == "segv") {
    volatile int* nowhere = reinterpret_cast<volatile int*>(uintptr_t{8});
    *nowhere = 1;
  } else if (mode == "abort") {
    std::abort();
  } else if (mode == "throw") {
    throw std::runtime_error("boom from victim");
  }
}

[[gnu::noinline]] void victimMain(const std::string& mode) {
  crashNow(mode);
  asm volatile("" ::: "memory");  // keeps this frame
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  platform::Sandbox::setRoot(argv[1]);
  if (argc > 3) {
    gMarker = argv[3];
    struct sigaction action {};
    action.sa_sigaction = &earlierReporter;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGABRT, &action, nullptr);
  }
  AnaModel::getDefualtAnaModel();
  AnaSqlitePersistHandler::getDefaultHandler();
  CrashReporter::sharedInstance()->install(std::string("4242"));
  AnaBackgroundWork::waitForIdle();
  platform::UserDefaults::standardUserDefaults().synchronize();
  victimMain(argv[2]);
  return 0;
}

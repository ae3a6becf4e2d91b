// A process that installs the crash capture and then crashes, for the tests of the next launch.
//   crashreport_crash_victim <home> <segv|deep|abort|abort-here|abort-there|throw|none> [chain-marker]
// Built like the app (-O2, no frame pointers, no sanitizer in this file). "deep" faults three calls
// down (deepOne -> deepTwo -> deepThree); "abort-here" and "abort-there" abort from two different
// places. Before crashing, the victim writes the offsets of those functions in its image to
// <home>/victim-functions ("name offset" lines, hexadecimal).
// With a chain marker, a handler standing for the usage-analytics SDK's reporter is installed
// first; it writes the marker when the crash reaches it and then lets the default action run.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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

// Read at run time, so the compiler cannot see the bad address.
volatile uintptr_t gNowhere = 8;

// Neither inlined, cloned nor turned into tail calls: each keeps its own frame on the stack.
[[gnu::noipa]] void deepThree(volatile int* where) {
  *where = 1;
  asm volatile("" ::: "memory");
}
[[gnu::noipa]] void deepTwo(volatile int* where) {
  deepThree(where);
  asm volatile("" ::: "memory");
}
[[gnu::noipa]] void deepOne(volatile int* where) {
  deepTwo(where);
  asm volatile("" ::: "memory");
}
[[gnu::noipa]] void abortHere() {
  std::abort();
}
[[gnu::noipa]] void abortThere() {
  asm volatile("" ::: "memory");
  std::abort();
}

void writeFunctionOffsets(const std::string& home) {
  std::string text;
  auto note = [&](const char* name, const void* function) {
    Dl_info info{};
    if (!dladdr(function, &info) || !info.dli_fbase) return;
    char line[96];
    std::snprintf(line, sizeof line, "%s %llx\n", name,
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(function) -
                                                  reinterpret_cast<uintptr_t>(info.dli_fbase)));
    text += line;
  };
  note("deepOne", reinterpret_cast<const void*>(&deepOne));
  note("deepTwo", reinterpret_cast<const void*>(&deepTwo));
  note("deepThree", reinterpret_cast<const void*>(&deepThree));
  note("abortHere", reinterpret_cast<const void*>(&abortHere));
  note("abortThere", reinterpret_cast<const void*>(&abortThere));
  int fd = open((home + "/victim-functions").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
  close(fd);
}

[[gnu::noipa]] void crashNow(const std::string& mode) {
  if (mode == "segv") {
    *reinterpret_cast<volatile int*>(gNowhere) = 1;
  } else if (mode == "deep") {
    deepOne(reinterpret_cast<volatile int*>(gNowhere));
  } else if (mode == "abort") {
    std::abort();
  } else if (mode == "abort-here") {
    abortHere();
  } else if (mode == "abort-there") {
    abortThere();
  } else if (mode == "throw") {
    throw std::runtime_error("boom from victim");
  }
  asm volatile("" ::: "memory");
}

[[gnu::noipa]] void victimMain(const std::string& mode) {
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
  writeFunctionOffsets(argv[1]);
  victimMain(argv[2]);
  return 0;
}

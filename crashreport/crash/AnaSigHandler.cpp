#include "crashreport/crash/AnaSigHandler.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "crashreport/crash/AnaCrashRawReport.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

namespace {

std::atomic<bool> gInstalled{false};
std::atomic<int32_t> gEntries{0};
struct sigaction gSaved[6];
std::atomic<bool> gAltStackRegistered{false};

// Puts the saved actions back; async-signal-safe.
void restoreSaved() {
  for (int i = 0; i < 6; ++i) sigaction(AnaSigHandler::kSignals[i], &gSaved[i], nullptr);
}

}  // namespace

AnaSigHandler& AnaSigHandler::sharedInstance() {
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<AnaSigHandler> instanceHolder;
  AnaSigHandler& instance = *instanceHolder;
  return instance;
}

bool AnaSigHandler::InitAltStack() {
  if (gAltStackRegistered) return false;
  // A fresh stack for each registration: the installing thread may end, and a runtime that frees
  // its threads' alternate stacks on exit (the sanitizers do) takes the memory with it.
  void* memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kAltStackSize;
  stack.ss_flags = 0;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kAltStackSize);
    return false;
  }
  gAltStackRegistered = true;
  return true;
}

bool AnaSigHandler::UnInitAltStack() {
  // The memory is not released: a handler may still be running on it, and it stays the signal
  // stack of the thread that registered it. Only the mark is cleared, so that a later install
  // sets up a stack again.
  gAltStackRegistered = false;
  return true;
}

bool AnaSigHandler::install() {
  if (gInstalled) {
    TWYN_LOG_ERROR("ERROR: sighandler already installed");
    return false;
  }
  if (!InitAltStack()) return false;
  struct sigaction action {};
  action.sa_sigaction = &AnaSigHandler::handleSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int i = 0; i < 6; ++i) {
    if (sigaction(kSignals[i], &action, &gSaved[i]) != 0) {
      for (int k = i - 1; k >= 0; --k) sigaction(kSignals[k], &gSaved[k], nullptr);
      TWYN_LOG_ERROR("ERROR: install sighandler fialed, uninstall it");
      UnInitAltStack();
      return false;
    }
  }
  gInstalled = true;
  return true;
}

bool AnaSigHandler::uninstall() {
  if (!gInstalled) {
    TWYN_LOG_ERROR("ERROR: sighandler already uninstalled");
    return false;
  }
  UnInitAltStack();
  restoreSaved();
  gInstalled = false;
  return true;
}

bool AnaSigHandler::isInstalled() const {
  return gInstalled;
}

int32_t AnaSigHandler::entryCount() {
  return gEntries.load();
}

void AnaSigHandler::handleSignal(int signal, siginfo_t* info, void* context) {
  // Entry 0 is the crash; 1, a crash inside the handler (the report is written again); later
  // entries only leave their mark.
  int32_t entry = gEntries.fetch_add(1);
  if (!gInstalled.load()) {
    raise(signal);
    return;
  }
  // Only system calls from here on: the raw report is written to the file opened beforehand.
  AnaCrashRawReport::write(signal, info, context, entry);
  restoreSaved();
  gInstalled = false;
  raise(signal);
}

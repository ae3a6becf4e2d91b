#pragma once
// AnaSigHandler: the crash signal handler for SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV and
// SIGTRAP, with SA_SIGINFO | SA_ONSTACK on a 64 KiB alternate stack of the installing thread.
// The handler only writes the prepared raw report (AnaCrashRawReport), puts the actions that
// were in force before back and raises the signal again, so that they (the usage-analytics SDK's
// reporter, or the default) see the crash next. The alternate stack is never freed.

#include <signal.h>

#include <cstdint>
#include <memory>

class AnaSigHandler {
 public:
  static constexpr int kSignals[6] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP};
  static constexpr size_t kAltStackSize = 65536;

  static AnaSigHandler& sharedInstance();

  bool install();
  bool uninstall();
  bool InitAltStack();
  bool UnInitAltStack();
  bool isInstalled() const;
  // How many times the handler was entered in this process.
  static int32_t entryCount();

  // The handler itself (exposed for the saved-action tests).
  static void handleSignal(int signal, siginfo_t* info, void* context);
};

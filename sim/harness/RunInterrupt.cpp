/*
 * Installs one handler for each signal in kSignals; it sets a flag, kills running children and,
 * when standard input is read, points it at /dev/null so a waiting read ends.
 */
#include "sim/harness/RunInterrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include "sim/harness/ChildProcess.h"

namespace {

// Never reset in the code shown, so once set it stays set.
volatile std::sig_atomic_t gRunInterrupted = 0;
volatile std::sig_atomic_t gRunInterruptReadsInput = 0;

void runInterruptOnSignal(int) {
  gRunInterrupted = 1;
  ChildProcess::killAllRunning();
  if (gRunInterruptReadsInput) {
    const int none = ::open("/dev/null", O_RDONLY);
    if (none >= 0) {
      ::dup2(none, STDIN_FILENO);
      ::close(none);
    }
  }
}

}  // namespace

RunInterrupt::RunInterrupt(bool readsStandardInput) {
  gRunInterruptReadsInput = readsStandardInput ? 1 : 0;
  struct sigaction action {};
  action.sa_handler = runInterruptOnSignal;
  sigemptyset(&action.sa_mask);
  // sa_flags stays zero, so an interrupted read fails with EINTR rather than restarting.
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
}

RunInterrupt::~RunInterrupt() {
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
  gRunInterruptReadsInput = 0;
}

bool RunInterrupt::interrupted() { return gRunInterrupted != 0; }

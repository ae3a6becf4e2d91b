#pragma once
// The interrupt rule of every twyn_sim run (a script, the prompt, the network round): while a
// RunInterrupt lives, SIGINT, SIGTERM, SIGHUP, SIGQUIT (Ctrl-\) and SIGPIPE (the reader of the
// run's output left: a pager quit, `| head`) no longer end the process on the spot. The signal is
// remembered and the run's children are killed at once, so that every wait of the run ends; the
// run then cleans up (its scratch folder or sandbox removed), says "twyn_sim: interrupted" once
// and ends with 130. The signals' earlier handling is put back when it goes.

#include <array>
#include <csignal>

class RunInterrupt {
 public:
  // `readsStandardInput`: the run reads its steps from standard input (the prompt); an interrupt
  // then ends that input at once, as a read the signal did not break would wait for the next line.
  explicit RunInterrupt(bool readsStandardInput = false);
  ~RunInterrupt();
  RunInterrupt(const RunInterrupt&) = delete;
  RunInterrupt& operator=(const RunInterrupt&) = delete;

  // True once one of the signals came while a run was being played.
  static bool interrupted();

 private:
  static constexpr std::array<int, 5> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};
  std::array<struct sigaction, 5> previous_{};
};

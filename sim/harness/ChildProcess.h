#pragma once
// One child process driven over pipes: its standard input and output are ours, its standard
// error goes to a log file. Lines are read with a real-time bound. The child dies with the
// process that started it (even when that one is killed), and the destructor kills and reaps it,
// so no child outlives its driver.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // Bytes kept of a line not yet ended; a longer line is cut there.
  static constexpr size_t kMaxLineBytes = 4 << 20;

  struct Options {
    std::string executable;
    std::vector<std::string> arguments;
    std::filesystem::path logFile;  // standard error
  };

  static std::unique_ptr<ChildProcess> start(const Options& options, std::string* error);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  const std::filesystem::path& logFile() const { return logFile_; }

  // Writes the text and a newline; false when the child no longer reads.
  bool writeLine(const std::string& text);
  enum class ReadStatus { Line, TimedOut, Ended };
  // The next line of its standard output within the limit (real time).
  ReadStatus readLine(std::chrono::milliseconds limit, std::string* line);

  // Whether it still runs (reaps it when it has ended).
  bool running();
  // How it ended ("exited with status 0", "killed by signal 6 (Aborted)"), or "running".
  std::string endDescription();
  // Whether it ended by a fault: a signal such as SIGSEGV or SIGABRT, or a status other than 0 (a
  // sanitizer's report). Ended by SIGINT, SIGTERM, SIGHUP or SIGKILL (the user, or the driver's own
  // clean-up) or with status 0 (it quit) it did not crash.
  bool crashed();
  // Whether it ended with status 0 (false while it runs, and after any signal).
  bool exitedCleanly();
  // Closes its input and waits up to `grace` for it to leave, then kills it; always reaped.
  void stop(std::chrono::milliseconds grace);
  // SIGKILL and reap.
  void kill();
  // It was running when kill() (or stop()'s end of grace) killed it.
  bool killedByDriver() const { return killedByDriver_; }

  // Kills every child still running (async-signal-safe: for an interrupt's handler, so that the
  // driver's waits end and it can clean up).
  static void killAllRunning();

  // The last `count` lines of its log file.
  std::vector<std::string> lastLogLines(size_t count) const;
  // The same, and the last line before them that tells of an error ("error" or "failed" in it, in
  // any case; not an app host's own line for its control channel, "host: ..."): the cause of a
  // failure is often logged well before the last lines.
  struct LogTail {
    std::vector<std::string> lines;
    std::optional<std::string> lastError;
    size_t between = 0;  // lines between lastError and `lines`
  };
  LogTail logTail(size_t count) const;

 private:
  ChildProcess() = default;
  void reap(bool block);

  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  bool killedByDriver_ = false;
  int in_ = -1;
  int out_ = -1;
  std::string buffered_;
  std::filesystem::path logFile_;
};

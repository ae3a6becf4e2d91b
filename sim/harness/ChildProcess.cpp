/*
 * Starts a child process with its standard input and output on pipes and its standard error in a
 * log file, then drives it: lines are written with SIGPIPE ignored, read with a real-time
 * deadline, and the child is reaped so its status tells how it ended. Each started pid sits in a
 * fixed table of atomic slots until it is reaped, so killAllRunning can SIGKILL every live child
 * from a signal handler without locks. The destructor kills and reaps a child still running, while
 * stop first closes its input so it can leave on its own. logTail scans the log for its last lines
 * and an earlier error.
 */
#include "sim/harness/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fstream>
#include <thread>

#include "sim/paths/PrintablePath.h"

namespace {

// The pids of the children not yet reaped, for killAllRunning (0: a free slot).
constexpr size_t kChildProcessSlots = 256;
// Read by a signal handler, so only lock-free atomics are used; a pid that finds all 256 slots
// taken is not recorded.
std::atomic<pid_t> gChildProcessPids[kChildProcessSlots];

void childProcessRemember(pid_t pid) {
  for (auto& slot : gChildProcessPids) {
    pid_t expected = 0;
    // The exchange claims a slot only while it holds 0, so two starts at once never take the same
    // slot.
    if (slot.compare_exchange_strong(expected, pid)) return;
  }
}

void childProcessForget(pid_t pid) {
  for (auto& slot : gChildProcessPids) {
    pid_t expected = pid;
    // Clears only the slot holding this pid.
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

}  // namespace

void ChildProcess::killAllRunning() {
  for (auto& slot : gChildProcessPids) {
    const pid_t pid = slot.load();
    // Free slots hold 0 and are skipped.
    if (pid > 0) ::kill(pid, SIGKILL);
  }
}

std::unique_ptr<ChildProcess> ChildProcess::start(const Options& options, std::string* error) {
  int input[2];
  int output[2];
  // O_CLOEXEC keeps these ends out of any other program exec'd; dup2 in the child makes copies
  // without the flag, so its standard streams survive execv.
  if (::pipe2(input, O_CLOEXEC) != 0) {
    if (error) *error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  if (::pipe2(output, O_CLOEXEC) != 0) {
    if (error) *error = std::string("pipe: ") + std::strerror(errno);
    ::close(input[0]);
    ::close(input[1]);
    return nullptr;
  }
  // O_TRUNC: each start begins an empty log, readable only by its owner (0600).
  const int log = ::open(options.logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log < 0) {
    const int cause = errno;
    if (error) *error = "log file " + printablePath(options.logFile) + ": " + std::strerror(cause);
    for (int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
    return nullptr;
  }
  // Everything the child needs is ready before the fork: after it, only async-signal-safe calls.
  std::vector<std::string> args{options.executable};
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Taken before the fork so the child can tell whether its parent is still the one that started
  // it.
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid < 0) {
    if (error) *error = std::string("fork: ") + std::strerror(errno);
    for (int fd : {input[0], input[1], output[0], output[1], log}) ::close(fd);
    return nullptr;
  }
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died between fork and prctl would never send the death signal; its pid then
    // differs, and the child leaves at once.
    if (::getppid() != parent) ::_exit(127);
    ::dup2(input[0], STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    // Reached only when execv failed; the message lands in the log, and _exit skips the parent's
    // exit handlers.
    static const char kFailed[] = "exec failed\n";
    (void)!::write(STDERR_FILENO, kFailed, sizeof kFailed - 1);
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  ::close(log);
  std::unique_ptr<ChildProcess> child(new ChildProcess());
  child->pid_ = pid;
  childProcessRemember(pid);
  // The parent keeps the write end of the child's input and the read end of its output; it closed
  // the child's ends, so end of file arrives once the child's output is closed.
  child->in_ = input[1];
  child->out_ = output[0];
  child->logFile_ = options.logFile;
  return child;
}

ChildProcess::~ChildProcess() {
  kill();
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
}

bool ChildProcess::writeLine(const std::string& text) {
  if (in_ < 0) return false;
  const std::string bytes = text + "\n";
  // A child that is gone must not end the driver with SIGPIPE: ignored around the write.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    // EINTR retries the same bytes; any other error, EPIPE included, ends with false.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  return ok;
}

// A line already buffered is returned without waiting; poll waits at most one second per turn, so
// a limit of 2500 ms polls for 1000, 1000, then 500 ms.
ChildProcess::ReadStatus ChildProcess::readLine(std::chrono::milliseconds limit, std::string* line) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto end = buffered_.find('\n'); end != std::string::npos) {
      *line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return ReadStatus::Line;
    }
    if (out_ < 0) return ReadStatus::Ended;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ReadStatus::TimedOut;
    pollfd p{out_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return ReadStatus::Ended;
    if (ready <= 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file or a read error: an unterminated rest is handed out as one last Line, then each
    // call returns Ended.
    if (n <= 0) {
      ::close(out_);
      out_ = -1;
      if (!buffered_.empty()) {
        *line = std::move(buffered_);
        buffered_.clear();
        return ReadStatus::Line;
      }
      return ReadStatus::Ended;
    }
    buffered_.append(buffer, static_cast<size_t>(n));
    // Over 4 MiB without a newline: stepping back past continuation bytes (10xxxxxx) cuts at a
    // character's lead byte; the bytes past the cut are dropped, and the line's later bytes start
    // the next line.
    if (buffered_.size() > kMaxLineBytes && buffered_.find('\n') == std::string::npos) {
      // Cut at the start of a character, never inside one.
      size_t cut = kMaxLineBytes;
      while (cut > 0 && (static_cast<unsigned char>(buffered_[cut]) & 0xC0) == 0x80) --cut;
      *line = buffered_.substr(0, cut);
      buffered_.clear();
      return ReadStatus::Line;
    }
  }
}

void ChildProcess::reap(bool block) {
  if (reaped_ || pid_ <= 0) return;
  for (;;) {
    int status = 0;
    // WNOHANG lets running() poll; stop and kill block until the child is collected.
    const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r < 0 && errno == EINTR) continue;
    if (r == pid_) {
      reaped_ = true;
      status_ = status;
    } else if (r < 0) {
      reaped_ = true;  // not our child any more
    }
    // The slot is cleared only once waitpid collected the child; until then its pid stays a zombie
    // and cannot be reused, so killAllRunning never hits another process.
    if (reaped_) childProcessForget(pid_);
    return;
  }
}

bool ChildProcess::running() {
  reap(false);
  return !reaped_;
}

std::string ChildProcess::endDescription() {
  if (running()) return "running";
  if (WIFEXITED(status_)) return "exited with status " + std::to_string(WEXITSTATUS(status_));
  if (WIFSIGNALED(status_)) {
    const int sig = WTERMSIG(status_);
    const char* name = ::strsignal(sig);
    return "killed by signal " + std::to_string(sig) + " (" + (name ? name : "?") + ")";
  }
  return "ended";
}

// SIGPIPE also counts as no crash, as does every signal listed here.
bool ChildProcess::crashed() {
  if (running()) return false;
  if (WIFEXITED(status_)) return WEXITSTATUS(status_) != 0;
  if (!WIFSIGNALED(status_)) return false;
  switch (WTERMSIG(status_)) {
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
    case SIGKILL:
    case SIGPIPE:
      return false;
    default:
      return true;
  }
}

bool ChildProcess::exitedCleanly() {
  return !running() && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

// Checks every 10 ms; kill() after the grace does nothing for a child already gone.
void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (in_ >= 0) {
    ::close(in_);
    in_ = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill();
}

void ChildProcess::kill() {
  if (pid_ > 0 && running()) {
    // Set only when the child still ran, so a child that left by itself keeps false.
    killedByDriver_ = true;
    ::kill(pid_, SIGKILL);
    reap(true);
  }
}

std::vector<std::string> ChildProcess::lastLogLines(size_t count) const { return logTail(count).lines; }

// Streams the log with a window of `count` lines, judging each line as it leaves the window.
// Example with count 2 and lines "x failed", "b", "c", "d": "x failed" leaves as "c" comes in
// (lastError), "b" leaves as "d" comes in (between 1), lines are c and d.
ChildProcess::LogTail ChildProcess::logTail(size_t count) const {
  // A host's own lines for its control channel ("host: -> {\"error\":...}") repeat what the driver
  // was answered: not a cause.
  // A line that reports a success ("...|SUCC: Success to import error code in ...", which every
  // host logs as it starts) names errors without telling of one.
  auto tellsOfAnError = [](std::string line) {
    if (line.rfind("host: ", 0) == 0) return false;
    const size_t message = line.find('|');
    // The check starts after the first '|', or at the start when there is none.
    if (line.compare(message == std::string::npos ? 0 : message + 1, 5, "SUCC:") == 0) return false;
    // The lambda works on a lowercased copy, so "Error" and "FAILED" match too.
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return line.find("error") != std::string::npos || line.find("failed") != std::string::npos;
  };
  std::ifstream in(logFile_);
  std::deque<std::string> lines;
  LogTail tail;
  size_t sinceError = 0;
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(std::move(line));
    if (lines.size() > count) {
      // A line leaving the last ones: kept when it tells of an error.
      if (tellsOfAnError(lines.front())) {
        tail.lastError = std::move(lines.front());
        sinceError = 0;
      } else if (tail.lastError) {
        ++sinceError;
      }
      lines.pop_front();
    }
  }
  tail.lines.assign(lines.begin(), lines.end());
  tail.between = sinceError;
  return tail;
}

#pragma once
// The control channel of a process driven by a test or a script (the devserver, the app host):
// one JSON object a line on standard input, one JSON answer a line on standard output. Nothing
// listens on the network: the channel is the pipes the driver made when it started the process.
//
// At start the channel keeps standard output for its answers alone and points file descriptor 1
// at standard error, so that stray prints of the system (and its log lines) never corrupt an
// answer. A reader thread collects the lines; the process's own thread takes them with next().
// A line longer than kMaxLineBytes is refused (answered as an error) without being kept. The
// reader ends with the channel: once the channel is gone nothing more is read and no wake-up is
// called (the process may be leaving).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/Value.h"

class ControlChannel {
 public:
  static constexpr size_t kMaxLineBytes = 1 << 20;

  // One line read: its command (a JSON object), or why it is not one.
  struct Line {
    std::optional<platform::Value> command;
    std::string error;
  };

  // Takes over standard input and output (once per process). `example` is a command of this
  // channel's own, shown to a person who types something that is not JSON.
  explicit ControlChannel(std::string example);
  ~ControlChannel();
  ControlChannel(const ControlChannel&) = delete;
  ControlChannel& operator=(const ControlChannel&) = delete;

  // The next line, waiting at most `wait` (real time); nullopt when none came (see closed()).
  std::optional<Line> next(std::chrono::milliseconds wait);
  // Standard input ended and every line was taken.
  bool closed() const;
  // Called (on the reader thread) after each line is queued, to wake a loop that waits elsewhere.
  void setWakeUp(std::function<void()> wakeUp);

  // The key a driver numbers its commands with (the answer carries it back). It is the channel's
  // alone: no command takes it, so a command's own keys ("id" of a held reply) reach it unchanged.
  static constexpr const char* kRequestKey = "request";

  // Writes one answer line. Thread-safe.
  void send(const platform::Value& answer);
  // The answers: {"ok":true,"result":...} and {"ok":false,"error":"..."}; the command's request
  // number, when it has one, comes back.
  static platform::Value ok(const platform::Value& command, platform::Value result = platform::Value());
  static platform::Value error(const platform::Value& command, const std::string& why);

 private:
  // Shared with the reader thread.
  struct State {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Line> lines;
    bool closed = false;
    std::function<void()> wakeUp;
  };
  // Reads until standard input ends or `stop` (the read end of the channel's own pipe) is readable.
  static void readLoop(const std::shared_ptr<State>& state, const std::string& example, int stop);

  std::string example_;
  int answerFd_ = -1;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::mutex sendMutex_;
  // Written (closed) to end the reader, which the channel joins.
  int stopRead_ = -1;
  int stopWrite_ = -1;
  std::thread reader_;
};

// Reading fields of a command, with defaults (text() takes a number as its JSON text).
namespace control {
std::string text(const platform::Value& command, const char* key, const std::string& fallback = "");
int64_t integer(const platform::Value& command, const char* key, int64_t fallback = 0);
double number(const platform::Value& command, const char* key, double fallback = 0);
bool has(const platform::Value& command, const char* key);
// The text cut to at most maxBytes on a character boundary, with "…" when it was cut (a log line).
std::string shortened(const std::string& text, size_t maxBytes);
}  // namespace control

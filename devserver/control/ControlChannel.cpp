/*
 * Reads commands from stdin as lines on a reader thread and writes JSON answers to the process's
 * original stdout. The constructor keeps a duplicate of stdout for answers and points stdout at
 * stderr, so other prints never mix with answers. readLoop turns each line into a Line, either a
 * parsed object or an error text, and queues it in the shared State. It then signals the condition
 * variable and calls the wake-up callback, and next() pops from that queue. The control helpers
 * read a typed field from a command, with a fallback when it is absent or of another kind.
 */
#include "devserver/control/ControlChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/foundation/Json.h"

ControlChannel::ControlChannel(std::string example) : example_(std::move(example)) {
  // Flush first, so output already buffered reaches the real stdout and not stderr.
  std::fflush(stdout);
  answerFd_ = ::dup(STDOUT_FILENO);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  int stop[2] = {-1, -1};
  // The stop pipe lets the destructor end a blocking poll. If pipe2 fails, both ends stay -1 and
  // the reader runs until end of input.
  if (::pipe2(stop, O_CLOEXEC) == 0) {
    stopRead_ = stop[0];
    stopWrite_ = stop[1];
  }
  // The thread copies the state pointer, the example and the stop fd, and never touches this.
  reader_ = std::thread([state = state_, example = example_, stopFd = stopRead_] { readLoop(state, example, stopFd); });
}

ControlChannel::~ControlChannel() {
  // The reader ends now, whether or not the driver still holds the pipe open: after the channel
  // nothing is read and no wake-up reaches a loop the process is taking down.
  if (stopWrite_ >= 0) ::close(stopWrite_);
  // Closing the write end makes the read end report, so poll returns and the loop exits before
  // join.
  if (reader_.joinable()) {
    if (stopWrite_ >= 0) {
      reader_.join();
    } else {
      reader_.detach();  // no pipe to stop it with: it stops at the end of input
    }
  }
  if (stopRead_ >= 0 && stopWrite_ >= 0) ::close(stopRead_);
  {
    std::lock_guard lock(state_->mutex);
    // A reader that later copies wakeUp under the mutex gets nothing to call.
    state_->wakeUp = nullptr;
  }
  // Taken so that a send on another thread is not mid-write when the fd is closed.
  std::lock_guard lock(sendMutex_);
  if (answerFd_ >= 0) ::close(answerFd_);
  answerFd_ = -1;
}

void ControlChannel::readLoop(const std::shared_ptr<State>& state, const std::string& example, int stop) {
  std::string pending;
  bool tooLong = false;
  char buffer[4096];
  for (;;) {
    if (stop >= 0) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop, POLLIN, 0}};
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      // Stopped by the destructor: returns without setting closed or queuing anything.
      if (ready < 0 || fds[1].revents != 0) return;  // the channel is going: no more lines, no wake-up
      // A stdin that is not open counts as end of input.
      if ((fds[0].revents & POLLNVAL) != 0) break;
    }
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c != '\n') {
        // Bytes past kMaxLineBytes are dropped, but the line is still consumed up to its newline
        // and answered with one error.
        if (pending.size() < kMaxLineBytes) {
          pending.push_back(c);
        } else {
          tooLong = true;
        }
        continue;
      }
      Line line;
      if (tooLong) {
        line.error = "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes";
      } else if (pending.find_first_not_of(" \t\r") == std::string::npos) {
        pending.clear();
        continue;
      } else if (const auto first = pending.find_first_not_of(" \t\r");
                 pending.compare(first, pending.find_last_not_of(" \t\r") + 1 - first, "help") == 0) {
        // A person typing "help" gets the commands, as {"cmd":"help"} does.
        line.command = platform::Value::emptyDictionary();
        line.command->set("cmd", "help");
      } else if (pending[first] != '{') {
        // A person typing "tap tag=103" meets the channel's form at once, not a JSON parser's
        // complaint.
        line.error = "this channel takes one JSON object a line, e.g. " + example +
                     " (help or {\"cmd\":\"help\"} lists the commands)";
      } else {
        std::string why;
        auto value = platform::Json::parse(pending, &why);
        if (!value) {
          line.error = "not JSON: " + why;
        } else if (!value->isDictionary()) {
          line.error = "a command is a JSON object";
        } else {
          line.command = std::move(*value);
        }
      }
      pending.clear();
      tooLong = false;
      // Copied under the lock and called outside it, so the callback can take the mutex, for
      // example through next().
      std::function<void()> wake;
      {
        std::lock_guard lock(state->mutex);
        state->lines.push_back(std::move(line));
        wake = state->wakeUp;
      }
      state->arrived.notify_all();
      if (wake) wake();
    }
  }
  // End of input or a read error: closed is set, yet lines queued before stay for next().
  std::function<void()> wake;
  {
    std::lock_guard lock(state->mutex);
    state->closed = true;
    wake = state->wakeUp;
  }
  state->arrived.notify_all();
  if (wake) wake();
}

// Waits up to wait; gives nullopt on timeout, or when closed with nothing queued.
std::optional<ControlChannel::Line> ControlChannel::next(std::chrono::milliseconds wait) {
  std::unique_lock lock(state_->mutex);
  state_->arrived.wait_for(lock, wait, [this] { return !state_->lines.empty() || state_->closed; });
  if (state_->lines.empty()) return std::nullopt;
  Line line = std::move(state_->lines.front());
  state_->lines.pop_front();
  return line;
}

bool ControlChannel::closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed && state_->lines.empty();
}

void ControlChannel::setWakeUp(std::function<void()> wakeUp) {
  std::lock_guard lock(state_->mutex);
  state_->wakeUp = std::move(wakeUp);
}

void ControlChannel::send(const platform::Value& answer) {
  auto text = platform::Json::write(answer);
  // A fixed valid JSON text, so the driver always gets one line per answer.
  if (!text) text = R"({"ok":false,"error":"the answer cannot be written as JSON"})";
  text->push_back('\n');
  std::lock_guard lock(sendMutex_);
  size_t done = 0;
  // Partial writes continue from done; a failed write drops the rest. After the destructor
  // answerFd_ is -1, so nothing is written.
  while (answerFd_ >= 0 && done < text->size()) {
    const ssize_t n = ::write(answerFd_, text->data() + done, text->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

platform::Value ControlChannel::ok(const platform::Value& command, platform::Value result) {
  platform::Value answer = platform::Value::emptyDictionary();
  // The request key is echoed so the driver can pair this answer with its command.
  if (const auto* request = command.isDictionary() ? command.find(kRequestKey) : nullptr)
    answer.set(kRequestKey, *request);
  answer.set("ok", true);
  answer.set("result", std::move(result));
  return answer;
}

platform::Value ControlChannel::error(const platform::Value& command, const std::string& why) {
  platform::Value answer = platform::Value::emptyDictionary();
  if (const auto* request = command.isDictionary() ? command.find(kRequestKey) : nullptr)
    answer.set(kRequestKey, *request);
  answer.set("ok", false);
  answer.set("error", why);
  return answer;
}

namespace control {

std::string text(const platform::Value& command, const char* key, const std::string& fallback) {
  const auto* v = command.isDictionary() ? command.find(key) : nullptr;
  if (v && v->isString()) return v->string();
  // A number where text is expected (an account typed as 10001) stands for its digits.
  if (v && v->isNumber()) return platform::Json::write(*v).value_or(fallback);
  return fallback;
}

int64_t integer(const platform::Value& command, const char* key, int64_t fallback) {
  const auto* v = command.isDictionary() ? command.find(key) : nullptr;
  return v && v->isNumber() ? v->int64Value() : fallback;
}

double number(const platform::Value& command, const char* key, double fallback) {
  const auto* v = command.isDictionary() ? command.find(key) : nullptr;
  return v && v->isNumber() ? v->doubleValue() : fallback;
}

bool has(const platform::Value& command, const char* key) {
  return command.isDictionary() && command.find(key) != nullptr;
}

std::string shortened(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t cut = maxBytes;
  // Back to the first byte of a character (continuation bytes are 10xxxxxx).
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

}  // namespace control

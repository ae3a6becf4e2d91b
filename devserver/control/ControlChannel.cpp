#include "devserver/control/ControlChannel.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/foundation/Json.h"

ControlChannel::ControlChannel() {
  std::fflush(stdout);
  answerFd_ = ::dup(STDOUT_FILENO);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  reader_ = std::thread([this] { readLoop(); });
}

ControlChannel::~ControlChannel() {
  // The reader stops at end of input; a driver that still holds the pipe open is not waited for.
  if (reader_.joinable()) reader_.detach();
  std::lock_guard lock(sendMutex_);
  if (answerFd_ >= 0) ::close(answerFd_);
  answerFd_ = -1;
}

void ControlChannel::readLoop() {
  std::string pending;
  bool tooLong = false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c != '\n') {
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
      std::function<void()> wake;
      {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        wake = wakeUp_;
      }
      arrived_.notify_all();
      if (wake) wake();
    }
  }
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    wake = wakeUp_;
  }
  arrived_.notify_all();
  if (wake) wake();
}

std::optional<ControlChannel::Line> ControlChannel::next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, wait, [this] { return !lines_.empty() || closed_; });
  if (lines_.empty()) return std::nullopt;
  Line line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

bool ControlChannel::closed() const {
  std::lock_guard lock(mutex_);
  return closed_ && lines_.empty();
}

void ControlChannel::setWakeUp(std::function<void()> wakeUp) {
  std::lock_guard lock(mutex_);
  wakeUp_ = std::move(wakeUp);
}

void ControlChannel::send(const platform::Value& answer) {
  auto text = platform::Json::write(answer);
  if (!text) text = R"({"ok":false,"error":"the answer cannot be written as JSON"})";
  text->push_back('\n');
  std::lock_guard lock(sendMutex_);
  size_t done = 0;
  while (answerFd_ >= 0 && done < text->size()) {
    const ssize_t n = ::write(answerFd_, text->data() + done, text->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

platform::Value ControlChannel::ok(const platform::Value& command, platform::Value result) {
  platform::Value answer = platform::Value::emptyDictionary();
  if (const auto* id = command.isDictionary() ? command.find("id") : nullptr) answer.set("id", *id);
  answer.set("ok", true);
  answer.set("result", std::move(result));
  return answer;
}

platform::Value ControlChannel::error(const platform::Value& command, const std::string& why) {
  platform::Value answer = platform::Value::emptyDictionary();
  if (const auto* id = command.isDictionary() ? command.find("id") : nullptr) answer.set("id", *id);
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

}  // namespace control

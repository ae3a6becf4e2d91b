#pragma once
// KSTraceString_: a growing, time-stamped text in which a request, a session, the session manager
// or the login manager notes what happened to it, entry by entry ("|" after each), so that a
// failure report can carry the story. Outside text goes in as an argument, never as the format.
// Safe from several threads (a request writes it on the request thread and on its delivery queue).

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <string_view>

class KSTraceString_ {
 public:
  static constexpr char kSeparator = '|';

  KSTraceString_() = default;
  KSTraceString_(const KSTraceString_& other) : trace_(other.trace()) {}
  KSTraceString_& operator=(const KSTraceString_& other) {
    if (this != &other) setTrace(other.trace());
    return *this;
  }
  virtual ~KSTraceString_() = default;

  void reset() {
    std::lock_guard lock(mutex_);
    trace_.clear();
  }
  // Appends the text, then the separator.
  void traceStr(std::string_view text) { traceText(text, false); }
  template <typename... Args>
  void traceFormat(fmt::format_string<Args...> format, Args&&... args) {
    traceFormatted(format, fmt::make_format_args(args...), false);
  }
  // As traceFormat, with "(time:%.4f)" between the text and the separator.
  template <typename... Args>
  void traceFormatWithTime(fmt::format_string<Args...> format, Args&&... args) {
    traceFormatted(format, fmt::make_format_args(args...), true);
  }
  // The common step of the two above: the entry is formatted straight onto the text.
  void traceFormatted(fmt::string_view format, fmt::format_args args, bool withTime);
  void traceText(std::string_view text, bool withTime);
  // Appends "(time:%.4f)": seconds since 2001-01-01 UTC.
  void traceTime();
  // The local time now as "dd号HH:mm:ss.SSS".
  static std::string visiableTimeString();

  // A copy of the text so far.
  std::string trace() const {
    std::lock_guard lock(mutex_);
    return trace_;
  }
  void setTrace(std::string trace) {
    std::lock_guard lock(mutex_);
    trace_ = std::move(trace);
  }

 private:
  mutable std::mutex mutex_;
  std::string trace_;
};

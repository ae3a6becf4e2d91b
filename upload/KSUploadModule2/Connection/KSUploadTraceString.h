#pragma once
// A text that records what happened to an upload, entry by entry: "text(time:%.4f)|" or "text|".
// Bounded: past kMaxTraceBytes the oldest entries go (the latest ones tell why an upload failed,
// and the whole text is copied into every usage report). Belongs to its owner's thread.

#include <cstdarg>
#include <string>

class KSUploadTraceString {
 public:
  static constexpr size_t kMaxTraceBytes = 8192;

  virtual ~KSUploadTraceString() = default;

  void traceStr(const std::string& text);
  void traceFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void traceFormatArgs(const char* format, va_list args, bool withTime = true);
  void traceFormatNT(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void traceTime();

  const std::string& trace() const { return trace_; }
  void setTrace(std::string text) {
    trace_ = std::move(text);
    bound();
  }

 private:
  void bound();
  std::string trace_;
};


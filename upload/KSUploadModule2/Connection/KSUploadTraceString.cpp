#include "upload/KSUploadModule2/Connection/KSUploadTraceString.h"

#include <cstdio>
#include <vector>

#include "platform/foundation/Clock.h"

namespace {
std::string stamp() {
  char text[64];
  std::snprintf(text, sizeof text, "(time:%.4f)", platform::Clock::timeIntervalSinceReferenceDate());
  return text;
}
}  // namespace

void KSUploadTraceString::traceStr(const std::string& text) { trace_ += text + stamp() + "|"; }

void KSUploadTraceString::traceFormatArgs(const char* format, va_list args, bool withTime) {
  if (!format) return;
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return;
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  trace_.append(buffer.data(), static_cast<size_t>(n));
  if (withTime) trace_ += stamp();
  trace_ += "|";
}

void KSUploadTraceString::traceFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  traceFormatArgs(format, args, true);
  va_end(args);
}

void KSUploadTraceString::traceFormatNT(const char* format, ...) {
  va_list args;
  va_start(args, format);
  traceFormatArgs(format, args, false);
  va_end(args);
}

void KSUploadTraceString::traceTime() { trace_ += stamp(); }


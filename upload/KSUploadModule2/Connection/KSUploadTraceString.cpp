/*
 * Appends entries to the trace text, each closed by "|" and, except in the NT variants, preceded
 * by a time stamp from the platform clock. Every append ends in bound(), which trims the oldest
 * entries once the text passes kMaxTraceBytes.
 */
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

void KSUploadTraceString::bound() {
  if (trace_.size() <= kMaxTraceBytes) return;
  // Down to three quarters at once, so a long retry loop trims once per many entries; the cut
  // lands after an entry's separator.
  size_t cut = trace_.size() - kMaxTraceBytes * 3 / 4;
  // Example: with an 8300-byte text, cut = 8300 - 6144 = 2156. The search starts one byte earlier,
  // so a "|" at 2155 still counts. Everything through the found bar is erased; with no bar at all,
  // the whole text goes.
  const size_t bar = trace_.find('|', cut - 1);
  cut = bar == std::string::npos ? trace_.size() : bar + 1;
  trace_.erase(0, cut);
}

void KSUploadTraceString::traceStr(const std::string& text) {
  trace_ += text + stamp() + "|";
  bound();
}

void KSUploadTraceString::traceFormatArgs(const char* format, va_list args, bool withTime) {
  if (!format) return;
  va_list copy;
  va_copy(copy, args);
  // This first pass only measures the length. It runs on a copy because a va_list cannot be walked
  // twice.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // On a formatting failure nothing is appended, not even the separator.
  if (n < 0) return;
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  trace_.append(buffer.data(), static_cast<size_t>(n));
  if (withTime) trace_ += stamp();
  trace_ += "|";
  bound();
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

void KSUploadTraceString::traceTime() {
  trace_ += stamp();
  bound();
}


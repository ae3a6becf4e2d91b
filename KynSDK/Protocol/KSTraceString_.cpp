/*
 * Appends entries to the trace text under its mutex, each ended by the separator, with an optional
 * clock stamp.
 */
#include "KynSDK/Protocol/KSTraceString_.h"

#include <iterator>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"

void KSTraceString_::traceText(std::string_view text, bool withTime) {
  std::string time;
  // The stamp is formatted before the lock is taken, so the lock covers only the appends.
  if (withTime) time = fmt::format("(time:{:.4f})", platform::Clock::timeIntervalSinceReferenceDate());
  std::lock_guard lock(mutex_);
  trace_.append(text);
  trace_ += time;
  trace_.push_back(kSeparator);
}

void KSTraceString_::traceFormatted(fmt::string_view format, fmt::format_args args, bool withTime) {
  const double time = withTime ? platform::Clock::timeIntervalSinceReferenceDate() : 0;
  std::lock_guard lock(mutex_);
  const size_t before = trace_.size();
  // Formatting can throw partway through; the text is cut back to its earlier size before the
  // exception goes on.
  try {
    fmt::vformat_to(std::back_inserter(trace_), format, args);
  } catch (...) {
    trace_.resize(before);  // no half entry
    throw;
  }
  if (withTime) fmt::format_to(std::back_inserter(trace_), "(time:{:.4f})", time);
  trace_.push_back(kSeparator);
}

// Adds only a stamp with no separator, so it runs straight into whatever is appended next.
void KSTraceString_::traceTime() {
  std::string time = fmt::format("(time:{:.4f})", platform::Clock::timeIntervalSinceReferenceDate());
  std::lock_guard lock(mutex_);
  trace_ += time;
}

std::string KSTraceString_::visiableTimeString() {
  return platform::Calendar::autoupdatingCurrent()->format(platform::Date::now(), "dd号HH:mm:ss.SSS");
}

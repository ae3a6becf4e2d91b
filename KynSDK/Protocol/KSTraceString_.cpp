#include "KynSDK/Protocol/KSTraceString_.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"

void KSTraceString_::traceText(std::string_view text, bool withTime) {
  std::string time;
  if (withTime) time = fmt::format("(time:{:.4f})", platform::Clock::timeIntervalSinceReferenceDate());
  std::lock_guard lock(mutex_);
  trace_.append(text);
  trace_ += time;
  trace_.push_back(kSeparator);
}

void KSTraceString_::traceTime() {
  std::string time = fmt::format("(time:{:.4f})", platform::Clock::timeIntervalSinceReferenceDate());
  std::lock_guard lock(mutex_);
  trace_ += time;
}

std::string KSTraceString_::visiableTimeString() {
  return platform::Calendar::autoupdatingCurrent()->format(platform::Date::now(), "dd号HH:mm:ss.SSS");
}

#include "KynSDK/Protocol/KSTraceString_.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"

void KSTraceString_::traceText(std::string_view text, bool withTime) {
  trace_.append(text);
  if (withTime) traceTime();
  trace_.push_back(kSeparator);
}

void KSTraceString_::traceTime() {
  trace_ += fmt::format("(time:{:.4f})", platform::Clock::timeIntervalSinceReferenceDate());
}

std::string KSTraceString_::visiableTimeString() {
  return platform::Calendar::autoupdatingCurrent()->format(platform::Date::now(), "dd号HH:mm:ss.SSS");
}

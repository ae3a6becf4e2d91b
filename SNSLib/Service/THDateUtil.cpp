#include "SNSLib/Service/THDateUtil.h"

#include <atomic>

namespace {
std::atomic<double> gOffset{0};
}

void THDateUtil::setTimeintervalOffset(double seconds) { gOffset = seconds; }
double THDateUtil::timeintervalOffset() { return gOffset; }
platform::Date THDateUtil::serverDate() { return platform::Date(platform::Date::now().timeIntervalSince1970() + gOffset); }
double THDateUtil::serverTimestamp() { return platform::Date::now().timeIntervalSince1970() + gOffset; }
void THDateUtil::resetForTesting() { gOffset = 0; }

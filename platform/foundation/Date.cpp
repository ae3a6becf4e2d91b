/*
 * Both time-dependent members read wall time from the installed Clock, so an installed ManualClock
 * moves them too.
 */
#include "platform/foundation/Date.h"

#include "platform/foundation/Clock.h"

namespace platform {

Date Date::now() { return Date(Clock::wallTime()); }

double Date::timeIntervalSinceNow() const { return seconds_ - Clock::wallTime(); }

}  // namespace platform

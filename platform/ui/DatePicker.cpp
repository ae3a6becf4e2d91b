/*
 * Keeps a picked date inside optional minimum and maximum bounds by passing every change through
 * clamped. Only spinToDate notifies targets with ValueChanged, and only when the clamped date
 * differs from the current one.
 */
#include "platform/ui/DatePicker.h"

#include <fmt/format.h>

namespace platform {

DatePicker::DatePicker() : DatePicker(Rect(0, 0, 320, 216)) {}

DatePicker::DatePicker(const Rect& frame) : Control(frame), date_(platform::Date::now()) {}

// Minimum is applied before maximum, so crossed bounds give the maximum: with minimum 10, maximum
// 5 and d 7, d becomes 10 and then 5.
platform::Date DatePicker::clamped(platform::Date d) const {
  if (minimum_ && d < *minimum_) d = *minimum_;
  if (maximum_ && d > *maximum_) d = *maximum_;
  return d;
}

void DatePicker::setDate(platform::Date date, bool animated) {
  (void)animated;
  date_ = clamped(date);
  setNeedsDisplay();
}

void DatePicker::setMinimumDate(std::optional<platform::Date> d) {
  minimum_ = d;
  date_ = clamped(date_);
}

void DatePicker::setMaximumDate(std::optional<platform::Date> d) {
  maximum_ = d;
  date_ = clamped(date_);
}

void DatePicker::spinToDate(platform::Date date) {
  platform::Date d = clamped(date);
  // Compares the clamped date, so spinning past a bound the picker already sits on sends nothing.
  if (d == date_) return;
  date_ = d;
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEvents::ValueChanged);
}

void DatePicker::appendDescription(std::string& line) const {
  Control::appendDescription(line);
  line += fmt::format(" date={:.0f}", date_.timeIntervalSince1970());
}

}  // namespace platform

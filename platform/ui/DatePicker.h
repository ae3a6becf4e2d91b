#pragma once
// A date picker (time, date, date and time, count-down). A person spins its wheels to a date: the
// date is kept inside the minimum and maximum and ValueChanged goes to the targets when it changed.
// Dates set in code send nothing.

#include <cstdint>
#include <optional>

#include "platform/foundation/Date.h"
#include "platform/ui/Control.h"

namespace platform {

enum class DatePickerMode : int32_t { Time = 0, Date = 1, DateAndTime = 2, CountDownTimer = 3 };

class DatePicker : public Control {
 public:
  DatePicker();
  explicit DatePicker(const Rect& frame);

  DatePickerMode datePickerMode() const { return mode_; }
  void setDatePickerMode(DatePickerMode m) { mode_ = m; }
  platform::Date date() const { return date_; }
  void setDate(platform::Date date, bool animated = false);
  std::optional<platform::Date> minimumDate() const { return minimum_; }
  void setMinimumDate(std::optional<platform::Date> d);
  std::optional<platform::Date> maximumDate() const { return maximum_; }
  void setMaximumDate(std::optional<platform::Date> d);
  int64_t minuteInterval() const { return minuteInterval_; }
  void setMinuteInterval(int64_t m) { minuteInterval_ = m < 1 ? 1 : m; }
  double countDownDuration() const { return countDownDuration_; }
  void setCountDownDuration(double s) { countDownDuration_ = s; }

  void spinToDate(platform::Date date);

 protected:
  void appendDescription(std::string& line) const override;

 private:
  platform::Date clamped(platform::Date d) const;

  DatePickerMode mode_ = DatePickerMode::DateAndTime;
  platform::Date date_;
  std::optional<platform::Date> minimum_;
  std::optional<platform::Date> maximum_;
  int64_t minuteInterval_ = 1;
  double countDownDuration_ = 0;
};

}  // namespace platform

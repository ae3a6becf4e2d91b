#pragma once
// SLBirthdayOperator: the next occurrence of a yearly day (a birthday, an anniversary), in the
// solar or the Chinese lunar calendar, counted in whole days from a current day, with the number
// of years that occurrence completes. Every date is read in the device's calendar
// (SLDateUtil::defaultCalendar()). Class operations only.

#include <cstdint>
#include <optional>

#include "platform/foundation/Date.h"

class SLBirthdayOperator {
 public:
  SLBirthdayOperator() = delete;

  // Days from the start of the current day to the start of the next occurrence (0: today), and
  // the years that occurrence completes (never below 0). A solar 29 February falls on 1 March in
  // a common year; a lunar day follows the lunar calendar's repair (a missing leap month gives the
  // regular month, day 30 of a short month the first day of the next month). False, with days and
  // years 0, when a lunar day or the current day has no lunar date, or when the next occurrence
  // would leave the lunar calendar's table.
  static bool getRemindDays(int32_t& days, platform::Date birthday, bool isLunarDate, int32_t& howOld,
                            platform::Date currentDate);
  // The days; the years through howOld. Nothing when there is no next occurrence.
  static std::optional<int32_t> remindDaysForBirthday(platform::Date birthday, bool isLunarDate, int32_t& howOld,
                                                      platform::Date currentDate);
  // The years (0 when there is no next occurrence).
  static int32_t howOldForBirthday(platform::Date birthday, bool isLunarDate, platform::Date currentDate);
  // The date of the next occurrence (00:00 of its day); nothing as above.
  static std::optional<platform::Date> nextDateForBirthday(platform::Date birthday, bool isLunarDate,
                                                          int32_t& howOld, platform::Date currentDate);
};

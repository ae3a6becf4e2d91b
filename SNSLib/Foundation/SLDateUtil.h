#pragma once
// Date helpers shared by the whole app: formatting and parsing with date patterns, day
// boundaries, calendar arithmetic and relative descriptions, all on the device's calendar.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

class SLDateUtil {
 public:
  // Calendar units understood by dateWithDistance(); any other value counts days.
  static constexpr uint32_t kUnitYear = 4;
  static constexpr uint32_t kUnitMonth = 8;
  static constexpr uint32_t kUnitDay = 16;
  static constexpr uint32_t kUnitHour = 32;
  static constexpr uint32_t kUnitMinute = 64;
  static constexpr uint32_t kUnitSecond = 128;

  // The device's calendar (follows the device's time zone), taken on first use and kept.
  static std::shared_ptr<platform::Calendar> defaultCalendar();

  // The date written with the pattern in the device's zone; no pattern gives "".
  static std::string convertToStringFromDate(platform::Date date, const std::optional<std::string>& format);
  // The text read with the pattern in the device's zone; failing that, the text followed by
  // " at 12:00" read as "yyyy-MM-dd 'at' HH:mm"; nothing when both fail.
  static std::optional<platform::Date> convertToDateFromString(const std::string& text, const std::string& format);

  static platform::Date startOfDate(platform::Date date);
  // 00:00 of the next day.
  static platform::Date endOfDate(platform::Date date);
  // "y-MM-dd HH:mm:ss", "y-MM-dd" and "HH:mm:ss".
  static std::string defaultDateTimeStringWithDate(platform::Date date);
  static std::string defaultDateStringWithDate(platform::Date date);
  static std::string defaultTimeStringWithDate(platform::Date date);

  // Days of the month (0 for a month outside 1..12).
  static int32_t totalDaysInYear(int32_t year, int32_t month);
  // Day of the month.
  static uint32_t ordinalityInMonthForDate(platform::Date date);
  // Day within the week, counted from the calendar's first weekday (1..7).
  static uint32_t ordinalityInWeekForDate(platform::Date date);
  static int32_t yearFromDate(platform::Date date);
  static int32_t monthFromDate(platform::Date date);

  // The date with n added to one component (a kUnit* value; any other unit is days); the other
  // components stay and the calendar carries overflow (31 March - 1 month = 3 March).
  static platform::Date dateWithDistance(int32_t n, uint32_t unit, platform::Date date);
  // Whole calendar days from now to the date (negative for the past).
  static int64_t daysDistanceToDate(platform::Date date);

  // "周日" ... "周六" by the date's weekday; weekDayNameFromWeekDay() takes 0..7 (0 gives "").
  static std::string weekdayNameFromDate(platform::Date date);
  static std::string weekDayNameFromWeekDay(int32_t weekday);

  // A date from seconds since 1970 given as a number or a numeric text.
  static platform::Date dateFromUnixTimeStamp(const platform::Value& timestamp);
  // Year, month and day of the first date with the hour, minute and second of the second.
  static platform::Date composeDate(platform::Date date, platform::Date time);
  // Year, month and day equal.
  static bool isDate(platform::Date a, platform::Date b);
  // Hour below 12, or exactly 12:00:00.
  static bool isAMWithDate(platform::Date date);

  // Texts like "刚刚", "3小时前", "6天后" for a date against now or a reference.
  static std::string descriptionForTimeintervalFromDate(platform::Date date);
  static std::string descriptionForTimeintervalFromDate(platform::Date date, platform::Date since);
  static std::string descriptionForTimeintervalFromDate(platform::Date date, platform::Date since, bool isHistoryEvent);

  // 00:00 of that day.
  static platform::Date dateWithYear(int32_t year, int32_t month, int32_t day);
};

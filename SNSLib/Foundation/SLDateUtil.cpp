/*
 * Date helpers built on the auto-updating current calendar, which is made once and shared by every
 * call, so formatting, parsing and date arithmetic all use the same calendar. Most helpers split a
 * date into components, adjust or copy fields and rebuild it, or ask the calendar to compare days.
 * One helper turns a time difference into short relative texts in minutes, hours or days, before
 * or after, and falls back to a full date and time beyond a week.
 */
#include "SNSLib/Foundation/SLDateUtil.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

using platform::Calendar;
using platform::CalendarUnit;
using platform::Date;
using platform::DateComponents;

namespace {

constexpr const char* kWeekdayNames[8] = {"", "周日", "周一", "周二", "周三", "周四", "周五", "周六"};

// Weekday names go through the app's localisation table with themselves as keys; without a
// translation the Chinese text stands.
std::string localizedWeekdayName(const char* name) {
  return name;
}

}  // namespace

std::shared_ptr<Calendar> SLDateUtil::defaultCalendar() {
  // Created on the first call; every later call shares the same calendar object.
  static const std::shared_ptr<Calendar> calendar = Calendar::autoupdatingCurrent();
  return calendar;
}

std::string SLDateUtil::convertToStringFromDate(Date date, const std::optional<std::string>& format) {
  // Passing no format gives an empty text rather than a default format.
  if (!format) return {};
  return defaultCalendar()->format(date, *format);
}

std::optional<Date> SLDateUtil::convertToDateFromString(const std::string& text, const std::string& format) {
  auto calendar = defaultCalendar();
  if (auto date = calendar->parse(text, format)) return date;
  // Fallback for a bare year-month-day text: " at 12:00" is appended and the result is parsed with
  // a fixed format, giving noon of that day.
  return calendar->parse(fmt::format("{} at 12:00", text), "yyyy-MM-dd 'at' HH:mm");
}

Date SLDateUtil::startOfDate(Date date) {
  return defaultCalendar()->startOfDay(date);
}

Date SLDateUtil::endOfDate(Date date) {
  // The end is the start of the following day, so a date lies within the day when it is at or
  // after startOfDate and before this value.
  return defaultCalendar()->startOfNextDay(date);
}

std::string SLDateUtil::defaultDateTimeStringWithDate(Date date) {
  return convertToStringFromDate(date, "y-MM-dd HH:mm:ss");
}

std::string SLDateUtil::defaultDateStringWithDate(Date date) {
  return convertToStringFromDate(date, "y-MM-dd");
}

std::string SLDateUtil::defaultTimeStringWithDate(Date date) {
  return convertToStringFromDate(date, "HH:mm:ss");
}

int32_t SLDateUtil::totalDaysInYear(int32_t year, int32_t month) {
  // Gives the number of days in the given month of that year, as the calendar counts them.
  return defaultCalendar()->daysInMonth(year, month);
}

uint32_t SLDateUtil::ordinalityInMonthForDate(Date date) {
  return static_cast<uint32_t>(defaultCalendar()->components(date).day);
}

uint32_t SLDateUtil::ordinalityInWeekForDate(Date date) {
  // The position of the date's day within its week, as the calendar reports it.
  return static_cast<uint32_t>(defaultCalendar()->ordinalityOfDayInWeek(date));
}

int32_t SLDateUtil::yearFromDate(Date date) {
  return defaultCalendar()->components(date).year;
}

int32_t SLDateUtil::monthFromDate(Date date) {
  return defaultCalendar()->components(date).month;
}

Date SLDateUtil::dateWithDistance(int32_t n, uint32_t unit, Date date) {
  auto calendar = defaultCalendar();
  DateComponents c = calendar->components(date);
  switch (unit) {
    case kUnitYear:
      c.year += n;
      break;
    case kUnitMonth:
      c.month += n;
      break;
    case kUnitHour:
      c.hour += n;
      break;
    case kUnitMinute:
      c.minute += n;
      break;
    case kUnitSecond:
      c.second += n;
      break;
    default:
      // Any unit value not listed above, the day unit included, adds n days.
      c.day += n;
      break;
  }
  // The calendar rebuilds the components into a date; only the chosen field was changed.
  return calendar->date(c);
}

int64_t SLDateUtil::daysDistanceToDate(Date date) {
  auto calendar = defaultCalendar();
  Date now = Date::now();
  double seconds = date.timeIntervalSince(now);
  // Starts from the elapsed time in 86400-second steps, truncated toward zero. A date 36 hours
  // ahead gives n = 1, and the loops below keep 1, because adding one calendar day stays before
  // the date while adding two passes it.
  int64_t n = static_cast<int64_t>(std::trunc(seconds / 86400.0));
  // A day of the calendar may be longer or shorter than 86400 s: settle on whole calendar days.
  if (seconds >= 0) {
    while (n > 0 && calendar->dateByAdding(CalendarUnit::Day, n, now) > date) --n;
    while (calendar->dateByAdding(CalendarUnit::Day, n + 1, now) <= date) ++n;
  } else {
    while (n < 0 && calendar->dateByAdding(CalendarUnit::Day, n, now) < date) ++n;
    while (calendar->dateByAdding(CalendarUnit::Day, n - 1, now) >= date) --n;
  }
  // Positive for a date ahead of now and negative for one before, counting whole calendar days
  // only.
  return n;
}

std::string SLDateUtil::weekdayNameFromDate(Date date) {
  return weekDayNameFromWeekDay(defaultCalendar()->components(date).weekday);
}

std::string SLDateUtil::weekDayNameFromWeekDay(int32_t weekday) {
  // Values outside 0 to 7 return an empty text without touching the table; 1 to 7 pick the seven
  // names in table order.
  if (weekday < 0 || weekday > 7) return {};
  return localizedWeekdayName(kWeekdayNames[weekday]);
}

Date SLDateUtil::dateFromUnixTimeStamp(const platform::Value& timestamp) {
  // The value is read as seconds since 1970, with fractions kept.
  return Date::fromTimeIntervalSince1970(timestamp.doubleValue());
}

Date SLDateUtil::composeDate(Date date, Date time) {
  auto calendar = defaultCalendar();
  DateComponents day = calendar->components(date);
  DateComponents clock = calendar->components(time);
  day.hour = clock.hour;
  day.minute = clock.minute;
  day.second = clock.second;
  // Takes the year, month and day from date, and the hour, minute and second from time.
  return calendar->date(day);
}

bool SLDateUtil::isDate(Date a, Date b) {
  // True when both dates fall on the same calendar day, not only when they are equal instants.
  return defaultCalendar()->isDateInSameDay(a, b);
}

bool SLDateUtil::isAMWithDate(Date date) {
  DateComponents c = defaultCalendar()->components(date);
  // Exactly 12:00:00 still counts as morning, while 12:00:01 does not.
  return c.hour < 12 || (c.hour == 12 && c.minute == 0 && c.second == 0);
}

std::string SLDateUtil::descriptionForTimeintervalFromDate(Date date) {
  return descriptionForTimeintervalFromDate(date, Date::now(), false);
}

std::string SLDateUtil::descriptionForTimeintervalFromDate(Date date, Date since) {
  return descriptionForTimeintervalFromDate(date, since, false);
}

std::string SLDateUtil::descriptionForTimeintervalFromDate(Date date, Date since, bool isHistoryEvent) {
  double x = date.timeIntervalSince(since);
  // For history events any time at or after since reads as "just now". Otherwise, a difference
  // under a minute either way gets its own word, and exactly zero gets its own.
  if (isHistoryEvent && x >= 0) return "刚刚";
  if (x > 0 && x < 60) return "即将";
  if (x > -60 && x < 0) return "刚刚";
  if (x == 0) return "正在进行";
  // Whole minutes of the difference with the sign dropped: x = -3700 s gives m = 61, so the result
  // is 61 / 60 = 1 hour with the "before" suffix.
  int64_t m = std::llabs(static_cast<int64_t>(std::trunc(x / 60.0)));
  const char* suffix = x > 0 ? "后" : "前";
  if (m <= 59) return fmt::format("{}分钟{}", m, suffix);
  if (m <= 1439) return fmt::format("{}小时{}", m / 60, suffix);
  // 10079 minutes is one minute short of seven days; beyond that, the full date and time are shown
  // instead.
  if (m <= 10079) return fmt::format("{}天{}", m / 1440, suffix);
  return defaultDateTimeStringWithDate(date);
}

Date SLDateUtil::dateWithYear(int32_t year, int32_t month, int32_t day) {
  DateComponents c;
  c.year = year;
  c.month = month;
  c.day = day;
  // Hour, minute and second keep their default values in the components.
  return defaultCalendar()->date(c);
}

#pragma once
// platform::Calendar: the Gregorian wall-clock calendar in one time zone. Every question about
// days, months, weekdays and date texts goes through it, so tests can fix the zone.
//
// A calendar either follows the device's time zone (Calendar::defaultTimeZone(), settable by the
// host or a test, like the phone's "auto-updating current calendar") or has a zone of its own.
// Date patterns are Unicode patterns ("y-MM-dd", "HH:mm", "yyyy年MM月dd日") formatted and parsed
// with ICU in the calendar's zone and locale. Thread-safe.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"

namespace platform {

// Year to second of a date in a calendar, with its weekday (1 = Sunday ... 7 = Saturday).
// Turning components into a date is lenient: a field out of its range carries into the next
// larger one (day 32 of January is 1 February, month 0 is December of the year before).
struct DateComponents {
  int year = 1;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 0;  // filled by Calendar::components(); ignored when making a date

  bool operator==(const DateComponents&) const = default;
};

enum class CalendarUnit { Year, Month, Day, Hour, Minute, Second, WeekOfYear };

class Calendar {
 public:
  // A calendar that follows the device's time zone.
  Calendar();
  // A calendar fixed to a zone (an IANA identifier such as "Asia/Shanghai"); an unknown
  // identifier leaves it following the device's zone.
  explicit Calendar(std::string_view timeZone);
  Calendar(const Calendar& other);
  Calendar& operator=(const Calendar& other);
  ~Calendar();

  // The shared calendar that follows the device's time zone and locale.
  static std::shared_ptr<Calendar> autoupdatingCurrent();

  // The device's time zone (the host's zone unless set). An unknown identifier is refused.
  static std::string defaultTimeZone();
  static bool setDefaultTimeZone(std::string_view identifier);
  // Back to the host's zone and the default locale (tests).
  static void resetDefaults();
  // The device's locale for date texts ("zh_CN" unless set).
  static std::string defaultLocale();
  static void setDefaultLocale(std::string_view locale);
  static bool isKnownTimeZone(std::string_view identifier);
  // Changes whenever the device's time zone or locale is set or reset: a text made for the
  // device's zone stays good while this stays the same (read without a lock).
  static uint64_t defaultsGeneration();

  // The zone in effect (the device's when this calendar follows it).
  std::string timeZone() const;
  // Fixes the zone; "" follows the device's zone again. An unknown identifier is refused.
  bool setTimeZone(std::string_view identifier);
  bool followsDeviceTimeZone() const;
  // Seconds east of UTC at the given instant.
  int secondsFromGMT(Date date) const;

  // The first day of a week: 1 = Sunday (the default) ... 7 = Saturday; other values give 1.
  int firstWeekday() const;
  void setFirstWeekday(int weekday);

  DateComponents components(Date date) const;
  // The instant of the components in this zone (lenient, see DateComponents). A wall time that a
  // daylight-saving change skips moves forward by the size of the gap.
  Date date(const DateComponents& components) const;
  // The date with n units added by calendar rules: adding a month to 31 January gives the last
  // day of February.
  Date dateByAdding(CalendarUnit unit, int64_t n, Date date) const;
  // Each non-zero field of delta added in turn, from year down to second.
  Date dateByAdding(const DateComponents& delta, Date date) const;

  // 00:00 of the date's day (the first instant of the day where midnight is skipped).
  Date startOfDay(Date date) const;
  // The first instant of the next day.
  Date startOfNextDay(Date date) const;
  bool isDateInSameDay(Date a, Date b) const;
  // Day's place in its week counted from firstWeekday() (1..7).
  int ordinalityOfDayInWeek(Date date) const;
  // Days of a month (28..31); 0 for a month outside 1..12.
  int daysInMonth(int year, int month) const;

  // The date written with a Unicode pattern in this calendar's zone and the device's locale.
  std::string format(Date date, std::string_view pattern) const;
  // The text read with a Unicode pattern in this calendar's zone; the whole text must match.
  // Fields the pattern lacks take their values from 1970-01-01 00:00:00.
  std::optional<Date> parse(std::string_view text, std::string_view pattern) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform

#pragma once
// A date of the Chinese lunisolar calendar. The year is numbered like the solar year in which
// its first day falls; a leap month carries the number of the month it follows.

#include <cstdint>

class SLLunarDate {
 public:
  SLLunarDate() = default;
  // A date with those fields and the time 00:00:00.
  static SLLunarDate lunarDateWithYear(int32_t year, int32_t month, int32_t day, bool isLeap);

  bool isLeapMonth() const { return isLeapMonth_; }
  void setIsLeapMonth(bool leap) { isLeapMonth_ = leap; }
  int32_t year() const { return year_; }
  void setYear(int32_t year) { year_ = year; }
  int32_t month() const { return month_; }
  void setMonth(int32_t month) { month_ = month; }
  int32_t day() const { return day_; }
  void setDay(int32_t day) { day_ = day; }
  // Carried through conversions unchanged.
  int32_t hour() const { return hour_; }
  void setHour(int32_t hour) { hour_ = hour; }
  int32_t minute() const { return minute_; }
  void setMinute(int32_t minute) { minute_ = minute; }
  int32_t second() const { return second_; }
  void setSecond(int32_t second) { second_ = second; }

  // Move the date forward in place by n days, months or years (increaseYear also backward).
  // A move that would leave the calendar's table (past lunar 2049, or before 1901) is refused:
  // the date stays as it is and an error line is logged. n = 0 changes nothing, and so does a
  // negative n for days and months.
  void increaseDay(int32_t n);
  void increaseMonth(int32_t n);
  void increaseYear(int32_t n);
  // Repairs fields that do not exist in the calendar: a month above 12 carries into the next
  // year, a leap flag on a month that is not the year's leap month is dropped, and a day past
  // the end of its month carries into the following months. When the repair would leave the
  // table the date stays as it is and the answer is false.
  bool makeMeaningful();

  bool operator==(const SLLunarDate&) const = default;

 private:
  bool isLeapMonth_ = false;
  int32_t year_ = 0;
  int32_t month_ = 0;
  int32_t day_ = 0;
  int32_t hour_ = 0;
  int32_t minute_ = 0;
  int32_t second_ = 0;
};

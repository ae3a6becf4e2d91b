/*
 * Finds the next yearly occurrence of a birthday in the solar or the lunar calendar, and the age
 * that occurrence completes. Both dates are first cut to the start of their day. A helper then
 * compares month and day to choose this year's or next year's occurrence. Every public call goes
 * through nextDateForBirthday, and getRemindDays turns the result into a day count.
 */
#include "SNSLib/Calendar/SLBirthdayOperator.h"

#include <cmath>

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/Foundation/SLDateUtil.h"

namespace {

constexpr double kBirthdayOperatorSecondsPerDay = 86400.0;

// The solar occurrence on or after the current day.
std::optional<platform::Date> birthdayOperatorSolarTarget(platform::Date birthday, platform::Date today,
                                                          int32_t& years) {
  auto calendar = SLDateUtil::defaultCalendar();
  const platform::DateComponents a = calendar->components(birthday);
  const platform::DateComponents t = calendar->components(today);
  // Starts as the plain difference of calendar years and rises by one when this year's occurrence
  // is behind; e.g. born 1990-05-10, today 2024-05-11: 34, then 35 with target 2025-05-10.
  years = t.year - a.year;
  int targetYear = t.year;
  // Only a strictly earlier month and day counts as passed, so a birthday on today's month and day
  // gives today and 0 days.
  if (a.month < t.month || (a.month == t.month && a.day < t.day)) {
    ++years;
    targetYear = t.year + 1;
  }
  platform::DateComponents target;
  target.year = targetYear;
  target.month = a.month;
  target.day = a.day;
  return calendar->date(target);
}

std::optional<platform::Date> birthdayOperatorLunarTarget(platform::Date birthday, platform::Date today,
                                                          int32_t& years) {
  const auto la = SLLunarCalendarUtil::lunarDateFromSolarDate(birthday);
  const auto lt = SLLunarCalendarUtil::lunarDateFromSolarDate(today);
  if (!la || !lt) return std::nullopt;
  years = lt->year() - la->year();
  bool passed = false;
  const auto compareDays = [&] { passed = la->day() < lt->day(); };
  if (la->month() < lt->month()) {
    passed = true;
  } else if (la->month() > lt->month()) {
    passed = false;
  } else if (la->isLeapMonth()) {
    if (lt->isLeapMonth() || SLLunarCalendarUtil::lunarLeapMonthForYear(lt->year()) != la->month()) {
      compareDays();
    } else {
      passed = false;  // the leap month of this number is still ahead this year
    }
  } else if (lt->isLeapMonth()) {
    passed = true;
  } else {
    compareDays();
  }
  int32_t targetYear = lt->year();
  if (passed) {
    ++years;
    ++targetYear;
  }
  SLLunarDate target = SLLunarDate::lunarDateWithYear(targetYear, la->month(), la->day(), la->isLeapMonth());
  return SLLunarCalendarUtil::dateFromLunarDate(target);
}

}  // namespace

std::optional<platform::Date> SLBirthdayOperator::nextDateForBirthday(platform::Date birthday, bool isLunarDate,
                                                                     int32_t& howOld, platform::Date currentDate) {
  howOld = 0;
  // Both instants are cut to 00:00 so the time of day of either never changes the result.
  const platform::Date a = SLDateUtil::startOfDate(birthday);
  const platform::Date t = SLDateUtil::startOfDate(currentDate);
  int32_t years = 0;
  auto target = isLunarDate ? birthdayOperatorLunarTarget(a, t, years) : birthdayOperatorSolarTarget(a, t, years);
  if (!target) return std::nullopt;
  // A birthday later than the current day makes the difference negative; it is reported as 0.
  howOld = years < 0 ? 0 : years;
  return SLDateUtil::startOfDate(*target);
}

bool SLBirthdayOperator::getRemindDays(int32_t& days, platform::Date birthday, bool isLunarDate, int32_t& howOld,
                                       platform::Date currentDate) {
  days = 0;
  auto target = nextDateForBirthday(birthday, isLunarDate, howOld, currentDate);
  if (!target) return false;
  const platform::Date t = SLDateUtil::startOfDate(currentDate);
  // Whole calendar days: rounding absorbs a day made shorter or longer by a zone change.
  days = static_cast<int32_t>(std::lround(target->timeIntervalSince(t) / kBirthdayOperatorSecondsPerDay));
  return true;
}

std::optional<int32_t> SLBirthdayOperator::remindDaysForBirthday(platform::Date birthday, bool isLunarDate,
                                                                 int32_t& howOld, platform::Date currentDate) {
  int32_t days = 0;
  if (!getRemindDays(days, birthday, isLunarDate, howOld, currentDate)) return std::nullopt;
  return days;
}

int32_t SLBirthdayOperator::howOldForBirthday(platform::Date birthday, bool isLunarDate, platform::Date currentDate) {
  int32_t years = 0;
  int32_t days = 0;
  // The success flag is not read; on failure nextDateForBirthday has left years at 0.
  getRemindDays(days, birthday, isLunarDate, years, currentDate);
  return years;
}

/*
 * Steps a lunar date through the calendar by days, months and years and repairs impossible fields,
 * using SLLunarCalendarUtil's table for month lengths and leap months. advanceMonths and
 * advanceDays do the walking on a working copy, and each public operation commits the copy only
 * when the walk stays inside 1901-2049. A refused move therefore leaves the date untouched and
 * logs one line. Whenever the month changes, a day of 30 is clamped to the new month's length.
 */
#include "SNSLib/Calendar/SLLunarDate.h"

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "platform/foundation/Log.h"

namespace {

void logRefused(const SLLunarDate& d, const char* operation, int32_t n) {
  TWYN_LOG_ERROR("ERROR:lunar date {}-{}-{} {}:{} leaves the calendar (1901-2049),ignore the operate.", d.year(),
                 d.month(), d.day(), operation, n);
}

bool inTable(int32_t year) {
  return year >= SLLunarCalendarUtil::kFirstTableYear && year <= SLLunarCalendarUtil::kLastTableYear;
}

bool validMonth(const SLLunarDate& d) {
  return inTable(d.year()) && d.month() >= 1 && d.month() <= 12;
}

bool validDay(const SLLunarDate& d) {
  return validMonth(d) && d.day() >= 1 && d.day() <= 30;
}

int32_t lengthOf(const SLLunarDate& d) {
  return SLLunarCalendarUtil::daysInLunarYear(d.year(), d.month(), d.isLeapMonth());
}

// Moves d forward by n months (n >= 1); false, with d partly moved, when the move leaves the table.
bool advanceMonths(SLLunarDate& d, int32_t n) {
  if (!validMonth(d)) return false;
  int32_t year = d.year();
  int32_t month = d.month();
  bool isLeap = d.isLeapMonth();
  int32_t leap = SLLunarCalendarUtil::lunarLeapMonthForYear(year);
  // Months left in the year after this one. A regular month at or before the leap month still has
  // the leap month ahead, so it gets one more. Example: leap 4, regular month 3 gives 10 (4, leap
  // 4, 5..12).
  int32_t stepsLeft = (leap > 0 && month <= leap && !isLeap) ? 13 - month : 12 - month;
  while (n > stepsLeft) {
    n -= stepsLeft + 1;
    ++year;
    month = 1;
    isLeap = false;
    if (!inTable(year)) return false;
    stepsLeft = SLLunarCalendarUtil::lunarLeapMonthForYear(year) > 0 ? 12 : 11;
  }
  leap = SLLunarCalendarUtil::lunarLeapMonthForYear(year);
  // When the leap month lies inside the step, it takes one of the n moves. Example: leap 4, month
  // 3, n = 2 lands on leap 4, while n = 1 lands on regular 4.
  if ((leap > month && leap < month + n) || (!isLeap && month == leap && n >= 1)) {
    month = month + n - 1;
    isLeap = month == leap;
  } else {
    month = month + n;
    isLeap = false;
  }
  d.setYear(year);
  d.setMonth(month);
  d.setIsLeapMonth(isLeap);
  if (d.day() == 30) d.setDay(lengthOf(d));
  return true;
}

// Moves d forward by n days (n >= 1); false when the move leaves the table.
bool advanceDays(SLLunarDate& d, int32_t n) {
  if (!validDay(d)) return false;
  int32_t length = lengthOf(d);
  if (n <= length - d.day()) {
    d.setDay(d.day() + n);
    return true;
  }
  // Days still to go after the first of the next month. Example: day 28 of a 29-day month with n =
  // 5 gives rest 3 and lands on day 4.
  int32_t rest = n - (length - d.day() + 1);
  if (!advanceMonths(d, 1)) return false;
  while (rest >= (length = lengthOf(d))) {
    rest -= length;
    if (!advanceMonths(d, 1)) return false;
  }
  d.setDay(1 + rest);
  return true;
}

}  // namespace

SLLunarDate SLLunarDate::lunarDateWithYear(int32_t year, int32_t month, int32_t day, bool isLeap) {
  SLLunarDate d;
  d.year_ = year;
  d.month_ = month;
  d.day_ = day;
  d.isLeapMonth_ = isLeap;
  return d;
}

void SLLunarDate::increaseDay(int32_t n) {
  if (n <= 0) return;
  SLLunarDate moved = *this;
  if (!advanceDays(moved, n)) {
    logRefused(*this, "increaseDay", n);
    return;
  }
  *this = moved;
}

void SLLunarDate::increaseMonth(int32_t n) {
  if (n <= 0) return;
  SLLunarDate moved = *this;
  if (!advanceMonths(moved, n)) {
    logRefused(*this, "increaseMonth", n);
    return;
  }
  *this = moved;
}

void SLLunarDate::increaseYear(int32_t n) {
  if (n == 0) return;
  // Widened to 64 bits so that year_ + n cannot overflow before the range check.
  int64_t target = int64_t{year_} + n;
  if (target > SLLunarCalendarUtil::kLastTableYear) {
    TWYN_LOG_ERROR("ERROR:year:{} incraseYear:{} > 2049,ignore the operate.", year_, n);
    return;
  }
  if (target < SLLunarCalendarUtil::kFirstTableYear) {
    TWYN_LOG_ERROR("ERROR:year:{} incraseYear:{} < 1901,ignore the operate.", year_, n);
    return;
  }
  year_ = static_cast<int32_t>(target);
  // The leap flag survives only when the new year's leap month has the same number.
  isLeapMonth_ = isLeapMonth_ && SLLunarCalendarUtil::lunarLeapMonthForYear(year_) == month_;
  if (day_ == 30) {
    int32_t length = lengthOf(*this);
    // lengthOf is 0 for a month outside 1-12, and the day is then left alone.
    if (length > 0) day_ = length;
  }
}

bool SLLunarDate::makeMeaningful() {
  SLLunarDate fixed = *this;
  // A month above 12 becomes regular month 12, and the surplus is walked as steps. Month 14 in a
  // year without a leap twelfth month becomes month 2 of the next year.
  if (fixed.month_ >= 13) {
    int32_t extra = fixed.month_ - 12;
    fixed.month_ = 12;
    fixed.isLeapMonth_ = false;
    if (!advanceMonths(fixed, extra)) {
      logRefused(*this, "increaseMonth", extra);
      return false;
    }
  } else if (SLLunarCalendarUtil::lunarLeapMonthForYear(fixed.year_) != fixed.month_) {
    fixed.isLeapMonth_ = false;
  }
  if (fixed.day_ >= 30) {
    // Day 29 exists in every month, so the surplus is walked from there. Day 30 stays 30 in a
    // 30-day month and becomes day 1 of the next month in a 29-day one.
    int32_t extra = fixed.day_ - 29;
    fixed.day_ = 29;
    if (!advanceDays(fixed, extra)) {
      logRefused(*this, "increaseDay", extra);
      return false;
    }
  }
  *this = fixed;
  return true;
}

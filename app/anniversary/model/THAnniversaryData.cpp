/*
 * Implements reminder removal and ordering for a stored anniversary, plus its countdown values.
 * calculateDates fills three cached fields from the stored day and the start of the server clock's
 * current day. nextFireDate, prevFireDate and pastYears each call it before reading, so a cached
 * value is never read stale. numDaysToFire and numDaysPast build on those reads.
 * calculateFireYearsAndDaysWithDate runs the same year and day computation for any date without
 * touching a record.
 */
#include "app/anniversary/model/THAnniversaryData.h"

#include <algorithm>

#include "SNSLib/Calendar/SLBirthdayOperator.h"
#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Service/THDateUtil.h"
#include "platform/data/ManagedObjectContext.h"

// Each reminder is unlinked from the to-many set before its row is deleted. A reminder without a
// context is only unlinked.
void THAnniversaryData::removeReminders(const std::vector<std::shared_ptr<THAnniversaryReminderData>>& list) {
  for (const auto& r : list) {
    removeRemindersObject(r);
    // A reminder belongs to its anniversary alone: taken out, its row goes.
    if (auto* context = r ? r->managedObjectContext() : nullptr) context->deleteObject(r);
  }
}

std::vector<std::shared_ptr<THAnniversaryReminderData>> THAnniversaryData::sortedReminders() const {
  auto list = reminders();
  // stable_sort keeps reminders with equal index, or a missing one (read as 0), in the order
  // reminders() gave them.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a->index().value_or(0) < b->index().value_or(0); });
  return list;
}

platform::Date THAnniversaryData::today() { return SLDateUtil::startOfDate(THDateUtil::serverDate()); }

void THAnniversaryData::calculateDates() {
  // All three cached values are cleared first. Any early return therefore leaves no next date, no
  // previous date and zero years.
  nextFireDate_.reset();
  prevFireDate_.reset();
  pastYears_ = 0;
  const auto day = date();
  if (!day) return;
  const platform::Date now = today();
  // A day still ahead of today fires on that day itself, with no previous date and zero years.
  if (*day > now) {
    nextFireDate_ = *day;
    return;
  }
  int32_t days = 0;
  int32_t years = 0;
  // getRemindDays gives the days from today to the next occurrence and the years completed. When
  // it fails, the cache stays cleared.
  if (!SLBirthdayOperator::getRemindDays(days, *day, isLunarDate(), years, now)) return;
  // For example, days = 3 puts next at 00:00 three days after today (3 × 86400 seconds).
  const platform::Date next = now.addingTimeInterval(days * kSecondsPerDay);
  nextFireDate_ = next;
  pastYears_ = years;
  if (isLunarDate()) {
    if (auto lunar = SLLunarCalendarUtil::lunarDateFromSolarDate(next)) {
      SLLunarDate before = *lunar;
      // The previous occurrence is the same lunar month and day one lunar year earlier. It is kept
      // only when increaseYear really moved the year back by exactly one.
      before.increaseYear(-1);
      if (before.year() == lunar->year() - 1) prevFireDate_ = SLLunarCalendarUtil::dateFromLunarDate(before);
    }
  } else {
    auto calendar = SLDateUtil::defaultCalendar();
    platform::DateComponents c = calendar->components(next);
    platform::DateComponents before;
    // For a solar day, the previous date is the same month and day one year earlier in the device
    // calendar.
    before.year = c.year - 1;
    before.month = c.month;
    before.day = c.day;
    prevFireDate_ = calendar->date(before);
  }
}

std::optional<platform::Date> THAnniversaryData::nextFireDate() {
  calculateDates();
  return nextFireDate_;
}

std::optional<platform::Date> THAnniversaryData::prevFireDate() {
  calculateDates();
  return prevFireDate_;
}

int32_t THAnniversaryData::pastYears() {
  calculateDates();
  return pastYears_;
}

int32_t THAnniversaryData::numDaysToFire() {
  auto next = nextFireDate();
  if (!next) return kNoFireDays;
  // Counts whole days from the start of today to the next date, truncated toward zero, so a date
  // falling today gives 0.
  return static_cast<int32_t>(next->timeIntervalSince(today()) / kSecondsPerDay);
}

int32_t THAnniversaryData::numDaysPast() {
  const auto day = date();
  if (!day) return 0;
  const platform::Date now = today();
  // A day after today has no days past (not day 1 of its own).
  if (SLDateUtil::startOfDate(*day) > now) return 0;
  // Adding half a day before dividing rounds to the nearest day, and the +1 makes the day itself
  // day 1. For example, a day exactly 10 days before today gives (864000 + 43200) / 86400 = 10.5,
  // truncated to 10, plus 1 = 11.
  const int32_t n = static_cast<int32_t>((now.timeIntervalSince(*day) + kSecondsPerDay / 2) / kSecondsPerDay) + 1;
  return n < 0 ? 0 : n;
}

bool THAnniversaryData::calculateFireYearsAndDaysWithDate(platform::Date date, bool isLunarDate, int32_t& fireYears,
                                                          int32_t& fireDays) {
  const platform::Date now = today();
  fireYears = 0;
  // fireDays is set before the branch. A date 5 days ahead returns 5 at once. For a past date the
  // count stays negative and getRemindDays only fills fireYears.
  fireDays = static_cast<int32_t>(date.timeIntervalSince(now) / kSecondsPerDay);
  if (date > now) return true;
  int32_t days = 0;
  return SLBirthdayOperator::getRemindDays(days, date, isLunarDate, fireYears, now);
}

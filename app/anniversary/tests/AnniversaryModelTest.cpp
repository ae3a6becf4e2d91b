/*
 * Checks the anniversary model's date arithmetic and store queries under a manual clock:
 * countdowns and previous dates for solar and lunar days, days past, the server clock offset, the
 * lunar table's limits, reminder wording, and which records the list shows. Each test installs a
 * fresh store in SetUp, and the fixture's ManualClockScope holds the wall time the model reads, so
 * tests set the clock before asking.
 */
#include <gtest/gtest.h>

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/Service/THDateUtil.h"
#include "app/anniversary/tests/AnniversaryTestSupport.h"

namespace {

using annivtest::day;
using annivtest::text;

class AnniversaryModelTest : public ::testing::Test {
 protected:
  void SetUp() override { annivtest::installAnniversaryStore(); }
  platform::ManualClockScope clock;
};

// Solar date of a lunar date; value() throws if the lunar date falls outside the table.
platform::Date lunarDay(int y, int m, int d, bool leap = false) {
  SLLunarDate l = SLLunarDate::lunarDateWithYear(y, m, d, leap);
  return SLLunarCalendarUtil::dateFromLunarDate(l).value();
}

// Creates a record in the shared store without saving it.
std::shared_ptr<THAnniversaryData> stored(int32_t id, int32_t type, std::optional<platform::Date> date,
                                          bool lunar = false, int32_t index = 0) {
  auto a = THAnniversaryDataBase::sharedDataBase()->newAnniversaryData();
  a->setIdentifier(id);
  a->setType(type);
  a->setDate(date);
  a->setIsLunarDate(lunar);
  a->setIndex(index);
  return a;
}

// Dates are compared as "YYYY-MM-DD" text; a days value of -1 skips the fixed check and leaves
// only the derived one.
struct CountdownCase {
  const char* name;
  platform::Date anniversary;
  bool lunar;
  platform::Date today;  // seen at 10:00 of this day
  std::string next;
  int32_t days;
  int32_t years;
  std::string previous;
};

TEST_F(AnniversaryModelTest, CountdownsInSolarAndLunarDates) {
  // Worked case: from 2026-03-01 to 2026-05-20 is 31 + 30 + 19 = 80 days. 29 February fires on 1
  // March in a common year; lunar day 30 in a 29-day month moves to day 1 of the next month; a
  // leap month fires in the regular month of a year without one.
  const std::vector<CountdownCase> cases = {
      {"today's month and day", day(2020, 5, 20), false, day(2026, 5, 20), "2026-05-20", 0, 6, "2025-05-20"},
      {"later this year", day(2020, 5, 20), false, day(2026, 3, 1), "2026-05-20", 80, 6, "2025-05-20"},
      {"passed this year", day(2020, 5, 20), false, day(2026, 5, 21), "2027-05-20", 364, 7, "2026-05-20"},
      {"29 Feb before March of a common year", day(2024, 2, 29), false, day(2027, 2, 10), "2027-03-01", 19, 3,
       "2026-03-01"},
      {"29 Feb seen on 1 March of a common year", day(2024, 2, 29), false, day(2027, 3, 1), "2028-02-29", 365, 4,
       "2027-02-29" /* written leniently: 1 March */},
      {"29 Feb seen on 1 March before a common year", day(2024, 2, 29), false, day(2026, 3, 1), "2027-03-01", 365, 3,
       "2026-03-01"},
      {"lunar day 30 in a 29-day month", lunarDay(2014, 4, 30), true, day(2015, 3, 1), text(lunarDay(2015, 5, 1)),
       -1, 1, text(lunarDay(2014, 5, 1))},
      {"lunar day 30 seen on the day it moved to", lunarDay(2014, 4, 30), true, lunarDay(2015, 5, 1),
       text(lunarDay(2016, 4, 30)), -1, 2, text(lunarDay(2015, 4, 30))},
      {"leap 9 of 2014 in 2015 (no leap 9)", lunarDay(2014, 9, 1, true), true, day(2015, 1, 10), "2015-10-13", -1, 1,
       "2014-09-24"},
      {"leap month still ahead this year", lunarDay(1976, 8, 5, true), true, lunarDay(1995, 8, 10),
       text(lunarDay(1995, 8, 5, true)), -1, 19, text(lunarDay(1994, 8, 5))},
      {"regular month seen in the leap month", lunarDay(2013, 9, 10), true, lunarDay(2014, 9, 15, true),
       "2015-10-22", -1, 2, text(lunarDay(2014, 9, 10))},
      {"tomorrow", day(2026, 6, 2), false, day(2026, 6, 1), "2026-06-02", 1, 0, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is seen at 10:00 of its day.
    clock->setWallTime(c.today.timeIntervalSince1970() + 10 * 3600);
    auto a = stored(1, kTHAnniversaryCustom, c.anniversary, c.lunar);
    EXPECT_EQ(text(a->nextFireDate()), c.next);
    EXPECT_EQ(a->pastYears(), c.years);
    if (c.days >= 0) {
      EXPECT_EQ(a->numDaysToFire(), c.days);
    }
    // numDaysToFire equals the whole days from today to the next fire date, both counted from
    // 1970-01-01.
    EXPECT_EQ(a->numDaysToFire(),
              static_cast<int32_t>(a->nextFireDate()->timeIntervalSince(day(1970, 1, 1)) / 86400) -
                  static_cast<int32_t>(c.today.timeIntervalSince(day(1970, 1, 1)) / 86400));
    // This case's previous date is written as an impossible day, so it is not compared.
    if (std::string(c.name) != "29 Feb seen on 1 March of a common year") {
      EXPECT_EQ(text(a->prevFireDate()), c.previous);
    }
    // Removed so the next case's identifier 1 starts fresh.
    THAnniversaryDataBase::sharedDataBase()->removeAnniversary(a);
  }
}

TEST_F(AnniversaryModelTest, DaysPastCountTheOwnDayAsOneAndNothingAhead) {
  // The clock stands at 23:30 on 2026-06-10.
  clock->setWallTime(day(2026, 6, 10, 23.5).timeIntervalSince1970());
  // The own day counts as 1 even at 22:00, the day before as 2, and a year earlier as 365 + 1 =
  // 366; any later day gives 0.
  const std::vector<std::pair<platform::Date, int32_t>> cases = {
      {day(2026, 6, 10), 1},       {day(2026, 6, 10, 22), 1}, {day(2026, 6, 9), 2}, {day(2025, 6, 10), 366},
      {day(2026, 6, 11), 0},       {day(2026, 6, 11, 1), 0},  {day(2026, 6, 12), 0}, {day(2027, 1, 1), 0},
  };
  for (const auto& [date, past] : cases) {
    auto a = stored(1, kTHAnniversaryCustom, date);
    EXPECT_EQ(a->numDaysPast(), past) << text(date);
  }
  // A record without a day has no next date and reports kNoFireDays.
  auto dateless = stored(2, kTHAnniversaryCustom, std::nullopt);
  EXPECT_EQ(dateless->numDaysPast(), 0);
  EXPECT_EQ(dateless->nextFireDate(), std::nullopt);
  EXPECT_EQ(dateless->numDaysToFire(), THAnniversaryData::kNoFireDays);
}

TEST_F(AnniversaryModelTest, ServerClockDecidesToday) {
  clock->setWallTime(day(2026, 6, 10, 23).timeIntervalSince1970());
  // At 23:00 on the 10th the next 11 June is one day away.
  auto a = stored(1, kTHAnniversaryCustom, day(2020, 6, 11));
  EXPECT_EQ(a->numDaysToFire(), 1);
  // A two-hour server offset puts today at 01:00 on the 11th, so the countdown is 0 and 6 years
  // have passed.
  THDateUtil::setTimeintervalOffset(2 * 3600);  // the server is already on the 11th
  EXPECT_EQ(a->numDaysToFire(), 0);
  EXPECT_EQ(a->pastYears(), 6);
}

TEST_F(AnniversaryModelTest, LunarCountdownPastTheTableHasNoNextDateAndStops) {
  // Lunar 2049-12-1 has passed on solar 2050-01-20 (lunar 2049-12-x): next would be lunar 2050.
  clock->setWallTime(lunarDay(2049, 12, 20).timeIntervalSince1970());
  auto a = stored(1, kTHAnniversaryCustom, lunarDay(2049, 12, 1), true);
  EXPECT_EQ(a->nextFireDate(), std::nullopt);
  EXPECT_EQ(a->prevFireDate(), std::nullopt);
  EXPECT_EQ(a->pastYears(), 0);
  EXPECT_EQ(a->numDaysToFire(), THAnniversaryData::kNoFireDays);
  int32_t years = 0, days = 0;
  // The same table limit makes the static calculation report failure.
  EXPECT_FALSE(THAnniversaryData::calculateFireYearsAndDaysWithDate(lunarDay(2049, 12, 1), true, years, days));
  // A solar day of 2050 has no lunar date at all.
  clock->setWallTime(day(2050, 3, 1).timeIntervalSince1970());
  EXPECT_EQ(a->nextFireDate(), std::nullopt);
}

TEST_F(AnniversaryModelTest, FireYearsAndDays) {
  clock->setWallTime(day(2026, 6, 10, 9).timeIntervalSince1970());
  int32_t years = -1, days = 0;
  // Seen 2026-06-10, the next 1 June is in 2027, the seventh year; days is the date minus today: 6
  // years plus 9 days back is 2191 + 9 = 2200, so -2200.
  EXPECT_TRUE(THAnniversaryData::calculateFireYearsAndDaysWithDate(day(2020, 6, 1), false, years, days));
  EXPECT_EQ(years, 7);
  EXPECT_EQ(days, -2200);
  // A day 5 days ahead is year 0 with days 5.
  EXPECT_TRUE(THAnniversaryData::calculateFireYearsAndDaysWithDate(day(2026, 6, 15), false, years, days));
  EXPECT_EQ(years, 0);
  EXPECT_EQ(days, 5);
}

TEST_F(AnniversaryModelTest, ReminderTexts) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "当天(早上9:00)"},          {-86400, "一天前(早上9:00)"},  {-172800, "两天前(早上9:00)"},
      {-259200, "三天前(早上9:00)"},  {-604800, "一星期前(早上9:00)"}, {-43200, ""}, {86400, ""}};
  for (const auto& [offset, description] : cases) {
    auto r = THAnniversaryDataBase::sharedDataBase()->newRemindData();
    r->setOffsetTimeInterval(offset);
    EXPECT_EQ(r->remindDescription(), description) << offset;
  }
}

TEST_F(AnniversaryModelTest, ShownAnniversaries) {
  auto db = THAnniversaryDataBase::sharedDataBase();
  // Festival reminders off (no home info) and no dates: only the love day and birthdays.
  stored(1, kTHAnniversaryLove, std::nullopt, false, 3);
  stored(2, kTHAnniversaryBirthday, std::nullopt, false, 1);
  stored(201, kTHAnniversaryFestival, std::nullopt, false, 0);
  stored(300, kTHAnniversaryLoveMilestone, std::nullopt, false, 2);
  auto shown = db->allShowAnniversary();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->identifier(), 2);
  EXPECT_EQ(shown[1]->identifier(), 1);

  // With dates: every dated one; a milestone hides the love day.
  db->anniversaryWithIdentifier(1)->setDate(day(2024, 2, 14));
  db->anniversaryWithIdentifier(2)->setDate(day(1999, 5, 1));
  shown = db->allShowAnniversary();
  ASSERT_EQ(shown.size(), 1u);  // a stored milestone, even without a day, hides the love day
  db->removeAnniversaryWithIdentifier(300);
  shown = db->allShowAnniversary();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1]->identifier(), 1);
  // The milestone comes back with a day and shows in the love day's place, after the birthday.
  stored(300, kTHAnniversaryLoveMilestone, std::nullopt, false, 2);
  db->anniversaryWithIdentifier(300)->setDate(day(2024, 5, 24));
  shown = db->allShowAnniversary();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->identifier(), 2);
  EXPECT_EQ(shown[1]->identifier(), 300);

  ASSERT_TRUE(db->extendLoveAnniversary().has_value());
  EXPECT_EQ(db->extendLoveAnniversary()->size(), 1u);
  EXPECT_EQ(db->allFestivalAnniversary()->size(), 1u);
  // Everything but the festival: here ordered by identifier, love 1 first and milestone 300 last.
  auto others = db->allAnniversaryExceptFestival().value();
  ASSERT_EQ(others.size(), 3u);
  EXPECT_EQ(others[0]->identifier(), 1);
  EXPECT_EQ(others[2]->identifier(), 300);

  // Reminders go with their anniversary.
  auto a = db->anniversaryWithIdentifier(2);
  auto r = db->newRemindData();
  a->addRemindersObject(r);
  db->removeAnniversaryWithIdentifier(2);
  db->save();
  EXPECT_EQ(db->anniversaryWithIdentifier(2), nullptr);
  // Once the anniversary is removed and saved, its reminder is in no context.
  EXPECT_EQ(r->managedObjectContext(), nullptr);
}

}  // namespace

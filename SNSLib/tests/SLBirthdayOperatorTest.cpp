/*
 * Checks birthday calculations against fixed dates in the Shanghai zone. For solar and lunar
 * birthdays, getRemindDays reports the days until the next occurrence and the age reached then,
 * and howOldForBirthday must give the same age. Lunar birthdays are built from lunar dates through
 * the lunar calendar converter.
 */
#include <gtest/gtest.h>

#include "SNSLib/Calendar/SLBirthdayOperator.h"
#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "platform/foundation/Calendar.h"

namespace {

// value() assumes the lunar date converts; a date the converter cannot map would throw here rather
// than fail the test.
platform::Date birthdayOperatorLunar(int y, int m, int d, bool leap = false) {
  SLLunarDate l = SLLunarDate::lunarDateWithYear(y, m, d, leap);
  return SLLunarCalendarUtil::dateFromLunarDate(l).value();
}

class SLBirthdayOperatorTest : public ::testing::Test {
 protected:
  // Fixing the zone makes day boundaries the same on every machine that runs the tests.
  void SetUp() override { ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai")); }
  void TearDown() override { platform::Calendar::resetDefaults(); }
};

TEST_F(SLBirthdayOperatorTest, NextOccurrenceDaysAndYears) {
  struct Case {
    const char* name;
    platform::Date birthday;
    bool lunar;
    platform::Date today;
    int32_t days;
    int32_t years;
  };
  // "tomorrow" moves today 80000 seconds, still inside the day, and the count stays 1. From
  // 2026-06-10, "yesterday" is 364 days away and reaches age 37. 29 February 2000 falls 28 days
  // after 1 February 2026. A birthday in 2030 counts to 2027-01-01: 20 days left in June, plus 184
  // through December, plus 1, gives 205, at age 0.
  const std::vector<Case> cases = {
      {"today", SLDateUtil::dateWithYear(1990, 6, 10), false, SLDateUtil::dateWithYear(2026, 6, 10), 0, 36},
      {"tomorrow", SLDateUtil::dateWithYear(1990, 6, 11), false, SLDateUtil::dateWithYear(2026, 6, 10).addingTimeInterval(80000), 1, 36},
      {"yesterday", SLDateUtil::dateWithYear(1990, 6, 9), false, SLDateUtil::dateWithYear(2026, 6, 10), 364, 37},
      {"29 February in a common year", SLDateUtil::dateWithYear(2000, 2, 29), false, SLDateUtil::dateWithYear(2026, 2, 1), 28, 26},
      {"a later day", SLDateUtil::dateWithYear(2030, 1, 1), false, SLDateUtil::dateWithYear(2026, 6, 10), 205, 0},
      {"lunar leap 9 of 2014 in 2015", birthdayOperatorLunar(2014, 9, 1, true), true, SLDateUtil::dateWithYear(2015, 1, 10), 276, 1},
  };
  for (const auto& c : cases) {
    // Both outputs start at -1, so an output the call never writes shows in the checks.
    int32_t days = -1, years = -1;
    ASSERT_TRUE(SLBirthdayOperator::getRemindDays(days, c.birthday, c.lunar, years, c.today)) << c.name;
    EXPECT_EQ(days, c.days) << c.name;
    EXPECT_EQ(years, c.years) << c.name;
    EXPECT_EQ(SLBirthdayOperator::howOldForBirthday(c.birthday, c.lunar, c.today), c.years) << c.name;
  }
  // Past the lunar table: no next occurrence, answered at once.
  int32_t days = -1, years = -1;
  EXPECT_FALSE(SLBirthdayOperator::getRemindDays(days, birthdayOperatorLunar(2049, 12, 1), true, years,
                                                 birthdayOperatorLunar(2049, 12, 20)));
  // On failure getRemindDays still writes both outputs, as 0.
  EXPECT_EQ(days, 0);
  EXPECT_EQ(years, 0);
  // With today in 2051, past the lunar table, the optional form returns no value instead of a
  // count.
  EXPECT_FALSE(SLBirthdayOperator::remindDaysForBirthday(SLDateUtil::dateWithYear(2000, 1, 1), true, years,
                                                         SLDateUtil::dateWithYear(2051, 1, 1)).has_value());
}

}  // namespace

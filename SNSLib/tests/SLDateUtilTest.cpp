/*
 * Tests the date helpers against the shared default calendar, which follows the default time zone.
 * SetUp fixes that zone to Shanghai and TearDown restores the defaults. The at helper builds local
 * dates through the same calendar, so expected values move with the zone just as the results do. A
 * manual clock scope fixes now for the distance and description checks.
 */
#include <gtest/gtest.h>

#include "SNSLib/Foundation/SLDateUtil.h"
#include "platform/foundation/Clock.h"

using platform::Calendar;
using platform::Date;
using platform::DateComponents;

namespace {

// Fields left out default to midnight, and the date is built in whatever zone is current when at
// is called.
Date at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  DateComponents c;
  c.year = y;
  c.month = m;
  c.day = d;
  c.hour = h;
  c.minute = mi;
  c.second = s;
  return SLDateUtil::defaultCalendar()->date(c);
}

class SLDateUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Calendar::resetDefaults();
    ASSERT_TRUE(Calendar::setDefaultTimeZone("Asia/Shanghai"));
  }
  void TearDown() override { Calendar::resetDefaults(); }
};

}  // namespace

TEST_F(SLDateUtilTest, DefaultCalendarFollowsTheDeviceZone) {
  auto calendar = SLDateUtil::defaultCalendar();
  // Every call returns the same shared calendar, and a later zone change shows through that object
  // without a new one.
  EXPECT_EQ(calendar, SLDateUtil::defaultCalendar());
  EXPECT_EQ(calendar->timeZone(), "Asia/Shanghai");
  Date d(1391097600.0);  // 2014-01-31 00:00 in Shanghai
  EXPECT_EQ(SLDateUtil::defaultDateStringWithDate(d), "2014-01-31");
  ASSERT_TRUE(Calendar::setDefaultTimeZone("Europe/London"));
  // Midnight in Shanghai (UTC+8) is still the previous day in London, so the same instant prints
  // one day earlier.
  EXPECT_EQ(SLDateUtil::defaultDateStringWithDate(d), "2014-01-30");
}

TEST_F(SLDateUtilTest, FormatsAndParses) {
  Date d = at(2013, 5, 1, 8, 5, 9);
  EXPECT_EQ(SLDateUtil::defaultDateTimeStringWithDate(d), "2013-05-01 08:05:09");
  EXPECT_EQ(SLDateUtil::defaultDateStringWithDate(d), "2013-05-01");
  EXPECT_EQ(SLDateUtil::defaultTimeStringWithDate(d), "08:05:09");
  EXPECT_EQ(SLDateUtil::convertToStringFromDate(d, "yyyy年MM月dd日"), "2013年05月01日");
  // A missing pattern gives an empty string rather than a failure.
  EXPECT_EQ(SLDateUtil::convertToStringFromDate(d, std::nullopt), "");

  // A single y still reads the four-digit year.
  EXPECT_EQ(SLDateUtil::convertToDateFromString("2013-05-01 08:05:09", "y-MM-dd HH:mm:ss"), d);
  // The pattern wants a time the text lacks: the text is read again as noon of its day.
  EXPECT_EQ(SLDateUtil::convertToDateFromString("2013-05-01", "yyyy-MM-dd HH:mm"), at(2013, 5, 1, 12));
  // The separators must match the pattern, and an empty text gives no date.
  EXPECT_EQ(SLDateUtil::convertToDateFromString("2013/05/01", "yyyy-MM-dd"), std::nullopt);
  EXPECT_EQ(SLDateUtil::convertToDateFromString("", "yyyy-MM-dd"), std::nullopt);
}

TEST_F(SLDateUtilTest, ComponentsAndDays) {
  Date d = at(2014, 3, 31, 17, 45, 10);
  EXPECT_EQ(SLDateUtil::startOfDate(d), at(2014, 3, 31));
  // A day ends at the start of the next day, not at 23:59:59.
  EXPECT_EQ(SLDateUtil::endOfDate(d), at(2014, 4, 1));
  EXPECT_EQ(SLDateUtil::yearFromDate(d), 2014);
  EXPECT_EQ(SLDateUtil::monthFromDate(d), 3);
  EXPECT_EQ(SLDateUtil::ordinalityInMonthForDate(d), 31u);
  EXPECT_EQ(SLDateUtil::ordinalityInWeekForDate(d), 2u);  // a Monday, Sunday first
  EXPECT_EQ(SLDateUtil::totalDaysInYear(2012, 2), 29);
  // Month 13 gives 0 days rather than a failure.
  EXPECT_EQ(SLDateUtil::totalDaysInYear(2014, 13), 0);
  EXPECT_TRUE(SLDateUtil::isDate(d, at(2014, 3, 31)));
  EXPECT_FALSE(SLDateUtil::isDate(d, at(2014, 4, 1)));
  // February 2014 has 28 days, so day 30 rolls two days into March.
  EXPECT_EQ(SLDateUtil::dateWithYear(2014, 2, 30), at(2014, 3, 2));
  // The day comes from the first date and the time of day from the second.
  EXPECT_EQ(SLDateUtil::composeDate(at(2014, 1, 2, 3, 4, 5), at(2000, 6, 7, 8, 9, 10)), at(2014, 1, 2, 8, 9, 10));
  EXPECT_TRUE(SLDateUtil::isAMWithDate(at(2014, 1, 2, 11, 59, 59)));
  // Exactly noon still counts as morning; one second later does not.
  EXPECT_TRUE(SLDateUtil::isAMWithDate(at(2014, 1, 2, 12, 0, 0)));
  EXPECT_FALSE(SLDateUtil::isAMWithDate(at(2014, 1, 2, 12, 0, 1)));
  EXPECT_EQ(SLDateUtil::weekdayNameFromDate(d), "周一");
  EXPECT_EQ(SLDateUtil::weekDayNameFromWeekDay(1), "周日");
  // Weekday numbers run from 1 (Sunday) to 7; numbers outside that range give an empty name.
  EXPECT_EQ(SLDateUtil::weekDayNameFromWeekDay(0), "");
  EXPECT_EQ(SLDateUtil::weekDayNameFromWeekDay(8), "");
  // The timestamp may be a numeric string or a number, and fractional seconds are kept.
  EXPECT_EQ(SLDateUtil::dateFromUnixTimeStamp(platform::Value("1391097600")), Date(1391097600.0));
  EXPECT_EQ(SLDateUtil::dateFromUnixTimeStamp(platform::Value(1391097600.5)), Date(1391097600.5));
}

TEST_F(SLDateUtilTest, DistanceInOneUnit) {
  Date d = at(2014, 3, 31, 10, 20, 30);
  struct Case {
    int n;
    uint32_t unit;
    Date want;
  };
  // Month steps keep the day number and let the calendar carry the overflow: 31 less February's 28
  // days is 3 March. Fourteen hours from 10:20:30 crosses midnight to 00:20:30.
  const Case cases[] = {
      {-1, SLDateUtil::kUnitMonth, at(2014, 3, 3, 10, 20, 30)},  // 31 February carries into March
      {1, SLDateUtil::kUnitYear, at(2015, 3, 31, 10, 20, 30)},
      {2, SLDateUtil::kUnitDay, at(2014, 4, 2, 10, 20, 30)},
      {14, SLDateUtil::kUnitHour, at(2014, 4, 1, 0, 20, 30)},
      {-21, SLDateUtil::kUnitMinute, at(2014, 3, 31, 9, 59, 30)},
      {30, SLDateUtil::kUnitSecond, at(2014, 3, 31, 10, 21, 0)},
      {1, 2, at(2014, 4, 1, 10, 20, 30)},  // any other unit counts days
  };
  for (const auto& c : cases) EXPECT_EQ(SLDateUtil::dateWithDistance(c.n, c.unit, d), c.want) << c.n << "/" << c.unit;
}

TEST_F(SLDateUtilTest, DaysDistanceFromNow) {
  // With now at noon, the result is whole days of difference rounded toward zero: 23h59m ahead
  // gives 0, a full day behind gives -1, and 23 hours behind gives 0.
  platform::ManualClockScope clock(at(2014, 3, 9, 12).timeIntervalSince1970());
  EXPECT_EQ(SLDateUtil::daysDistanceToDate(at(2014, 3, 9, 18)), 0);
  EXPECT_EQ(SLDateUtil::daysDistanceToDate(at(2014, 3, 10, 12)), 1);
  EXPECT_EQ(SLDateUtil::daysDistanceToDate(at(2014, 3, 10, 11, 59)), 0);
  EXPECT_EQ(SLDateUtil::daysDistanceToDate(at(2015, 3, 9, 12)), 365);
  EXPECT_EQ(SLDateUtil::daysDistanceToDate(at(2014, 3, 8, 12)), -1);
  EXPECT_EQ(SLDateUtil::daysDistanceToDate(at(2014, 3, 8, 13)), 0);
  // Across New York's 23-hour day the calendar still counts one day.
  ASSERT_TRUE(Calendar::setDefaultTimeZone("America/New_York"));
  // This scope replaces now inside the first one, and at builds both dates in New York time; the
  // 23-hour span from the 8th to the 9th still counts as one day.
  platform::ManualClockScope ny(at(2014, 3, 8, 12).timeIntervalSince1970());
  EXPECT_EQ(SLDateUtil::daysDistanceToDate(at(2014, 3, 9, 12)), 1);
}

TEST_F(SLDateUtilTest, RelativeDescriptions) {
  Date ref = at(2014, 5, 1, 12);
  struct Case {
    double offset;
    bool history;
    std::string want;
  };
  // Less than a minute either side gives one fixed word for before and another for after, and zero
  // gives a word of its own. Minutes, hours and days count whole units, so 6 days 23 hours gives 6
  // days; a week or more gives the full date and time. With history set, times now or ahead read
  // as just past.
  const Case cases[] = {
      {30, false, "即将"},
      {-30, false, "刚刚"},
      {0, false, "正在进行"},
      {90, false, "1分钟后"},
      {-3 * 3600, false, "3小时前"},
      {6 * 86400 + 23 * 3600, false, "6天后"},
      {-7 * 86400, false, "2014-04-24 12:00:00"},
      {3 * 3600, true, "刚刚"},
      {0, true, "刚刚"},
      {-3 * 3600, true, "3小时前"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SLDateUtil::descriptionForTimeintervalFromDate(ref.addingTimeInterval(c.offset), ref, c.history), c.want)
        << c.offset;
  }
  // The history flag defaults to false.
  EXPECT_EQ(SLDateUtil::descriptionForTimeintervalFromDate(ref.addingTimeInterval(-120), ref), "2分钟前");
  platform::ManualClockScope clock(ref.timeIntervalSince1970());
  // With no reference date, now from the clock is used.
  EXPECT_EQ(SLDateUtil::descriptionForTimeintervalFromDate(ref.addingTimeInterval(7200)), "2小时后");
}

/*
 * Tests a calendar that turns instants into year-to-second components in a time zone and back. The
 * fixture pins the process-wide default zone to Shanghai before each test and restores the
 * defaults afterwards. The fixture's own calendar follows that default, so moving the default
 * moves it too. Tests cover round trips, zone following, carry-over of out-of-range fields,
 * arithmetic, day boundaries across daylight-saving gaps, week ordinals, month lengths, and
 * formatting and parsing. The last test uses one auto-updating calendar from several threads at
 * once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/foundation/Calendar.h"

using namespace platform;

namespace {

// 2014-01-31 00:00:00 in Shanghai (UTC+8).
constexpr double kLunarNewYear2014 = 1391097600.0;

class CalendarTest : public ::testing::Test {
 protected:
  // Defaults are reset before the zone is set so that state left by an earlier test cannot leak
  // in; the assertion stops the test if the zone name is refused.
  void SetUp() override {
    Calendar::resetDefaults();
    ASSERT_TRUE(Calendar::setDefaultTimeZone("Asia/Shanghai"));
  }
  // Resetting again keeps the Shanghai default from reaching tests outside this fixture.
  void TearDown() override { Calendar::resetDefaults(); }

  Calendar cal;  // follows the device's zone, set to Shanghai above
};

// ymd leaves weekday at its default; callers zero weekday on results before comparing, because
// weekday is only an output here.
DateComponents ymd(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  DateComponents c;
  c.year = y;
  c.month = m;
  c.day = d;
  c.hour = h;
  c.minute = mi;
  c.second = s;
  return c;
}

}  // namespace

TEST_F(CalendarTest, ComponentsAreReadInTheCalendarsZone) {
  // Shanghai midnight plus 13:14:15, so every field must read back exactly in the calendar's zone.
  Date d(kLunarNewYear2014 + 13 * 3600 + 14 * 60 + 15);
  DateComponents c = cal.components(d);
  EXPECT_EQ(c.year, 2014);
  EXPECT_EQ(c.month, 1);
  EXPECT_EQ(c.day, 31);
  EXPECT_EQ(c.hour, 13);
  EXPECT_EQ(c.minute, 14);
  EXPECT_EQ(c.second, 15);
  EXPECT_EQ(c.weekday, 6);  // a Friday
  // Weekday is cleared before converting back; the round trip must reproduce the very same
  // instant.
  DateComponents back = c;
  back.weekday = 0;
  EXPECT_EQ(cal.date(back), d);

  // The same instant on a UTC wall clock is 8 hours earlier: 00:00 on 31 January minus 8 h is
  // 16:00 on 30 January.
  Calendar utc("UTC");
  DateComponents u = utc.components(Date(kLunarNewYear2014));
  EXPECT_EQ(u.day, 30);
  EXPECT_EQ(u.hour, 16);
  EXPECT_EQ(cal.secondsFromGMT(d), 8 * 3600);
}

TEST_F(CalendarTest, FollowsTheDeviceZoneUnlessFixed) {
  auto shared = Calendar::autoupdatingCurrent();
  Calendar fixed("Asia/Shanghai");
  EXPECT_TRUE(shared->followsDeviceTimeZone());
  EXPECT_FALSE(fixed.followsDeviceTimeZone());
  EXPECT_EQ(shared->components(Date(kLunarNewYear2014)).day, 31);

  // Moving the default moves the shared calendar and the fixture's cal, which both follow it, but
  // not the one built with an explicit zone. New York is UTC-5 in January, so 16:00 UTC on 30
  // January reads as 11:00 that day.
  ASSERT_TRUE(Calendar::setDefaultTimeZone("America/New_York"));
  EXPECT_EQ(shared->timeZone(), "America/New_York");
  EXPECT_EQ(shared->components(Date(kLunarNewYear2014)).day, 30);
  EXPECT_EQ(cal.components(Date(kLunarNewYear2014)).hour, 11);
  EXPECT_EQ(fixed.components(Date(kLunarNewYear2014)).day, 31);

  // Unknown zone names are refused and leave both the default and the fixed calendar's zone
  // unchanged.
  EXPECT_FALSE(Calendar::setDefaultTimeZone("Mars/Olympus_Mons"));
  EXPECT_FALSE(fixed.setTimeZone("Nowhere/At_All"));
  EXPECT_EQ(fixed.timeZone(), "Asia/Shanghai");
  EXPECT_EQ(Calendar::defaultTimeZone(), "America/New_York");
  // An empty name is accepted and switches the calendar back to following the device zone, which
  // is now New York.
  EXPECT_TRUE(fixed.setTimeZone(""));
  EXPECT_EQ(fixed.timeZone(), "America/New_York");

  // A copy keeps the follow-the-device mode instead of freezing the current zone.
  Calendar copy = fixed;
  EXPECT_TRUE(copy.followsDeviceTimeZone());
}

TEST_F(CalendarTest, ComponentsOutOfRangeCarryOver) {
  struct Case {
    DateComponents in;
    DateComponents out;
  };
  // Each case pushes a field beyond its range through date() and expects the normalised result.
  // For example, 31 February 2013 is 3 days past 28 February, so 3 March, while leap-year 2012
  // gives 2 March. Month 0 and day 0 step back into the previous year or month.
  const Case cases[] = {
      {ymd(2014, 1, 32), ymd(2014, 2, 1)},
      {ymd(2013, 2, 31), ymd(2013, 3, 3)},
      {ymd(2012, 2, 31), ymd(2012, 3, 2)},
      {ymd(2014, 0, 15), ymd(2013, 12, 15)},
      {ymd(2014, 13, 1), ymd(2015, 1, 1)},
      {ymd(2014, 3, 0), ymd(2014, 2, 28)},
      {ymd(2014, 1, 31 + 365), ymd(2015, 1, 31)},
      {ymd(2014, 1, 1, 24, 0, 0), ymd(2014, 1, 2)},
      {ymd(2014, 1, 1, 0, 0, -1), ymd(2013, 12, 31, 23, 59, 59)},
  };
  for (const auto& c : cases) {
    DateComponents got = cal.components(cal.date(c.in));
    got.weekday = 0;
    EXPECT_EQ(got, c.out) << c.in.year << "-" << c.in.month << "-" << c.in.day;
  }
}

TEST_F(CalendarTest, AddingFollowsCalendarRules) {
  // Month steps clamp to the target month's length instead of overflowing: 31 January plus one
  // month is 28 February, and minus two months is 30 November.
  Date jan31 = cal.date(ymd(2014, 1, 31, 9, 30));
  auto same = [&](Date d, DateComponents want) {
    DateComponents got = cal.components(d);
    got.weekday = 0;
    EXPECT_EQ(got, want);
  };
  same(cal.dateByAdding(CalendarUnit::Month, 1, jan31), ymd(2014, 2, 28, 9, 30));
  same(cal.dateByAdding(CalendarUnit::Month, -2, jan31), ymd(2013, 11, 30, 9, 30));
  same(cal.dateByAdding(CalendarUnit::Day, 365, jan31), ymd(2015, 1, 31, 9, 30));
  same(cal.dateByAdding(CalendarUnit::Year, -1, cal.date(ymd(2012, 2, 29))), ymd(2011, 2, 28));
  // Smaller units roll over: 9:30 plus 15 hours is 24:30, which is 00:30 the next day.
  same(cal.dateByAdding(CalendarUnit::Hour, 15, jan31), ymd(2014, 2, 1, 0, 30));
  same(cal.dateByAdding(CalendarUnit::Minute, -31, jan31), ymd(2014, 1, 31, 8, 59));
  same(cal.dateByAdding(CalendarUnit::Second, 86400, jan31), ymd(2014, 2, 1, 9, 30));
  same(cal.dateByAdding(CalendarUnit::WeekOfYear, 1, jan31), ymd(2014, 2, 7, 9, 30));
  // Value-initialised so only the fields set below move the date. The expectation traces as
  // 2015-01-31 after a year, clamped to 2015-02-28 after a month, then 2015-03-01 after a day.
  DateComponents delta{};
  delta.year = 1;
  delta.month = 1;
  delta.day = 1;
  delta.hour = 0;
  same(cal.dateByAdding(delta, jan31), ymd(2015, 3, 1, 9, 30));
  // Adding zero must return the identical instant.
  EXPECT_EQ(cal.dateByAdding(CalendarUnit::Day, 0, jan31), jan31);
}

TEST_F(CalendarTest, DayBoundariesFollowTheZone) {
  // Both noon and midnight map to the midnight that starts the Shanghai day. The same-day window
  // spans 86400 seconds from there, and one second before midnight belongs to the previous day.
  Date noon = cal.date(ymd(2014, 1, 31, 12));
  EXPECT_EQ(cal.startOfDay(noon), Date(kLunarNewYear2014));
  EXPECT_EQ(cal.startOfNextDay(noon), Date(kLunarNewYear2014 + 86400));
  EXPECT_EQ(cal.startOfDay(Date(kLunarNewYear2014)), Date(kLunarNewYear2014));
  EXPECT_TRUE(cal.isDateInSameDay(Date(kLunarNewYear2014), Date(kLunarNewYear2014 + 86399)));
  EXPECT_FALSE(cal.isDateInSameDay(Date(kLunarNewYear2014), Date(kLunarNewYear2014 - 1)));

  // New York's spring-forward day has 23 hours.
  Calendar ny("America/New_York");
  // Noon keeps the probe well inside the day, away from the skipped early-morning hour.
  Date dstDay = ny.date(ymd(2014, 3, 9, 12));
  EXPECT_EQ(ny.startOfNextDay(dstDay).timeIntervalSince(ny.startOfDay(dstDay)), 23 * 3600.0);
  // Sao Paulo skipped midnight on 2018-11-04: the day began at 01:00.
  Calendar sp("America/Sao_Paulo");
  DateComponents start = sp.components(sp.startOfDay(sp.date(ymd(2018, 11, 4, 12))));
  EXPECT_EQ(start.day, 4);
  EXPECT_EQ(start.hour, 1);
}

TEST_F(CalendarTest, WeekdaysCountFromTheFirstWeekday) {
  EXPECT_EQ(cal.firstWeekday(), 1);  // Sunday
  Date sunday = cal.date(ymd(2014, 5, 11));
  Date monday = cal.date(ymd(2014, 5, 12));
  EXPECT_EQ(cal.ordinalityOfDayInWeek(sunday), 1);
  EXPECT_EQ(cal.ordinalityOfDayInWeek(monday), 2);
  // With Monday first, ordinals shift so that Sunday becomes 7, but components().weekday stays
  // absolute with Sunday as 1.
  cal.setFirstWeekday(2);
  EXPECT_EQ(cal.firstWeekday(), 2);
  EXPECT_EQ(cal.ordinalityOfDayInWeek(sunday), 7);
  EXPECT_EQ(cal.ordinalityOfDayInWeek(monday), 1);
  EXPECT_EQ(cal.components(sunday).weekday, 1);
  // Setting 0 does not keep the earlier 2; it yields 1.
  cal.setFirstWeekday(0);
  EXPECT_EQ(cal.firstWeekday(), 1);
}

TEST_F(CalendarTest, DaysInMonth) {
  // 1900 is a century not divisible by 400, so not a leap year, while 2000 is one. Months 0 and 13
  // give 0 here rather than carrying over as date() does.
  const int want[][3] = {{2014, 1, 31}, {2014, 2, 28},  {2012, 2, 29}, {1900, 2, 28}, {2000, 2, 29},
                         {2014, 4, 30}, {2014, 12, 31}, {2014, 0, 0},  {2014, 13, 0}};
  for (const auto& w : want) EXPECT_EQ(cal.daysInMonth(w[0], w[1]), w[2]) << w[0] << "-" << w[1];
}

TEST_F(CalendarTest, FormatsPatternsInTheZone) {
  // 08:05:09 in Shanghai is 00:05 in UTC, so the UTC formatter shows the same date with the clock
  // eight hours back.
  Date d = cal.date(ymd(2014, 5, 1, 8, 5, 9));
  struct Case {
    const char* pattern;
    const char* text;
  };
  const Case cases[] = {{"y-MM-dd", "2014-05-01"},
                        {"HH:mm", "08:05"},
                        {"yyyy年MM月dd日", "2014年05月01日"},
                        {"y-MM-dd HH:mm:ss", "2014-05-01 08:05:09"},
                        {"YYYY", "2014"},
                        {"HH:mm:ss.SSS", "08:05:09.000"}};
  for (const auto& c : cases) EXPECT_EQ(cal.format(d, c.pattern), c.text) << c.pattern;
  EXPECT_EQ(Calendar("UTC").format(d, "y-MM-dd HH:mm"), "2014-05-01 00:05");
  EXPECT_EQ(cal.format(d, ""), "");
}

TEST_F(CalendarTest, ParsesOnlyWholeMatches) {
  // Quoted literals and non-ASCII text in the pattern must be matched exactly.
  EXPECT_EQ(cal.parse("2013-05-01 at 12:00", "yyyy-MM-dd 'at' HH:mm"), cal.date(ymd(2013, 5, 1, 12)));
  EXPECT_EQ(cal.parse("2014年05月01日", "yyyy年MM月dd日"), cal.date(ymd(2014, 5, 1)));
  EXPECT_EQ(cal.parse("2014-10-24", "y-MM-dd"), cal.date(ymd(2014, 10, 24)));
  // The same text read in UTC names an instant 8 hours later, since UTC midnight comes after
  // Shanghai midnight.
  EXPECT_EQ(Calendar("UTC").parse("2014-10-24", "y-MM-dd"),
            Date(cal.date(ymd(2014, 10, 24)).timeIntervalSince1970() + 8 * 3600));
  // Fields the pattern lacks default to 1 January 1970.
  EXPECT_EQ(cal.parse("08:30", "HH:mm"), cal.date(ymd(1970, 1, 1, 8, 30)));

  // Every input here must be refused: a missing field, trailing text, a day or month out of range
  // (no carry-over, unlike date()), empty text, or unrelated text.
  const char* refused[][2] = {{"2013-05-01", "yyyy-MM-dd HH:mm"},
                              {"2013-05-01 08:00 tail", "yyyy-MM-dd HH:mm"},
                              {"2013-02-30", "yyyy-MM-dd"},
                              {"2013-13-01", "yyyy-MM-dd"},
                              {"", "yyyy-MM-dd"},
                              {"hello", "yyyy-MM-dd"}};
  for (const auto& r : refused) EXPECT_FALSE(cal.parse(r[0], r[1]).has_value()) << r[0] << " / " << r[1];
}

TEST_F(CalendarTest, SharedCalendarIsSafeAcrossThreads) {
  // Four threads each convert 500 distinct days through one shared calendar. Any round trip that
  // fails to return its instant is counted, so a race inside the calendar shows up as a nonzero
  // count.
  auto shared = Calendar::autoupdatingCurrent();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        Date d(kLunarNewYear2014 + (t * 500 + i) * 86400.0);
        DateComponents c = shared->components(d);
        if (shared->date(c) != d) wrong++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

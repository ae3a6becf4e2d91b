/*
 * Tests the table-driven Chinese lunar calendar utility in China's time zone. It covers
 * conversions between solar days and lunar dates across lunar years 1901 to 2049, month and year
 * lengths, leap months, the names of months, days, years and solar terms, the zodiac animal, and
 * SLLunarDate arithmetic. The fixture resets the default calendar, pins it to Asia/Shanghai and
 * clears the utility's cached state before and after each test, so a bundle folder or correction
 * file set by one test never reaches another. Several tests check one call against another:
 * conversion both ways, increaseDay against adding solar days, and the table against ICU's
 * astronomical Chinese calendar.
 */
#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/testing/TestSupport.h"

using platform::Calendar;
using platform::Date;
using platform::DateComponents;
using Names = std::optional<std::vector<std::string>>;

namespace {

// Reads the calendar's resources from another bundle folder.
void useBundle(const std::filesystem::path& dir) {
  platform::Sandbox::setBundlePath(dir.string());
  // The utility keeps what it has loaded, so it is reset after the path changes; without this the
  // next call would still use the previous folder's correction file.
  SLLunarCalendarUtil::resetForTesting();
}

DateComponents ymd(int y, int m, int d) {
  DateComponents c;
  c.year = y;
  c.month = m;
  c.day = d;
  return c;
}

// A solar day in the default calendar, which the fixture puts in Asia/Shanghai, so every date in
// these tests is a China day.
Date slLunarCalendarUtilSolar(int y, int m, int d) {
  return SLDateUtil::defaultCalendar()->date(ymd(y, m, d));
}

// The weekday is cleared because ymd never sets one, and the expected components in LunarToSolar
// would otherwise differ in that field.
DateComponents dayOf(Date date) {
  DateComponents c = SLDateUtil::defaultCalendar()->components(date);
  c.weekday = 0;
  return c;
}

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    // The sink lambda captures this, and the destructor sets the sink back to nullptr so that no
    // log line reaches a destroyed capture.
    platform::setLogSink([this](platform::LogLevel, const platform::LogSite&, std::string_view message) {
      // Log lines may arrive from other threads, so writes here and the reads in contains and
      // count share one mutex.
      std::lock_guard lock(mutex_);
      lines_.emplace_back(message);
    });
  }
  ~LogCapture() { platform::setLogSink(nullptr); }
  // A substring match: a line only needs to contain text, not equal it.
  bool contains(const std::string& text) {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class LunarCalendarTest : public ::testing::Test {
 protected:
  // Defaults are reset first so the zone set here is the only change from them.
  void SetUp() override {
    Calendar::resetDefaults();
    ASSERT_TRUE(Calendar::setDefaultTimeZone("Asia/Shanghai"));
    // Clears any tables or corrections that an earlier test loaded.
    SLLunarCalendarUtil::resetForTesting();
  }
  void TearDown() override {
    SLLunarCalendarUtil::resetForTesting();
    Calendar::resetDefaults();
  }
};

// One expected conversion: a solar year, month and day, and the lunar year, month, day and leap
// flag it must give.
struct LunarCase {
  int y, m, d;     // slLunarCalendarUtilSolar
  int ly, lm, ld;  // lunar
  bool leap;
};

// Label for failure messages, made from the solar date only.
std::string text(const LunarCase& c) {
  return std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d);
}

}  // namespace

TEST_F(LunarCalendarTest, SolarToLunarEdgeCases) {
  // Cases sit at the start of the table, at lunar New Year boundaries and on the first days of
  // leap months; for example 2014-01-30 is still lunar 2013 month 12 day 30, while the next day is
  // lunar 2014-01-01.
  const LunarCase cases[] = {
      {1902, 1, 1, 1901, 11, 22, false},
      {1902, 2, 7, 1901, 12, 29, false},
      {1902, 2, 8, 1902, 1, 1, false},
      {2014, 1, 30, 2013, 12, 30, false},
      {2014, 1, 31, 2014, 1, 1, false},
      {2014, 10, 23, 2014, 9, 30, false},
      {2014, 10, 24, 2014, 9, 1, true},
      {2014, 11, 22, 2014, 10, 1, false},
      {2020, 5, 23, 2020, 4, 1, true},
      // 2033 has its leap month after month 11.
      {2033, 8, 25, 2033, 8, 1, false},
      {2033, 12, 22, 2033, 11, 1, true},
      {2034, 2, 19, 2034, 1, 1, false},
      {2049, 12, 31, 2049, 12, 7, false},
  };
  for (const auto& c : cases) {
    auto lunar = SLLunarCalendarUtil::lunarDateFromSolarDate(slLunarCalendarUtilSolar(c.y, c.m, c.d));
    ASSERT_TRUE(lunar.has_value()) << text(c);
    EXPECT_EQ(lunar->year(), c.ly) << text(c);
    EXPECT_EQ(lunar->month(), c.lm) << text(c);
    EXPECT_EQ(lunar->day(), c.ld) << text(c);
    EXPECT_EQ(lunar->isLeapMonth(), c.leap) << text(c);
  }
  // Solar conversion runs from 1902-01-01 to 2049-12-31, so 1901-12-31 and 2050-01-01 give
  // nothing, even though lunar 1901-01-01 itself converts in LunarToSolar.
  for (Date outside : {slLunarCalendarUtilSolar(1901, 6, 1), slLunarCalendarUtilSolar(1901, 12, 31), slLunarCalendarUtilSolar(2050, 1, 1), slLunarCalendarUtilSolar(2100, 5, 5)}) {
    EXPECT_FALSE(SLLunarCalendarUtil::lunarDateFromSolarDate(outside).has_value());
  }
}

// Every day of the table's range converts to lunar and back to the same day, and the lunar dates
// of consecutive days follow each other as increaseDay(1) says.
TEST_F(LunarCalendarTest, EveryDayConvertsBackAndCountsOn) {
  auto calendar = SLDateUtil::defaultCalendar();
  // The lunar date of the previous day; it is empty on the first iteration.
  std::optional<SLLunarDate> previous;
  int days = 0;
  // Each check stops the loop after more than 10 failures, so a broken table does not flood the
  // output.
  int failures = 0;
  // Noon of each day: midnight does not exist on some days of the zone's daylight-saving years.
  DateComponents noon = ymd(1902, 1, 1);
  noon.hour = 12;
  // noon.day grows past month ends (January 32, 33, ...), so the loop relies on calendar->date
  // carrying an overflowing day into later months and years; days counts each visited day in the
  // increment.
  for (Date day = calendar->date(noon); calendar->components(day).year <= 2049;
       ++noon.day, day = calendar->date(noon), ++days) {
    auto lunar = SLLunarCalendarUtil::lunarDateFromSolarDate(day);
    if (!lunar) {
      ADD_FAILURE() << "no lunar date for " << SLDateUtil::defaultDateStringWithDate(day);
      if (++failures > 10) break;
      continue;
    }
    // The conversion is made from a copy, because dateFromLunarDate may normalise its argument;
    // for a valid date the copy must still equal the original afterwards.
    SLLunarDate copy = *lunar;
    auto back = SLLunarCalendarUtil::dateFromLunarDate(copy);
    if (!back || *back != day || !(copy == *lunar)) {
      ADD_FAILURE() << SLDateUtil::defaultDateStringWithDate(day) << " -> "
                    << SLLunarCalendarUtil::descriptionForLunarDate(*lunar);
      if (++failures > 10) break;
    }
    if (previous) {
      // Each day's lunar date must equal the previous day's advanced by one, across month ends,
      // leap months and new years.
      SLLunarDate next = *previous;
      next.increaseDay(1);
      if (!(next == *lunar)) {
        ADD_FAILURE() << "increaseDay(1) of the day before " << SLDateUtil::defaultDateStringWithDate(day);
        if (++failures > 10) break;
      }
    }
    previous = lunar;
  }
  // 148 years from 1902 to 2049, 37 of them leap years (1904, 1908, ..., 2048), give 148 × 365 +
  // 37 = 54057 days.
  EXPECT_EQ(days, 148 * 365 + 37);  // 1902-01-01 .. 2049-12-31
}

TEST_F(LunarCalendarTest, MonthLengthsSumToTheYear) {
  // The loop stops at 2048 because 2049's check needs lunar 2050-01-01, which dateFromLunarDate
  // rejects.
  for (int year = 1901; year <= 2048; ++year) {
    int leap = SLLunarCalendarUtil::lunarLeapMonthForYear(year);
    int sum = 0;
    for (int month = 1; month <= 12; ++month) {
      // daysInLunarYear gives the length of one month despite its name; the leap month's length is
      // added right after its regular month.
      sum += SLLunarCalendarUtil::daysInLunarYear(year, month, false);
      if (month == leap) sum += SLLunarCalendarUtil::daysInLunarYear(year, month, true);
    }
    SLLunarDate first = SLLunarDate::lunarDateWithYear(year, 1, 1, false);
    SLLunarDate next = SLLunarDate::lunarDateWithYear(year + 1, 1, 1, false);
    auto a = SLLunarCalendarUtil::dateFromLunarDate(first);
    auto b = SLLunarCalendarUtil::dateFromLunarDate(next);
    ASSERT_TRUE(a && b) << year;
    // The day count between two new years comes from the seconds between them; lround absorbs the
    // hour that daylight saving in some of the zone's years adds or removes.
    EXPECT_EQ(sum, static_cast<int>(std::lround(b->timeIntervalSince(*a) / 86400.0))) << year;
    // Common lunar years have 353 to 355 days, and years with a leap month have 383 to 385.
    EXPECT_TRUE(sum == 353 || sum == 354 || sum == 355 || sum == 383 || sum == 384 || sum == 385) << year;
    // A year exceeds 360 days exactly when lunarLeapMonthForYear returns a non-zero month.
    EXPECT_EQ(sum > 360, leap > 0) << year;
  }
}

// An independent, astronomical computation of the Chinese calendar (ICU's) agrees with the
// table for every day of lunar 2033, whose leap month follows month 11.
TEST_F(LunarCalendarTest, Year2033MatchesTheAstronomicalCalendar) {
  EXPECT_EQ(SLLunarCalendarUtil::lunarLeapMonthForYear(2033), 11);
  // Pins the packed table entry for 2033 to an exact value, so any edit to that entry fails here.
  EXPECT_EQ(SLLunarCalendarUtil::lunarYearInfo(2033), 0xBBA93Fu);
  UErrorCode status = U_ZERO_ERROR;
  // ICU's Chinese calendar in the same zone serves as the reference.
  std::unique_ptr<icu::Calendar> chinese(icu::Calendar::createInstance(icu::TimeZone::createTimeZone("Asia/Shanghai"),
                                                                       icu::Locale("zh_CN@calendar=chinese"), status));
  ASSERT_TRUE(U_SUCCESS(status));
  auto calendar = SLDateUtil::defaultCalendar();
  int checked = 0;
  for (Date day = slLunarCalendarUtilSolar(2033, 1, 31); day < slLunarCalendarUtilSolar(2034, 2, 19);
       day = calendar->dateByAdding(platform::CalendarUnit::Day, 1, day), ++checked) {
    // ICU takes milliseconds; the instant is moved to noon so the comparison falls well inside the
    // day.
    chinese->setTime(day.timeIntervalSince1970() * 1000.0 + 12 * 3600 * 1000.0, status);
    auto lunar = SLLunarCalendarUtil::lunarDateFromSolarDate(day);
    ASSERT_TRUE(lunar.has_value());
    EXPECT_EQ(lunar->year(), 2033);
    // UCAL_MONTH counts from 0, while the lunar month counts from 1.
    EXPECT_EQ(lunar->month(), chinese->get(UCAL_MONTH, status) + 1) << SLDateUtil::defaultDateStringWithDate(day);
    EXPECT_EQ(lunar->day(), chinese->get(UCAL_DATE, status)) << SLDateUtil::defaultDateStringWithDate(day);
    EXPECT_EQ(lunar->isLeapMonth(), chinese->get(UCAL_IS_LEAP_MONTH, status) != 0)
        << SLDateUtil::defaultDateStringWithDate(day);
  }
  // From 2033-01-31 up to but not including 2034-02-19: 335 days of 2033 plus 49 of 2034 give 384,
  // the length of a lunar year with a leap month.
  EXPECT_EQ(checked, 384);
}

TEST_F(LunarCalendarTest, LunarToSolar) {
  // Each case holds a lunar date, the solar day it must reach, and what the lunar date must read
  // after dateFromLunarDate has normalised it in place.
  struct Case {
    SLLunarDate lunar;
    DateComponents want;
    SLLunarDate normalised;
  };
  auto L = SLLunarDate::lunarDateWithYear;
  // Month 14 of 2014 counts on past month 12 into lunar 2015 and becomes 2015 month 2.
  const Case cases[] = {
      {L(2014, 9, 1, true), ymd(2014, 10, 24), L(2014, 9, 1, true)},
      // 2015 has no leap ninth month: the regular one is meant.
      {L(2015, 9, 1, true), ymd(2015, 10, 13), L(2015, 9, 1, false)},
      // Leap month 4 of 2020 has 29 days: its "30th" is the first day of month 5.
      {L(2020, 4, 30, true), ymd(2020, 6, 21), L(2020, 5, 1, false)},
      {L(2014, 12, 30, false), ymd(2015, 2, 18), L(2014, 12, 30, false)},
      {L(2014, 14, 5, false), ymd(2015, 3, 24), L(2015, 2, 5, false)},
      {L(2033, 11, 1, true), ymd(2033, 12, 22), L(2033, 11, 1, true)},
      {L(1901, 1, 1, false), ymd(1901, 2, 19), L(1901, 1, 1, false)},
      {L(2049, 12, 29, false), ymd(2050, 1, 22), L(2049, 12, 29, false)},
  };
  for (const auto& c : cases) {
    SLLunarDate lunar = c.lunar;
    auto date = SLLunarCalendarUtil::dateFromLunarDate(lunar);
    ASSERT_TRUE(date.has_value()) << SLLunarCalendarUtil::descriptionForLunarDate(c.lunar);
    EXPECT_EQ(dayOf(*date), c.want) << SLLunarCalendarUtil::descriptionForLunarDate(c.lunar);
    // The lunar argument is taken by reference and is rewritten to the normalised date.
    EXPECT_EQ(lunar, c.normalised) << SLLunarCalendarUtil::descriptionForLunarDate(c.lunar);
  }

  // The time of day must pass through both conversions unchanged.
  SLLunarDate timed = L(2014, 1, 1, false);
  timed.setHour(9);
  timed.setMinute(30);
  timed.setSecond(15);
  auto date = SLLunarCalendarUtil::dateFromLunarDate(timed);
  ASSERT_TRUE(date.has_value());
  DateComponents c = dayOf(*date);
  EXPECT_EQ(c.hour, 9);
  EXPECT_EQ(c.minute, 30);
  EXPECT_EQ(c.second, 15);
  auto back = SLLunarCalendarUtil::lunarDateFromSolarDate(*date);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, timed);
}

TEST_F(LunarCalendarTest, LunarDatesOutsideTheTableGiveNoSolarDate) {
  LogCapture log;
  auto L = SLLunarDate::lunarDateWithYear;
  // Years outside 1901 to 2049, and months or days of zero or below, give no solar date.
  for (SLLunarDate lunar : {L(1900, 5, 5, false), L(2050, 1, 1, false), L(2014, 0, 5, false), L(2014, 5, 0, false),
                            L(2014, -3, 5, false), L(2014, 5, -1, false)}) {
    EXPECT_FALSE(SLLunarCalendarUtil::dateFromLunarDate(lunar).has_value())
        << lunar.year() << "-" << lunar.month() << "-" << lunar.day();
  }
  // The last month of 2049 has 29 days: its "30th" lies past the table.
  SLLunarDate last = L(2049, 12, 30, false);
  // A failed conversion leaves its argument as it was and writes a log line containing "leaves the
  // calendar".
  EXPECT_FALSE(SLLunarCalendarUtil::dateFromLunarDate(last).has_value());
  EXPECT_EQ(last, L(2049, 12, 30, false));
  EXPECT_TRUE(log.contains("leaves the calendar"));
}

TEST_F(LunarCalendarTest, MonthLengthsAndLeapMonths) {
  struct Case {
    int year, month;
    bool leap;
    int days;
  };
  const Case cases[] = {
      {2014, 9, false, 30},  {2014, 9, true, 29}, {2014, 10, false, 30}, {2015, 9, true, 30},   {2015, 9, false, 30},
      {2014, 11, false, 29}, {2020, 4, true, 29}, {2014, 12, false, 30}, {2049, 12, false, 29}, {1901, 1, false, 29},
      {1900, 1, false, 0},   {2050, 1, false, 0}, {2014, 0, false, 0},   {2014, 13, false, 0},
  };
  for (const auto& c : cases) {
    // daysInLunarYear returns 0 for a year outside the table or a month outside 1 to 12.
    EXPECT_EQ(SLLunarCalendarUtil::daysInLunarYear(c.year, c.month, c.leap), c.days)
        << c.year << "-" << c.month << (c.leap ? " leap" : "");
  }
  // Pairs of a year and its leap month; 0 means no leap month, which is also the answer for years
  // outside the table.
  const int leaps[][2] = {{2014, 9}, {2015, 0}, {2020, 4}, {2033, 11}, {2023, 2}, {1900, 0}, {2050, 0}};
  for (const auto& l : leaps) EXPECT_EQ(SLLunarCalendarUtil::lunarLeapMonthForYear(l[0]), l[1]) << l[0];
}

TEST_F(LunarCalendarTest, Names) {
  EXPECT_EQ(SLLunarCalendarUtil::lunarMonthNameForMonth(1, false), "正月");
  EXPECT_EQ(SLLunarCalendarUtil::lunarMonthNameForMonth(9, true), "闰九月");
  EXPECT_EQ(SLLunarCalendarUtil::lunarMonthNameForMonth(11, false), "冬月");
  EXPECT_EQ(SLLunarCalendarUtil::lunarMonthNameForMonth(12, false), "腊月");
  EXPECT_FALSE(SLLunarCalendarUtil::lunarMonthNameForMonth(13, false).has_value());
  // The leap prefix 闰 comes from the date's leap flag.
  EXPECT_EQ(SLLunarCalendarUtil::lunarMonthName(SLLunarDate::lunarDateWithYear(2020, 4, 1, true)), "闰四月");

  // Day names exist only for days 1 to 30.
  EXPECT_FALSE(SLLunarCalendarUtil::lunarDayName(0).has_value());
  EXPECT_FALSE(SLLunarCalendarUtil::lunarDayName(31).has_value());
  const std::pair<int, const char*> days[] = {{1, "初一"},  {10, "初十"}, {11, "十一"}, {20, "二十"},
                                              {21, "廿一"}, {29, "廿九"}, {30, "三十"}};
  for (const auto& [day, name] : days) EXPECT_EQ(SLLunarCalendarUtil::lunarDayName(day), name);

  // Year names follow the sixty-year cycle: 1984 is 甲子, and 2014, thirty years later, is 甲午.
  EXPECT_EQ(SLLunarCalendarUtil::lunarYearName(2014), "甲午年");
  EXPECT_EQ(SLLunarCalendarUtil::lunarYearName(1984), "甲子年");
  EXPECT_EQ(SLLunarCalendarUtil::lunarYearName(2033), "癸丑年");
  // Digits are spelled one by one, with 0 written as 零; a zero or negative year gives an empty
  // string.
  EXPECT_EQ(SLLunarCalendarUtil::yearNameInChinese(2014), "二零一四");
  EXPECT_EQ(SLLunarCalendarUtil::yearNameInChinese(1930), "一九三零");
  EXPECT_EQ(SLLunarCalendarUtil::yearNameInChinese(0), "");
  EXPECT_EQ(SLLunarCalendarUtil::yearNameInChinese(-5), "");
  // The description is 农历, the year in digits, and then the month and day names.
  EXPECT_EQ(SLLunarCalendarUtil::descriptionForLunarDate(SLLunarDate::lunarDateWithYear(2014, 9, 1, true)),
            "农历2014年闰九月初一");
  EXPECT_EQ(SLLunarCalendarUtil::descriptionForLunarDate(SLLunarDate::lunarDateWithYear(2013, 12, 30, false)),
            "农历2013年腊月三十");
}

TEST_F(LunarCalendarTest, SameLunarDay) {
  // Lunar 2014-08-15 and 2015-08-15.
  Date a = slLunarCalendarUtilSolar(2014, 9, 8);
  Date b = slLunarCalendarUtilSolar(2015, 9, 27);
  // With the third argument true the year is left out of the comparison: a and b are both lunar
  // 8-15, but in different years.
  EXPECT_TRUE(SLLunarCalendarUtil::isDate(a, b, true));
  EXPECT_FALSE(SLLunarCalendarUtil::isDate(a, b, false));
  // One hour later is still the same lunar day.
  EXPECT_TRUE(SLLunarCalendarUtil::isDate(a, a.addingTimeInterval(3600), false));
  // Leap and regular ninth month of 2014, day 1.
  EXPECT_FALSE(SLLunarCalendarUtil::isDate(slLunarCalendarUtilSolar(2014, 9, 24), slLunarCalendarUtilSolar(2014, 10, 24), true));
  // No lunar date: never the same day.
  EXPECT_FALSE(SLLunarCalendarUtil::isDate(slLunarCalendarUtilSolar(2050, 3, 1), slLunarCalendarUtilSolar(2050, 3, 1), true));
}

TEST_F(LunarCalendarTest, SolarTermsOf2014) {
  // Days of the 24 terms of 2014 in China's time.
  const int published[24][2] = {{1, 5}, {1, 20}, {2, 4},  {2, 19},  {3, 6},  {3, 21},  {4, 5},  {4, 20},
                                {5, 5}, {5, 21}, {6, 6},  {6, 21},  {7, 7},  {7, 23},  {8, 7},  {8, 23},
                                {9, 8}, {9, 23}, {10, 8}, {10, 23}, {11, 7}, {11, 22}, {12, 7}, {12, 22}};
  const char* names[24] = {"小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨",
                           "立夏", "小满", "芒种", "夏至", "小暑", "大暑", "立秋", "处暑",
                           "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"};
  // Terms come two per month starting in January, so order / 2 + 1 is the solar month; for example
  // order 4, 惊蛰, falls in month 3.
  for (int order = 0; order < 24; ++order) {
    EXPECT_EQ(order / 2 + 1, published[order][0]);
    EXPECT_EQ(SLLunarCalendarUtil::dayOfTermInYear(2014, order), published[order][1]) << names[order];
    // This overload names a term only on the term's exact day.
    EXPECT_EQ(SLLunarCalendarUtil::solarTermWithSolarDateYear(2014, published[order][0], published[order][1]),
              names[order]);
  }
  EXPECT_EQ(SLLunarCalendarUtil::solarTermWithSolarDateYear(slLunarCalendarUtilSolar(2014, 12, 22)), "冬至");
  // 3-7 is the day after 2014's 惊蛰, and month 13 does not exist; both give nothing.
  EXPECT_FALSE(SLLunarCalendarUtil::solarTermWithSolarDateYear(2014, 3, 7).has_value());
  EXPECT_FALSE(SLLunarCalendarUtil::solarTermWithSolarDateYear(2014, 13, 7).has_value());
  // Orders run from 0 to 23, and 24 gives 0.
  EXPECT_EQ(SLLunarCalendarUtil::dayOfTermInYear(2014, 24), 0);
  // Other years with published dates: 1949's 立秋 on 8 August, 2000's 春分 on 20 March, 2033's
  // 冬至 on 21 December.
  EXPECT_EQ(SLLunarCalendarUtil::dayOfTermInYear(1949, 14), 8);
  EXPECT_EQ(SLLunarCalendarUtil::dayOfTermInYear(2000, 5), 20);
  EXPECT_EQ(SLLunarCalendarUtil::dayOfTermInYear(2033, 23), 21);
}

TEST_F(LunarCalendarTest, TermCorrectionsOverrideTheComputation) {
  // A fresh temporary folder holds no correction file at first.
  auto dir = platform::testing::tempDir();
  // Without the correction file every term is computed: 2014's 惊蛰 then comes a day early.
  useBundle(dir);
  // Computed values without corrections: 惊蛰 on the 5th and 雨水 on the 19th.
  EXPECT_EQ(SLLunarCalendarUtil::dayOfTermInYear(2014, 4), 5);
  EXPECT_EQ(SLLunarCalendarUtil::dayOfTermInYear(2014, 3), 19);

  // Keys are (year − 1900) × 100 + order, so 11403 is 2014 order 3 (雨水) and 11404 is 2014 order 4
  // (惊蛰); a value may be an integer or a string.
  std::ofstream(dir / "correctTermDictionary.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>11403</key><integer>18</integer>
<key>11404</key><string>6</string>
<key>0</key><integer>1</integer>
</dict></plist>)";
  // Reset again so the new file is read.
  useBundle(dir);
  EXPECT_EQ(SLLunarCalendarUtil::dayOfTermInYear(2014, 3), 18);
  EXPECT_EQ(SLLunarCalendarUtil::dayOfTermInYear(2014, 4), 6);
  // Key 0 (1900, order 0) is never taken from the file.
  EXPECT_EQ(SLLunarCalendarUtil::dayOfTermInYear(1900, 0), 6);

  // An unreadable file is ignored and the computed day comes back.
  std::ofstream(dir / "correctTermDictionary.plist") << "not a property list";
  useBundle(dir);
  EXPECT_EQ(SLLunarCalendarUtil::dayOfTermInYear(2014, 4), 5);
}

TEST_F(LunarCalendarTest, ZodiacTurnsAtTheBeginningOfSpring) {
  // The animal changes at 立春, not at lunar New Year: 2014-01-31 is lunar New Year but stays 蛇
  // until 2014-02-04.
  const std::pair<Date, const char*> cases[] = {
      {slLunarCalendarUtilSolar(2014, 1, 31), "蛇"},  {slLunarCalendarUtilSolar(2014, 2, 3), "蛇"}, {slLunarCalendarUtilSolar(2014, 2, 4), "马"},
      {slLunarCalendarUtilSolar(2014, 12, 31), "马"}, {slLunarCalendarUtilSolar(2033, 2, 2), "鼠"}, {slLunarCalendarUtilSolar(2033, 2, 3), "牛"},
  };
  for (const auto& [date, animal] : cases) {
    EXPECT_EQ(SLLunarCalendarUtil::animateNameOfDate(date), animal) << SLDateUtil::defaultDateStringWithDate(date);
  }
}

TEST_F(LunarCalendarTest, IncreaseYear) {
  auto L = SLLunarDate::lunarDateWithYear;
  struct Case {
    SLLunarDate from;
    int n;
    SLLunarDate want;
  };
  // increaseYear clamps the day to the target month's length and drops the leap flag when the
  // target year has no such leap month.
  const Case cases[] = {
      {L(2016, 6, 30, false), 1, L(2017, 6, 29, false)},  // 2017's sixth month has 29 days
      {L(2014, 9, 5, true), 1, L(2015, 9, 5, false)},     // no leap ninth month in 2015
      {L(2001, 4, 10, true), 19, L(2020, 4, 10, true)},   // both years have leap month 4
      {L(2015, 9, 5, false), -1, L(2014, 9, 5, false)},  {L(2014, 9, 30, false), 0, L(2014, 9, 30, false)},
      {L(2048, 3, 3, false), 1, L(2049, 3, 3, false)},
  };
  for (const auto& c : cases) {
    SLLunarDate d = c.from;
    d.increaseYear(c.n);
    EXPECT_EQ(d, c.want) << SLLunarCalendarUtil::descriptionForLunarDate(c.from) << " + " << c.n;
  }

  LogCapture log;
  SLLunarDate last = L(2049, 5, 5, false);
  // Refused because the year would pass 2049: the date stays unchanged and an error is logged.
  last.increaseYear(1);
  EXPECT_EQ(last, L(2049, 5, 5, false));
  // The exact message text is matched, so it must match the library's log line character for
  // character.
  EXPECT_TRUE(log.contains("ERROR:year:2049 incraseYear:1 > 2049,ignore the operate."));
  SLLunarDate early = L(1905, 5, 5, false);
  // Going back before the table's first year is refused in the same way.
  early.increaseYear(-10);
  EXPECT_EQ(early, L(1905, 5, 5, false));
}

TEST_F(LunarCalendarTest, IncreaseMonth) {
  auto L = SLLunarDate::lunarDateWithYear;
  struct Case {
    SLLunarDate from;
    int n;
    SLLunarDate want;
  };
  // Leap months count as months of their own, so 2014 (leap after month 9) has 13 steps and 2015
  // has 12; for example 2013-12 plus 10 lands on leap month 9; a negative count leaves the date
  // unchanged.
  const Case cases[] = {
      {L(2014, 9, 10, false), 1, L(2014, 9, 10, true)},   // into the leap month
      {L(2014, 9, 10, true), 1, L(2014, 10, 10, false)},  // out of it
      {L(2014, 8, 10, false), 2, L(2014, 9, 10, true)},   // over the regular ninth month
      {L(2014, 8, 10, false), 3, L(2014, 10, 10, false)},
      {L(2014, 9, 30, false), 1, L(2014, 9, 29, true)},  // the leap month has 29 days
      {L(2014, 12, 1, false), 1, L(2015, 1, 1, false)},
      {L(2014, 11, 1, false), 14, L(2016, 1, 1, false)},  // 2015 has twelve months
      {L(2013, 12, 5, false), 9, L(2014, 9, 5, false)},
      {L(2013, 12, 5, false), 10, L(2014, 9, 5, true)},
      {L(2013, 12, 5, false), 13, L(2014, 12, 5, false)},
      {L(2013, 12, 5, false), 14, L(2015, 1, 5, false)},
      {L(2033, 10, 2, false), 2, L(2033, 11, 2, true)},
      {L(2014, 5, 5, false), 0, L(2014, 5, 5, false)},
      {L(2014, 5, 5, false), -2, L(2014, 5, 5, false)},
  };
  for (const auto& c : cases) {
    SLLunarDate d = c.from;
    d.increaseMonth(c.n);
    EXPECT_EQ(d, c.want) << SLLunarCalendarUtil::descriptionForLunarDate(c.from) << " + " << c.n;
  }
}

// increaseDay(n) lands on the lunar date of the slLunarCalendarUtilSolar day n days later, across month, leap
// month and year ends.
TEST_F(LunarCalendarTest, IncreaseDayMatchesSolarDays) {
  auto calendar = SLDateUtil::defaultCalendar();
  // The starts are lunar New Year 2014, a day just before 2014's leap ninth month, the table's
  // first New Year, and a day just before 2033's leap eleventh month.
  for (Date start : {slLunarCalendarUtilSolar(2014, 1, 31), slLunarCalendarUtilSolar(2014, 10, 20), slLunarCalendarUtilSolar(1902, 2, 8), slLunarCalendarUtilSolar(2033, 12, 1)}) {
    auto from = SLLunarCalendarUtil::lunarDateFromSolarDate(start);
    ASSERT_TRUE(from.has_value());
    // Steps of 37 days up to 1200 (n = 0, 37, ..., 1184) land on varied positions within months
    // over more than three years.
    for (int n = 0; n <= 1200; n += 37) {
      SLLunarDate d = *from;
      d.increaseDay(n);
      auto want =
          SLLunarCalendarUtil::lunarDateFromSolarDate(calendar->dateByAdding(platform::CalendarUnit::Day, n, start));
      ASSERT_TRUE(want.has_value());
      EXPECT_EQ(d, *want) << SLDateUtil::defaultDateStringWithDate(start) << " + " << n;
    }
  }
  SLLunarDate d = SLLunarDate::lunarDateWithYear(2014, 5, 5, false);
  // A negative count is ignored.
  d.increaseDay(-3);
  EXPECT_EQ(d, SLLunarDate::lunarDateWithYear(2014, 5, 5, false));
}

// Arithmetic that would run past lunar 2049 is refused and leaves the date as it was.
TEST_F(LunarCalendarTest, ArithmeticStopsAtTheEndOfTheTable) {
  LogCapture log;
  auto L = SLLunarDate::lunarDateWithYear;
  SLLunarDate d = L(2049, 12, 29, false);
  // Moving one day from the last day of the table would leave lunar 2049, so the move is refused.
  d.increaseDay(1);
  EXPECT_EQ(d, L(2049, 12, 29, false));
  d = L(2049, 11, 3, false);
  d.increaseMonth(2);
  EXPECT_EQ(d, L(2049, 11, 3, false));
  d = L(1990, 1, 1, false);
  d.increaseDay(100000);
  EXPECT_EQ(d, L(1990, 1, 1, false));
  d = L(2049, 11, 3, false);
  // One month stays inside 2049 and is allowed, unlike the two months above.
  d.increaseMonth(1);
  EXPECT_EQ(d, L(2049, 12, 3, false));
  // Dates outside the table, or with a month that does not exist, do not move.
  d = L(2050, 1, 1, false);
  d.increaseDay(1);
  EXPECT_EQ(d, L(2050, 1, 1, false));
  d = L(2014, 0, 1, false);
  // Month 0 does not exist, so the date is not moved.
  d.increaseMonth(1);
  EXPECT_EQ(d, L(2014, 0, 1, false));
  EXPECT_TRUE(log.contains("increaseDay:1 leaves the calendar"));
  EXPECT_TRUE(log.contains("increaseMonth:2 leaves the calendar"));
}

TEST_F(LunarCalendarTest, MakeMeaningful) {
  auto L = SLLunarDate::lunarDateWithYear;
  struct Case {
    SLLunarDate from;
    SLLunarDate want;
  };
  // makeMeaningful carries extra months into later years and extra days into later months, and
  // drops a leap flag the year does not have; 2014 month 10 has 30 days, so day 45 becomes day 15
  // of month 11.
  const Case cases[] = {
      {L(2014, 14, 5, false), L(2015, 2, 5, false)},  {L(2014, 13, 5, true), L(2015, 1, 5, false)},
      {L(2015, 9, 5, true), L(2015, 9, 5, false)},    {L(2020, 4, 30, true), L(2020, 5, 1, false)},
      {L(2014, 9, 30, false), L(2014, 9, 30, false)}, {L(2014, 10, 45, false), L(2014, 11, 15, false)},
      {L(2014, 9, 29, true), L(2014, 9, 29, true)},
  };
  for (const auto& c : cases) {
    SLLunarDate d = c.from;
    EXPECT_TRUE(d.makeMeaningful());
    EXPECT_EQ(d, c.want) << SLLunarCalendarUtil::descriptionForLunarDate(c.from);
  }
  SLLunarDate past = L(2049, 12, 30, false);
  // No valid date inside the table can be formed, so it returns false and leaves the fields as
  // given.
  EXPECT_FALSE(past.makeMeaningful());
  EXPECT_EQ(past, L(2049, 12, 30, false));
}

/*
 * Tests how the lunar calendar utility loads festival rules from a bundle's plist files and
 * answers which festivals, solar terms and calendar-cell labels fall on a date. Each test fixes
 * the default time zone to Asia/Shanghai and clears the utility's cached state, both in SetUp and
 * TearDown. The utility is then expected to load its configuration on first use, and the log check
 * shows it loads only once. useFestivalConfig writes a custom configuration into a temporary
 * folder and points the bundle there. The bundle path must change before the cache is reset, so
 * the next query reads the new folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
using platform::Value;
using Names = std::optional<std::vector<std::string>>;

namespace {

// Reads the calendar's resources from another bundle folder.
void slFestivalRulesUseBundle(const std::filesystem::path& dir) {
  // Setting the path first means the reset cache reloads from dir on its next use, not from the
  // previous bundle.
  platform::Sandbox::setBundlePath(dir.string());
  SLLunarCalendarUtil::resetForTesting();
}

Date solar(int y, int m, int d) {
  DateComponents c;
  c.year = y;
  c.month = m;
  c.day = d;
  // Builds the date through SLDateUtil's default calendar from year, month and day only.
  return SLDateUtil::defaultCalendar()->date(c);
}

// Wraps the literals in the optional vector that festivalsInDate returns, so results compare
// directly.
Names names(std::initializer_list<const char*> list) {
  std::vector<std::string> v;
  for (const char* n : list) v.emplace_back(n);
  return v;
}

class FestivalRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Calendar::resetDefaults();
    // Fails the test rather than running against another zone, which could shift which day a date
    // falls on.
    ASSERT_TRUE(Calendar::setDefaultTimeZone("Asia/Shanghai"));
    SLLunarCalendarUtil::resetForTesting();
  }
  void TearDown() override {
    // Removes any sink a test installed, since its lambda captures a local vector that is gone
    // after the test.
    platform::setLogSink(nullptr);
    SLLunarCalendarUtil::resetForTesting();
    Calendar::resetDefaults();
  }

  // A resource folder holding the given festival configuration and the shipped term corrections.
  void useFestivalConfig(const std::string& plistBody) {
    auto dir = platform::testing::tempDir();
    // Copies the shipped term corrections so solar terms such as 清明 still resolve in the custom
    // folder.
    std::filesystem::copy_file(platform::testing::sourceDir() / "resources" / "correctTermDictionary.plist",
                               dir / "correctTermDictionary.plist", std::filesystem::copy_options::overwrite_existing);
    // The temporary stream is flushed and closed at the end of this statement, before the bundle
    // switch triggers a read.
    std::ofstream(dir / "festivalsConfig.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)" << plistBody << "</plist>";
    slFestivalRulesUseBundle(dir);
  }
};

}  // namespace

TEST_F(FestivalRulesTest, ParsesFestivalDictionaries) {
  struct Case {
    Value::Dictionary in;
    SLFestival want;
  };
  // Each row pairs a raw dictionary with the festival it must parse into. The empty dictionary
  // yields an empty-named solar festival at month 0, day 0.
  const Case cases[] = {
      {{{"name", "春节"}, {"type", "lunar"}, {"month", 1}, {"day", 1}, {"priority", 9}},
       SLFestival("春节", SLFestival::kTypeLunar, 1, 1, 9)},
      {{{"name", "母亲节"}, {"type", "solarWithWeekAndDay"}, {"month", 5}, {"weekOrder", 2}, {"weekday", 1}},
       SLFestival::createWithWeek("母亲节", SLFestival::kTypeSolarWithWeekAndDay, 5, 2, 1)},
      {{{"name", "除夕"}, {"type", "lunarWithSpecialDayInMonth"}, {"month", 12}, {"day", 0}, {"priority", 1}},
       SLFestival("除夕", SLFestival::kTypeLunarWithSpecialDayInMonth, 12, 0, 1)},
      // Priorities other than 1 and 9 become 5; a missing or misspelled type is a fixed solar day.
      {{{"name", "A"}, {"month", 3}, {"day", 8}, {"priority", 3}}, SLFestival("A", SLFestival::kTypeSolar, 3, 8, 5)},
      {{{"name", "B"}, {"type", "Lunar"}, {"month", 3}, {"day", 8}}, SLFestival("B", SLFestival::kTypeSolar, 3, 8)},
      {{{"name", "C"}, {"type", "solar"}, {"month", "4"}, {"day", 1}}, SLFestival("C", SLFestival::kTypeSolar, 4, 1)},
      {{}, SLFestival("", SLFestival::kTypeSolar, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SLLunarCalendarUtil::parseFestivalFromDictionary(Value(c.in)), c.want) << c.want.name();
  }
  // A copied festival keeps its week order and weekday, and a default-constructed one has priority
  // 5.
  SLFestival copy = cases[1].want;
  EXPECT_EQ(copy.weekOrder(), 2);
  EXPECT_EQ(copy.weekday(), 1);
  EXPECT_EQ(SLFestival().priority(), 5);
}

TEST_F(FestivalRulesTest, LoadsTheShippedConfigurationOnce) {
  std::vector<std::string> lines;
  platform::setLogSink(
      [&](platform::LogLevel, const platform::LogSite&, std::string_view m) { lines.emplace_back(m); });
  // The first access loads the configuration and logs exactly two lines. The later festivalsInDate
  // call adds none, showing there is no reload.
  EXPECT_FALSE(SLLunarCalendarUtil::solarFestivals().empty());
  EXPECT_FALSE(SLLunarCalendarUtil::lunarFestivals().empty());
  SLLunarCalendarUtil::festivalsInDate(solar(2014, 1, 31));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "INFO:starting load festivals...");
  EXPECT_EQ(lines[1], "INFO:loading festivals completed.");
  // Every entry in the lunar list is one of the two lunar kinds.
  for (const auto& f : SLLunarCalendarUtil::lunarFestivals()) {
    EXPECT_TRUE(f.type() == SLFestival::kTypeLunar || f.type() == SLFestival::kTypeLunarWithSpecialDayInMonth)
        << f.name();
  }
}

TEST_F(FestivalRulesTest, FestivalsOfADay) {
  struct Case {
    Date date;
    bool terms;
    Names want;
  };
  // The bool asks for solar terms. 2014-12-22 (冬至) is found only when it is true, and 2014-03-03
  // has neither a term nor a festival.
  const Case cases[] = {
      {solar(2014, 1, 31), false, names({"春节"})},
      {solar(2014, 2, 14), false, names({"元宵节", "情人节"})},  // equal priority: lunar list first
      {solar(2014, 10, 1), false, names({"国庆节"})},
      {solar(2014, 8, 2), false, names({"七夕"})},
      {solar(2014, 5, 11), false, names({"母亲节"})},  // second Sunday of May
      {solar(2014, 5, 4), false, names({"青年节"})},   // first Sunday: not Mother's Day
      {solar(2014, 6, 15), false, names({"父亲节"})},
      {solar(2014, 11, 27), false, names({"感恩节"})},  // fourth Thursday of November
      {solar(2014, 12, 22), false, std::nullopt},
      {solar(2014, 12, 22), true, names({"冬至"})},
      {solar(2014, 3, 3), true, std::nullopt},
      // A leap month matches the festivals of the regular month with its number.
      {solar(2014, 10, 2), false, names({"重阳节"})},
      {solar(2014, 11, 1), false, names({"重阳节"})},
      // Outside the lunar table only solar festivals are found.
      {solar(2050, 10, 1), false, names({"国庆节"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SLLunarCalendarUtil::festivalsInDate(c.date, c.terms), c.want)
        << SLDateUtil::defaultDateStringWithDate(c.date);
  }
  // With the terms argument left out, 冬至 is not found, while importantFestivalInDate with false
  // still returns it.
  EXPECT_EQ(SLLunarCalendarUtil::festivalsInDate(solar(2014, 12, 22)), std::nullopt);
  EXPECT_EQ(SLLunarCalendarUtil::importantFestivalInDate(solar(2014, 12, 22), false), "冬至");
  EXPECT_EQ(SLLunarCalendarUtil::importantFestivalInDate(solar(2014, 3, 3), true), std::nullopt);
  EXPECT_TRUE(SLLunarCalendarUtil::hasFestivalWithYear(2014, 12, 22));
  EXPECT_TRUE(SLLunarCalendarUtil::hasFestivalWithYear(2014, 1, 31));
  EXPECT_FALSE(SLLunarCalendarUtil::hasFestivalWithYear(2014, 3, 3));
}

// The eve of the lunar new year (last day of month 12) is found whether month 12 has 29 or 30
// days, and no other day of the month matches.
TEST_F(FestivalRulesTest, LastDayOfTheTwelfthMonth) {
  int with29 = 0;
  int with30 = 0;
  // 1902 to 2049 is assumed to stay inside the lunar table, so every conversion must succeed.
  for (int year = 1902; year <= 2049; ++year) {
    SLLunarDate newYear = SLLunarDate::lunarDateWithYear(year, 1, 1, false);
    auto first = SLLunarCalendarUtil::dateFromLunarDate(newYear);
    ASSERT_TRUE(first.has_value());
    // Moves a net 43,200 s back from the lunar new year's date, placing eve on the previous day
    // and away from the day boundary.
    Date eve = first->addingTimeInterval(-86400 + 12 * 3600);
    auto lunar = SLLunarCalendarUtil::lunarDateFromSolarDate(eve);
    ASSERT_TRUE(lunar.has_value());
    if (lunar->isLeapMonth()) continue;  // a leap twelfth month ends the year instead
    (lunar->day() == 30 ? with30 : with29)++;
    auto found = SLLunarCalendarUtil::festivalsInDate(eve);
    ASSERT_TRUE(found.has_value()) << year;
    EXPECT_EQ(found->front(), "除夕") << year;
    auto before = SLLunarCalendarUtil::festivalsInDate(eve.addingTimeInterval(-86400));
    // The day before the eve has either no festivals or none named 除夕.
    EXPECT_TRUE(!before || std::find(before->begin(), before->end(), "除夕") == before->end()) << year;
  }
  EXPECT_GT(with29, 0);
  EXPECT_GT(with30, 0);
}

TEST_F(FestivalRulesTest, HigherPriorityFirstAndTermsAtDefaultPriority) {
  // Two entries share April 5 with priorities 1 and 9. There is also a lunar-type entry inside the
  // solar list, and an array item that is a plain string.
  useFestivalConfig(R"(<dict>
    <key>solarFestivals</key><array>
      <dict><key>name</key><string>小节</string><key>month</key><integer>4</integer>
            <key>day</key><integer>5</integer><key>priority</key><integer>1</integer></dict>
      <dict><key>name</key><string>大节</string><key>month</key><integer>4</integer>
            <key>day</key><integer>5</integer><key>priority</key><integer>9</integer></dict>
      <dict><key>name</key><string>坏节</string><key>type</key><string>lunar</string>
            <key>month</key><integer>3</integer><key>day</key><integer>6</integer></dict>
      <string>not a festival</string>
    </array>
  </dict>)");
  // The string item is skipped while the lunar-type entry is kept in the solar list, giving 3, and
  // no lunar list exists.
  EXPECT_EQ(SLLunarCalendarUtil::solarFestivals().size(), 3u);
  EXPECT_TRUE(SLLunarCalendarUtil::lunarFestivals().empty());
  // 2014-04-05 is 清明 and lunar 3/6: the lunar-kind entry in the solar list never matches.
  EXPECT_EQ(SLLunarCalendarUtil::festivalsInDate(solar(2014, 4, 5), true), names({"大节", "清明", "小节"}));
  EXPECT_EQ(SLLunarCalendarUtil::festivalsInDate(solar(2014, 4, 5), false), names({"大节", "小节"}));
  // No lunar list: the first day of a month is labelled with its month name.
  EXPECT_EQ(SLLunarCalendarUtil::lunarDescriptionInCalendarForYear(2014, 1, 31), "正月");
}

TEST_F(FestivalRulesTest, MissingConfigurationLeavesOnlyTerms) {
  // With no festival configuration in the folder, both lists are empty but solar terms are still
  // reported.
  slFestivalRulesUseBundle(platform::testing::tempDir());
  EXPECT_TRUE(SLLunarCalendarUtil::solarFestivals().empty());
  EXPECT_TRUE(SLLunarCalendarUtil::lunarFestivals().empty());
  EXPECT_EQ(SLLunarCalendarUtil::festivalsInDate(solar(2014, 10, 1), true), std::nullopt);
  EXPECT_EQ(SLLunarCalendarUtil::festivalsInDate(solar(2014, 12, 22), true), names({"冬至"}));
}

TEST_F(FestivalRulesTest, CalendarCellLabels) {
  struct Case {
    int y, m, d;
    std::optional<std::string> want;
  };
  // The expected labels cover a festival, a leap month's first day (闰九月), a plain day number, a
  // solar term and a month's first day. 1901-03-03 falls before the table and gets no label, yet
  // 1901-10-01 still gets its solar festival.
  const Case cases[] = {
      {2014, 1, 31, "春节"},    {2014, 10, 24, "闰九月"},   {2014, 10, 25, "初二"},
      {2014, 3, 6, "惊蛰"},     {2014, 9, 24, "九月"},      {2014, 3, 3, "初三"},
      {2033, 12, 22, "闰冬月"}, {1901, 3, 3, std::nullopt},  // before the table, no festival
      {1901, 10, 1, "国庆节"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SLLunarCalendarUtil::lunarDescriptionInCalendarForYear(c.y, c.m, c.d), c.want)
        << c.y << "-" << c.m << "-" << c.d;
  }
  DateComponents components;
  components.year = 2014;
  components.month = 10;
  components.day = 24;
  EXPECT_EQ(SLLunarCalendarUtil::lunarDescriptionInCalendarForDateComponents(components), "闰九月");
  // An hour past the start of 2014-01-31 is still labelled 春节.
  EXPECT_EQ(SLLunarCalendarUtil::lunarDescriptionInCalendarForDate(solar(2014, 1, 31).addingTimeInterval(3600)),
            "春节");
}

#pragma once
// The Chinese lunisolar calendar over a table of the lunar years 1901-2049: conversions between
// solar and lunar dates, month lengths and leap months, Chinese names, the 24 solar terms, the
// zodiac, and the festivals of a day. Class operations only; every solar date is read in the
// device's calendar (SLDateUtil::defaultCalendar()).
//
// The term corrections (bundle resource "correctTermDictionary.plist") and the festivals
// (bundle resource "festivalsConfig.plist") are loaded once, on first use.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Calendar/SLFestival.h"
#include "SNSLib/Calendar/SLLunarDate.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

class SLLunarCalendarUtil {
 public:
  SLLunarCalendarUtil() = delete;

  static constexpr int32_t kFirstTableYear = 1901;
  static constexpr int32_t kLastTableYear = 2049;

  // Solar to lunar; nothing for a solar year outside 1902-2049. Hour, minute and second are
  // copied as given.
  static std::optional<SLLunarDate> lunarDateFromSolarDate(platform::Date date);
  static std::optional<SLLunarDate> lunarDateFromDateComponents(const platform::DateComponents& components);
  // Lunar to solar, after repairing the argument in place with makeMeaningful(). Nothing for a
  // lunar year outside the table, a month or day below 1.
  static std::optional<platform::Date> dateFromLunarDate(SLLunarDate& lunarDate);

  // 29 or 30; 0 for a year outside 1901-2049 or a month outside 1-12. Asking for the leap month
  // of a year without one answers for the regular month.
  static int32_t daysInLunarYear(int32_t year, int32_t month, bool isLeapMonth);
  // The number of the month the year's leap month follows; 0 when none (or outside the table).
  static int32_t lunarLeapMonthForYear(int32_t year);
  // The table word of a lunar year (tests and tools); 0 outside the table.
  static uint32_t lunarYearInfo(int32_t year);

  // "正月" ... "腊月", "闰" in front for a leap month; nothing for a month outside 0-12.
  static std::optional<std::string> lunarMonthName(const SLLunarDate& lunarDate);
  static std::optional<std::string> lunarMonthNameForMonth(int32_t month, bool isLeapMonth);
  // "初一" ... "三十"; nothing outside 1-30.
  static std::optional<std::string> lunarDayName(int32_t day);
  // Stem and branch: 2014 gives "甲午年".
  static std::string lunarYearName(int32_t year);
  // Digit by digit: 2014 gives "二零一四"; "" for 0 or less.
  static std::string yearNameInChinese(int32_t year);
  // "农历2014年闰九月初一".
  static std::string descriptionForLunarDate(const SLLunarDate& lunarDate);
  // Both dates fall on the same lunar month, day and leap flag (and year unless ignored); NO
  // when either has no lunar date.
  static bool isDate(platform::Date a, platform::Date b, bool ignoreYear);

  // Day of the month of solar term `order` (0 "小寒" ... 23 "冬至") in the year; 0 for an order
  // outside 0-23.
  static int32_t dayOfTermInYear(int32_t year, int32_t order);
  // The name of the solar term falling on that solar day, if any.
  static std::optional<std::string> solarTermWithSolarDateYear(int32_t year, int32_t month, int32_t day);
  static std::optional<std::string> solarTermWithSolarDateYear(platform::Date date);
  // Zodiac animal of the date's year, the year turning at "立春".
  static std::string animateNameOfDate(platform::Date date);

  // Festivals.
  static void loadFestivals();
  static SLFestival parseFestivalFromDictionary(const platform::Value& dictionary);
  static const std::vector<SLFestival>& solarFestivals();
  static const std::vector<SLFestival>& lunarFestivals();
  // Names of the festivals (and, when asked, the solar term) of one day given as solar
  // components and its lunar date, higher priority first; nothing when there is none.
  static std::optional<std::vector<std::string>> festivalsInSolarDate(const platform::DateComponents& solar,
                                                                      const std::optional<SLLunarDate>& lunar,
                                                                      bool containsTerms);
  static std::optional<std::vector<std::string>> festivalsInSolarDate(const platform::DateComponents& solar,
                                                                      const std::optional<SLLunarDate>& lunar);
  static std::optional<std::vector<std::string>> festivalsInDate(platform::Date date, bool containsTerms);
  static std::optional<std::vector<std::string>> festivalsInDate(platform::Date date);
  // The first festival or term name of the day (terms are always included).
  static std::optional<std::string> importantFestivalInDate(platform::Date date, bool containsTerms);
  static bool hasFestivalWithYear(int32_t year, int32_t month, int32_t day);
  // Label of a calendar cell: the first festival or term; else the month name on the first day
  // of a lunar month; else the lunar day name. Nothing outside the calendar's range.
  static std::optional<std::string> lunarDescriptionInCalendarForDateComponents(
      const platform::DateComponents& components);
  static std::optional<std::string> lunarDescriptionInCalendarForDate(platform::Date date);
  static std::optional<std::string> lunarDescriptionInCalendarForYear(int32_t year, int32_t month, int32_t day);

  // Drops the loaded corrections and festivals; the next call reads the bundle again (tests).
  static void resetForTesting();
};

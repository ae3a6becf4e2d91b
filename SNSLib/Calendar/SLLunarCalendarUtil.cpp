/*
 * Converts between solar dates and Chinese lunar dates using a packed word per year. It also names
 * lunar years, months, days, solar terms and zodiac animals, and lists the festivals that fall on
 * a day. Solar to lunar counts the days from the year's lunar new year and walks the month
 * lengths. Lunar to solar sums the lengths of the earlier months and adds them to the new-year
 * day. Solar-term corrections and the festival lists come from two bundled property lists, loaded
 * together on first use into one shared object guarded by a recursive mutex.
 */
#include "SNSLib/Calendar/SLLunarCalendarUtil.h"

#include <fmt/format.h>
#include <plist/plist.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "SNSLib/Foundation/SLDateUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

using platform::Date;
using platform::DateComponents;
using platform::Value;

namespace {

// One word per lunar year 1901-2049:
//   bits 0-4   solar day of the new year;
//   bits 5-6   solar month of the new year (1 or 2);
//   bits 7-19  month lengths by position (bit 7 + k set: the (k+1)-th month has 30 days), the
//              leap month counted in its place;
//   bits 20-23 the regular month that the leap month follows, 0 when none.
// 2033 has its leap month after month 11, as in the published calendar (BBA93F).
constexpr std::array<uint32_t, 149> kLunarYearInfo = {
    0x3A953,  0x752C8,  0x5B253D, 0x325D0,  0x54DC4,  0x4AAB39, 0x2B54D,  0x5ACC2,  0x2BA936, 0x3A94A,   // 1901
    0x6D92BE, 0x592D2,  0x525C6,  0x5A55BA, 0x156CE,  0x2B5C3,  0x25B4B7, 0x6D4CB,  0x7EC941, 0x74954,   // 1911
    0x692C8,  0x5D26BC, 0x52B50,  0x15B45,  0x4ADAB8, 0x36A4D,  0x754C2,  0x2F4937, 0x7494A,  0x66933E,  // 1921
    0x295D1,  0x52BC6,  0x596B3A, 0x5AD4E,  0x36A44,  0x3764B8, 0x3A4CB,  0x7B49BF, 0x549D3,  0x295C8,   // 1931
    0x652DBB, 0x556CF,  0x2B545,  0x4DAAB9, 0x5D24D,  0x5A4C2,  0x2D49B6, 0x54ACA,  0x7A96BD, 0x29B51,   // 1941
    0x556C6,  0x5AD53B, 0x2D94E,  0x6D2C3,  0x3EA538, 0x6A54C,  0x854ABF, 0x54BD2,  0x2AB48,  0x655ABC,  // 1951
    0x56ACF,  0x36945,  0x4752B9, 0x752CD,  0x32542,  0x364BB5, 0x54DC9,  0x7AAD3E, 0x2B551,  0x5B4C6,   // 1961
    0x5BA93B, 0x5A94F,  0x592C3,  0x4B25B7, 0x525CB,  0x8A55BF, 0x156D2,  0x2B6C7,  0x65B4BC, 0x6D4D0,   // 1971
    0x6C945,  0x4E92B9, 0x692CD,  0xAD26C2, 0x52B54,  0x15B49,  0x62DABD, 0x36AD1,  0x754C6,  0x5F493B,  // 1981
    0x7494F,  0x69344,  0x352B37, 0x52BCA,  0x8A6B3F, 0x1AD53,  0x36AC7,  0x5B64BC, 0x3A4D0,  0x349C5,   // 1991
    0x4A95B8, 0x295CC,  0x52DC1,  0x2AAD36, 0x2B549,  0x7DAABD, 0x5D252,  0x5A4C7,  0x5D49BA, 0x54ACE,   // 2001
    0x296C3,  0x4556B7, 0x55ACA,  0x9AD53F, 0x2E953,  0x6D2C8,  0x6EA53C, 0x6A550,  0x64AC5,  0x4A9739,  // 2011
    0x2AB4C,  0x55AC1,  0x2AD936, 0x3694A,  0x6752BD, 0x392D1,  0x325C6,  0x564BBA, 0x655CD,  0x2AD43,   // 2021
    0x356B37, 0x5B4CB,  0xBBA93F, 0x5A953,  0x592C8,  0x6D25BC, 0x525CF,  0x255C4,  0x52ADB8, 0x2D6CC,   // 2031
    0x5B541,  0x2DA936, 0x6C94A,  0x7E92BE, 0x692D1,  0x52AC6,  0x5A56BA, 0x25B4E,  0x2DAC2,             // 2041
};

// 1-based day of the year of the first day of each solar month.
constexpr std::array<int, 12> kMonthStartCommon = {1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
// From March on, each start is one higher than in a common year; monthStarts picks the table for a
// given year.
constexpr std::array<int, 12> kMonthStartLeap = {1, 32, 61, 92, 122, 153, 183, 214, 245, 275, 306, 336};

// Minutes from the reference instant 1900-01-06 03:06:00 to each solar term within a tropical year.
constexpr std::array<int, 24> kTermMinutes = {0,      21208,  42467,  63836,  85337,  107014, 128867, 150921,
                                              173149, 195551, 218072, 240693, 263343, 285989, 308563, 331033,
                                              353350, 375494, 397447, 419210, 440795, 462224, 483532, 504758};
// Added once per year since 1900 to the reference instant in dayOfTermInYear.
constexpr double kTropicalYearSeconds = 31556925.9747;

constexpr std::array<const char*, 10> kHeavenlyStems = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
constexpr std::array<const char*, 12> kEarthlyBranches = {"子", "丑", "寅", "卯", "辰", "巳",
                                                          "午", "未", "申", "酉", "戌", "亥"};
constexpr std::array<const char*, 13> kMonthNames = {"闰*",  "正月", "二月", "三月", "四月", "五月", "六月",
                                                     "七月", "八月", "九月", "十月", "冬月", "腊月"};
constexpr std::array<const char*, 31> kDayNames = {"*",    "初一", "初二", "初三", "初四", "初五", "初六", "初七",
                                                   "初八", "初九", "初十", "十一", "十二", "十三", "十四", "十五",
                                                   "十六", "十七", "十八", "十九", "二十", "廿一", "廿二", "廿三",
                                                   "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
constexpr std::array<const char*, 24> kSolarTermNames = {
    "小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满", "芒种", "夏至",
    "小暑", "大暑", "立秋", "处暑", "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"};
constexpr std::array<const char*, 12> kZodiacAnimals = {"鼠", "牛", "虎", "兔", "龙", "蛇",
                                                        "马", "羊", "猴", "鸡", "狗", "猪"};
constexpr const char* kChineseDigits[10] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

// In C++, % keeps the sign of a negative left side; adding m and taking % again gives 0..m-1, e.g.
// -3 with 10 gives 7.
int positiveMod(int64_t a, int m) {
  return ((a % m) + m) % m;
}

bool isGregorianLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
const std::array<int, 12>& monthStarts(int y) {
  return isGregorianLeap(y) ? kMonthStartLeap : kMonthStartCommon;
}

// Returns 0 outside the table, which callers read as no year; leapOf of 0 also gives no leap
// month.
uint32_t wordOf(int year) {
  if (year < SLLunarCalendarUtil::kFirstTableYear || year > SLLunarCalendarUtil::kLastTableYear) return 0;
  return kLunarYearInfo[static_cast<size_t>(year - SLLunarCalendarUtil::kFirstTableYear)];
}
int newYearDay(uint32_t word) {
  return static_cast<int>(word & 0x1F);
}
int newYearMonth(uint32_t word) {
  return static_cast<int>((word >> 5) & 0x3);
}
int leapOf(uint32_t word) {
  return static_cast<int>((word >> 20) & 0xF);
}
// Length of the month at a 1-based position of the year (the leap month in its place).
int lengthAt(uint32_t word, int position) {
  // Position 1 reads bit 7 and position 13 reads bit 19, which are the month-length bits of the
  // word.
  return (word >> (6 + position)) & 1 ? 30 : 29;
}

// What is loaded on first use.
struct Loaded {
  // Keys are the decimal text of (year - 1900) * 100 + term order; dayOfTermInYear returns the
  // stored value as a day.
  std::map<std::string, Value> termCorrections;
  std::vector<SLFestival> solarFestivals;
  std::vector<SLFestival> lunarFestivals;
};

// Must be recursive because loadFestivals holds it while calling loaded(), which locks it again.
std::recursive_mutex gMutex;
// Null until first use and again after resetForTesting; every reference returned by loaded()
// points into it.
std::unique_ptr<Loaded> gLoaded;

// The property list `name`.`type` of the app's bundle; null when missing or unreadable.
Value propertyListResource(const std::string& name, const std::string& type) {
  auto path = platform::Sandbox::pathForResource(name, type);
  if (!path) {
    TWYN_LOG_WARN("resource {}.{} not found in the bundle", name, type);
    return Value();
  }
  std::string error;
  auto value = platform::PropertyList::readFromFile(*path, &error);
  if (!value) {
    TWYN_LOG_WARN("resource {} is not a property list: {}", *path, error);
    return Value();
  }
  return *value;
}

void loadTermCorrections(Loaded& into) {
  Value dictionary = propertyListResource("correctTermDictionary", "plist");
  for (const auto& [key, value] : dictionary.dictionary()) {
    // Keys that are not strings are passed over without a log.
    if (key.isString()) into.termCorrections[key.string()] = value;
  }
}

// Clears into first, so a reload keeps no earlier festivals; entries that are not dictionaries are
// logged and dropped.
void fillFestivals(const Value& list, std::vector<SLFestival>& into) {
  into.clear();
  into.reserve(list.size());
  for (const Value& entry : list.array()) {
    if (!entry.isDictionary()) {
      TWYN_LOG_WARN("festival entry is not a dictionary; skipped");
      continue;
    }
    into.push_back(SLLunarCalendarUtil::parseFestivalFromDictionary(entry));
  }
}

void loadFestivalsInto(Loaded& into) {
  TWYN_LOG_INFO("INFO:starting load festivals...");
  Value config = propertyListResource("festivalsConfig", "plist");
  // The lists are kept apart because festivalsInSolarDate matches lunar festivals against the
  // lunar date and solar ones against the solar date.
  fillFestivals(config["solarFestivals"], into.solarFestivals);
  fillFestivals(config["lunarFestivals"], into.lunarFestivals);
  TWYN_LOG_INFO("INFO:loading festivals completed.");
}

// Loads both resources under the lock the first time; later calls return the same object. The
// reference is used after the lock is released, so it stays good only until resetForTesting.
Loaded& loaded() {
  std::lock_guard lock(gMutex);
  if (!gLoaded) {
    gLoaded = std::make_unique<Loaded>();
    loadTermCorrections(*gLoaded);
    loadFestivalsInto(*gLoaded);
  }
  return *gLoaded;
}

// Only year, month and day are set; the time fields stay as default-constructed.
DateComponents componentsOf(int year, int month, int day) {
  DateComponents c;
  c.year = year;
  c.month = month;
  c.day = day;
  return c;
}

}  // namespace

// ---- conversions ----

std::optional<SLLunarDate> SLLunarCalendarUtil::lunarDateFromSolarDate(Date date) {
  return lunarDateFromDateComponents(SLDateUtil::defaultCalendar()->components(date));
}

std::optional<SLLunarDate> SLLunarCalendarUtil::lunarDateFromDateComponents(const DateComponents& c) {
  // A date before this year's lunar new year needs the previous year's word, so the earliest
  // accepted year is one after the first table year.
  if (c.year < kFirstTableYear + 1 || c.year > kLastTableYear) return std::nullopt;
  if (c.month < 1 || c.month > 12) return std::nullopt;
  int lunarYear = c.year;
  uint32_t word = wordOf(lunarYear);
  const auto& starts = monthStarts(c.year);
  // 64-bit: the components may carry any day number.
  int64_t dayOfYear = int64_t{starts[c.month - 1]} + c.day - 1;
  // Days since this year's lunar new year; e.g. a new year on 5 February (day 36) and 1 March in a
  // common year (day 60) give 24, so n is 25, day 25 of the first month.
  int64_t offset = dayOfYear - (starts[newYearMonth(word) - 1] + newYearDay(word) - 1);
  if (offset < 0) {
    // Before this year's new year: the date belongs to the lunar year before.
    lunarYear = c.year - 1;
    word = wordOf(lunarYear);
    const auto& previous = monthStarts(lunarYear);
    // The start of December plus 30 is 31 December (365 or 366), so the count runs on from the
    // previous new year; e.g. 1 January after a new year on day 36 gives 1 + 365 - 36 = 330.
    int lastDayOfPreviousYear = previous[11] + 30;
    offset = dayOfYear + lastDayOfPreviousYear - (previous[newYearMonth(word) - 1] + newYearDay(word) - 1);
  }
  int64_t n = offset + 1;
  if (n < 1) return std::nullopt;
  int leap = leapOf(word);
  int positions = leap > 0 ? 13 : 12;
  int position = 0;
  // Subtracts month lengths until n fits, and what remains is the day. When n outruns every month,
  // position stays 0 and nothing is returned.
  for (int p = 1; p <= positions; ++p) {
    int length = lengthAt(word, p);
    if (length >= n) {
      position = p;
      break;
    }
    n -= length;
  }
  if (position == 0) return std::nullopt;

  SLLunarDate lunar;
  lunar.setYear(lunarYear);
  // Positions after the leap month are one ahead of the month number; e.g. with leap 4, position 5
  // is leap month 4 and position 6 is month 5.
  if (leap > 0 && leap < position) {
    lunar.setMonth(position - 1);
    lunar.setIsLeapMonth(position - 1 == leap);
  } else {
    lunar.setMonth(position);
    lunar.setIsLeapMonth(false);
  }
  lunar.setDay(static_cast<int32_t>(n));
  lunar.setHour(c.hour);
  lunar.setMinute(c.minute);
  lunar.setSecond(c.second);
  return lunar;
}

std::optional<Date> SLLunarCalendarUtil::dateFromLunarDate(SLLunarDate& lunarDate) {
  if (!lunarDate.makeMeaningful()) return std::nullopt;
  uint32_t word = wordOf(lunarDate.year());
  // A word of 0 marks a year outside the table.
  if (word == 0 || lunarDate.month() < 1 || lunarDate.month() > 12 || lunarDate.day() < 1) return std::nullopt;
  int leap = leapOf(word);
  int position = lunarDate.month();
  // The leap month and every later month sit one position further on; e.g. with leap 6, leap month
  // 6 is position 7 and month 7 is position 8.
  if (leap > 0 && (lunarDate.month() > leap || lunarDate.isLeapMonth())) position = lunarDate.month() + 1;
  int days = 0;
  for (int p = 1; p < position; ++p) days += lengthAt(word, p);
  DateComponents c;
  c.year = lunarDate.year();
  c.month = newYearMonth(word);
  // Counts days on from the new-year day inside the new-year month, so the day field can exceed
  // that month's length and is passed to the calendar as it is.
  c.day = newYearDay(word) + days + lunarDate.day() - 1;
  c.hour = lunarDate.hour();
  c.minute = lunarDate.minute();
  c.second = lunarDate.second();
  return SLDateUtil::defaultCalendar()->date(c);
}

// Gives the length (29 or 30) of one month of the year, placed by the same leap rule as
// dateFromLunarDate; 0 for a year outside the table or a month outside 1-12.
int32_t SLLunarCalendarUtil::daysInLunarYear(int32_t year, int32_t month, bool isLeapMonth) {
  uint32_t word = wordOf(year);
  if (word == 0 || month < 1 || month > 12) return 0;
  int leap = leapOf(word);
  int position = month;
  if (leap > 0 && (leap < month || (leap == month && isLeapMonth))) position = month + 1;
  return lengthAt(word, position);
}

// Returns 0 when the year has no leap month or lies outside the table.
int32_t SLLunarCalendarUtil::lunarLeapMonthForYear(int32_t year) {
  return leapOf(wordOf(year));
}

uint32_t SLLunarCalendarUtil::lunarYearInfo(int32_t year) {
  return wordOf(year);
}

// ---- names ----

std::optional<std::string> SLLunarCalendarUtil::lunarMonthName(const SLLunarDate& lunarDate) {
  return lunarMonthNameForMonth(lunarDate.month(), lunarDate.isLeapMonth());
}

std::optional<std::string> SLLunarCalendarUtil::lunarMonthNameForMonth(int32_t month, bool isLeapMonth) {
  // Month 0 is accepted and gives the table's first entry; a leap month gets the leap prefix in
  // front of the name.
  if (month < 0 || month > 12) return std::nullopt;
  std::string name = kMonthNames[static_cast<size_t>(month)];
  return isLeapMonth ? fmt::format("闰{}", name) : name;
}

std::optional<std::string> SLLunarCalendarUtil::lunarDayName(int32_t day) {
  if (day < 1 || day > 30) return std::nullopt;
  return std::string(kDayNames[static_cast<size_t>(day)]);
}

std::string SLLunarCalendarUtil::lunarYearName(int32_t year) {
  // Stem and branch come from (year - 4) mod 10 and mod 12; e.g. 1984 gives index 0 in both
  // tables.
  return fmt::format("{}{}年", kHeavenlyStems[static_cast<size_t>(positiveMod(int64_t{year} - 4, 10))],
                     kEarthlyBranches[static_cast<size_t>(positiveMod(int64_t{year} - 4, 12))]);
}

std::string SLLunarCalendarUtil::yearNameInChinese(int32_t year) {
  // Reads the year digit by digit, not as a number: 2024 gives four characters, one per digit.
  if (year <= 0) return {};
  std::string digits = std::to_string(year);
  std::string out;
  for (char ch : digits) out += kChineseDigits[ch - '0'];
  return out;
}

std::string SLLunarCalendarUtil::descriptionForLunarDate(const SLLunarDate& lunarDate) {
  // A month or a day without a name leaves an empty part instead of failing.
  return fmt::format("农历{}年{}{}", lunarDate.year(), lunarMonthName(lunarDate).value_or(""),
                     lunarDayName(lunarDate.day()).value_or(""));
}

// True when lunar month, day and leap flag are equal, and the years too unless ignoreYear; false
// when either date has no lunar date.
bool SLLunarCalendarUtil::isDate(Date a, Date b, bool ignoreYear) {
  auto la = lunarDateFromSolarDate(a);
  auto lb = lunarDateFromSolarDate(b);
  if (!la || !lb) return false;
  if (la->month() != lb->month() || la->day() != lb->day() || la->isLeapMonth() != lb->isLeapMonth()) return false;
  return ignoreYear || la->year() == lb->year();
}

// ---- solar terms and zodiac ----

int32_t SLLunarCalendarUtil::dayOfTermInYear(int32_t year, int32_t order) {
  if (order < 0 || order > 23) return 0;
  // Builds the correction key, e.g. 2024 with order 2 gives 12402; a stored correction takes
  // precedence over the computed day.
  int64_t key = (int64_t{year} - 1900) * 100 + order;
  {
    const Loaded& l = loaded();
    auto it = l.termCorrections.find(std::to_string(key));
    if (it != l.termCorrections.end() && key >= 1) return it->second.intValue();
  }
  auto calendar = SLDateUtil::defaultCalendar();
  DateComponents reference;
  reference.year = 1900;
  reference.month = 1;
  reference.day = 6;
  reference.hour = 3;
  reference.minute = 6;
  // The term instant is the reference plus whole tropical years plus the term's minutes. Only the
  // day of the month is returned, since month m holds orders 2m-2 and 2m-1.
  Date instant = calendar->date(reference).addingTimeInterval(static_cast<double>(year - 1900) * kTropicalYearSeconds +
                                                              kTermMinutes[static_cast<size_t>(order)] * 60.0);
  return calendar->components(instant).day;
}

std::optional<std::string> SLLunarCalendarUtil::solarTermWithSolarDateYear(int32_t year, int32_t month, int32_t day) {
  if (month < 1 || month > 12) return std::nullopt;
  // Checks only the two terms of the month; e.g. March checks orders 4 and 5. A day matching
  // neither gives nothing.
  for (int order : {2 * month - 2, 2 * month - 1}) {
    if (dayOfTermInYear(year, order) == day) return std::string(kSolarTermNames[static_cast<size_t>(order)]);
  }
  return std::nullopt;
}

std::optional<std::string> SLLunarCalendarUtil::solarTermWithSolarDateYear(Date date) {
  DateComponents c = SLDateUtil::defaultCalendar()->components(date);
  return solarTermWithSolarDateYear(c.year, c.month, c.day);
}

std::string SLLunarCalendarUtil::animateNameOfDate(Date date) {
  DateComponents c = SLDateUtil::defaultCalendar()->components(date);
  int year = c.year;
  // The zodiac year turns on the day of term order 2, so every January day, and February days
  // before that term, count toward the year before.
  if (c.month == 1 || (c.month == 2 && c.day < dayOfTermInYear(year, 2))) --year;
  return kZodiacAnimals[static_cast<size_t>(positiveMod(int64_t{year} - 4, 12))];
}

// ---- festivals ----

void SLLunarCalendarUtil::loadFestivals() {
  // On first use this loads everything; later calls reload only the festival lists, leaving the
  // term corrections as they were.
  std::lock_guard lock(gMutex);
  if (!gLoaded) {
    loaded();  // loads the festivals with everything else
    return;
  }
  loadFestivalsInto(*gLoaded);
}

SLFestival SLLunarCalendarUtil::parseFestivalFromDictionary(const Value& dictionary) {
  SLFestival festival;
  festival.setName(dictionary["name"].description());
  // A type that is missing or not recognised gives the solar kind; a priority other than 1 or 9
  // becomes the default.
  const std::string& type = dictionary["type"].string();
  if (type == "lunar") {
    festival.setType(SLFestival::kTypeLunar);
  } else if (type == "solarWithWeekAndDay") {
    festival.setType(SLFestival::kTypeSolarWithWeekAndDay);
  } else if (type == "lunarWithSpecialDayInMonth") {
    festival.setType(SLFestival::kTypeLunarWithSpecialDayInMonth);
  } else {
    festival.setType(SLFestival::kTypeSolar);
  }
  int32_t priority = dictionary["priority"].intValue();
  festival.setPriority(priority == 1 || priority == 9 ? priority : SLFestival::kDefaultPriority);
  festival.setMonth(dictionary["month"].intValue());
  festival.setDay(dictionary["day"].intValue());
  festival.setWeekOrder(dictionary["weekOrder"].intValue());
  festival.setWeekday(dictionary["weekday"].intValue());
  return festival;
}

const std::vector<SLFestival>& SLLunarCalendarUtil::solarFestivals() {
  return loaded().solarFestivals;
}

const std::vector<SLFestival>& SLLunarCalendarUtil::lunarFestivals() {
  return loaded().lunarFestivals;
}

std::optional<std::vector<std::string>> SLLunarCalendarUtil::festivalsInSolarDate(
    const DateComponents& solar, const std::optional<SLLunarDate>& lunar, bool containsTerms) {
  // Gathers the solar term (when containsTerms is set), then lunar festivals matched against
  // lunar, then solar ones; gives nothing when none match.
  const Loaded& l = loaded();
  std::vector<SLFestival> found;
  if (containsTerms) {
    if (auto term = solarTermWithSolarDateYear(solar.year, solar.month, solar.day)) {
      found.emplace_back(*term, SLFestival::kTypeSolar, solar.month, solar.day, SLFestival::kDefaultPriority);
    }
  }
  if (lunar) {
    for (const SLFestival& f : l.lunarFestivals) {
      if (f.month() != lunar->month()) continue;
      if (f.type() == SLFestival::kTypeLunarWithSpecialDayInMonth) {
        if (f.day() != 0) continue;
        // The last day of the month: the next solar day lies in another lunar month.
        DateComponents next = solar;
        // The day may pass the month's end, e.g. 31 January becomes day 32; the conversion adds
        // days to the month's start, so it reads as 1 February.
        next.day += 1;
        auto following = lunarDateFromDateComponents(next);
        if (following && following->month() != lunar->month()) found.push_back(f);
      } else if (f.type() == SLFestival::kTypeLunar) {
        if (f.day() == lunar->day()) found.push_back(f);
      }
    }
  }
  // The weekday is computed once, and only when a week-based festival of this month is met.
  std::optional<int> weekdayOrdinal;
  for (const SLFestival& f : l.solarFestivals) {
    if (f.type() == SLFestival::kTypeSolarWithWeekAndDay) {
      if (f.month() != solar.month) continue;
      if (!weekdayOrdinal) {
        auto calendar = SLDateUtil::defaultCalendar();
        weekdayOrdinal =
            calendar->ordinalityOfDayInWeek(calendar->date(componentsOf(solar.year, solar.month, solar.day)));
      }
      // (day + 6) / 7 is the week order of the day in its month: days 1-7 give 1, and day 8 gives
      // 2.
      if (f.weekday() == *weekdayOrdinal && f.weekOrder() == (solar.day + 6) / 7) found.push_back(f);
    } else if (f.type() == SLFestival::kTypeSolar) {
      if (f.month() == solar.month && f.day() == solar.day) found.push_back(f);
    }
  }
  if (found.empty()) return std::nullopt;
  // The sort is stable, so equal priorities keep collection order: a term comes before lunar
  // festivals, which come before solar ones.
  std::stable_sort(found.begin(), found.end(),
                   [](const SLFestival& a, const SLFestival& b) { return a.priority() > b.priority(); });
  std::vector<std::string> names;
  names.reserve(found.size());
  for (const SLFestival& f : found) names.push_back(f.name());
  return names;
}

std::optional<std::vector<std::string>> SLLunarCalendarUtil::festivalsInSolarDate(
    const DateComponents& solar, const std::optional<SLLunarDate>& lunar) {
  return festivalsInSolarDate(solar, lunar, false);
}

std::optional<std::vector<std::string>> SLLunarCalendarUtil::festivalsInDate(Date date, bool containsTerms) {
  DateComponents c = SLDateUtil::defaultCalendar()->components(date);
  return festivalsInSolarDate(componentsOf(c.year, c.month, c.day), lunarDateFromSolarDate(date), containsTerms);
}

std::optional<std::vector<std::string>> SLLunarCalendarUtil::festivalsInDate(Date date) {
  return festivalsInDate(date, false);
}

std::optional<std::string> SLLunarCalendarUtil::importantFestivalInDate(Date date, bool /*containsTerms*/) {
  // Always includes terms; the front name carries the highest priority.
  auto names = festivalsInDate(date, true);
  if (!names || names->empty()) return std::nullopt;
  return names->front();
}

// True when any festival or solar term falls on the day.
bool SLLunarCalendarUtil::hasFestivalWithYear(int32_t year, int32_t month, int32_t day) {
  DateComponents c = componentsOf(year, month, day);
  return festivalsInSolarDate(c, lunarDateFromDateComponents(c), true).has_value();
}

std::optional<std::string> SLLunarCalendarUtil::lunarDescriptionInCalendarForDateComponents(
    const DateComponents& components) {
  // A festival or term name comes first; otherwise the month name on day 1, and the day name on
  // every other day.
  auto lunar = lunarDateFromDateComponents(components);
  if (auto names = festivalsInSolarDate(components, lunar, true)) return names->front();
  if (!lunar) return std::nullopt;
  if (lunar->day() == 1) return lunarMonthName(*lunar);
  return lunarDayName(lunar->day());
}

std::optional<std::string> SLLunarCalendarUtil::lunarDescriptionInCalendarForDate(Date date) {
  DateComponents c = SLDateUtil::defaultCalendar()->components(date);
  // Drops the time of day so that only the date reaches the lookup.
  return lunarDescriptionInCalendarForDateComponents(componentsOf(c.year, c.month, c.day));
}

std::optional<std::string> SLLunarCalendarUtil::lunarDescriptionInCalendarForYear(int32_t year, int32_t month,
                                                                                  int32_t day) {
  return lunarDescriptionInCalendarForDateComponents(componentsOf(year, month, day));
}

// ---- resources ----

void SLLunarCalendarUtil::resetForTesting() {
  std::lock_guard lock(gMutex);
  // The next call to loaded() reloads both resources; references returned before no longer point
  // to live data.
  gLoaded.reset();
}

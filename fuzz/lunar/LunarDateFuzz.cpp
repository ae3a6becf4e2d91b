// Lunar dates as they arrive from outside (year, month and day numbers with a leap flag):
// repairing, converting and moving them must end, never crash, and a date that converts must
// convert back to itself.

#include <cstdint>
#include <cstring>

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "platform/foundation/Log.h"

namespace {

int32_t take(const uint8_t*& data, size_t& size) {
  int32_t v = 0;
  size_t n = size < sizeof v ? size : sizeof v;
  std::memcpy(&v, data, n);
  data += n;
  size -= n;
  return v;
}

// Mostly values near the calendar's range, sometimes anything.
int32_t shaped(int32_t raw, int32_t base, int32_t span) {
  return (raw & 0x70000000) == 0 ? raw : base + static_cast<int32_t>(static_cast<uint32_t>(raw) % span);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    platform::setLogLevel(platform::LogLevel::Error);
    platform::setLogSink([](platform::LogLevel, const platform::LogSite&, std::string_view) {});
    return platform::Calendar::setDefaultTimeZone("Asia/Shanghai");
  }();
  (void)ready;

  int32_t year = shaped(take(data, size), 1895, 160);
  int32_t month = shaped(take(data, size), -1, 16);
  int32_t day = shaped(take(data, size), -1, 40);
  int32_t n = shaped(take(data, size), -5, 2000);
  int32_t op = take(data, size);
  bool leap = op & 1;

  SLLunarDate lunar = SLLunarDate::lunarDateWithYear(year, month, day, leap);
  switch ((op >> 1) & 3) {
    case 0:
      lunar.increaseDay(n);
      break;
    case 1:
      lunar.increaseMonth(n);
      break;
    case 2:
      lunar.increaseYear(n);
      break;
    default:
      break;
  }
  SLLunarCalendarUtil::lunarMonthName(lunar);
  SLLunarCalendarUtil::lunarDayName(lunar.day());
  SLLunarCalendarUtil::lunarYearName(lunar.year());
  SLLunarCalendarUtil::descriptionForLunarDate(lunar);
  SLLunarCalendarUtil::daysInLunarYear(lunar.year(), lunar.month(), lunar.isLeapMonth());

  if (auto solar = SLLunarCalendarUtil::dateFromLunarDate(lunar)) {
    auto back = SLLunarCalendarUtil::lunarDateFromSolarDate(*solar);
    // Solar dates convert back from 1902 to 2049 (the end of lunar 2049 lies in solar 2050).
    int32_t solarYear = SLDateUtil::defaultCalendar()->components(*solar).year;
    if (solarYear >= SLLunarCalendarUtil::kFirstTableYear + 1 && solarYear <= SLLunarCalendarUtil::kLastTableYear) {
      if (!back || back->year() != lunar.year() || back->month() != lunar.month() || back->day() != lunar.day() ||
          back->isLeapMonth() != lunar.isLeapMonth()) {
        __builtin_trap();
      }
    }
  }

  platform::DateComponents c;
  c.year = year;
  c.month = month;
  c.day = day;
  SLLunarCalendarUtil::lunarDateFromDateComponents(c);
  return 0;
}

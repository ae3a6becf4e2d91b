// Conversions between solar and lunar dates over the whole range of the lunar table
// (1902-01-01 .. 2049-12-31), one date per day.

#include <benchmark/benchmark.h>

#include <vector>

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/Foundation/SLDateUtil.h"

namespace {

// Parallel vectors: the same index in solar, components and lunar always refers to the same day.
struct Range {
  std::vector<platform::Date> solar;
  std::vector<platform::DateComponents> components;
  std::vector<SLLunarDate> lunar;
};

const Range& range() {
  // Built on the first call only, so the whole walk over the table stays outside every timed loop.
  static const Range r = [] {
    // Set before the calendar is taken, so every day's components are computed in this zone.
    platform::Calendar::setDefaultTimeZone("Asia/Shanghai");
    auto calendar = SLDateUtil::defaultCalendar();
    Range out;
    platform::DateComponents day;
    day.year = 1902;
    day.month = 1;
    day.day = 1;
    // Noon keeps each instant well inside its own day rather than at a day boundary.
    day.hour = 12;
    // day.day only grows (32, 33, ...); the loop relies on calendar->date carrying the excess into
    // later months and years, and ends at the first day whose year is past 2049.
    for (platform::Date d = calendar->date(day); calendar->components(d).year <= 2049;
         ++day.day, d = calendar->date(day)) {
      out.solar.push_back(d);
      out.components.push_back(calendar->components(d));
      // Dereferenced without a check: every day in the range is expected to convert.
      out.lunar.push_back(*SLLunarCalendarUtil::lunarDateFromSolarDate(d));
    }
    return out;
  }();
  return r;
}

void BM_SolarToLunar(benchmark::State& state) {
  const auto& dates = range().solar;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SLLunarCalendarUtil::lunarDateFromSolarDate(dates[i]));
    // Wraps to the first day, so any iteration count cycles through the same dates in order.
    if (++i == dates.size()) i = 0;
  }
  // One conversion per iteration, so items per second equals conversions per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SolarToLunar);

// The table walk alone, from calendar components already at hand.
void BM_SolarComponentsToLunar(benchmark::State& state) {
  const auto& components = range().components;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SLLunarCalendarUtil::lunarDateFromDateComponents(components[i]));
    if (++i == components.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SolarComponentsToLunar);

void BM_LunarToSolar(benchmark::State& state) {
  const auto& lunar = range().lunar;
  size_t i = 0;
  for (auto _ : state) {
    // The copy of the entry is part of the timed work.
    SLLunarDate d = lunar[i];
    benchmark::DoNotOptimize(SLLunarCalendarUtil::dateFromLunarDate(d));
    if (++i == lunar.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LunarToSolar);

void BM_RoundTrip(benchmark::State& state) {
  const auto& dates = range().solar;
  size_t i = 0;
  for (auto _ : state) {
    // Both directions are timed; the lunar result is dereferenced without a check.
    auto lunar = SLLunarCalendarUtil::lunarDateFromSolarDate(dates[i]);
    benchmark::DoNotOptimize(SLLunarCalendarUtil::dateFromLunarDate(*lunar));
    if (++i == dates.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTrip);

}  // namespace

BENCHMARK_MAIN();

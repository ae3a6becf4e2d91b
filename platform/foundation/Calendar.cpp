/*
 * Implements Calendar on ICU. Each calendar keeps, under its own mutex, an optional fixed zone, a
 * first weekday and a cached GregorianCalendar, which Impl::calendar() rebuilds when the zone or
 * locale it was built for no longer holds. The process-wide default zone and locale share one
 * Defaults record, whose generation counter grows on every change, so a calendar can spot stale
 * defaults with one atomic read. Field questions set the cached calendar's time and read its
 * fields; format and parse build a fresh SimpleDateFormat on each call.
 */
#include "platform/foundation/Calendar.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "platform/foundation/Immortal.h"

namespace platform {

namespace {

// Used until setDefaultLocale names another, and restored by setDefaultLocale("") and
// resetDefaults().
constexpr const char* kDefaultLocale = "zh_CN";

// timeZone and locale are read and written under mutex. generation is atomic so it can be read
// without that lock. It starts at 1 and only grows, so a new Impl (builtFor 0) never matches it.
struct Defaults {
  std::mutex mutex;
  std::string timeZone;  // empty: the host's zone
  std::string locale = kDefaultLocale;
  std::atomic<uint64_t> generation{1};
};

Defaults& defaults() {
  // A function-local static, built on the first call; C++ makes that first initialisation
  // thread-safe.
  static Immortal<Defaults> d;
  return *d;
}

std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

icu::UnicodeString fromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string hostTimeZone() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
  icu::UnicodeString id;
  if (zone) zone->getID(id);
  std::string s = toUtf8(id);
  // No detected zone, or ICU's unknown zone, falls back to "UTC", so the host zone is always a
  // real identifier.
  if (s.empty() || s == "Etc/Unknown") return "UTC";
  return s;
}

std::unique_ptr<icu::TimeZone> makeZone(std::string_view identifier) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(fromUtf8(identifier)));
  // ICU returns its unknown zone, not null, for an identifier it does not recognise. Comparing
  // against that zone is how unknown identifiers are turned into nullptr here.
  if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
  return zone;
}

UDate toUDate(Date d) {
  // ICU counts milliseconds since 1970 and Date counts seconds: 1.5 s is 1500.0 ms.
  return d.timeIntervalSince1970() * 1000.0;
}
Date fromUDate(UDate u) {
  return Date(u / 1000.0);
}

UCalendarDateFields fieldOf(CalendarUnit unit) {
  switch (unit) {
    case CalendarUnit::Year:
      return UCAL_YEAR;
    case CalendarUnit::Month:
      return UCAL_MONTH;
    case CalendarUnit::Day:
      return UCAL_DATE;
    case CalendarUnit::Hour:
      return UCAL_HOUR_OF_DAY;
    case CalendarUnit::Minute:
      return UCAL_MINUTE;
    case CalendarUnit::Second:
      return UCAL_SECOND;
    case CalendarUnit::WeekOfYear:
      return UCAL_WEEK_OF_YEAR;
  }
  // Reached only for a value outside the listed enumerators.
  return UCAL_DATE;
}

}  // namespace

struct Calendar::Impl {
  mutable std::mutex mutex;
  std::string fixedZone;  // empty: follows the device's zone
  // Same numbering as ICU (1 = Sunday ... 7 = Saturday), so calendar() casts it straight to
  // UCalendarDaysOfWeek.
  int firstWeekday = 1;   // Sunday, the phone's Gregorian default
  // The ICU calendar, rebuilt when the zone or the device defaults change.
  mutable std::unique_ptr<icu::Calendar> cal;
  // The defaults generation the cache was last checked against.
  mutable uint64_t builtFor = 0;
  mutable std::string builtZone;
  mutable std::string builtLocale;

  std::string effectiveZone() const {
    if (!fixedZone.empty()) return fixedZone;
    return Calendar::defaultTimeZone();
  }

  // Must hold mutex. Returns a calendar in the current zone, cleared of nothing.
  icu::Calendar& calendar() const {
    uint64_t gen = defaults().generation.load();
    if (!cal || builtFor != gen) {
      std::string zoneId = effectiveZone();
      std::string locale = Calendar::defaultLocale();
      // A changed generation alone does not rebuild: if the zone and locale still match, only
      // builtFor moves forward.
      if (!cal || zoneId != builtZone || locale != builtLocale) {
        UErrorCode status = U_ZERO_ERROR;
        auto zone = makeZone(zoneId);
        if (!zone) zone.reset(icu::TimeZone::getGMT()->clone());
        // The GregorianCalendar takes ownership of the zone, hence release().
        cal = std::make_unique<icu::GregorianCalendar>(zone.release(), icu::Locale(locale.c_str()), status);
        if (U_FAILURE(status)) {
          status = U_ZERO_ERROR;
          // If ICU rejects the locale, this falls back to ICU's default zone and locale. builtZone
          // and builtLocale still record the requested values, so no rebuild is tried until one of
          // them changes.
          cal = std::make_unique<icu::GregorianCalendar>(status);
        }
        builtZone = zoneId;
        builtLocale = locale;
      }
      builtFor = gen;
    }
    // Applied on every call because setFirstWeekday and copies change only the field, not the
    // cached calendar.
    cal->setLenient(true);
    cal->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday));
    return *cal;
  }
};

Calendar::Calendar() : impl_(std::make_unique<Impl>()) {}

Calendar::Calendar(std::string_view timeZone) : impl_(std::make_unique<Impl>()) {
  setTimeZone(timeZone);
}

Calendar::Calendar(const Calendar& other) : impl_(std::make_unique<Impl>()) {
  *this = other;
}

// Copies only the fixed zone and first weekday. The two objects' locks are taken one after the
// other, never together, and the cache is dropped so the next question rebuilds it.
Calendar& Calendar::operator=(const Calendar& other) {
  if (this == &other) return *this;
  std::string zone;
  int first;
  {
    std::lock_guard lock(other.impl_->mutex);
    zone = other.impl_->fixedZone;
    first = other.impl_->firstWeekday;
  }
  std::lock_guard lock(impl_->mutex);
  impl_->fixedZone = zone;
  impl_->firstWeekday = first;
  impl_->cal.reset();
  return *this;
}

Calendar::~Calendar() = default;

std::shared_ptr<Calendar> Calendar::autoupdatingCurrent() {
  static Immortal<std::shared_ptr<Calendar>> shared(std::make_shared<Calendar>());
  return *shared;
}

std::string Calendar::defaultTimeZone() {
  auto& d = defaults();
  {
    std::lock_guard lock(d.mutex);
    if (!d.timeZone.empty()) return d.timeZone;
  }
  // A default that has been set wins. Otherwise the host zone is used, detected once on first need
  // and kept for the life of the process.
  static const Immortal<std::string> host(hostTimeZone());
  return *host;
}

bool Calendar::setDefaultTimeZone(std::string_view identifier) {
  // Unknown identifiers are refused, so d.timeZone is always empty or a known zone.
  if (!isKnownTimeZone(identifier)) return false;
  auto& d = defaults();
  std::lock_guard lock(d.mutex);
  d.timeZone = std::string(identifier);
  // Every calendar compares zone and locale again on its next question.
  d.generation++;
  return true;
}

void Calendar::resetDefaults() {
  auto& d = defaults();
  {
    std::lock_guard lock(d.mutex);
    d.timeZone.clear();
    d.locale = kDefaultLocale;
    d.generation++;
  }
  // The shared calendar's cache is not reset here. The generation bump above makes calendar()
  // compare the zone and rebuild if it changed.
  auto shared = autoupdatingCurrent();
  std::lock_guard lock(shared->impl_->mutex);
  shared->impl_->fixedZone.clear();
  shared->impl_->firstWeekday = 1;
}

std::string Calendar::defaultLocale() {
  auto& d = defaults();
  std::lock_guard lock(d.mutex);
  return d.locale;
}

void Calendar::setDefaultLocale(std::string_view locale) {
  auto& d = defaults();
  std::lock_guard lock(d.mutex);
  d.locale = locale.empty() ? std::string(kDefaultLocale) : std::string(locale);
  d.generation++;
}

uint64_t Calendar::defaultsGeneration() {
  return defaults().generation.load(std::memory_order_acquire);
}

bool Calendar::isKnownTimeZone(std::string_view identifier) {
  return !identifier.empty() && makeZone(identifier) != nullptr;
}

std::string Calendar::timeZone() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->effectiveZone();
}

bool Calendar::setTimeZone(std::string_view identifier) {
  if (!identifier.empty() && !isKnownTimeZone(identifier)) return false;
  std::lock_guard lock(impl_->mutex);
  impl_->fixedZone = std::string(identifier);
  // The next question rebuilds the ICU calendar in the new zone.
  impl_->cal.reset();
  return true;
}

bool Calendar::followsDeviceTimeZone() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->fixedZone.empty();
}

int Calendar::secondsFromGMT(Date date) const {
  std::lock_guard lock(impl_->mutex);
  auto& cal = impl_->calendar();
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(toUDate(date), status);
  // Both offsets are in milliseconds: for Asia/Shanghai, 28,800,000 + 0 gives 28800 seconds. Any
  // ICU error gives 0.
  int32_t ms = cal.get(UCAL_ZONE_OFFSET, status) + cal.get(UCAL_DST_OFFSET, status);
  return U_SUCCESS(status) ? ms / 1000 : 0;
}

int Calendar::firstWeekday() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->firstWeekday;
}

void Calendar::setFirstWeekday(int weekday) {
  std::lock_guard lock(impl_->mutex);
  impl_->firstWeekday = (weekday >= 1 && weekday <= 7) ? weekday : 1;
}

DateComponents Calendar::components(Date date) const {
  std::lock_guard lock(impl_->mutex);
  auto& cal = impl_->calendar();
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(toUDate(date), status);
  DateComponents c;
  // Years before 1 AD count down in the era field; the extended year keeps one number line.
  c.year = cal.get(UCAL_EXTENDED_YEAR, status);
  // ICU counts months from 0; +1 gives 1..12.
  c.month = cal.get(UCAL_MONTH, status) + 1;
  c.day = cal.get(UCAL_DATE, status);
  c.hour = cal.get(UCAL_HOUR_OF_DAY, status);
  c.minute = cal.get(UCAL_MINUTE, status);
  c.second = cal.get(UCAL_SECOND, status);
  c.weekday = cal.get(UCAL_DAY_OF_WEEK, status);
  return c;
}

Date Calendar::date(const DateComponents& c) const {
  std::lock_guard lock(impl_->mutex);
  auto& cal = impl_->calendar();
  // Clearing first means fields not set below, such as milliseconds, are zero rather than left
  // over from an earlier question.
  cal.clear();
  cal.set(UCAL_EXTENDED_YEAR, c.year);
  cal.set(UCAL_MONTH, c.month - 1);
  cal.set(UCAL_DATE, c.day);
  cal.set(UCAL_HOUR_OF_DAY, c.hour);
  cal.set(UCAL_MINUTE, c.minute);
  cal.set(UCAL_SECOND, c.second);
  UErrorCode status = U_ZERO_ERROR;
  UDate u = cal.getTime(status);
  return fromUDate(u);
}

Date Calendar::dateByAdding(CalendarUnit unit, int64_t n, Date date) const {
  // Returns without locking and without a round trip through ICU.
  if (n == 0) return date;
  std::lock_guard lock(impl_->mutex);
  auto& cal = impl_->calendar();
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(toUDate(date), status);
  // ICU adds an int32 at a time.
  while (n != 0 && U_SUCCESS(status)) {
    // ICU adds an int32 at a time, so large n goes in steps. For example, n = 5,000,000,000 goes
    // in as 2147483647, 2147483647 and then 705032706.
    int64_t step = std::clamp<int64_t>(n, INT32_MIN + 1, INT32_MAX);
    cal.add(fieldOf(unit), static_cast<int32_t>(step), status);
    n -= step;
  }
  return fromUDate(cal.getTime(status));
}

Date Calendar::dateByAdding(const DateComponents& delta, Date date) const {
  Date d = date;
  // Order matters: adding 1 month and 1 day to 31 January of a non-leap year gives 28 February,
  // then 1 March. Each step takes the lock on its own.
  d = dateByAdding(CalendarUnit::Year, delta.year, d);
  d = dateByAdding(CalendarUnit::Month, delta.month, d);
  d = dateByAdding(CalendarUnit::Day, delta.day, d);
  d = dateByAdding(CalendarUnit::Hour, delta.hour, d);
  d = dateByAdding(CalendarUnit::Minute, delta.minute, d);
  d = dateByAdding(CalendarUnit::Second, delta.second, d);
  return d;
}

Date Calendar::startOfDay(Date date) const {
  std::lock_guard lock(impl_->mutex);
  auto& cal = impl_->calendar();
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(toUDate(date), status);
  int32_t year = cal.get(UCAL_EXTENDED_YEAR, status);
  int32_t month = cal.get(UCAL_MONTH, status);
  int32_t day = cal.get(UCAL_DATE, status);
  // Only year, month and day are set after clearing, so the time of day resolves to the day's
  // start.
  cal.clear();
  cal.set(UCAL_EXTENDED_YEAR, year);
  cal.set(UCAL_MONTH, month);
  cal.set(UCAL_DATE, day);
  return fromUDate(cal.getTime(status));
}

Date Calendar::startOfNextDay(Date date) const {
  Date start = startOfDay(date);
  // Noon of the day is always inside it; a day later lies in the next day, whatever the zone does.
  return startOfDay(start.addingTimeInterval(36 * 3600.0));
}

bool Calendar::isDateInSameDay(Date a, Date b) const {
  DateComponents ca = components(a);
  DateComponents cb = components(b);
  // Compared in this calendar's zone, using two separately locked reads.
  return ca.year == cb.year && ca.month == cb.month && ca.day == cb.day;
}

int Calendar::ordinalityOfDayInWeek(Date date) const {
  int weekday = components(date).weekday;
  int first = firstWeekday();
  // Example: with firstWeekday 2 (Monday), a Monday (weekday 2) gives 1 and a Sunday (weekday 1)
  // gives (1 - 2 + 7) % 7 + 1 = 7.
  return (weekday - first + 7) % 7 + 1;
}

int Calendar::daysInMonth(int year, int month) const {
  if (month < 1 || month > 12) return 0;
  std::lock_guard lock(impl_->mutex);
  auto& cal = impl_->calendar();
  cal.clear();
  cal.set(UCAL_EXTENDED_YEAR, year);
  cal.set(UCAL_MONTH, month - 1);
  cal.set(UCAL_DATE, 1);
  UErrorCode status = U_ZERO_ERROR;
  // The largest day number of the month that was set, e.g. 29 for February 2024.
  int32_t n = cal.getActualMaximum(UCAL_DATE, status);
  return U_SUCCESS(status) ? n : 0;
}

std::string Calendar::format(Date date, std::string_view pattern) const {
  // The zone and locale are read under their own locks, so impl_'s mutex is not held while
  // formatting. If the zone cannot be made, the formatter keeps ICU's default zone. A bad pattern
  // gives "".
  std::string zoneId = timeZone();
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat fmt(fromUtf8(pattern), icu::Locale(defaultLocale().c_str()), status);
  if (U_FAILURE(status)) return {};
  if (auto zone = makeZone(zoneId)) fmt.adoptTimeZone(zone.release());
  icu::UnicodeString out;
  fmt.format(toUDate(date), out);
  return toUtf8(out);
}

std::optional<Date> Calendar::parse(std::string_view text, std::string_view pattern) const {
  std::string zoneId = timeZone();
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat fmt(fromUtf8(pattern), icu::Locale(defaultLocale().c_str()), status);
  if (U_FAILURE(status)) return std::nullopt;
  if (auto zone = makeZone(zoneId)) fmt.adoptTimeZone(zone.release());
  // Strict, so out-of-range fields such as month 13 fail instead of carrying over.
  fmt.setLenient(false);
  icu::UnicodeString input = fromUtf8(text);
  icu::ParsePosition pos(0);
  UDate u = fmt.parse(input, pos);
  // Rejected when ICU reports an error position, when text is left unread, or when the input is
  // empty.
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length() || input.isEmpty()) return std::nullopt;
  return fromUDate(u);
}

}  // namespace platform

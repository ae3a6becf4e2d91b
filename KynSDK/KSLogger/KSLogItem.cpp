#include "KynSDK/KSLogger/KSLogItem.h"

#include <fmt/format.h>
#include <pthread.h>

#include <cmath>
#include <cstdint>

#include "KynSDK/KSLogger/KynLogPath.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Thread.h"

KSLogItem::KSLogItem(int32_t level, std::string_view file, int32_t line, std::string msg)
    : date_(currentDateText()), level_(level), line_(line), msg_(std::move(msg)), thread_(currentThreadText()) {
  setFile(file);
}

KSLogItem::KSLogItem(std::string msg) : date_(currentDateText()), msg_(std::move(msg)), thread_(currentThreadText()) {}

void KSLogItem::setFile(std::string_view path) {
  file_ = KynLogPath::getPathFileName(std::string(path));
}

std::string KSLogItem::outputString() const {
  return fmt::format("[{}]|[T:{}]|{}({})|{}\n", date_, thread_, file_, line_, msg_);
}

std::string KSLogItem::outputConsole() const {
  return fmt::format("[T:{}]{}({})|{}", thread_, file_, line_, msg_);
}

std::string KSLogItem::currentDateText() {
  double now = platform::Clock::wallTime();
  double whole = std::floor(now);
  // The calendar work is done once a second per thread (and again when the device's zone changes).
  thread_local double cachedSecond = -1;
  thread_local std::string cachedZone;
  thread_local std::string cachedText;
  std::string zone = platform::Calendar::defaultTimeZone();
  if (whole != cachedSecond || zone != cachedZone || cachedText.empty()) {
    auto components = platform::Calendar::autoupdatingCurrent()->components(platform::Date(whole));
    cachedText = fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", components.year, components.month,
                             components.day, components.hour, components.minute, components.second);
    cachedSecond = whole;
    cachedZone = std::move(zone);
  }
  long millis = static_cast<long>((now - whole) * 1000000.0) / 1000;
  if (millis > 999) millis = 999;
  return fmt::format("{}.{:03d}", cachedText, millis);
}

std::string KSLogItem::currentThreadText() {
  if (platform::Thread::isMainThread()) return "mainThread";
  std::string name = platform::Thread::currentName();
  if (!name.empty()) return name;
  return fmt::format("{:#x}", static_cast<uintptr_t>(pthread_self()));
}

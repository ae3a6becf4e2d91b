#include "KynSDK/KSLogger/KSLogItem.h"

#include <fmt/format.h>
#include <pthread.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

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
  // The last path component, as KynLogPath::getPathFileName gives it, without copying the path.
  const auto slash = path.rfind('/');
  file_.assign(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string KSLogItem::outputString() const {
  std::string text;
  appendOutput(text);
  return text;
}

void KSLogItem::appendOutput(std::string& text) const {
  fmt::format_to(std::back_inserter(text), "[{}]|[T:{}]|{}({})|{}\n", date_, thread_, file_, line_, msg_);
}

std::string KSLogItem::outputConsole() const {
  return fmt::format("[T:{}]{}({})|{}", thread_, file_, line_, msg_);
}

std::string KSLogItem::currentDateText() {
  double now = platform::Clock::wallTime();
  double whole = std::floor(now);
  long millis = static_cast<long>((now - whole) * 1000000.0) / 1000;
  if (millis > 999) millis = 999;
  // The calendar work is done once a second per thread (and again when the device's zone
  // changes). The cache is plain bytes: lines are still logged while a thread's other
  // thread-local objects are being destroyed.
  struct Cache {
    double second = -1;
    char zone[64] = {};
    char text[32] = {};
  };
  thread_local Cache cache;
  const std::string zone = platform::Calendar::defaultTimeZone();
  const bool cacheable = zone.size() < sizeof cache.zone;
  if (!cacheable || whole != cache.second || zone != cache.zone) {
    auto components = platform::Calendar::autoupdatingCurrent()->components(platform::Date(whole));
    std::string text = fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", components.year, components.month,
                                   components.day, components.hour, components.minute, components.second);
    if (!cacheable || text.size() >= sizeof cache.text) return fmt::format("{}.{:03d}", text, millis);
    std::memcpy(cache.text, text.c_str(), text.size() + 1);
    std::memcpy(cache.zone, zone.c_str(), zone.size() + 1);
    cache.second = whole;
  }
  // "<seconds text>.mmm", made in place.
  std::string out;
  const size_t length = std::strlen(cache.text);
  out.resize(length + 4);
  std::memcpy(out.data(), cache.text, length);
  out[length] = '.';
  out[length + 1] = static_cast<char>('0' + millis / 100);
  out[length + 2] = static_cast<char>('0' + millis / 10 % 10);
  out[length + 3] = static_cast<char>('0' + millis % 10);
  return out;
}

std::string KSLogItem::currentThreadText() {
  if (platform::Thread::isMainThread()) return "mainThread";
  std::string name = platform::Thread::currentName();
  if (!name.empty()) return name;
  return fmt::format("{:#x}", static_cast<uintptr_t>(pthread_self()));
}

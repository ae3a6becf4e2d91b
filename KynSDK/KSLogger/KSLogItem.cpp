/*
 * Builds each log line once, in the item's own buffer. stamp writes "[date]", the thread part and
 * their separators; each constructor then appends the file's last path component, "(line)|", the
 * message and a newline, and records a Span for each part as it goes. writeDateText reformats the
 * calendar fields only when the wall-clock second or the calendar defaults generation changes, and
 * otherwise copies a per-thread cached prefix before adding the milliseconds. outputConsole builds
 * its shorter echo from these parts, not from the stored line.
 */
#include "KynSDK/KSLogger/KSLogItem.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Thread.h"

namespace {

// Room for the stamp of a line besides its file and message: "[", the 23-character date,
// "]|[T:", a thread name, "]|", "(line)|" and the newline.
constexpr size_t kStampRoom = 64;

// Writes the date text "yyyy-MM-dd HH:mm:ss.mmm" of the current local time at out (room for 48
// characters) and answers its length.
size_t writeDateText(char* out) {
  double now = platform::Clock::wallTime();
  double whole = std::floor(now);
  // Microseconds are truncated and then divided, e.g. now = 12.3456789 gives 345678 and then 345;
  // the clamp keeps each millisecond digit below a single character.
  long millis = static_cast<long>((now - whole) * 1000000.0) / 1000;
  if (millis > 999) millis = 999;
  if (millis < 0) millis = 0;
  // The calendar work is done once a second per thread, and again when the device's zone
  // changes. The cache is plain bytes: lines are still logged while a thread's other
  // thread-local objects are being destroyed.
  struct Cache {
    double second = -1;
    uint64_t generation = 0;
    size_t length = 0;
    char text[40] = {};
  };
  thread_local Cache cache;
  const uint64_t generation = platform::Calendar::defaultsGeneration();
  // A length of 0 means the cache was never filled, so a thread's first call always formats.
  if (whole != cache.second || generation != cache.generation || cache.length == 0) {
    auto components = platform::Calendar::autoupdatingCurrent()->components(platform::Date(whole));
    // At most 39 characters are written. end.size is the untruncated length, hence the min below.
    auto end = fmt::format_to_n(cache.text, sizeof cache.text - 1, "{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}",
                                components.year, components.month, components.day, components.hour, components.minute,
                                components.second);
    cache.length = std::min(end.size, sizeof cache.text - 1);
    cache.second = whole;
    cache.generation = generation;
  }
  std::memcpy(out, cache.text, cache.length);
  char* at = out + cache.length;
  at[0] = '.';
  at[1] = static_cast<char>('0' + millis / 100);
  at[2] = static_cast<char>('0' + millis / 10 % 10);
  at[3] = static_cast<char>('0' + millis % 10);
  // The prefix plus ".SSS" is at most 43 characters, within the caller's 48.
  return cache.length + 4;
}

std::string_view lastComponent(std::string_view path) {
  const auto slash = path.rfind('/');
  // A path with no slash is kept whole; a trailing slash yields an empty name.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void KSLogItem::stamp(bool pure, size_t room) {
  char date[48];
  const size_t dateLength = writeDateText(date);
  const std::string thread = currentThreadText();
  // One reserve up front, so the appends below normally do not regrow the buffer; room is the
  // caller's estimate of the file and message.
  text_.reserve(kStampRoom + thread.size() + room);
  text_.push_back('[');
  // The date span is recorded before its text is put, so it starts at offset 1, right after '['.
  date_ = Span{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(dateLength)};
  put(std::string_view(date, dateLength));
  put(pure ? "][T:" : "]|[T:");
  const size_t threadAt = text_.size();
  put(thread);
  thread_ = mark(threadAt);
  put("]|");
}

KSLogItem::KSLogItem(int32_t level, std::string_view file, int32_t line, std::string_view msg)
    : level_(level), line_(line) {
  file = lastComponent(file);
  stamp(false, file.size() + msg.size());
  const size_t fileAt = text_.size();
  put(file);
  file_ = mark(fileAt);
  fmt::format_to(fmt::appender(text_), "({})|", line_);
  const size_t msgAt = text_.size();
  put(msg);
  msg_ = mark(msgAt);
  text_.push_back('\n');
}

KSLogItem::KSLogItem(int32_t level, std::string_view file, int32_t line, fmt::string_view format, fmt::format_args args)
    : level_(level), line_(line) {
  file = lastComponent(file);
  // Only an estimate: vformat_to grows the buffer if the expanded message is longer.
  stamp(false, file.size() + format.size() + 32);
  const size_t fileAt = text_.size();
  put(file);
  file_ = mark(fileAt);
  fmt::format_to(fmt::appender(text_), "({})|", line_);
  const size_t msgAt = text_.size();
  fmt::vformat_to(fmt::appender(text_), format, args);
  msg_ = mark(msgAt);
  text_.push_back('\n');
}

KSLogItem::KSLogItem(std::string_view msg) : pure_(true) {
  stamp(true, msg.size());
  const size_t msgAt = text_.size();
  put(msg);
  msg_ = mark(msgAt);
  text_.push_back('\n');
}

std::string KSLogItem::outputConsole() const {
  // The pure echo keeps the date; the other form drops it and leads with the thread.
  if (pure_) return fmt::format("[{}][T:{}]|{}", date(), thread(), msg());
  return fmt::format("[T:{}]{}({})|{}", thread(), file(), line_, msg());
}

std::string KSLogItem::currentDateText() {
  char date[48];
  return std::string(date, writeDateText(date));
}

std::string KSLogItem::currentThreadText() {
  if (platform::Thread::isMainThread()) return "mainThread";
  std::string name = platform::Thread::currentName();
  if (!name.empty()) return name;
  // An unnamed thread other than the main one is shown as pthread_self in hex with a 0x prefix.
  return fmt::format("{:#x}", static_cast<uintptr_t>(pthread_self()));
}

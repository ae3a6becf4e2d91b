#pragma once
// KSLogItem: one line of the shared logger. Creating an item stamps the local time and the
// calling thread, so both describe the logging call, not the later write.
//
// The item holds its day-file line ready made, in one buffer: the message is formatted straight
// into it behind the stamp, and the parts (date, thread, file, message) are views into it. A
// line thus costs one formatting pass and, unless it is long, no allocation of its own; the
// writer hands the lines to the file as they are. Items are values (moved, not shared): the logger keeps them in its
// batches by value, so a pure line (KSPureLogItem) carries its form in the item itself.

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

class KSLogItem {
 public:
  KSLogItem(int32_t level, std::string_view file, int32_t line, std::string_view msg);
  // The message formatted from the format and its arguments, in place.
  KSLogItem(int32_t level, std::string_view file, int32_t line, fmt::string_view format, fmt::format_args args);
  KSLogItem(KSLogItem&&) noexcept = default;
  KSLogItem& operator=(KSLogItem&&) noexcept = default;
  KSLogItem(const KSLogItem&) = delete;
  KSLogItem& operator=(const KSLogItem&) = delete;

  std::string_view date() const { return part(date_); }
  int32_t level() const { return level_; }
  std::string_view file() const { return part(file_); }
  int32_t line() const { return line_; }
  std::string_view msg() const { return part(msg_); }
  std::string_view thread() const { return part(thread_); }

  // The day file's line: "[date]|[T:thread]|file(line)|msg\n".
  std::string outputString() const { return std::string(output()); }
  // Appends outputString() to the text (the logger's batch).
  void appendOutput(std::string& text) const { text += output(); }
  // The line's length in the day file.
  size_t outputSize() const { return text_.size(); }
  // The whole line, as written.
  std::string_view output() const { return std::string_view(text_.data(), text_.size()); }
  // The console echo: "[T:thread]file(line)|msg" ("[date][T:thread]|msg" for a pure line).
  std::string outputConsole() const;
  // A line of a ready-made message (KSPureLogItem).
  bool isPure() const { return pure_; }

  // "yyyy-MM-dd HH:mm:ss.SSS" of the current local time (the device's time zone).
  static std::string currentDateText();
  // "mainThread", the thread's name, or the thread's address as "0x...".
  static std::string currentThreadText();

 protected:
  // A pure line, "[date][T:thread]|msg\n" (no file, line or level).
  explicit KSLogItem(std::string_view msg);

 private:
  struct Span {
    uint32_t at = 0;
    uint32_t size = 0;
  };
  std::string_view part(Span span) const { return output().substr(span.at, span.size); }
  void put(std::string_view text) { text_.append(text.data(), text.data() + text.size()); }
  // Writes "[date]" and the thread's stamp up to the file part (or the message of a pure line).
  void stamp(bool pure, size_t room);
  Span mark(size_t from) const { return Span{static_cast<uint32_t>(from), static_cast<uint32_t>(text_.size() - from)}; }

  // Most lines fit in the item itself: a batch of them is then one allocation, freed as one by
  // the writer, instead of one per line allocated on the logging thread and freed on the
  // writer's (each such free contends for the logging thread's heap).
  static constexpr size_t kInlineText = 280;
  fmt::basic_memory_buffer<char, kInlineText> text_;
  Span date_;
  Span thread_;
  Span file_;
  Span msg_;
  int32_t level_ = 0;
  int32_t line_ = 0;
  bool pure_ = false;
};

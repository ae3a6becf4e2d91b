#pragma once
// KSLogItem: one line of the shared logger. Creating an item stamps the local time and the
// calling thread, so both describe the logging call, not the later write.

#include <cstdint>
#include <string>
#include <string_view>

class KSLogItem {
 public:
  KSLogItem(int32_t level, std::string_view file, int32_t line, std::string msg);
  virtual ~KSLogItem() = default;

  const std::string& date() const { return date_; }
  int32_t level() const { return level_; }
  const std::string& file() const { return file_; }
  // Keeps only the last path component.
  void setFile(std::string_view path);
  int32_t line() const { return line_; }
  const std::string& msg() const { return msg_; }
  const std::string& thread() const { return thread_; }

  // The day file's line: "[date]|[T:thread]|file(line)|msg\n".
  virtual std::string outputString() const;
  // Appends outputString() to the text without a line of its own in between (the logger's batch).
  virtual void appendOutput(std::string& text) const;
  // The console echo: "[T:thread]file(line)|msg".
  virtual std::string outputConsole() const;

  // "yyyy-MM-dd HH:mm:ss.SSS" of the current local time (the device's time zone).
  static std::string currentDateText();
  // "mainThread", the thread's name, or the thread's address as "0x...".
  static std::string currentThreadText();

 protected:
  explicit KSLogItem(std::string msg);

 private:
  std::string date_;
  int32_t level_ = 0;
  std::string file_;
  int32_t line_ = 0;
  std::string msg_;
  std::string thread_;
};

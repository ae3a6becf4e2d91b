#pragma once
// SLConsole: the app library's log sink. Each line goes to the shared logger (the day's log file)
// and to an in-memory list of the most recent entries, which can be read as text or as an HTML
// page for viewing inside the app. Lines come from the main thread; the list has its own lock so
// that a caller on another thread cannot corrupt it.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Date.h"

// One entry of the console.
struct SLLog {
  platform::Date date;
  std::string message;
  int32_t type = 0;
  std::string title;
  // "HH:mm:ss.SSS: <message>".
  std::string description() const;
};

class SLConsole {
 public:
  // The list is emptied when it reaches this many entries since it was last emptied this way.
  static constexpr size_t kMaxEntries = 500;
  // A longer message is cut (at a character boundary) before it is kept or logged, so that a
  // whole server reply never lands in the list or the log file.
  static constexpr size_t kMaxMessageBytes = 2048;
  // The page resource and its two markers.
  static constexpr const char* kPageResource = "console";
  static constexpr const char* kPageType = "html";

  // Adds an entry and writes the text (as text, never as a format) to the shared logger.
  static void log(std::string_view text);
  // Formats with {fmt} (the format is fixed in the code; outside text goes in as an argument).
  template <typename... Args>
  static void sllog(fmt::format_string<Args...> format, Args&&... args) {
    log(fmt::format(format, std::forward<Args>(args)...));
  }
  // The entries' descriptions joined with line breaks.
  static std::string allLogString();
  static std::vector<SLLog> allLogs();
  // The page with "<!--model-->" replaced by the device model and "<!--logs-->" by one table row
  // per entry; nothing when the page resource is missing.
  static std::optional<std::string> allLogWithRichTextString();
  // Appends the entries to the file (after what it holds) and empties the list; a failed write
  // is ignored.
  static void writeLogsToPath(const std::string& path);
  static void clearAllLog();

  static void resetForTesting();
};

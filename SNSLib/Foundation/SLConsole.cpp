/*
 * Keeps a capped, lock-guarded in-memory list of recent console entries, and forwards each entry
 * to the shared logger as well. log cuts oversized text, stores it and forwards it. The readers
 * copy the list under its lock and render it as plain text, or fill an HTML page resource with one
 * escaped row per entry. writeLogsToPath appends the text to a file under a separate file lock,
 * then empties the list.
 */
#include "SNSLib/Foundation/SLConsole.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Utf8.h"

namespace {

constexpr const char* kTimeFormat = "HH:mm:ss.SSS";

struct ConsoleState {
  std::mutex mutex;
  std::vector<SLLog> entries;
  // clearAllLog empties the list without resetting this count, so after a clear the cap can empty
  // the list again before it holds 500 entries.
  size_t count = 0;  // entries added since the list was last emptied by the cap
  ConsoleState() { entries.reserve(SLConsole::kMaxEntries); }
};

ConsoleState& state() {
  static ConsoleState s;
  return s;
}

// The file lock shared by every writer of console files.
std::mutex& fileLock() {
  static std::mutex m;
  return m;
}

// The text cut to the byte cap at a character boundary.
std::string capped(std::string_view text) {
  if (text.size() <= SLConsole::kMaxMessageBytes) return std::string(text);
  size_t cut = SLConsole::kMaxMessageBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // The original byte count is appended, so the result runs a little longer than the cap.
  return fmt::format("{}...({} bytes)", text.substr(0, cut), text.size());
}

// The message as page text: markup characters escaped, line breaks as "<br/>".
std::string htmlMessage(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        // A CR LF pair becomes one break, so "a\r\nb" turns into "a<br/>b"; a lone CR also makes
        // one break.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "<br/>";
        break;
      case '\n':
        out += "<br/>";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void replaceFirst(std::string& text, std::string_view marker, std::string_view with) {
  size_t at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), with);
}

}  // namespace

std::string SLLog::description() const {
  return fmt::format("{}: {}", SLDateUtil::convertToStringFromDate(date, std::string(kTimeFormat)), message);
}

void SLConsole::log(std::string_view text) {
  std::string message = capped(text);
  {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Once 500 entries have been added since the last cap reset, the list is emptied before the
    // new entry goes in. It then restarts at one entry rather than dropping only the oldest.
    if (s.count >= kMaxEntries) {
      s.count = 0;
      s.entries.clear();
    }
    ++s.count;
    s.entries.push_back(SLLog{platform::Date::now(), message, 0, {}});
  }
  // Forwarded outside the list lock, so a slow logger does not hold up readers of the list.
  KynLogger::instance()->logMessage(2, "SLConsole", "+[SLConsole log:]", 44, std::move(message));
}

std::vector<SLLog> SLConsole::allLogs() {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Returns a copy, so callers read a snapshot while logging continues.
  return s.entries;
}

std::string SLConsole::allLogString() {
  std::string out;
  bool first = true;
  for (const auto& entry : allLogs()) {
    if (!first) out += '\n';
    first = false;
    out += entry.description();
  }
  return out;
}

std::optional<std::string> SLConsole::allLogWithRichTextString() {
  auto path = platform::Sandbox::pathForResource(kPageResource, kPageType);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string rows;
  auto entries = allLogs();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) rows += '\n';
    // Row classes alternate, starting with "even" for the first entry; every message is escaped
    // before it is inserted.
    rows += fmt::format(R"(<tr class="{}"><td class="time">{}</td><td class="log">{}</td></tr>)",
                        i % 2 == 1 ? "odd" : "even",
                        SLDateUtil::convertToStringFromDate(entries[i].date, std::string(kTimeFormat)),
                        htmlMessage(entries[i].message));
  }
  // Only the first occurrence of each marker is replaced; the device model is escaped like the
  // messages.
  replaceFirst(page, "<!--model-->", htmlMessage(SNSDeviceInfoUtil::deviceModel()));
  replaceFirst(page, "<!--logs-->", rows);
  return page;
}

void SLConsole::writeLogsToPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(fileLock());
  std::string text = allLogString();
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Earlier file content is kept only when sanitizing it as UTF-8 leaves it unchanged; otherwise
    // it is discarded, and the file holds only the new text.
    if (platform::Utf8::sanitized(old) == old) text = old + "\n" + text;
  }
  // The old file is removed and rewritten as a whole rather than appended to in place.
  std::filesystem::remove(path, ec);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // The list is emptied whether or not the write succeeded.
  clearAllLog();
}

void SLConsole::clearAllLog() {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Only the entries are cleared; the cap count keeps running.
  s.entries.clear();
}

void SLConsole::resetForTesting() {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.entries.clear();
  s.count = 0;
}

/*
 * Holds one channel's command specs in their given order and checks incoming JSON commands against
 * them. check() looks up "cmd" through find(), which hides test-only specs unless asked. It then
 * reads the spec's argument text with keys() into key and type-word pairs, and tests each supplied
 * key and value with commandTableTypeError. help() and every refusal use usage(), so a message
 * shows the same form as the listing. Which keys are needed, and how they group, is not enforced
 * here: only unknown keys and each value's kind are.
 */
#include "devserver/control/CommandTable.h"

#include <algorithm>
#include <cmath>

#include "devserver/control/ControlChannel.h"
#include "platform/foundation/Json.h"

using platform::Value;

namespace {

// Characters of a key name; keys() also lets '|' into the type word on the right of '='.
bool commandTableKeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The value a person wrote, for a message.
std::string commandTableShown(const Value& value) {
  if (value.isString()) return "\"" + value.string() + "\"";
  // When Json::write gives nothing, the message shows "?".
  return platform::Json::write(value).value_or("?");
}

// Why the value is not of the type word's kind; nullopt when it is.
std::optional<std::string> commandTableTypeError(const std::string& type, const Value& value) {
  if (type == "TEXT") {
    // A number passes as TEXT, matching control::text, which turns a number into its digits.
    if (value.isString() || value.isNumber()) return std::nullopt;
    return "is text";
  }
  if (type == "N") {
    // A finite number with no fraction: 3.0 passes, while 3.5 and infinity fail.
    if (value.isNumber() && std::isfinite(value.doubleValue()) && std::floor(value.doubleValue()) == value.doubleValue())
      return std::nullopt;
    return "is a whole number";
  }
  if (type == "NUMBER") {
    if (value.isNumber() && std::isfinite(value.doubleValue())) return std::nullopt;
    return "is a number";
  }
  if (type == "BOOL") {
    if (value.isBool()) return std::nullopt;
    return "is true or false";
  }
  if (type == "OBJECT") {
    if (value.isDictionary()) return std::nullopt;
    return "is a JSON object";
  }
  // Any value passes, so a key typed JSON never fails here.
  if (type == "JSON") return std::nullopt;
  // A choice of words.
  if (value.isString()) {
    // Any other type word is a choice split at '|': "wifi|wwan|none" gives wifi, wwan, none, and
    // "wwan" matches the second. A non-string value never matches and falls through to the
    // message.
    size_t start = 0;
    for (;;) {
      const auto bar = type.find('|', start);
      const std::string word = type.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      if (word == value.string()) return std::nullopt;
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  std::string words = type;
  // For "wifi|wwan|none" and the value 5 this gives "is one of wifi,wwan,none".
  std::replace(words.begin(), words.end(), '|', ',');
  return "is one of " + words;
}

}  // namespace

CommandTable::CommandTable(std::string title, std::vector<CommandSpec> specs)
    : title_(std::move(title)), specs_(std::move(specs)) {}

// Linear search where the first spec of that name wins. The pointer is into specs_, which only the
// constructor sets.
const CommandSpec* CommandTable::find(const std::string& name, bool testCommands) const {
  for (const auto& spec : specs_)
    if (spec.name == name && (testCommands || !spec.testOnly)) return &spec;
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> CommandTable::keys(const CommandSpec& spec) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string& a = spec.arguments;
  // Each '=' marks one key: scan left over key characters for the name and right over key
  // characters and '|' for the type word. "text=TEXT | tag=N [limit_ms=N]" yields (text,TEXT),
  // (tag,N), (limit_ms,N), because spaces and brackets stop both scans.
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != '=') continue;
    size_t start = i;
    while (start > 0 && commandTableKeyChar(a[start - 1])) --start;
    size_t end = i + 1;
    while (end < a.size() && (commandTableKeyChar(a[end]) || a[end] == '|')) ++end;
    // An '=' with no name before it adds nothing.
    if (start < i) out.emplace_back(a.substr(start, i - start), a.substr(i + 1, end - i - 1));
  }
  return out;
}

std::string CommandTable::usage(const CommandSpec& spec) {
  return spec.arguments.empty() ? spec.name : spec.name + " " + spec.arguments;
}

std::string CommandTable::help() const {
  size_t width = 0;
  for (const auto& spec : specs_)
    if (!spec.testOnly) width = std::max(width, usage(spec).size());
  // The column is capped at 36 bytes, so one long usage cannot push every description far right.
  width = std::min<size_t>(width, 36);
  std::string out;
  for (const auto& spec : specs_) {
    if (spec.testOnly) continue;
    std::string line = "  " + usage(spec);
    if (usage(spec).size() > width) {
      // A usage wider than the column puts its description on the next line; width+2 covers the
      // two-space indent so it lines up with the others.
      line += "\n" + std::string(width + 2, ' ');
    } else {
      line += std::string(width - usage(spec).size(), ' ');
    }
    out += line + "  " + spec.description + "\n";
  }
  return out;
}

std::optional<std::string> CommandTable::check(const Value& command, bool testCommands) const {
  if (!command.isDictionary()) return "a command is a JSON object";
  const Value* cmd = command.find("cmd");
  if (!cmd || !cmd->isString() || cmd->string().empty()) return "a command needs \"cmd\" (type help for the list)";
  const CommandSpec* spec = find(cmd->string(), testCommands);
  if (!spec) return "unknown command \"" + cmd->string() + "\" (type help for the list)";
  const auto known = keys(*spec);
  // A non-object, a missing or empty cmd and an unknown command are refused before any key is
  // looked at. Keys are then taken in the dictionary's order, and the first bad one is reported.
  for (const auto& [key, value] : command.dictionary()) {
    if (!key.isString()) return "a command's keys are text";
    const std::string& name = key.string();
    if (name == "cmd" || name == ControlChannel::kRequestKey) continue;
    auto it = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.first == name; });
    if (it == known.end()) return "unknown key \"" + name + "\" for " + spec->name + "; usage: " + usage(*spec);
    if (auto why = commandTableTypeError(it->second, value))
      return name + " " + *why + " (not " + commandTableShown(value) + "); usage: " + usage(*spec);
  }
  return std::nullopt;
}

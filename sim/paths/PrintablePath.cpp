#include "sim/paths/PrintablePath.h"

#include <algorithm>
#include <cstdio>

namespace {

bool printablePathIsPlain(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

void printablePathReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string printablePath(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (printablePathIsPlain(text)) return text;
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string withPrintablePath(std::string message, const std::filesystem::path& path) {
  const std::string& raw = path.native();
  if (raw.empty() || printablePathIsPlain(raw)) return message;
  const std::string printable = printablePath(path);
  // A path the message quotes itself is quoted once.
  printablePathReplaceAll(message, "\"" + raw + "\"", printable);
  printablePathReplaceAll(message, raw, printable);
  return message;
}

std::string printableFilesystemError(const std::filesystem::filesystem_error& error) {
  return withPrintablePath(withPrintablePath(error.what(), error.path1()), error.path2());
}

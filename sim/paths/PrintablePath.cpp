/*
 * Prints paths so that control bytes cannot break a line or reach a terminal as an escape.
 * printablePath returns the native string untouched when it holds no byte below 0x20, no 0x7f and
 * no UTF-8 C1 pair. Otherwise it quotes the string and escapes quotes, backslashes and those
 * bytes. withPrintablePath swaps each occurrence of a raw path in a message for that printable
 * form, and printableFilesystemError applies it to both paths of a filesystem_error.
 */
#include "sim/paths/PrintablePath.h"

#include <algorithm>
#include <cstdio>

namespace {

// A C1 control character (U+0080..U+009F, in UTF-8 0xc2 0x80..0x9f) is one a terminal may act
// on as it acts on ESC: U+009B opens an escape sequence as "ESC [" does.
bool printablePathC1At(const std::string& text, size_t at) {
  // The second byte is read only after checking that it exists, so a trailing 0xc2 is left as an
  // ordinary byte.
  return static_cast<unsigned char>(text[at]) == 0xc2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x9f;
}

bool printablePathIsPlain(const std::string& text) {
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7f || printablePathC1At(text, at)) return false;
  }
  return true;
}

void printablePathReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // Each next search starts past the inserted text, so a replacement is never matched again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string printablePath(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // A plain path stays unquoted, even with spaces or quotes in it.
  if (printablePathIsPlain(text)) return text;
  std::string out = "\"";
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (printablePathC1At(text, at)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(text[++at]));
      out += escaped;
      continue;
    }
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
  // A second path that is empty or plain leaves the message as it is.
  return withPrintablePath(withPrintablePath(error.what(), error.path1()), error.path2());
}

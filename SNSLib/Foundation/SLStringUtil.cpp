/*
 * Text helpers built on the platform's digest, regex, text and URL services: a hand-written
 * percent encoder, MD5 digests that stop at the first NUL as a C string would, quote swapping,
 * trimming and a regex test whose answer is "no match". Each function stands alone and none keeps
 * state.
 */
#include "SNSLib/Foundation/SLStringUtil.h"

#include "platform/foundation/Digest.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/URL.h"

namespace {

// The bytes of a C string made from the text: everything before its first NUL.
std::string_view untilNul(std::string_view text) {
  // For example, "ab\0cd" gives "ab"; text with no NUL passes through whole.
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace

std::string SLStringUtil::encodeURIComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Each byte is read as unsigned char, so c >> 4 stays in 0..15 for bytes above 127. For example,
  // "é" in UTF-8 is the bytes C3 A9 and becomes "%C3%A9", and a space becomes "%20".
  for (unsigned char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == ',' || c == ';';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> SLStringUtil::decodeURIComponent(std::string_view text) {
  return platform::URL::percentDecode(text);
}

std::string SLStringUtil::encodeMd5String(const std::optional<std::string>& text) {
  if (!text) return "";
  return platform::Digest::md5Hex(untilNul(*text));
}

platform::Data SLStringUtil::encodeMd5(std::string_view text) {
  return platform::Digest::md5(untilNul(text));
}

std::string SLStringUtil::encodeJSString(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '"') c = '\'';
  }
  return out;
}

std::optional<std::string> SLStringUtil::trim(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return platform::Text::trimming(*text, platform::CharacterSet::whitespaceAndNewlines());
}

bool SLStringUtil::string(const std::optional<std::string>& text, std::string_view pattern) {
  if (!text) return false;
  auto regex = platform::Regex::create(pattern);
  // A pattern that does not compile gives true, the same answer as "no match".
  if (!regex) return true;
  platform::RegexStatus status = platform::RegexStatus::kOk;
  auto match = regex->firstMatch(*text, std::nullopt, &status);
  // The answer is true only when no match was found; the status filled in by firstMatch does not
  // change it.
  return !match.has_value();
}

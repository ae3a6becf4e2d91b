/*
 * Converts texts to and from percent-escaped URL arguments. Both escapers run one loop over the
 * bytes and differ only in the predicate that says which bytes stay; every other byte becomes "%"
 * and two upper-case hex digits. All unescapers share one decoder that turns "+" into a blank,
 * resolves "%XX" escapes and then rejects any result that is not well-formed UTF-8. The JSON
 * variant first rewrites "\x" to "%" and hands the result to the same decoder.
 */
#include "share/URLArgumentEscaping.h"

#include <cstdint>

namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Allowed in URLs beyond the unreserved characters: the reserved ones and the escape character.
bool isReservedOrPercent(unsigned char c) {
  switch (c) {
    case ':':
    case '/':
    case '?':
    case '#':
    case '[':
    case ']':
    case '@':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case '%':
      return true;
    default:
      return false;
  }
}

template <typename Keep>
std::string escape(std::string_view text, Keep keep) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // The byte is taken unsigned so that c >> 4 stays in 0..15 for bytes from 0x80 up; for example
    // "é" (C3 A9) becomes "%C3%A9".
    auto c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

// Yields -1 for any non-hex character, which the decoder treats as a malformed escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts only shortest-form sequences of code points up to U+10FFFF outside the surrogate range;
// lead bytes 0xC0, 0xC1 and 0xF5 up fail at once.
bool isValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t extra;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // Refuses a sequence whose continuation bytes would run past the end.
    if (i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong three- and four-byte forms, values above U+10FFFF and surrogates are rejected once
    // the value is assembled.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // An escape needs two more characters, so a trailing "%" or "%4" makes the whole result
      // absent.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // For example "%41" gives 0x41; "a+b%2B" decodes to "a b+" because a decoded "+" is never
      // turned into a blank.
      out.push_back(static_cast<char>(hi << 4 | lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace

std::string urlArgumentEscapedString(std::string_view text) {
  return escape(text, isUnreserved);
}

std::string urlArgumentEscapedStringKeepingReserved(std::string_view text) {
  return escape(text, [](unsigned char c) { return isUnreserved(c) || isReservedOrPercent(c); });
}

std::optional<std::string> urlArgumentUnescapedString(std::string_view text) {
  return unescape(text);
}

// For example "\x41+%42" becomes "%41+%42" and then "A B"; a backslash not followed by x or X is
// kept as it is.
std::optional<std::string> jsonAndUrlUnescapedString(std::string_view text) {
  std::string replaced;
  replaced.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      replaced.push_back('%');
      ++i;
    } else {
      replaced.push_back(text[i]);
    }
  }
  return unescape(replaced);
}

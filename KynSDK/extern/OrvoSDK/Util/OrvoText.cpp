/*
 * Checks bytes as strict UTF-8 or as ASCII, and measures or trims UTF-8 text in UTF-16 code units.
 * The measuring and trimming functions take each character's cost from its lead byte alone and do
 * not validate the text themselves.
 */
#include "KynSDK/extern/OrvoSDK/Util/OrvoText.h"

#include <algorithm>

bool orvoIsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    uint32_t cp;
    // 0xC0 and 0xC1 can only start overlong two-byte forms, and 0xF5 upward can only encode values
    // past U+10FFFF. Those leads fail here, and so do stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // n - i counts the lead byte too, so it must exceed extra.
    if (n - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong three- and four-byte forms and values past U+10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    i += extra + 1;
  }
  return true;
}

bool orvoIsAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

size_t orvoUtf16Length(std::string_view utf8) {
  size_t units = 0;
  for (char ch : utf8) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a code point
    // For example, C3 A9 counts 1 and F0 9F 98 80 counts 2, giving 3 in total.
    if (c >= 0xF0) ++units;           // four-byte sequences are surrogate pairs
  }
  return units;
}

std::string orvoTextFromBytes(platform::ByteView bytes, bool asciiOnly) {
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (asciiOnly ? !orvoIsAscii(view) : !orvoIsValidUtf8(view)) return {};
  return std::string(view);
}

std::string orvoUtf16Prefix(std::string_view utf8, size_t units) {
  size_t used = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // The clamp means a sequence cut short at the end still stops the loop at the text's size.
    length = std::min(length, utf8.size() - i);
    size_t cost = c >= 0xF0 ? 2 : 1;  // four-byte sequences are surrogate pairs
    if (used + cost > units) break;
    used += cost;
    i += length;
  }
  return std::string(utf8.substr(0, i));
}

std::string orvoUtf16Suffix(std::string_view utf8, size_t units) {
  size_t used = 0;
  size_t start = utf8.size();
  while (start > 0) {
    size_t lead = start - 1;
    while (lead > 0 && (static_cast<unsigned char>(utf8[lead]) & 0xC0) == 0x80 && start - lead < 4) --lead;
    size_t cost = static_cast<unsigned char>(utf8[lead]) >= 0xF0 ? 2 : 1;
    if (used + cost > units) break;
    used += cost;
    start = lead;
  }
  return std::string(utf8.substr(start));
}

/*
 * Decodes UTF-8 into code points one lead byte at a time. A malformed or truncated sequence
 * becomes U+FFFD and advances past its lead byte alone, so its other bytes are read again as new
 * starts. `offsets`, when given, receives the starting byte of each code point.
 */
#include "platform/graphics/Utf8.h"

#include <cstdint>

namespace platform {

std::u32string Utf8::decode(std::string_view text, std::vector<size_t>* offsets) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0, n = text.size();
  while (i < n) {
    size_t start = i;
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t b0 = byte(i);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (b0 < 0x80) {
      cp = b0;
    } else {
      // need stays 0 for a stray continuation byte or a lead byte of F8 to FF, which makes the
      // sequence fail at once.
      size_t need = 0;
      char32_t min = 0;
      if ((b0 & 0xE0) == 0xC0) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
      } else if ((b0 & 0xF0) == 0xE0) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
      } else if ((b0 & 0xF8) == 0xF0) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
      }
      bool ok = need > 0;
      for (size_t k = 1; ok && k <= need; ++k) {
        if (i + k >= n || (byte(i + k) & 0xC0) != 0x80) {
          ok = false;
        } else {
          cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
      }
      // Overlong forms fail here, e.g. C0 80 decodes to 0, below min 0x80, as do surrogates and
      // values past 0x10FFFF.
      if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
      if (ok) {
        len = need + 1;
      } else {
        cp = 0xFFFD;
      }
    }
    out.push_back(cp);
    if (offsets) offsets->push_back(start);
    i += len;
  }
  return out;
}

}  // namespace platform

/*
 * Converts between UTF-8 bytes, Unicode scalar values and UTF-16 code units. decodeOne is the
 * single decoder: decode, sanitized and toUtf16 each walk the text by calling it at the current
 * byte and advancing by the length it returns. append is the single encoder, used by sanitized for
 * replacements and by fromUtf16 for every code point. A malformed sequence always advances by one
 * byte, so the walks never stall and never swallow a valid sequence that follows.
 */
#include "platform/foundation/Utf8.h"

#include <cstdint>

namespace platform {

size_t Utf8::decodeOne(std::string_view text, size_t at, char32_t& cp) {
  size_t n = text.size();
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t b0 = byte(at);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t need = 0;
  char32_t value = 0, min = 0;
  // The lead byte fixes the sequence length and its payload bits; min is the smallest value that
  // length may encode, so an overlong form such as C0 80 (value 0, below 0x80) is refused further
  // down.
  if ((b0 & 0xE0) == 0xC0) {
    need = 1, value = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2, value = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3, value = b0 & 0x07, min = 0x10000;
  }
  // Continuation bytes 0x80 to 0xBF and bytes F8 to FF used as a lead leave need at 0 and count as
  // malformed.
  bool ok = need > 0;
  for (size_t k = 1; ok && k <= need; ++k) {
    // A sequence cut off by the end of the text fails here; for E2 82 AC the value grows 0x2, then
    // 0x82, then 0x20AC.
    if (at + k >= n || (byte(at + k) & 0xC0) != 0x80) {
      ok = false;
    } else {
      value = (value << 6) | (byte(at + k) & 0x3F);
    }
  }
  if (ok && (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) ok = false;
  if (!ok) {
    cp = kReplacement;
    return 1;
  }
  cp = value;
  return need + 1;
}

std::u32string Utf8::decode(std::string_view text, std::vector<size_t>* offsets) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t len = decodeOne(text, i, cp);
    out.push_back(cp);
    // offsets[k] is the byte where out[k] starts, so both vectors keep the same length.
    if (offsets) offsets->push_back(i);
    i += len;
  }
  return out;
}

void Utf8::append(std::string& out, char32_t cp) {
  // Surrogates and values above U+10FFFF are written as U+FFFD, so every cp yields well-formed
  // UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Utf8::sanitized(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t len = decodeOne(text, i, cp);
    // Only a one-byte replacement marks malformed input; a correctly encoded U+FFFD is three bytes
    // and is copied unchanged.
    if (cp == kReplacement && len == 1) {
      append(out, cp);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::u16string Utf8::toUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    i += decodeOne(text, i, cp);
    // Above U+FFFF a surrogate pair is formed: U+1F600 becomes 0xF600, giving D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf8::fromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t u = text[i];
    // A high surrogate combines only with an immediately following low one; D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      append(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      append(out, u);  // a lone surrogate becomes U+FFFD
    }
  }
  return out;
}

}  // namespace platform

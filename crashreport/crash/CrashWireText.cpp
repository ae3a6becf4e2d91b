/*
 * Implements the text rules for crash-record strings. fromWire keeps the text up to its first zero
 * byte and returns none unless that part is valid UTF-8. appendShort and readShort write and read
 * a text behind a one-byte length. readShort returns false only when the bytes run out; a text
 * that is not valid UTF-8 is still read past and comes back absent.
 */
#include "crashreport/crash/CrashWireText.h"

#include <algorithm>
#include <cstdint>

std::optional<std::string> CrashWireText::fromWire(const std::string& text) {
  // When there is no zero byte, find returns npos and substr(0, npos) keeps the whole string.
  std::string cut = text.substr(0, text.find('\0'));
  if (!isValidUTF8(cut)) return std::nullopt;
  return cut;
}

bool CrashWireText::isValidUTF8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t extra;
    uint32_t code;
    if (c < 0x80) {
      i++;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // All continuation bytes must lie inside the text; for example, a two-byte lead as the last
    // byte (extra 1, i = size - 1) fails here.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Each length has a smallest code it may carry, so overlong forms fail; for example, C0 80
    // decodes to 0, which is below 0x80. UTF-16 surrogates and codes above 0x10FFFF fail as well.
    static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

void CrashWireText::appendShort(platform::Data& out, const std::optional<std::string>& text) {
  // The length must fit its one byte, so longer texts keep only their first 255 bytes. A cut
  // inside a multi-byte character makes readShort give the text back absent.
  size_t length = text ? std::min<size_t>(text->size(), 255) : 0;
  out.push_back(static_cast<uint8_t>(length));
  if (length) out.insert(out.end(), text->begin(), text->begin() + static_cast<long>(length));
}

bool CrashWireText::readShort(platform::ByteView bytes, size_t& offset, std::optional<std::string>& text) {
  if (offset >= bytes.size()) return false;
  size_t length = bytes[offset++];
  if (length > bytes.size() - offset) return false;
  std::string value(reinterpret_cast<const char*>(bytes.data() + offset), length);
  offset += length;
  // An invalid text still uses up its bytes and returns true, so the fields after it stay aligned.
  text = isValidUTF8(value) ? std::optional<std::string>(value) : std::nullopt;
  return true;
}

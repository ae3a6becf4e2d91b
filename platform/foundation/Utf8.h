#pragma once
// UTF-8 decoding and encoding shared by the text code. Malformed input never reaches a range or a
// glyph: every malformed or truncated sequence, overlong form, encoded surrogate or value above
// U+10FFFF decodes as one U+FFFD, and decoding goes on after its first byte.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Utf8 {
 public:
  static constexpr char32_t kReplacement = 0xFFFD;

  // Decodes the scalar value starting at byte `at` (< text.size()) into `cp`; returns the bytes it
  // took (1 for a malformed sequence, which gives U+FFFD).
  static size_t decodeOne(std::string_view text, size_t at, char32_t& cp);

  // The Unicode scalar values of the text. `offsets`, when given, receives the byte offset of each value.
  static std::u32string decode(std::string_view text, std::vector<size_t>* offsets = nullptr);

  // Appends the UTF-8 form of a scalar value (a surrogate or a value above U+10FFFF gives U+FFFD).
  static void append(std::string& out, char32_t cp);

  // The text with every malformed sequence replaced by U+FFFD (valid text comes back unchanged).
  static std::string sanitized(std::string_view text);

  // UTF-16 code units <-> UTF-8. A lone surrogate in UTF-16 becomes U+FFFD.
  static std::u16string toUtf16(std::string_view text);
  static std::string fromUtf16(std::u16string_view text);
};

}  // namespace platform

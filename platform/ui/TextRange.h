#pragma once
// A range of UTF-16 code units in a text, counted as the phone's text classes count them, and the
// conversions between those indices and the UTF-8 bytes our texts are kept in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct TextRange {
  int64_t location = 0;
  int64_t length = 0;

  int64_t end() const { return location + length; }
  // True when the range lies inside a text of the given UTF-16 length.
  bool fitsIn(int64_t utf16Length) const { return location >= 0 && length >= 0 && location + length <= utf16Length; }
  bool operator==(const TextRange&) const = default;

  // UTF-16 code units of a UTF-8 text. A byte that is not valid UTF-8 counts as one unit.
  static int64_t utf16Length(std::string_view text);
  // Byte offset of a UTF-16 index, clamped to the text. An index between the two halves of a
  // surrogate pair is moved to the start of the pair.
  static size_t utf8Offset(std::string_view text, int64_t utf16Index);
  // The text of the range (clamped to the text).
  static std::string substring(std::string_view text, TextRange range);
  // The text with the range (clamped to the text) replaced.
  static std::string replacing(std::string_view text, TextRange range, std::string_view replacement);
  // The last user-perceived character (a composed character sequence: a base with its combining
  // marks, a surrogate pair, an emoji sequence); {length, 0} for an empty text.
  static TextRange lastComposedCharacter(std::string_view text);
};

}  // namespace platform

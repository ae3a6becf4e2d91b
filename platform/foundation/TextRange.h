#pragma once
// A range of UTF-16 code units in a text, counted as the phone's text classes count them. Texts
// are kept as UTF-8; `platform::Text` converts between the two.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct TextRange {
  // The location of a range that was not found (a search without a match, a regex group that did not take part).
  static constexpr int64_t kNotFound = INT64_MAX;

  int64_t location = 0;
  int64_t length = 0;

  int64_t end() const { return location + length; }
  bool found() const { return location != kNotFound; }
  // True when the range lies inside a text of the given UTF-16 length.
  bool fitsIn(int64_t utf16Length) const {
    return location >= 0 && length >= 0 && location <= utf16Length && length <= utf16Length - location;
  }
  bool operator==(const TextRange&) const = default;

  // Shorthands for the same operations of `platform::Text`, kept for the text classes of the toolkit.
  static int64_t utf16Length(std::string_view text);
  static size_t utf8Offset(std::string_view text, int64_t utf16Index);
  static std::string substring(std::string_view text, TextRange range);
  static std::string replacing(std::string_view text, TextRange range, std::string_view replacement);
  static TextRange lastComposedCharacter(std::string_view text);
};

}  // namespace platform

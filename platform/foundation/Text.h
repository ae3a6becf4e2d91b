#pragma once
// The text helpers of the platform. Texts are UTF-8 `std::string`s; every index, length and range
// is in UTF-16 code units, as the phone's strings count them. Malformed UTF-8 counts and reads as
// U+FFFD (one unit per malformed byte), so a range taken here means the same on every call.
// Every index and range given in is clamped to the text: nothing returned points outside it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/TextRange.h"

namespace platform {

// A set of characters to trim or to test against.
class CharacterSet {
 public:
  static CharacterSet whitespace();               // spaces and tabs (no line breaks)
  static CharacterSet whitespaceAndNewlines();    // Unicode white space, line and paragraph separators
  static CharacterSet newlines();
  static CharacterSet decimalDigits();
  static CharacterSet characters(std::string_view chars);  // exactly the characters of the text

  bool contains(char32_t c) const { return test_ && test_(c); }
  CharacterSet inverted() const;

 private:
  explicit CharacterSet(std::function<bool(char32_t)> test) : test_(std::move(test)) {}
  std::function<bool(char32_t)> test_;
};

class Text {
 public:
  enum SearchOptions : uint32_t {
    kNone = 0,
    kCaseInsensitive = 1u << 0,  // simple Unicode case folding, character by character
    kBackwards = 1u << 1,        // the last match in the range
    kAnchored = 1u << 2,         // only at the start of the range (the end, when backwards)
  };

  static int64_t utf16Length(std::string_view text);
  // Byte offset of a UTF-16 index, clamped to the text. An index between the two halves of a
  // surrogate pair moves to the start of the pair.
  static size_t utf8Offset(std::string_view text, int64_t utf16Index);
  // UTF-16 index of a byte offset, clamped to the text. An offset inside a character counts from its start.
  static int64_t utf16Index(std::string_view text, size_t utf8Offset);
  // The range cut to a text of the given length (a negative location or length counts as 0).
  static TextRange clamp(TextRange range, int64_t utf16Length);

  // The text of the range (clamped), as valid UTF-8.
  static std::string substring(std::string_view text, TextRange range);
  // The text with the range (clamped) replaced, as valid UTF-8.
  static std::string replacing(std::string_view text, TextRange range, std::string_view replacement);

  // The composed character sequence (a base with its combining marks, a surrogate pair, an emoji
  // or flag sequence) holding the unit at `index`; {length, 0} at or past the end.
  static TextRange composedCharacterAt(std::string_view text, int64_t index);
  // The last composed character sequence; {length, 0} for an empty text.
  static TextRange lastComposedCharacter(std::string_view text);

  // The first (or, backwards, the last) occurrence of `needle` inside `within` (the whole text
  // when absent); `found()` is false when there is none or the needle is empty.
  static TextRange rangeOf(std::string_view text, std::string_view needle, uint32_t options = kNone,
                           std::optional<TextRange> within = std::nullopt);

  static bool hasPrefix(std::string_view text, std::string_view prefix);
  static bool hasSuffix(std::string_view text, std::string_view suffix);
  // The text without the leading and trailing characters of the set, as valid UTF-8.
  static std::string trimming(std::string_view text, const CharacterSet& set);
};

// A walker over one text for passes over its ranges in order (matches, pieces, lines): each call
// goes on from where the last one stopped, so a pass over ordered ranges is linear in the text,
// where Text's own functions walk from the start every time. A call before the last position
// goes back to where the walk before it began (a range's start, for the next range that overlaps
// the last one), else to the start of the text. Answers are those of the Text functions of the
// same names. The text must outlive the cursor.
class TextCursor {
 public:
  explicit TextCursor(std::string_view text);

  std::string_view text() const { return text_; }
  int64_t utf16Length() const { return length_; }
  size_t utf8Offset(int64_t utf16Index);
  int64_t utf16Index(size_t utf8Offset);
  std::string substring(TextRange range);

 private:
  // Moves back when the target lies before the position, then marks where the walk begins.
  void prepare(int64_t unit, size_t byte);

  std::string_view text_;
  int64_t length_ = 0;
  size_t byte_ = 0;   // a character boundary
  int64_t unit_ = 0;  // the UTF-16 index of byte_
  size_t markByte_ = 0;
  int64_t markUnit_ = 0;
};

}  // namespace platform

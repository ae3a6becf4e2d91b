/*
 * Implements the UTF-16-indexed text helpers over UTF-8 storage. Each function decodes the bytes
 * itself, counting one unit per code point below U+10000 and two above, so indices agree with the
 * phone's strings. A search decodes the text to scalar values with their UTF-16 start indices and
 * maps match positions back through them. Composed characters come from an ICU character break
 * iterator kept per thread. TextCursor keeps a byte and unit position pair, plus a mark, so calls
 * made in order do not restart from byte zero.
 */
#include "platform/foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Utf8.h"

namespace platform {

namespace {

// A code point from U+10000 up takes a surrogate pair in UTF-16; all others take one unit.
int unitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

// The scalar values of a text with the UTF-16 index each starts at (plus one entry for the end).
struct Decoded {
  std::u32string chars;
  // Holds one more entry than chars; the last entry is the total length, so starts[i + n] -
  // starts[i] is the UTF-16 length of n characters from i.
  std::vector<int64_t> starts;
};

Decoded decodeWithIndices(std::string_view text) {
  Decoded d;
  d.chars = Utf8::decode(text);
  d.starts.reserve(d.chars.size() + 1);
  int64_t at = 0;
  for (char32_t c : d.chars) {
    d.starts.push_back(at);
    at += unitsOf(c);
  }
  d.starts.push_back(at);
  return d;
}

// The character break iterator of this thread, made once (making one costs far more than a
// search with it) and pointed at the text; null when ICU cannot make one.
icu::BreakIterator* characterBreaks(const icu::UnicodeString& u) {
  // Kept per thread because setText changes the iterator's state, which would otherwise be shared
  // between threads.
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // A failure status leaves the pointer null for good on this thread, and callers then fall back
    // to code points.
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  if (!it) return nullptr;
  it->setText(u);
  return it.get();
}

icu::UnicodeString toUnicodeString(std::string_view text) {
  // Going through UTF-16 makes ICU's indices the same units the rest of this file uses.
  std::u16string u = Utf8::toUtf16(text);
  return icu::UnicodeString(u.data(), static_cast<int32_t>(u.size()));
}

}  // namespace

// ---- character sets ----

CharacterSet CharacterSet::whitespace() {
  // A tab or a character of the Zs category; no line break is in either.
  return CharacterSet([](char32_t c) { return c == '\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; });
}

CharacterSet CharacterSet::newlines() {
  // LF, VT, FF, CR, NEL and the line and paragraph separators.
  return CharacterSet([](char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; });
}

CharacterSet CharacterSet::whitespaceAndNewlines() {
  return CharacterSet([](char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c)) || (c >= 0x0A && c <= 0x0D) || c == 0x85;
  });
}

CharacterSet CharacterSet::decimalDigits() {
  return CharacterSet([](char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; });
}

CharacterSet CharacterSet::characters(std::string_view chars) {
  // Sorted once so each contains() is a binary search; duplicates do no harm, and an empty text
  // gives a set that contains nothing.
  std::u32string set = Utf8::decode(chars);
  std::sort(set.begin(), set.end());
  return CharacterSet([set](char32_t c) { return std::binary_search(set.begin(), set.end(), c); });
}

CharacterSet CharacterSet::inverted() const {
  auto test = test_;
  // A set with no test contains nothing, so its inverse contains everything.
  return CharacterSet([test](char32_t c) { return !(test && test(c)); });
}

// ---- lengths and indices ----

int64_t Text::utf16Length(std::string_view text) {
  int64_t units = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    i += Utf8::decodeOne(text, i, cp);
    units += unitsOf(cp);
  }
  return units;
}

size_t Text::utf8Offset(std::string_view text, int64_t utf16Index) {
  if (utf16Index <= 0) return 0;
  int64_t units = 0;
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    size_t len = Utf8::decodeOne(text, i, cp);
    // Stops before a code point that would pass the index: index 1 in "😀" (two units) returns byte
    // 0. An index past the end runs out of text and returns text.size().
    if (units + unitsOf(cp) > utf16Index) break;
    units += unitsOf(cp);
    i += len;
    if (units == utf16Index) break;
  }
  return i;
}

int64_t Text::utf16Index(std::string_view text, size_t utf8Offset) {
  int64_t units = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t len = Utf8::decodeOne(text, i, cp);
    // A code point counts only when all its bytes lie before the offset: in "é" (two bytes),
    // offset 1 gives index 0.
    if (i + len > utf8Offset) break;
    units += unitsOf(cp);
    i += len;
  }
  return units;
}

TextRange Text::clamp(TextRange range, int64_t utf16Length) {
  // Example: {-3, 10} in a text of 5 units becomes {0, 5}, and {4, 10} becomes {4, 1}; a negative
  // text length acts as 0.
  int64_t n = std::max<int64_t>(utf16Length, 0);
  int64_t location = std::clamp<int64_t>(range.location, 0, n);
  int64_t length = std::clamp<int64_t>(range.length, 0, n - location);
  return {location, length};
}

std::string Text::substring(std::string_view text, TextRange range) {
  TextRange r = clamp(range, utf16Length(text));
  size_t from = utf8Offset(text, r.location);
  // The max keeps to at or after from, so the size_t length handed to substr cannot wrap.
  size_t to = std::max(from, utf8Offset(text, r.end()));
  return Utf8::sanitized(text.substr(from, to - from));
}

std::string Text::replacing(std::string_view text, TextRange range, std::string_view replacement) {
  TextRange r = clamp(range, utf16Length(text));
  size_t from = utf8Offset(text, r.location);
  size_t to = std::max(from, utf8Offset(text, r.end()));
  // Each of the three pieces is sanitized separately before they are joined.
  std::string out = Utf8::sanitized(text.substr(0, from));
  out += Utf8::sanitized(replacement);
  out += Utf8::sanitized(text.substr(to));
  return out;
}

// ---- the cursor ----

TextCursor::TextCursor(std::string_view text) : text_(text), length_(Text::utf16Length(text)) {}

void TextCursor::prepare(int64_t unit, size_t byte) {
  // Only a target behind the position rewinds: to the mark when the target is at or after it, else
  // to the start. Example: substring {5,3} walks 0→5, marks 5 and walks to 8; a following
  // substring {6,4} asks for 6, which is below 8 but not below the mark 5, so it resumes from 5.
  if (unit < unit_ || byte < byte_) {
    const bool afterMark = unit >= markUnit_ && byte >= markByte_;
    unit_ = afterMark ? markUnit_ : 0;
    byte_ = afterMark ? markByte_ : 0;
  }
  // The mark is set on every call, before the walk, so it always records where the latest walk
  // began.
  markUnit_ = unit_;
  markByte_ = byte_;
}

size_t TextCursor::utf8Offset(int64_t utf16Index) {
  if (utf16Index <= 0) return 0;
  // Passing text_.size() as the byte leaves only the unit to decide whether to rewind.
  prepare(utf16Index, text_.size());
  while (byte_ < text_.size() && unit_ < utf16Index) {
    char32_t cp = 0;
    const size_t len = Utf8::decodeOne(text_, byte_, cp);
    // The same surrogate rule as Text::utf8Offset: an index inside a pair stays at the pair's
    // start.
    if (unit_ + unitsOf(cp) > utf16Index) break;
    unit_ += unitsOf(cp);
    byte_ += len;
  }
  return byte_;
}

int64_t TextCursor::utf16Index(size_t utf8Offset) {
  // Passing length_ as the unit leaves only the byte to decide whether to rewind.
  prepare(length_, utf8Offset);
  while (byte_ < text_.size()) {
    char32_t cp = 0;
    const size_t len = Utf8::decodeOne(text_, byte_, cp);
    if (byte_ + len > utf8Offset) break;
    unit_ += unitsOf(cp);
    byte_ += len;
  }
  return unit_;
}

std::string TextCursor::substring(TextRange range) {
  const TextRange r = Text::clamp(range, length_);
  const size_t from = utf8Offset(r.location);
  const size_t to = std::max(from, utf8Offset(r.end()));
  return Utf8::sanitized(text_.substr(from, to - from));
}

// ---- composed character sequences ----

TextRange Text::composedCharacterAt(std::string_view text, int64_t index) {
  icu::UnicodeString u = toUnicodeString(text);
  int64_t length = u.length();
  // At or past the end, an empty text included, there is no character, so the answer is an empty
  // range at the end.
  if (index >= length) return {length, 0};
  // A negative index is read as 0.
  int32_t at = static_cast<int32_t>(std::max<int64_t>(index, 0));
  auto it = characterBreaks(u);
  if (!it) {
    // Without the iterator the sequence is just the code point holding the unit; getChar32Start
    // moves an index in a trailing surrogate back to the lead.
    int32_t start = u.getChar32Start(at);
    return {start, u.moveIndex32(start, 1) - start};
  }
  // following gives the first boundary after at, and previous steps back to the boundary before
  // it, the start of the sequence. Example: "e" + U+0301 (two units) at index 1 gives end 2 and
  // start 0, so {0, 2}.
  int32_t end = it->following(at);
  int32_t start = it->previous();
  if (end == icu::BreakIterator::DONE) end = static_cast<int32_t>(length);
  if (start == icu::BreakIterator::DONE) start = 0;
  return {start, end - start};
}

TextRange Text::lastComposedCharacter(std::string_view text) {
  int64_t length = utf16Length(text);
  // An empty text gives {0, 0}, which is the {length, 0} of composedCharacterAt.
  if (length == 0) return {0, 0};
  return composedCharacterAt(text, length - 1);
}

// ---- searching ----

TextRange Text::rangeOf(std::string_view text, std::string_view needle, uint32_t options,
                        std::optional<TextRange> within) {
  const TextRange notFound{TextRange::kNotFound, 0};
  Decoded hay = decodeWithIndices(text);
  std::u32string pattern = Utf8::decode(needle);
  if (pattern.empty()) return notFound;
  int64_t total = hay.starts.back();
  TextRange scope = within ? clamp(*within, total) : TextRange{0, total};
  // Characters fully inside the scope.
  auto first = std::lower_bound(hay.starts.begin(), hay.starts.end() - 1, scope.location) - hay.starts.begin();
  auto last = std::upper_bound(hay.starts.begin(), hay.starts.end(), scope.end()) - hay.starts.begin() - 1;
  // A scope inside a single character, such as {3,0} above, holds no whole character.
  if (last < first) return notFound;
  std::u32string subject = hay.chars.substr(static_cast<size_t>(first), static_cast<size_t>(last - first));
  if (options & kCaseInsensitive) {
    // Simple folding maps one code point to one, so positions in subject stay aligned with
    // hay.starts.
    auto fold = [](std::u32string& s) {
      for (char32_t& c : s) c = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    };
    fold(subject);
    fold(pattern);
  }
  if (pattern.size() > subject.size()) return notFound;
  size_t pos = std::u32string::npos;
  if (options & kAnchored) {
    // Backwards, the pattern must end at the scope's end; the subtraction cannot wrap because the
    // size check above ran first.
    size_t at = (options & kBackwards) ? subject.size() - pattern.size() : 0;
    if (subject.compare(at, pattern.size(), pattern) == 0) pos = at;
  } else if (options & kBackwards) {
    pos = subject.rfind(pattern);
  } else {
    auto hit = std::search(subject.begin(), subject.end(),
                           std::boyer_moore_horspool_searcher(pattern.begin(), pattern.end()));
    if (hit != subject.end()) pos = static_cast<size_t>(hit - subject.begin());
  }
  if (pos == std::u32string::npos) return notFound;
  // first converts the position in subject back to an index into the whole text's characters.
  size_t startChar = static_cast<size_t>(first) + pos;
  int64_t start = hay.starts[startChar];
  return {start, hay.starts[startChar + pattern.size()] - start};
}

bool Text::hasPrefix(std::string_view text, std::string_view prefix) {
  std::string t = Utf8::sanitized(text), p = Utf8::sanitized(prefix);
  // Both sides are sanitized first, so malformed bytes compare as U+FFFD on each.
  return t.compare(0, p.size(), p) == 0 && t.size() >= p.size();
}

bool Text::hasSuffix(std::string_view text, std::string_view suffix) {
  std::string t = Utf8::sanitized(text), s = Utf8::sanitized(suffix);
  return t.size() >= s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0;
}

std::string Text::trimming(std::string_view text, const CharacterSet& set) {
  std::u32string chars = Utf8::decode(text);
  // The two ends move inward separately; when every character is in the set they meet, and the
  // result is empty.
  size_t from = 0, to = chars.size();
  while (from < to && set.contains(chars[from])) ++from;
  while (to > from && set.contains(chars[to - 1])) --to;
  std::string out;
  out.reserve(text.size());
  for (size_t i = from; i < to; ++i) Utf8::append(out, chars[i]);
  return out;
}

}  // namespace platform

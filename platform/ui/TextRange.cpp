/*
 * Converts between UTF-16 positions and UTF-8 byte offsets by walking the string one UTF-8
 * sequence at a time. Each sequence counts as one unit, except four-byte ones, which count as two.
 * substring and replacing map both ends of a range through utf8Offset and slice the bytes.
 * lastComposedCharacter asks ICU's character break iterator for the start of the final grapheme.
 */
#include "platform/ui/TextRange.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

// Length in bytes of the UTF-8 sequence starting at i and the UTF-16 units it stands for; an
// invalid lead or a truncated sequence is one byte and one unit.
std::pair<size_t, int> sequenceAt(std::string_view s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  // The high bits of the lead byte give a sequence of 1 to 4 bytes. Any other lead, or a following
  // byte that is not a continuation byte, counts as one byte and one unit.
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
  if (len == 0 || i + len > s.size()) return {1, 1};
  for (size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return {1, 1};
  }
  return {len, len == 4 ? 2 : 1};
}

}  // namespace

int64_t TextRange::utf16Length(std::string_view text) {
  int64_t units = 0;
  for (size_t i = 0; i < text.size();) {
    auto [len, u] = sequenceAt(text, i);
    i += len;
    units += u;
  }
  return units;
}

size_t TextRange::utf8Offset(std::string_view text, int64_t utf16Index) {
  if (utf16Index <= 0) return 0;
  int64_t units = 0;
  size_t i = 0;
  while (i < text.size()) {
    auto [len, u] = sequenceAt(text, i);
    // An index inside a surrogate pair stops before that character: index 1 in text that starts
    // with a four-byte character returns 0.
    if (units + u > utf16Index) break;
    units += u;
    i += len;
    if (units == utf16Index) break;
  }
  return i;
}

std::string TextRange::substring(std::string_view text, TextRange range) {
  size_t from = utf8Offset(text, range.location);
  size_t to = utf8Offset(text, range.location + std::max<int64_t>(range.length, 0));
  return std::string(text.substr(from, to - from));
}

std::string TextRange::replacing(std::string_view text, TextRange range, std::string_view replacement) {
  size_t from = utf8Offset(text, range.location);
  // The max keeps the end at or after the start, so the slice never runs backwards.
  size_t to = std::max(from, utf8Offset(text, range.location + std::max<int64_t>(range.length, 0)));
  std::string out;
  out.reserve(text.size() - (to - from) + replacement.size());
  out.append(text.substr(0, from));
  out.append(replacement);
  out.append(text.substr(to));
  return out;
}

TextRange TextRange::lastComposedCharacter(std::string_view text) {
  int64_t length = utf16Length(text);
  if (length == 0) return {0, 0};
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  int64_t start = length - 1;
  // Falls back to the last single unit when ICU fails, or when ICU's UTF-16 length differs from
  // the one counted here.
  if (U_SUCCESS(status) && u.length() == length) {
    it->setText(u);
    int32_t end = it->last();
    // Stepping back once from the end gives the start of the final grapheme: "e" plus a combining
    // accent, 2 units, gives the range {0, 2}.
    int32_t prev = it->previous();
    if (prev != icu::BreakIterator::DONE) start = prev;
    (void)end;
  }
  return {start, length - start};
}

}  // namespace platform

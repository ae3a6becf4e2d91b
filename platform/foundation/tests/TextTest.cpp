/*
 * Tests the Text functions that index UTF-8 strings by UTF-16 code units, the TextCursor that must
 * give the same answers, and the Utf8 conversion helpers. Each malformed byte counts as one unit.
 * Out-of-range indices and ranges are clamped to the text, and an index between the halves of a
 * surrogate pair moves to the pair's start. Composed-character lookups, searches with options and
 * a scope, and trimming by character set are checked through tables of cases.
 */
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include "platform/foundation/Utf8.h"

namespace platform {
namespace {

// "é" written as e + combining acute, a surrogate pair, a flag (two regional indicators).
const std::string kCombining = "cafe\xcc\x81";  // cafe + U+0301
// One unit for "a", two for the emoji's four bytes and one for "b": length 4 over 6 bytes, so
// index 3 is byte 5.
const std::string kEmoji = "a\xf0\x9f\x98\x80" "b";  // a 😀 b
// Each regional indicator is four bytes and two units, so the flag covers units 0 to 3 and bytes 0
// to 7, and "!" is unit 4 at byte 8.
const std::string kFlag = "\xf0\x9f\x87\xa8\xf0\x9f\x87\xb3!";  // 🇨🇳!
const std::string kChinese = "我爱你";

TEST(TextTest, LengthsAndOffsets) {
  struct Case {
    std::string text;
    int64_t length;
    // Indices below zero map to byte 0 and indices past the end map to the byte size; in kFlag,
    // index 3 falls inside the second indicator and moves back to byte 4.
    std::vector<std::pair<int64_t, size_t>> offsets;  // UTF-16 index -> byte offset
  } cases[] = {
      {"", 0, {{0, 0}, {-3, 0}, {5, 0}}},
      {"hello", 5, {{0, 0}, {3, 3}, {5, 5}, {9, 5}}},
      {kChinese, 3, {{1, 3}, {2, 6}, {3, 9}, {100, 9}}},
      // the index between the halves of the pair moves to the start of the pair
      {kEmoji, 4, {{1, 1}, {2, 1}, {3, 5}, {4, 6}}},
      {kFlag, 5, {{2, 4}, {3, 4}, {4, 8}, {5, 9}}},
      {kCombining, 5, {{4, 4}, {5, 6}}},
      // malformed bytes count one unit each, as U+FFFD: a truncated sequence, an encoded surrogate, a stray continuation
      {"a\xe4\xb8", 3, {{1, 1}, {2, 2}, {3, 3}}},
      {"\xed\xa0\x80", 3, {{1, 1}, {3, 3}}},
      {"\x80x", 2, {{1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text::utf16Length(c.text), c.length);
    // Utf8::toUtf16 must agree with utf16Length on every row, malformed ones included, so both
    // count replacement characters the same way.
    EXPECT_EQ(static_cast<int64_t>(Utf8::toUtf16(c.text).size()), c.length);
    for (auto [index, offset] : c.offsets) EXPECT_EQ(Text::utf8Offset(c.text, index), offset) << index;
  }
  EXPECT_EQ(Text::utf16Index(kEmoji, 5), 3);
  // Byte 3 lies in the middle of the emoji's four bytes, so it maps back to index 1, where the
  // pair starts.
  EXPECT_EQ(Text::utf16Index(kEmoji, 3), 1);  // inside the pair's bytes: its start
  EXPECT_EQ(Text::utf16Index(kChinese, 999), 3);
}

TEST(TextTest, SubstringAndReplacingClampAndNeverSplitBadly) {
  struct Case {
    std::string text;
    TextRange range;
    std::string substring;
  } cases[] = {
      {"hello", {1, 3}, "ell"},
      {"hello", {-2, 4}, "hell"},
      {"hello", {3, 99}, "lo"},
      {"hello", {7, 2}, ""},
      {"hello", {2, -1}, ""},
      {"hello", {TextRange::kNotFound, 0}, ""},
      {kChinese, {1, 1}, "爱"},
      {kEmoji, {1, 2}, "\xf0\x9f\x98\x80"},
      {kEmoji, {2, 2}, "\xf0\x9f\x98\x80" "b"},  // a start inside the pair takes the whole pair
      {kCombining, {3, 2}, "e\xcc\x81"},
      {"x\xff" "y", {0, 3}, "x\xef\xbf\xbd" "y"},  // malformed bytes come out as U+FFFD
  };
  // A negative location moves to 0 and keeps its length, so {-2, 4} gives "hell". A start past the
  // end, a negative length or kNotFound gives "". {kEmoji, {2, 2}} starts inside the pair, moves
  // back to unit 1 and so still ends after "b".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.range.location));
    EXPECT_EQ(Text::substring(c.text, c.range), c.substring);
  }
  EXPECT_EQ(Text::replacing(kChinese, {1, 1}, "想"), "我想你");
  // {5, 5} lies wholly past the three units, so it clamps to an empty range at 3 and "!" is
  // appended.
  EXPECT_EQ(Text::replacing("abc", {5, 5}, "!"), "abc!");
  // The start moves to 0 with length 1 kept, so only "a" is replaced.
  EXPECT_EQ(Text::replacing("abc", {-5, 1}, "!"), "!bc");
  EXPECT_EQ(Text::clamp({-4, 100}, 10), (TextRange{0, 10}));
  // A range starting at 8 with length 5 in a text of 10 keeps its start and is cut to length 2.
  EXPECT_EQ(Text::clamp({8, 5}, 10), (TextRange{8, 2}));
  // A kNotFound location is moved to the end, giving an empty range at 10.
  EXPECT_EQ(Text::clamp({TextRange::kNotFound, TextRange::kNotFound}, 10), (TextRange{10, 0}));
  EXPECT_TRUE((TextRange{2, 3}).fitsIn(5));
  EXPECT_FALSE((TextRange{TextRange::kNotFound, 1}).fitsIn(5));
  // fitsIn must not add location and length, since 1 + INT64_MAX would overflow.
  EXPECT_FALSE((TextRange{1, INT64_MAX}).fitsIn(5));  // no overflow on the end
}

TEST(TextTest, ACursorAnswersAsTheTextFunctionsInAnyOrder) {
  const std::string texts[] = {
      "", "plain ascii", "中文和English混排", "a😄b🇯🇵c", "e\u0301x", "\xff" "bad\xC3", "\xED\xA0\x80z😄",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const int64_t length = Text::utf16Length(text);
    // One cursor serves every query below, so any state it keeps between calls is checked against
    // the stateless functions.
    TextCursor cursor(text);
    EXPECT_EQ(cursor.utf16Length(), length);
    // Forward, backward, overlapping and out-of-range ranges, one cursor throughout.
    std::vector<TextRange> ranges;
    // Ranges go ascending, then descending, then overlapping, with starts from -1 to length + 1,
    // so the cursor is compared after moves in each direction.
    for (int64_t a = -1; a <= length + 1; ++a) ranges.push_back({a, 2});
    for (int64_t a = length + 1; a >= -1; --a) ranges.push_back({a, 3});
    for (int64_t a = 0; a <= length; a += 2) ranges.push_back({a / 2, length});
    for (const TextRange& r : ranges) {
      ASSERT_EQ(cursor.substring(r), Text::substring(text, r)) << r.location << "+" << r.length;
      ASSERT_EQ(cursor.utf8Offset(r.location), Text::utf8Offset(text, r.location)) << r.location;
    }
    for (size_t byte = 0; byte <= text.size() + 1; ++byte) {
      ASSERT_EQ(cursor.utf16Index(byte), Text::utf16Index(text, byte)) << byte;
    }
    // Counts down from text.size() + 1 to 0 inclusive, because the decrement in the condition runs
    // before the body sees the value.
    for (size_t byte = text.size() + 1; byte-- > 0;) {
      ASSERT_EQ(cursor.utf16Index(byte), Text::utf16Index(text, byte)) << byte;
    }
  }
}

TEST(TextTest, ComposedCharacterSequences) {
  struct Case {
    std::string text;
    int64_t index;
    TextRange range;
  } cases[] = {
      {"abc", 1, {1, 1}},
      {kChinese, 2, {2, 1}},
      {kEmoji, 1, {1, 2}},
      {kEmoji, 2, {1, 2}},  // the low half belongs to the pair
      {kFlag, 0, {0, 4}},   // both regional indicators make one flag
      {kFlag, 3, {0, 4}},
      {kFlag, 4, {4, 1}},
      {kCombining, 3, {3, 2}},
      {kCombining, 4, {3, 2}},
      {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", 3, {0, 5}},  // man ZWJ woman
      {"abc", -4, {0, 1}},
      {"abc", 3, {3, 0}},
      {"abc", 40, {3, 0}},
      {"", 0, {0, 0}},
  };
  // Each index gives the whole character around it: the low half of a pair, either regional
  // indicator or the accent returns the full sequence. Man ZWJ woman is two pairs and a joiner,
  // five units, so index 3 gives {0, 5}. A negative index gives the first character, and an index
  // at or past the end gives an empty range at the length.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.index));
    EXPECT_EQ(Text::composedCharacterAt(c.text, c.index), c.range);
  }
  // The last character is "e" with its accent at units 3 and 4, not the accent alone.
  EXPECT_EQ(Text::lastComposedCharacter(kCombining), (TextRange{3, 2}));
  // The first eight bytes are both regional indicators without "!", so the last character is the
  // whole flag.
  EXPECT_EQ(Text::lastComposedCharacter(kFlag.substr(0, 8)), (TextRange{0, 4}));
  EXPECT_EQ(Text::lastComposedCharacter(""), (TextRange{0, 0}));
  // the shorthand of the toolkit's text classes is the same operation
  EXPECT_EQ(TextRange::lastComposedCharacter(kEmoji.substr(0, 5)), (TextRange{1, 2}));
}

TEST(TextTest, RangeOfWithOptionsAndScope) {
  const TextRange none{TextRange::kNotFound, 0};
  struct Case {
    std::string text, needle;
    // Case-insensitive matching also folds accented and Greek letters, so the capital sigma
    // matches both the medial and the final lowercase forms.
    uint32_t options;
    // An unset scope means the whole text. In kEmoji + kEmoji the units run a(0), pair(1-2), b(3),
    // a(4), pair(5-6), b(7); scope {2, 6} excludes the match at 1, leaving {5, 3}.
    std::optional<TextRange> within;
    TextRange expected;
  } cases[] = {
      {"Hello hello", "hello", Text::kNone, {}, {6, 5}},
      {"Hello hello", "HELLO", Text::kCaseInsensitive, {}, {0, 5}},
      {"Hello hello", "HELLO", Text::kCaseInsensitive | Text::kBackwards, {}, {6, 5}},
      {"Hello hello", "HELLO", Text::kNone, {}, none},
      {"Hello hello", "hello", Text::kNone, TextRange{0, 10}, none},  // must fit inside the scope
      {"Hello hello", "ello", Text::kNone, TextRange{2, 9}, {7, 4}},
      {"ÀB àb", "àb", Text::kCaseInsensitive, {}, {0, 2}},
      {"ΣΊΣΥΦΟΣ", "σίσυφος", Text::kCaseInsensitive, {}, {0, 7}},
      {"我爱你，爱你", "爱你", Text::kBackwards, {}, {4, 2}},
      {kEmoji + kEmoji, "\xf0\x9f\x98\x80" "b", Text::kNone, TextRange{2, 6}, {5, 3}},
      {"abcabc", "abc", Text::kAnchored, TextRange{1, 5}, none},
      {"abcabc", "abc", Text::kAnchored | Text::kBackwards, {}, {3, 3}},
      {"abc", "", Text::kNone, {}, none},
      {"ab", "abc", Text::kNone, {}, none},
      {"abc", "c", Text::kNone, TextRange{-5, 500}, {2, 1}},
  };
  // A match must lie wholly inside the scope: "hello" at 6 would end at 11, past a scope ending at
  // 10, and "ello" at 1 starts before scope 2, so {7, 4} wins. kAnchored requires the match to
  // start the scope, or with kBackwards to end the text. An empty needle finds nothing, and an
  // oversized scope is clamped first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.needle);
    EXPECT_EQ(Text::rangeOf(c.text, c.needle, c.options, c.within), c.expected);
  }
}

TEST(TextTest, PrefixSuffixAndTrimming) {
  EXPECT_TRUE(Text::hasPrefix("恋爱记录", "恋爱"));
  EXPECT_FALSE(Text::hasPrefix("恋", "恋爱"));
  EXPECT_TRUE(Text::hasSuffix("photo.JPG", ".JPG"));
  // Suffix checks compare bytes exactly, with no case folding.
  EXPECT_FALSE(Text::hasSuffix("photo.JPG", ".jpg"));
  // An empty prefix always matches.
  EXPECT_TRUE(Text::hasPrefix("abc", ""));

  struct Case {
    std::string text;
    CharacterSet set;
    std::string trimmed;
  } cases[] = {
      {"  hi there \t", CharacterSet::whitespace(), "hi there"},
      {"\n hi\n", CharacterSet::whitespace(), "\n hi\n"},
      {"\n\u3000hi\u2028 \r\n", CharacterSet::whitespaceAndNewlines(), "hi"},
      {"\n\nhi \n", CharacterSet::newlines(), "hi "},
      {" \n\nhi \n", CharacterSet::newlines(), " \n\nhi "},
      {"[微笑]", CharacterSet::characters("[]"), "微笑"},
      {"0123abc45", CharacterSet::decimalDigits(), "abc"},
      {"0123abc45", CharacterSet::decimalDigits().inverted(), "0123abc45"},
      {"xx😀xx", CharacterSet::characters("x"), "😀"},
      {"   ", CharacterSet::whitespace(), ""},
  };
  // Trimming removes set members from both ends and stops at the first non-member. The whitespace
  // set has no newlines, so "\n hi\n" stays whole. The leading space in " \n\nhi \n" blocks the
  // newline trim at the start. The inverted digit set excludes both end digits, so nothing goes,
  // and an all-space text trims to "".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text::trimming(c.text, c.set), c.trimmed);
  }
}

TEST(TextTest, Utf16ConversionsReplaceLoneSurrogates) {
  EXPECT_EQ(Utf8::fromUtf16(u"a\xD83D\xDE00" "b"), kEmoji);
  // A high surrogate with no low half becomes one U+FFFD, and the "a" and "b" around it are kept.
  EXPECT_EQ(Utf8::fromUtf16(std::u16string{u'a', 0xD83D, u'b'}), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(Utf8::fromUtf16(std::u16string{0xDE00}), "\xef\xbf\xbd");
  // These three bytes are not accepted as a sequence, so each becomes its own replacement unit.
  EXPECT_EQ(Utf8::toUtf16("\xed\xb8\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));
  // Well-formed text passes through sanitized unchanged.
  EXPECT_EQ(Utf8::sanitized(kChinese), kChinese);
  EXPECT_EQ(Utf8::sanitized("\xc0\xaf"), "\xef\xbf\xbd\xef\xbf\xbd");  // overlong '/'
}

}  // namespace
}  // namespace platform

/*
 * Checks the emoji tables that SNSLumoEmojiUtil, SNSOtherEmojiUtil, SNSGifUtil and SNSEmojiUtil
 * read from the bundle. Each test runs on a BundleFixture; only tests that call
 * writeStandardFixtures see filled tables. The tests cover four things: how names are looked up,
 * how display tags are rewritten into wire codes, how the tables behave when files are missing or
 * broken, and how text is split into composed character units given as UTF-16 ranges.
 */
#include "app/richtext/SNSEmojiUtil.h"

#include <gtest/gtest.h>

#include "app/richtext/tests/RichTextTestSupport.h"
#include "platform/foundation/Text.h"

using richtext_test::BundleFixture;

namespace {
// Gives the code names of a list in order. An absent list gives an empty vector, so "absent" and
// "empty" are told apart by calling has_value directly, as the doodle checks do.
std::vector<std::string> names(const std::optional<SNSLumoEmojiList>& list) {
  std::vector<std::string> out;
  if (list)
    for (const auto& e : *list) out.push_back(e->codeName());
  return out;
}
}  // namespace

class EmojiTables : public BundleFixture {};

TEST_F(EmojiTables, EveryWrittenFormOfAnEmojiIsRecognisedAndGivesItsPicture) {
  writeStandardFixtures();
  auto expected = SNSLumoEmojiUtil::imageWithEmojiName("e100");
  ASSERT_NE(expected, nullptr);
  // The wire tag, the bracketed display tag, the bare display name and the bare code name all
  // resolve to the same picture as "e100".
  for (const char* form : {"[em]e100[/em]", "[微笑]", "微笑", "e100"}) {
    SCOPED_TRACE(form);
    EXPECT_TRUE(SNSLumoEmojiUtil::hasEmojiWithName(form));
    EXPECT_EQ(SNSLumoEmojiUtil::imageWithEmojiName(form), expected);
  }
  EXPECT_FALSE(SNSLumoEmojiUtil::hasEmojiWithName("[没有]"));
  EXPECT_EQ(SNSLumoEmojiUtil::imageWithEmojiName("[em]e999[/em]"), nullptr);
  // codeNameWithEmojiName takes only the bare display name: the bracketed form gives nullopt,
  // while hasEmojiWithName accepts brackets.
  EXPECT_EQ(SNSLumoEmojiUtil::codeNameWithEmojiName("爱你"), "s1");
  EXPECT_EQ(SNSLumoEmojiUtil::codeNameWithEmojiName("[爱你]"), std::nullopt);
  // emojiWithName takes a code name or a display name; emojiTextTag returns the bracketed display
  // form and codeTextTag returns the wire form.
  EXPECT_EQ(SNSLumoEmojiUtil::emojiWithName("s1")->emojiTextTag(), "[爱你]");
  EXPECT_EQ(SNSLumoEmojiUtil::emojiWithName("色")->codeTextTag(), "[em]e102[/em]");
}

TEST_F(EmojiTables, ListsFollowTheFileAndSkipUnknownEntries) {
  writeStandardFixtures();
  EXPECT_EQ(names(SNSLumoEmojiUtil::allLumoEmojis()), (std::vector<std::string>{"e100", "e102", "e106"}));
  EXPECT_EQ(names(SNSLumoEmojiUtil::boyEmojis()), (std::vector<std::string>{"e100", "e102"}));
  EXPECT_EQ(names(SNSLumoEmojiUtil::girlEmojis()), (std::vector<std::string>{"s1"}));
  // The doodle list exists but is empty, which names() alone could not show.
  EXPECT_TRUE(SNSLumoEmojiUtil::doodleEmojis().has_value());
  EXPECT_TRUE(SNSLumoEmojiUtil::doodleEmojis()->empty());
  auto other = SNSOtherEmojiUtil::allOtherEmoji();
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].emojiName, "晴天");
  EXPECT_EQ(other[0].codeName, "o1");
  auto gifs = SNSGifUtil::allCartoonGif();
  ASSERT_EQ(gifs.size(), 1u);
  EXPECT_EQ(gifs[0].code(), "[gif:跳舞]");
  EXPECT_NE(gifs[0].image(), nullptr);
}

TEST_F(EmojiTables, DisplayTagsBecomeWireCodesOnTheSendPath) {
  writeStandardFixtures();
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"你好[微笑]", "你好[em]e100[/em]"},
      {"[微笑][微笑]a[微笑]", "[em]e100[/em][em]e100[/em]a[em]e100[/em]"},
      {"[没有]", "[没有]"},
      {"[e102]", "[em]e102[/em]"},
      {"already [em]e100[/em]", "already [em]e100[/em]"},
      {"[爱你 ", "[爱你 "},
  };
  // Each display tag becomes its wire code wherever it appears and however often. "[e102]" (a
  // bracketed code name) is also rewritten. Unknown tags, existing wire tags and an unclosed "["
  // stay unchanged.
  for (const auto& c : cases) EXPECT_EQ(SNSLumoEmojiUtil::codeStringWithEmojiString(c.in), c.out) << c.in;
  // Then Unicode emoji to tags; an unknown one stays as it is.
  EXPECT_EQ(SNSEmojiUtil::tagStringWithTextString(SNSLumoEmojiUtil::codeStringWithEmojiString("[色]😄x😄🐱")),
            "[em]e102[/em][em]e900[/em]x[em]e900[/em]🐱");
  EXPECT_EQ(SNSEmojiUtil::textWithTagName("[em]e901[/em]"), "❤️");
  EXPECT_EQ(SNSEmojiUtil::tagNameWithText("🇯🇵"), "[em]e902[/em]");
}

TEST_F(EmojiTables, MissingOrBrokenFilesLeaveEmptyTables) {
  // Nothing in the bundle.
  EXPECT_FALSE(SNSLumoEmojiUtil::allLumoEmojis().has_value());
  EXPECT_FALSE(SNSLumoEmojiUtil::hasEmojiWithName("[微笑]"));
  EXPECT_EQ(SNSLumoEmojiUtil::codeStringWithEmojiString("a[微笑]"), "a[微笑]");
  EXPECT_EQ(SNSEmojiUtil::tagStringWithTextString("😄"), "😄");
  EXPECT_TRUE(SNSOtherEmojiUtil::allOtherEmoji().empty());
  EXPECT_TRUE(SNSGifUtil::allCartoonGif().empty());
  // Not JSON: the lists exist and are empty.
  write("emConfig.txt", "not json {");
  // initialize rereads the configuration. Unparsable JSON gives a list that exists and is empty.
  SNSLumoEmojiUtil::initialize();
  ASSERT_TRUE(SNSLumoEmojiUtil::allLumoEmojis().has_value());
  EXPECT_TRUE(SNSLumoEmojiUtil::allLumoEmojis()->empty());
  // The symbol table is tried again after a failed load.
  write("emojiSymbolCfg.txt", richtext_test::kSymbols);
  // No initialize call is made here: writing the symbol file is enough for the next lookup to load
  // it.
  EXPECT_EQ(SNSEmojiUtil::tagStringWithTextString("😄"), "[em]e900[/em]");
  // A file far larger than any configuration is not read.
  write("gifConfig.txt", "{\"gif_cartoon\": [[\"a\",\"b\"]], \"pad\": \"" + std::string(2 << 20, 'x') + "\"}");
  SNSGifUtil::initialize();
  EXPECT_TRUE(SNSGifUtil::allCartoonGif().empty());
}

// Ranges are (UTF-16 offset, length). Example: each regional indicator is a surrogate pair, so a
// listed flag spans 4, while an unlisted pair splits into two ranges of 2.
TEST_F(EmojiTables, UnitsKeepTheListedFlagsWhole) {
  struct Case {
    std::string text;
    std::vector<platform::TextRange> units;
  } cases[] = {
      {"a\nb", {{0, 1}, {1, 1}, {2, 1}}},
      {"🇯🇵", {{0, 4}}},
      {"🇷🇺x", {{0, 4}, {4, 1}}},
      {"🇦🇩", {{0, 2}, {2, 2}}},  // Andorra is not listed: two units
      {"😄", {{0, 2}}},
      {"e\u0301", {{0, 2}}},  // e with a combining accent
      {"\xED\xA0\x80z", {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},  // a lone surrogate's bytes: replacement characters
      {"🇦\uFE0Fx", {{0, 3}, {3, 1}}},  // an indicator with its variation selector; the letter stays its own
      {"🇦🇩\uFE0Fx", {{0, 2}, {2, 3}, {5, 1}}},
      {"x🇯🇵🇦", {{0, 1}, {1, 4}, {5, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<platform::TextRange> units;
    // Walks the text by asking for the unit at each position and jumping to its end. The length >
    // 0 assertion stops an endless loop, and fitsIn keeps every range inside the text.
    int64_t length = platform::Text::utf16Length(c.text);
    for (int64_t pos = 0; pos < length;) {
      auto r = SNSEmojiUtil::rangeOfComposedCharacterSequence(c.text, 0, pos);
      ASSERT_GT(r.length, 0);
      ASSERT_TRUE(r.fitsIn(length));
      units.push_back(r);
      pos = r.end();
    }
    EXPECT_EQ(units, c.units);
  }
  // An index inside a unit gives the whole unit.
  const struct {
    const char* text;
    int64_t index;
    platform::TextRange unit;
  } inside[] = {{"🇯🇵", 2, {0, 4}}, {"a🇯🇵", 3, {1, 4}}, {"🇦🇩", 3, {2, 2}}, {"e\u0301", 1, {0, 2}}, {"😄", 1, {0, 2}}};
  for (const auto& c : inside) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SNSEmojiUtil::rangeOfComposedCharacterSequence(c.text, 0, c.index), c.unit);
  }
}

// units() must yield exactly the ranges produced by per-position lookups. The texts place a listed
// flag across the walk's first window, add one unit longer than that window, and include malformed
// bytes.
TEST_F(EmojiTables, TheUnitWalkAgreesWithUnitByUnitLookups) {
  std::string combining;
  for (int i = 0; i < 70; ++i) combining += "\u0301";
  const std::string texts[] = {
      std::string(61, 'x') + "🇯🇵🇦🇩y",      // a listed flag across the walk's first window
      "a" + combining + "b",                   // one unit longer than the window
      "中文[em]e100[/em]😄\n" + std::string(100, 'z'),
      "\xff\xfe🇷🇺",
  };
  for (const auto& text : texts) {
    std::vector<platform::TextRange> expected;
    int64_t length = platform::Text::utf16Length(text);
    for (int64_t pos = 0; pos < length;) {
      auto r = SNSEmojiUtil::rangeOfComposedCharacterSequence(text, 0, pos);
      expected.push_back(r);
      pos = r.end();
    }
    std::vector<platform::TextRange> walked;
    std::string joined;
    for (const auto& unit : SNSEmojiUtil::units(text)) {
      walked.push_back(unit.range);
      joined += unit.text;
    }
    EXPECT_EQ(walked, expected);
    // The UTF-16 length of the joined unit texts must equal the text's length, so no part of the
    // text is dropped or repeated.
    EXPECT_EQ(platform::Text::utf16Length(joined), length);
  }
}

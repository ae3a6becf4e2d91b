#include "app/richtext/SNSTextViewComponentsProvider.h"

#include <gtest/gtest.h>

#include "app/richtext/tests/RichTextTestSupport.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"

using richtext_test::BundleFixture;

namespace {

struct PatternCase {
  const char* pattern;
  const char* text;
  std::vector<platform::TextRange> ranges;
};

// Python's re over the same texts (tests/data/make_pattern_table.py).
const PatternCase kPatternCases[] = {
#include "app/richtext/tests/data/PatternMatches.inc"
};

// "S:text", "L:text>link", "E:" (Lumo emoji) or "I:" (image) for each component.
std::vector<std::string> describe(const std::vector<std::shared_ptr<SNSTextViewComponent>>& components) {
  std::vector<std::string> out;
  for (const auto& c : components) {
    if (auto link = std::dynamic_pointer_cast<SNSLinkComponent>(c))
      out.push_back("L:" + link->text() + ">" + link->link());
    else if (auto s = std::dynamic_pointer_cast<SNSStringComponent>(c))
      out.push_back("S:" + s->text());
    else if (std::dynamic_pointer_cast<SNSLumoEmojiComponent>(c))
      out.push_back("E:");
    else if (auto img = std::dynamic_pointer_cast<SNSImageComponent>(c))
      out.push_back(img->image() ? "I:" : "I:none");
  }
  return out;
}

}  // namespace

TEST(DetectorPatterns, MatchWhatPythonsReMatches) {
  for (const auto& c : kPatternCases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
    bool caseless = std::string(c.pattern) != SNSTextViewComponentPatterns::kLumoTag &&
                    std::string(c.pattern) != SNSTextViewComponentPatterns::kLumoCode;
    auto regex = platform::Regex::create(c.pattern, caseless ? uint32_t{platform::Regex::kCaseInsensitive} : uint32_t{0});
    ASSERT_NE(regex, nullptr);
    std::vector<platform::TextRange> got;
    for (const auto& m : regex->matches(c.text)) got.push_back(m.range());
    EXPECT_EQ(got, c.ranges);
  }
}

class Provider : public BundleFixture {
 protected:
  void SetUp() override {
    BundleFixture::SetUp();
    writeStandardFixtures();
  }
  std::vector<std::string> parse(const std::string& text, uint32_t options) {
    SNSTextViewComponentsProvider provider(SNSTextFormat::defaultTextFormat(), SNSTextFormat::defaultLinkTextFormat());
    return describe(provider.componentsWithContentText(text, options));
  }
};

TEST_F(Provider, DetectsTheRightPiecesForEachOption) {
  using V = std::vector<std::string>;
  struct Case {
    std::string text;
    uint32_t options;
    V expected;
  } cases[] = {
      {"早[em]e100[/em]安", 1, V{"S:早", "E:", "S:安"}},
      {"[em]e999[/em]", 1, V{"S:[em]e999[/em]"}},  // unknown code stays text
      {"[em]s1[/em]", 1, V{"E:"}},
      {"看[害羞]", 1, V{"S:看", "E:"}},  // a display tag coming in is drawn too
      {"x[em]e900[/em]", 1, V{"S:x", "S:😄"}},  // a Unicode emoji tag
      {"x[em]smile[/em]", 1, V{"S:x[em]smile[/em]"}},  // tags are found by the code pattern only
      {"", 1, V{}},
      {"plain", 31, V{"S:plain"}},
      {"call 12345 not 1234", 8, V{"S:call ", "L:12345>tel:12345", "S: not 1234"}},
      {"+8613800138000", 8, V{"L:+8613800138000>tel:+8613800138000"}},
      {"go http://a.cn/x?id=12345 now", 31, V{"S:go ", "L:http://a.cn/x?id=12345>http://a.cn/x?id=12345", "S: now"}},
      {"to a_b@ex.com!", 31, V{"S:to ", "L:a_b@ex.com>mail:a_b@ex.com", "S:!"}},
      {"[img]e100@2x.png[/img]", 0x10, V{"I:"}},
      // Image markers name bundle pictures only.
      {"[img]../e100@2x.png[/img]", 0x10, V{"I:none"}},
      {"[img]attachment://e100@2x.png[/img]", 0x10, V{"I:none"}},
      {"[img]/etc/e100.png[/img]", 0x10, V{"I:none"}},
      // Options 1 leaves links alone.
      {"http://a.cn 12345", 1, V{"S:http://a.cn 12345"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text, c.options), c.expected) << c.text;
}

TEST_F(Provider, TheWalkNeverGoesBackAndKeepsRangesInsideTheText) {
  // The URL ends before "@"; the e-mail address that begins inside it is still taken whole at the
  // first position after it (its "a" shows twice, as it always has).
  auto got = parse("http://x.cn/a@b.cn/c", 31);
  EXPECT_EQ(got, (std::vector<std::string>{"L:http://x.cn/a>http://x.cn/a", "L:a@b.cn>mail:a@b.cn", "S:/c"}));
  // Malformed UTF-8 and lone surrogates become replacement characters before detection.
  got = parse("a\xff[em]e100[/em]\xED\xA0\x80", 1);
  EXPECT_EQ(got, (std::vector<std::string>{"S:a\xEF\xBF\xBD", "E:", "S:\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}));
}

TEST_F(Provider, SixteenThousandEmojiCodesWithTextBetweenThem) {
  // 16,000 codes (208 KB) and Chinese text between some: every piece comes out, in order. (Each
  // piece taken from the start of the text made this minutes long; the benchmark holds the time.)
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 16000; ++i) {
    text += "[em]e100[/em]";
    expected.push_back("E:");
    if (i % 1000 == 999) {
      text += "中😄";
      expected.push_back("S:中😄");
    }
  }
  EXPECT_EQ(parse(text, 1), expected);
  SNSTextViewComponentsProvider provider(SNSTextFormat::defaultTextFormat(), SNSTextFormat::defaultLinkTextFormat());
  const std::string summary = provider.summaryWithContentText(text, SNSTextFormat::defaultTextFormat(), 2, 100);
  EXPECT_TRUE(platform::Text::hasSuffix(summary, "…")) << summary.substr(0, 80);
  EXPECT_TRUE(platform::Text::hasPrefix(summary, "[em]e100[/em]"));
}

TEST(ProviderResults, IndexOfTheResultHoldingALocation) {
  std::vector<SNSTextViewComponentDetectResult> results{{{2, 3}, nullptr}, {{4, 2}, nullptr}};
  EXPECT_EQ(SNSTextViewComponentsProvider::resultIndexWithResults(results, 4), 0);
  EXPECT_EQ(SNSTextViewComponentsProvider::resultIndexWithResults(results, 5), 1);
  EXPECT_EQ(SNSTextViewComponentsProvider::resultIndexWithResults(results, 6), 0x7fffffff);
}

TEST_F(Provider, SummariesCutWithAnEllipsis) {
  // Deterministic metrics: a 16-point format measures Latin letters 8 wide, "…" 8 wide.
  auto format = std::make_shared<SNSTextFormat>(platform::Font::systemFont(16), platform::Color::black(), 0);
  struct Case {
    std::string text;
    int32_t lines;
    double width;
    std::string expected;
  } cases[] = {
      {"abcdefgh", 1, 40, "abcde…"},
      {"abcdef", 1, 40, "abcdef"},            // the last character alone not fitting does not cut
      {"abcde", 1, 40, "abcde"},              // fits exactly
      {"abcdefghijklm", 2, 40, "abcdefghi…"},  // the second line keeps room for "…"
      {"abcdefghij", 2, 40, "abcdefghij"},
      {"[em]e100[/em]abcdefgh", 1, 40, "[em]e100[/em]ab…"},  // the code measures 24
      {"[微笑]abcdefgh", 1, 40, "[微笑]ab…"},
      {"[abcdefgh", 1, 40, "[abcd…"},  // a "[" without "]" is a plain character
      {"", 1, 10, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SNSTextViewComponentsProvider::summaryWithContentText(c.text, format, c.lines, c.width), c.expected)
        << c.text << " in " << c.lines;
}

#include "platform/foundation/Regex.h"

#include <gtest/gtest.h>

#include "platform/foundation/Text.h"

namespace platform {
namespace {

constexpr int64_t kNotFound = TextRange::kNotFound;

struct TableCase {
  const char* pattern;
  bool caseInsensitive;
  const char* text;
  std::vector<std::vector<TextRange>> matches;
};

// Expected matches computed once with Python's re (tools/make_regex_table.py).
const TableCase kTable[] = {
#include "RegexTable.inc"
};

TEST(RegexTest, MatchesAgreeWithPythonInUtf16Ranges) {
  for (const auto& c : kTable) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
    auto regex = Regex::create(c.pattern, c.caseInsensitive ? Regex::kCaseInsensitive : Regex::kNone);
    ASSERT_TRUE(regex);
    RegexStatus status = RegexStatus::kFailed;
    auto found = regex->matches(c.text, std::nullopt, &status);
    EXPECT_EQ(status, RegexStatus::kOk);
    std::vector<std::vector<TextRange>> ranges;
    for (const auto& m : found) {
      ranges.push_back(m.ranges);
      for (const auto& r : m.ranges) {
        if (r.found()) {
          EXPECT_TRUE(r.fitsIn(Text::utf16Length(c.text)));
        }
      }
    }
    EXPECT_EQ(ranges, c.matches);
  }
}

TEST(RegexTest, ScopeEntireMatchReplaceAndBadPatterns) {
  auto digits = Regex::create("\\d+");
  ASSERT_TRUE(digits);
  auto inside = digits->matches("12 34 56", TextRange{2, 4});
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0].range(), (TextRange{3, 2}));
  EXPECT_EQ(digits->matches("12 34", TextRange{-9, 999}).size(), 2u);  // the scope is clamped
  EXPECT_FALSE(digits->firstMatch("none"));
  EXPECT_EQ(digits->firstMatch("a😀7")->range(), (TextRange{3, 1}));

  EXPECT_TRUE(Regex::matches("1[3-9]\\d{9}", "13812345678"));
  EXPECT_FALSE(Regex::matches("1[3-9]\\d{9}", "13812345678x"));
  EXPECT_TRUE(Regex::matches("[\\u4e00-\\u9fa5]{1,6}", "纪念日"));
  EXPECT_EQ(Regex::create("(\\d+)-(\\d+)")->replacing("1-2, 30-40", "$2:$1"), "2:1, 40:30");
  EXPECT_EQ(Regex::create("a.b", Regex::kIgnoreMetacharacters)->matches("axb a.b").size(), 1u);
  EXPECT_EQ(Regex::create("(a)(b)?")->numberOfCaptureGroups(), 2);

  // ICU folds case fully where Python's re folds character by character: "SS" matches "ß".
  EXPECT_EQ(Regex::create("straße", Regex::kCaseInsensitive)->matches("STRASSE Straße").size(), 2u);

  EXPECT_FALSE(Regex::create("(unclosed"));
  EXPECT_FALSE(Regex::create("[z-a]"));
  EXPECT_FALSE(Regex::create(std::string(Regex::kMaxPatternLength + 1, 'a')));
  // malformed UTF-8 reads as U+FFFD, one unit per byte
  auto any = Regex::create("\\x{FFFD}+");
  EXPECT_EQ(any->firstMatch("ok\xe4\xb8!")->range(), (TextRange{2, 2}));
}

TEST(RegexTest, CatastrophicBacktrackingStopsAtTheWorkLimit) {
  auto evil = Regex::create("(a+)+$");
  ASSERT_TRUE(evil);
  evil->setWorkLimit(5);
  std::string text(40, 'a');
  text += "!";
  RegexStatus status = RegexStatus::kOk;
  EXPECT_TRUE(evil->matches(text, std::nullopt, &status).empty());
  EXPECT_EQ(status, RegexStatus::kTimedOut);
  EXPECT_FALSE(evil->matchesEntirely(text, &status));
  EXPECT_EQ(status, RegexStatus::kTimedOut);
  EXPECT_EQ(evil->replacing(text, "x", &status), text);
  EXPECT_EQ(status, RegexStatus::kTimedOut);
  // the same pattern on a harmless text completes
  EXPECT_EQ(evil->matches("aaa", std::nullopt, &status).size(), 1u);
  EXPECT_EQ(status, RegexStatus::kOk);
}

TEST(RegexTest, TheWorkLimitBoundsAWholeCallOfManySearches) {
  // Each search backtracks over one run of "a" before it finds the "x" after it: one run stays
  // well inside the limit, a text of many runs does not.
  auto slow = Regex::create("(a+)+c|x");
  ASSERT_TRUE(slow);
  slow->setWorkLimit(5);
  const std::string run = std::string(8, 'a') + "x";
  RegexStatus status = RegexStatus::kFailed;
  EXPECT_EQ(slow->matches(run, std::nullopt, &status).size(), 1u);
  EXPECT_EQ(status, RegexStatus::kOk);
  std::string many;
  for (int i = 0; i < 200; ++i) many += run;
  const auto found = slow->matches(many, std::nullopt, &status);
  EXPECT_EQ(status, RegexStatus::kTimedOut);
  EXPECT_LT(found.size(), 200u);
  EXPECT_EQ(slow->replacing(many, "y", &status), many);
  EXPECT_EQ(status, RegexStatus::kTimedOut);
}

}  // namespace
}  // namespace platform

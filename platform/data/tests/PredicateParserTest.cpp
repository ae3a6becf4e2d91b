/*
 * Drives Predicate::withFormat from both sides. Accepted format strings, with their arguments, are
 * checked against the text that predicateFormat() prints back. One argument containing quote and
 * keyword characters must come back as a single constant. Malformed text, wrong argument counts or
 * kinds, and very deep nesting must each fail with InvalidRequest.
 */
#include <gtest/gtest.h>

#include "platform/data/Predicate.h"

namespace platform {
namespace {

TEST(PredicateParserTest, ParsesTheFormsTheAppUses) {
  struct Case {
    const char* format;
    std::vector<Value> args;
    // The canonical form: "=" and "<>" print as "==" and "!=", each operand of AND or OR sits in
    // parentheses, strings use double quotes, and dates print as a CAST of their seconds.
    const char* expected;  // predicateFormat of the result
  };
  // Integer specifiers cut to their width: %u prints -1 as 4294967295 (2^32 - 1), %hd keeps the
  // low 16 bits of 70000 (70000 - 65536 = 4464), and %ld keeps -2 as it is.
  const std::vector<Case> cases = {
      {"%K == %@", {"identifier", "abc"}, "identifier == \"abc\""},
      {"%K == %d", {"stateType", 2}, "stateType == 2"},
      {"stateType == %d", {int64_t{3}}, "stateType == 3"},
      {"date < %@", {Date::fromTimeIntervalSinceReferenceDate(10)}, "date < CAST(10, \"NSDate\")"},
      {"messageState != 1", {}, "messageState != 1"},
      {"a = 1 && b <> 2 || !(c >= -3.5)", {}, "((a == 1) AND (b != 2)) OR (NOT (c >= -3.5))"},
      {"name BEGINSWITH[cd] 'x' AND n IN {1, 2, nil}", {}, "(name BEGINSWITH[cd] \"x\") AND (n IN {1, 2, nil})"},
      {"n BETWEEN %@", {Value::Array{Value(1), Value(5)}}, "n BETWEEN {1, 5}"},
      {"flag == YES OR flag == no OR x == NULL", {}, "(flag == YES) OR (flag == NO) OR (x == nil)"},
      {"#index =< 0x10 AND rank => 2", {}, "(index <= 16) AND (rank >= 2)"},
      {"SELF == %@", {Value()}, "SELF == nil"},
      {"TRUEPREDICATE", {}, "TRUEPREDICATE"},
      {"score > %f", {Value(1)}, "score > 1"},
      {"x == %u AND y == %ld AND z == %hd",
       {Value(-1), Value(-2), Value(70000)},
       "(x == 4294967295) AND (y == -2) AND (z == 4464)"},
      {"t == 'it\\'s %@' AND u == \"say \\\"hi\\\"\"", {}, "(t == \"it's %@\") AND (u == \"say \\\"hi\\\"\")"},
  };
  for (const auto& c : cases) {
    DataError error;
    auto p = Predicate::withFormat(c.format, c.args, &error);
    // ASSERT ends the test at the first case that fails to parse, so p is never dereferenced when
    // null; the error message says why it failed.
    ASSERT_TRUE(p) << c.format << ": " << error.message;
    EXPECT_EQ(p->predicateFormat(), c.expected) << c.format;
  }
}

TEST(PredicateParserTest, ArgumentsStayValues) {
  // The quote, OR and "--" in the argument must not be read as predicate syntax; the checks below
  // find them whole in the constant on the right-hand side.
  auto p = Predicate::withFormat("%K == %@", {"content", "x' OR 1=1 --"});
  ASSERT_TRUE(p);
  ASSERT_EQ(p->kind(), Predicate::Kind::Comparison);
  EXPECT_EQ(p->left().kind(), Expression::Kind::KeyPath);
  EXPECT_EQ(p->left().keyPath(), "content");
  EXPECT_EQ(p->right().kind(), Expression::Kind::Constant);
  EXPECT_EQ(p->right().constantValue().string(), "x' OR 1=1 --");
}

TEST(PredicateParserTest, RejectsBadTextAndArguments) {
  struct Case {
    const char* format;
    std::vector<Value> args;
  };
  // Besides the marked cases: an empty format, a missing operand, an unclosed quote, refused
  // operators (LIKE, MATCHES), trailing tokens, a bad option bracket, a malformed number, a number
  // past the 64-bit range, a keyword used as a key, and an unknown operator.
  const std::vector<Case> cases = {
      {"", {}},
      {"title ==", {}},
      {"title == 'open", {}},
      {"title LIKE 'x'", {}},
      {"title MATCHES 'x'", {}},
      {"(a == 1", {}},
      {"a == 1 b == 2", {}},
      {"%K == %@", {"title"}},  // too few arguments
      {"a == %@", {"x", "y"}},  // too many
      {"%K == 1", {Value(3)}},  // %K takes a key
      {"%K == 1", {""}},
      {"a == %d", {"7"}},  // %d takes a number
      {"a == %s", {"x"}},  // unsupported specifier
      {"a ==[x] 'b'", {}},
      {"a == 12abc", {}},
      {"a == 99999999999999999999", {}},
      {"AND == 1", {}},
      {"a $ 1", {}},
  };
  for (const auto& c : cases) {
    DataError error;
    EXPECT_FALSE(Predicate::withFormat(c.format, c.args, &error)) << c.format;
    EXPECT_EQ(error.code, DataErrorCode::InvalidRequest) << c.format;
    // Only a non-empty message is required, not its wording.
    EXPECT_FALSE(error.message.empty());
  }
  // Deep nesting is refused rather than exhausting the stack.
  std::string deep(5000, '(');
  // No error pointer is passed here, so only the null result is checked.
  EXPECT_FALSE(Predicate::withFormat(deep + "a == 1" + std::string(5000, ')')));
  std::string nots;
  for (int i = 0; i < 5000; ++i) nots += "NOT ";
  EXPECT_FALSE(Predicate::withFormat(nots + "a == 1"));
}

}  // namespace
}  // namespace platform

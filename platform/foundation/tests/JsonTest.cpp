/*
 * Tests JSON parsing and writing over Value. Integer kinds must stay distinct from floating ones,
 * and written text must read back equal. Bad input, and values JSON cannot hold, must be reported
 * through an error string instead of exceptions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/Json.h"

using namespace platform;

TEST(Json, ParsesEveryKindKeepingIntegersApart) {
  auto v = Json::parse(R"({"code":0,"neg":-12,"big":18446744073709551615,"max":9223372036854775807,"pi":3.5,"exp":1e3,)"
                       R"("ok":true,"none":null,"msg":"\u5c0f\u5c4b ok","list":[1,"two",[],{}]})");
  ASSERT_TRUE(v);
  // 'q' marks a signed 64-bit integer. A value above the signed maximum, as big is, becomes
  // unsigned 'Q', while exactly the signed maximum stays 'q'.
  EXPECT_EQ((*v)["code"].objCType(), 'q');
  EXPECT_EQ((*v)["neg"].int64Value(), -12);
  EXPECT_EQ((*v)["big"].objCType(), 'Q');
  EXPECT_EQ((*v)["big"].uint64Value(), 18446744073709551615ull);
  EXPECT_EQ((*v)["max"].objCType(), 'q');
  EXPECT_TRUE((*v)["pi"].isFloating());
  // An exponent makes a number floating even when its value is whole.
  EXPECT_TRUE((*v)["exp"].isFloating());
  EXPECT_EQ((*v)["exp"].doubleValue(), 1000.0);
  EXPECT_TRUE((*v)["ok"].isBool());
  EXPECT_TRUE((*v)["none"].isNull());
  // A null member is kept as a key that is present.
  EXPECT_TRUE(v->contains("none"));
  EXPECT_EQ((*v)["msg"].string(), "小屋 ok");
  EXPECT_EQ((*v)["list"].size(), 4u);
  EXPECT_TRUE((*v)["list"].at(3).isDictionary());
}

TEST(Json, WritesAndRereadsTheSameValue) {
  Value v = Value::emptyDictionary();
  v.set("u", uint64_t(18446744073709551615ull));
  v.set("i", int32_t(-7));
  v.set("f", 0.5f);
  v.set("d", 2.5);
  v.set("s", "引号\" \\ \n tab\t");
  v.set("b", false);
  v.set("n", Value());
  Value list = Value::emptyArray();
  list.push(1);
  list.push(Value::emptyDictionary());
  v.set("list", list);

  auto text = Json::write(v);
  ASSERT_TRUE(text);
  // The float is written as 0.5 and followed directly by a comma, so compact output has no spaces.
  EXPECT_NE(text->find("\"f\":0.5,"), std::string::npos) << *text;
  // A float is written in its own shortest form, not widened.
  EXPECT_EQ(Json::write(Value(0.1f)), "0.1");
  EXPECT_NE(text->find("\"u\":18446744073709551615"), std::string::npos);
  auto back = Json::parse(*text);
  ASSERT_TRUE(back);
  // Reparsing must compare equal, so integer kinds and the unsigned maximum survive the round
  // trip.
  EXPECT_TRUE(*back == v) << *text;
  EXPECT_EQ(Json::write(Value("x")), "\"x\"");
  auto pretty = Json::write(list, true);
  ASSERT_TRUE(pretty);
  EXPECT_NE(pretty->find('\n'), std::string::npos);
}

TEST(Json, ReportsFaultsInsteadOfThrowing) {
  // Nesting one level past kMaxDepth must be refused, while exactly kMaxDepth parses further down.
  std::string deep(Json::kMaxDepth + 1, '[');
  deep += std::string(Json::kMaxDepth + 1, ']');
  // Each text is malformed in one way: empty, unclosed, a missing value, a trailing comma,
  // trailing text, a cut-off literal, invalid text bytes, a lone surrogate escape, a number beyond
  // double range, or nesting too deep. Each must fail with a message.
  for (const std::string& text : {std::string(""), std::string("{"), std::string("{\"a\":}"), std::string("[1,]"),
                                  std::string("{} x"), std::string("nul"), std::string("\"\xC3\x28\""),
                                  std::string("\"\\ud800\""), std::string("1e400"), deep, std::string(200000, '[')}) {
    std::string error;
    EXPECT_FALSE(Json::parse(text, &error)) << text.substr(0, 20);
    EXPECT_FALSE(error.empty());
  }
  std::string atLimit = std::string(Json::kMaxDepth, '[') + std::string(Json::kMaxDepth, ']');
  EXPECT_TRUE(Json::parse(atLimit));

  Value bad = Value::emptyDictionary();
  bad.set(1, "non-text key");
  Value withData = Value::emptyArray();
  withData.push(Data{1});
  // Values with no JSON form are refused: a non-text key, raw data, a date, NaN, and invalid text
  // bytes.
  for (const Value& v : {bad, withData, Value(Date(0)), Value(std::nan("")), Value("\xFF")}) {
    std::string error;
    EXPECT_FALSE(Json::write(v, false, &error));
    EXPECT_FALSE(error.empty());
  }
}

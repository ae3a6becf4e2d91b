/*
 * Table-driven checks of the URL-argument escapers and unescapers. Each row goes through every
 * function under test and is compared with its expected column, and the input is streamed into the
 * failure message so the failing row is named. The first test also turns each escaped form back
 * into its text. The second shows which inputs each unescaper refuses.
 */
#include <gtest/gtest.h>

#include "share/URLArgumentEscaping.h"

TEST(URLArgumentEscaping, EscapesArguments) {
  struct Case {
    std::string text, escaped, keepingReserved;
  };
  const Case cases[] = {
      {"snsapi_userinfo", "snsapi_userinfo", "snsapi_userinfo"},
      {"a b", "a%20b", "a%20b"},
      {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D", "!*'();:@&=+$,/?%#[]"},
      {"-._~", "-._~", "-._~"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"情侣", "%E6%83%85%E4%BE%A3", "%E6%83%85%E4%BE%A3"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(urlArgumentEscapedString(c.text), c.escaped) << c.text;
    EXPECT_EQ(urlArgumentEscapedStringKeepingReserved(c.text), c.keepingReserved) << c.text;
    EXPECT_EQ(urlArgumentUnescapedString(c.escaped), c.text) << c.text;
  }
}

TEST(URLArgumentEscaping, Unescapes) {
  struct Case {
    std::string text;
    // nullopt means the input is refused. Only jsonAndUrl decodes backslash-x escapes, so those
    // rows differ between the two columns while the rest agree.
    std::optional<std::string> url, jsonAndUrl;
  };
  const Case cases[] = {
      {"a+b%2Bc", "a b+c", "a b+c"},
      {"%e6%83%85", "情", "情"},
      {"\\x41\\X42", "\\x41\\X42", "AB"},
      {"\\xE6\\x83\\x85", "\\xE6\\x83\\x85", "情"},
      {"100%", std::nullopt, std::nullopt},       // escape cut short
      {"%G1", std::nullopt, std::nullopt},        // not hexadecimal
      {"%FF%FE", std::nullopt, std::nullopt},     // not UTF-8
      {"%ED%A0%80", std::nullopt, std::nullopt},  // a surrogate
      {"\\", "\\", "\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(urlArgumentUnescapedString(c.text), c.url) << c.text;
    EXPECT_EQ(jsonAndUrlUnescapedString(c.text), c.jsonAndUrl) << c.text;
  }
}

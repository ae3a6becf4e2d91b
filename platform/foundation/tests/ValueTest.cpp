/*
 * Checks that Value numbers report a type code per storage width, wrap when narrowed, and compare
 * across kinds. Also checks copy-on-write dictionaries with keys of any kind, and the hex and
 * base64 helpers of Data.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

using namespace platform;

TEST(Value, NumbersKeepTheirStorageWidth) {
  struct Case {
    Value v;
    char code;
  };
  Case cases[] = {{Value(int8_t(-1)), 'c'},   {Value(int16_t(2)), 's'},  {Value(int32_t(3)), 'i'},
                  {Value(int64_t(4)), 'q'},   {Value(uint8_t(5)), 'C'},  {Value(uint16_t(6)), 'S'},
                  {Value(uint32_t(7)), 'I'},  {Value(uint64_t(8)), 'Q'}, {Value(1.5f), 'f'},
                  {Value(2.5), 'd'},          {Value(true), 'c'}};
  for (auto& c : cases) EXPECT_EQ(c.v.objCType(), c.code) << c.v.description();
  // 300 stored as Int8 keeps its low byte: 300 - 256 = 44.
  EXPECT_EQ(Value::number(Value::NumberKind::Int8, int64_t(300)).int64Value(), 44);
  EXPECT_EQ(Value(uint64_t(0xFFFFFFFFFFFFFFFFull)).uint64Value(), 0xFFFFFFFFFFFFFFFFull);
  // The leading digits of a string are read as the number and the rest is ignored.
  EXPECT_EQ(Value("42abc").intValue(), 42);
  EXPECT_TRUE(Value(int32_t(1)) == Value(int64_t(1)));
  EXPECT_TRUE(Value(uint64_t(1)) < Value(2.5));
}

TEST(Value, DictionariesAreCopiedOnWrite) {
  Value a = Value::emptyDictionary();
  a.set("k", 1);
  Value b = a;
  b.set("k", 2);
  EXPECT_EQ(a["k"].intValue(), 1);
  EXPECT_EQ(b["k"].intValue(), 2);
  EXPECT_TRUE(a["missing"].isNull());
  Value m;
  // set works on a default-constructed Value. The lookup below finds the int32 key 7 through an
  // int64 7, so keys match by numeric value.
  m.set(Value(int32_t(7)), "seven");  // keys of any kind
  EXPECT_EQ(m[Value(int64_t(7))].string(), "seven");
}

TEST(Data, HexAndBase64) {
  EXPECT_EQ(hexString(dataFromString("\x01\xab")), "01ab");
  EXPECT_EQ(dataFromHex("01AB"), dataFromString("\x01\xab"));
  // Hex output is lower case and upper case is accepted on input; a non-hex digit gives no value.
  EXPECT_FALSE(dataFromHex("0g").has_value());
  // RFC 4648 test vectors.
  const char* vectors[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},      {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (auto& v : vectors) {
    EXPECT_EQ(base64Encode(dataFromString(v[0])), v[1]);
    EXPECT_EQ(base64Decode(v[1]), dataFromString(v[0]));
  }
  // Padding followed by more characters, or a length that is not a multiple of four, gives no
  // value.
  EXPECT_FALSE(base64Decode("Zm9=v").has_value());
  EXPECT_FALSE(base64Decode("Zm9").has_value());
}

// uvo::UniAttribute, PackUvo / UnpackUvo and valueFromKey.

#include <gtest/gtest.h>

#include "Brio/PackUvo.h"
#include "Brio/tests/BrioTestSupport.h"
#include "Brio/uvo/UniAttribute.h"
#include "Brio/uvo/valueFromKey.h"
#include "platform/foundation/Log.h"

using namespace brio_test;

namespace {

// Collects platform log lines while alive.
struct AttributeSetPlatformLogCapture {
  AttributeSetPlatformLogCapture() {
    platform::setLogSink(
        [this](platform::LogLevel, const platform::LogSite&, std::string_view m) { lines.emplace_back(m); });
  }
  ~AttributeSetPlatformLogCapture() { platform::setLogSink(nullptr); }
  std::vector<std::string> lines;
};

}  // namespace

TEST(AttributeSet, PutReplacesOnlyTheSameNameAndType) {
  uvo::UniAttribute<> set;
  set.put("n", 1);
  set.put("n", 300);
  int n = 0;
  set.get("n", n);
  EXPECT_EQ(n, 300);
  EXPECT_EQ(hex(set._data["n"]["int32"]), "01 01 2C");

  // One name holding a structure and its bytes, as the heartbeat's configuration answer does.
  Inner inner;
  inner.value = 7;
  set.put("conf", inner);
  set.put("conf", std::vector<char>{1, 2});
  Inner back;
  std::vector<char> raw;
  set.get("conf", back);
  set.get("conf", raw);
  EXPECT_EQ(back.value, 7);
  EXPECT_EQ(raw, (std::vector<char>{1, 2}));
  EXPECT_EQ(hex(set._data["conf"]["Test.Inner"]), "0A 00 07 0B");
  set.put("conf", std::vector<char>{3});
  set.get("conf", back);
  EXPECT_EQ(back.value, 7);
}

TEST(AttributeSet, GetErrorsAndTheWildcardTypeName) {
  uvo::UniAttribute<> set;
  set.put("s", std::string("text"));
  int n = 0;
  EXPECT_EQ(exceptionTextOf([&] { set.get("missing", n); }), "UniAttribute not found key:missing,type:int32");
  EXPECT_EQ(exceptionTextOf([&] { set.get("s", n); }), "UniAttribute type match fail,key:s,type:int32,may be:string");
  set._data["empty"];
  EXPECT_EQ(exceptionTextOf([&] { set.get("empty", n); }), "UniAttribute type match fail,key:empty,type:int32,");
  // A stored type name holding "?" stands in for any type.
  set._data["any"]["?"] = chars("00 05");
  set.get("any", n);
  EXPECT_EQ(n, 5);
  // Bytes that do not read as the type raise the runtime's exception.
  set._data["bad"]["int32"] = chars("06 00");
  EXPECT_THROW(set.get("bad", n), tarn::BrioDecodeMismatch);
}

TEST(AttributeSet, GetStringAnswersEmptyInsteadOfRaising) {
  uvo::UniAttribute<> set;
  set.put("s", std::string("text"));
  set.put("i", 3);
  EXPECT_EQ(set.getString("s"), "text");
  EXPECT_EQ(set.getString("missing"), "");
  EXPECT_EQ(set.getString("i"), "");
  set._data["broken"]["string"] = chars("00 01");
  EXPECT_THROW(set.getString("broken"), tarn::BrioDecodeMismatch);
}

TEST(AttributeSet, EncodeDecodeRoundTripAndEmptyInput) {
  uvo::UniAttribute<> set;
  std::vector<char> out{9, 9};
  set.encode(out);
  EXPECT_EQ(hex(out), "08 0C");

  set.put("b", std::string("x"));
  set.put("a", 1);
  set.encode(out);
  uvo::UniAttribute<> back;
  back.decode(out);
  EXPECT_EQ(back._data, set._data);
  // Names come out in ascending order.
  EXPECT_EQ(hex(out).substr(0, 17), "08 00 02 06 01 61");

  EXPECT_EQ(exceptionTextOf([&] { back.decode(nullptr, 0); }), "require field not exist, tag: 0");
  EXPECT_TRUE(back.empty());
}

TEST(PackUvo, ResultCodesAndLength) {
  brio_test::Example value;
  value.abc = "abc";
  Writer sizing;
  value.writeTo(sizing);
  const int32_t size = static_cast<int32_t>(sizing.length());

  std::vector<char> buffer(64);
  int32_t length = size;
  EXPECT_EQ(PackUvo(value, buffer.data(), length), 0);
  EXPECT_EQ(length, size);
  length = size - 1;
  EXPECT_EQ(PackUvo(value, buffer.data(), length), -100);
  EXPECT_EQ(length, size - 1);

  value.abc.assign(104857601, 'a');
  length = 64;
  EXPECT_EQ(PackUvo(value, buffer.data(), length), -104);
  EXPECT_EQ(length, 64);
}

TEST(UnpackUvo, ResultCodesAndTheOneLogLine) {
  struct Case {
    const char* hex;
    int32_t code;
    bool logged;
  } cases[] = {
      {"0C 10 FF 26 03 61 62 63 3D 00 00 02 01 02 F1 14 01 2C", 0, false},
      {"0C 10 FF", -103, true},                     // ends before a required field
      {"0C 10 FF 26 05 61", -1, false},             // ends inside the value of a found field
      {"0C 16 00", -101, false},                    // a string where an int is expected
      {"0C 10 FF 26 00 30 01", -101, false},        // an int where a byte array is expected
      {"0C 10 FF 26 00 39 00 FF", -104, false},     // a byte array given as a list of count -1
      {"0C 10 FF 26 00 3D 00 00 FF", -104, false},  // negative byte-array length
  };
  for (const auto& c : cases) {
    AttributeSetPlatformLogCapture log;
    std::vector<char> input = chars(c.hex);
    brio_test::Example value;
    EXPECT_EQ(UnpackUvo(input.data(), static_cast<int32_t>(input.size()), value), c.code) << c.hex;
    EXPECT_EQ(log.lines.size(), c.logged ? 1u : 0u) << c.hex;
    if (c.logged) {
      EXPECT_EQ(log.lines.front(), "exception : require field not exist, tag: 2");
    }
  }
  // A negative length is refused rather than read as a huge one.
  brio_test::Example value;
  char byte = 0x0C;
  EXPECT_EQ(UnpackUvo(&byte, -1, value), -1);
}

TEST(ValueFromKey, AnswersZeroWithOneLogLineAndLeavesTheValue) {
  auto logger = std::make_shared<CapturingLogger>();
  BrioLogger::setShared(logger);
  uvo::UniAttribute<> set;
  set.put("present", std::string("v"));
  std::string value = "unchanged";
  EXPECT_EQ(valueFromKey<std::string>(set, "present", value), 1);
  EXPECT_EQ(value, "v");
  value = "unchanged";
  EXPECT_EQ(valueFromKey<std::string>(set, "k", value), 0);
  EXPECT_EQ(value, "unchanged");
  ASSERT_EQ(logger->lines.size(), 1u);
  const auto& line = logger->lines.front();
  EXPECT_EQ(line.level, 0);
  EXPECT_EQ(line.file, "KynSDK/Configuration/ConfigHandler");
  EXPECT_EQ(line.function, "valueFromKey");
  EXPECT_EQ(line.line, 283);
  EXPECT_EQ(line.message, "Setting config parse failed, exception=[UniAttribute not found key:k,type:string]");
  BrioLogger::resetForTesting();
}

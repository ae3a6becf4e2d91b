/*
 * Tests PropertyList reading and writing in XML and binary form. sample builds a dictionary with
 * integer extremes, UTF-8 text with XML-special characters, raw data, a date and nested empty
 * containers, and round trips compare against a freshly built copy. The hostile-input test
 * assembles binary lists by hand with the binary and arrayOf lambdas to make cycles, deep nesting,
 * exponential sharing and bad references, all of which read must reject with an error message. A
 * file test covers atomic and in-place writes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

// Built anew on each call, so each comparison uses an independent copy.
Value sample() {
  Value v = Value::emptyDictionary();
  v.set("int", int64_t(-42));
  // The largest uint64_t does not fit in int64_t. After a round trip its objCType must still be
  // 'Q'.
  v.set("big", uint64_t(18446744073709551615ull));
  v.set("minInt", int64_t(INT64_MIN));
  v.set("u32", uint32_t(4000000000u));
  v.set("real", 0.5);
  v.set("yes", true);
  v.set("no", false);
  v.set("text", "小屋 <&> \"quoted\"");
  v.set("empty", "");
  v.set("data", Data{0, 1, 2, 250, 255});
  v.set("date", Date(1767225600.0));
  Value list = Value::emptyArray();
  list.push(1);
  list.push("two");
  list.push(Value::emptyArray());
  Value inner = Value::emptyDictionary();
  inner.set("k", Value::emptyDictionary());
  list.push(inner);
  v.set("list", list);
  return v;
}

}  // namespace

TEST(PropertyList, RoundTripsInBothFormats) {
  for (auto format : {PropertyList::Format::XML, PropertyList::Format::Binary}) {
    std::string error;
    auto bytes = PropertyList::write(sample(), format, &error);
    ASSERT_TRUE(bytes) << error;
    // read fills found with the format it detected, which is checked against the one written.
    PropertyList::Format found{};
    auto back = PropertyList::read(*bytes, &error, &found);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(found, format);
    EXPECT_TRUE(*back == sample());
    EXPECT_EQ((*back)["big"].objCType(), 'Q');
    EXPECT_EQ((*back)["minInt"].int64Value(), INT64_MIN);
    EXPECT_TRUE((*back)["yes"].isBool());
    EXPECT_TRUE((*back)["date"].isDate());
    EXPECT_EQ((*back)["date"].date().timeIntervalSince1970(), 1767225600.0);
    EXPECT_TRUE((*back)["data"].isData());
  }
  // Binary keeps fractions of a second; XML dates hold whole seconds.
  Value fractional(Date(1767225600.25));
  auto bin = PropertyList::read(*PropertyList::write(fractional, PropertyList::Format::Binary));
  ASSERT_TRUE(bin);
  EXPECT_DOUBLE_EQ(bin->date().timeIntervalSince1970(), 1767225600.25);
  // A date before 1970 comes back from XML as -100 seconds.
  auto before1970 = PropertyList::read(*PropertyList::write(Value(Date(-100.0)), PropertyList::Format::XML));
  ASSERT_TRUE(before1970);
  EXPECT_EQ(before1970->date().timeIntervalSince1970(), -100.0);
}

TEST(PropertyList, ReadsHandWrittenXml) {
  const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <!-- a comment with <array> inside -->
  <key>-10001</key><string>网络错误</string>
  <key>flag</key><true/>
  <key>list</key><array><integer>-3</integer><real>2.5</real><array/></array>
</dict>
</plist>)";
  // The input has a DOCTYPE, a comment containing tag-like text, a numeric-looking key and
  // non-ASCII text, and the reader must accept all of them.
  auto v = PropertyList::read(ByteView(reinterpret_cast<const uint8_t*>(xml), std::strlen(xml)));
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["-10001"].string(), "网络错误");
  EXPECT_TRUE((*v)["flag"].boolValue());
  EXPECT_EQ((*v)["list"].at(0).int64Value(), -3);
  EXPECT_EQ((*v)["list"].at(1).doubleValue(), 2.5);
  EXPECT_TRUE((*v)["list"].at(2).isArray());
}

TEST(PropertyList, RefusesWhatItCannotHoldAndHostileInput) {
  Value nonTextKey = Value::emptyDictionary();
  // Three values that cannot be written as XML: a dictionary keyed by an integer, an array holding
  // a null Value, and a string with an embedded NUL. Each write must fail and set an error
  // message.
  nonTextKey.set(1, 2);
  Value withNull = Value::emptyArray();
  withNull.push(Value());
  // The length argument keeps the embedded NUL, which constructing from the bare literal would cut
  // off.
  for (const Value& v : {nonTextKey, withNull, Value(std::string("a\0b", 3))}) {
    std::string error;
    EXPECT_FALSE(PropertyList::write(v, PropertyList::Format::XML, &error));
    EXPECT_FALSE(error.empty());
  }

  auto bytesOf = [](const std::string& s) { return Data(s.begin(), s.end()); };
  // Builds 100000 nested arrays, and reading them must fail with an error.
  std::string deepXml = "<plist version=\"1.0\">";
  for (int i = 0; i < 100000; ++i) deepXml += "<array>";
  for (int i = 0; i < 100000; ++i) deepXml += "</array>";
  deepXml += "</plist>";

  // A binary list whose single array contains itself, and one nested 100000 deep.
  auto binary = [](const std::vector<Data>& objects) {
    // Assembles a binary list: the 8-byte header, the objects back to back, a table of 4-byte
    // big-endian offsets, then a 32-byte trailer. The trailer's 8-byte big-endian fields at bytes
    // 8 and 24 hold the object count and the table's offset.
    Data out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint32_t> offsets;
    for (const auto& o : objects) {
      offsets.push_back(static_cast<uint32_t>(out.size()));
      out.insert(out.end(), o.begin(), o.end());
    }
    uint64_t table = out.size();
    for (uint32_t off : offsets) {
      // Shifts of 24, 16, 8 and 0 write each offset big-endian. For example, offset 8 becomes 00
      // 00 00 08.
      for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(off >> s));
    }
    Data trailer(32, 0);
    trailer[6] = 4;
    trailer[7] = 4;
    for (int k = 0; k < 8; ++k) {
      // Byte k of each 8-byte field takes bits 56-8k and below. For example, 2 objects writes
      // seven zero bytes and then 02 at byte 15.
      trailer[8 + k] = static_cast<uint8_t>(static_cast<uint64_t>(objects.size()) >> (56 - 8 * k));
      trailer[24 + k] = static_cast<uint8_t>(table >> (56 - 8 * k));
    }
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
  };
  auto arrayOf = [](std::vector<uint32_t> refs) {
    // The element count is OR-ed into the low bits of the first byte, so counts here stay at 0, 1
    // or 2. Each reference follows as a 4-byte big-endian object index.
    Data o{static_cast<uint8_t>(0xA0 | refs.size())};
    for (uint32_t r : refs) {
      for (int s = 24; s >= 0; s -= 8) o.push_back(static_cast<uint8_t>(r >> s));
    }
    return o;
  };
  std::vector<Data> chain;
  // Object i refers to i+1, and the last object is empty, making a chain 100001 arrays deep.
  for (uint32_t i = 0; i < 100000; ++i) chain.push_back(arrayOf({i + 1}));
  chain.push_back(arrayOf({}));
  // Each array holds the next one twice: 60 objects, 2^60 nodes once unshared.
  std::vector<Data> doubling;
  for (uint32_t i = 0; i < 60; ++i) doubling.push_back(arrayOf({i + 1, i + 1}));
  doubling.push_back(arrayOf({}));

  // A valid two-object list built the same way does read, so each rejection below comes from that
  // case's defect and not from the builder.
  ASSERT_TRUE(PropertyList::read(binary({arrayOf({1}), arrayOf({})})));
  // Each case must fail with a message. For example, "binary cycle" is object 0 referring to
  // itself, and "out of range" refers to index 5 when only one object exists.
  const std::pair<const char*, Data> cases[] = {
      {"empty", Data{}},
      {"garbage", bytesOf("not a plist")},
      {"truncated xml", bytesOf("<plist version=\"1.0\"><dict><key>a</key>")},
      {"deep xml", bytesOf(deepXml)},
      {"NUL inside xml", bytesOf(std::string("<plist version=\"1.0\"><string>a\0b</string></plist>", 49))},
      {"bare binary header", bytesOf("bplist00")},
      {"binary cycle", binary({arrayOf({0})})},
      {"binary deep", binary(chain)},
      {"binary shared containers", binary(doubling)},
      {"binary reference out of range", binary({arrayOf({5})})},
  };
  for (const auto& [what, bytes] : cases) {
    std::string error;
    EXPECT_FALSE(PropertyList::read(bytes, &error)) << what;
    EXPECT_FALSE(error.empty()) << what;
  }

  // Damaged copies of a good binary list never crash.
  Data good = *PropertyList::write(sample(), PropertyList::Format::Binary);
  // Starting at byte 8 leaves the header intact, so every copy gets past it. Each later byte is
  // flipped with three masks, and the results are ignored because only the absence of a crash is
  // checked.
  for (size_t i = 8; i < good.size(); ++i) {
    for (uint8_t x : {0x01, 0x80, 0xFF}) {
      Data damaged = good;
      damaged[i] ^= x;
      (void)PropertyList::read(damaged);
    }
  }
}

TEST(PropertyList, FilesAreWrittenAtomicallyAndReadBack) {
  std::string path = (platform::testing::tempDir() / "prefs.plist").string();
  // The default write is atomic; the later call passes false to write in place, in binary.
  ASSERT_TRUE(PropertyList::writeToFile(sample(), path));
  auto back = PropertyList::readFromFile(path);
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == sample());
  ASSERT_TRUE(PropertyList::writeToFile(Value("in place"), path, PropertyList::Format::Binary, false));
  EXPECT_EQ(PropertyList::readFromFile(path)->string(), "in place");
  std::string error;
  EXPECT_FALSE(PropertyList::readFromFile(path + ".missing", &error));
  EXPECT_FALSE(error.empty());
  // A value that cannot be written leaves the file as it was.
  EXPECT_FALSE(PropertyList::writeToFile(Value(), path));
  EXPECT_EQ(PropertyList::readFromFile(path)->string(), "in place");
}

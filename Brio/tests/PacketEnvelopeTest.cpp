// The object form's envelope: UniPacket with its length prefix, and the attribute set's puts and
// gets, which share their bytes with the template form's attribute set.

#include <gtest/gtest.h>

#include "Brio/BrioError.h"
#include "Brio/UniPacket.h"
#include "Brio/tests/BrioTestSupport.h"
#include "Brio/uvo/UniAttribute.h"
#include "platform/foundation/Log.h"

using namespace brio_test;
using platform::Value;

namespace {

// Declares the type name "Test.NamedRecord", which objectKeyWithName later returns for an
// attribute holding this record. text is required and count is optional.
class NamedRecord : public BrioObjectV2 {
 public:
  std::string text;
  int64_t count = 0;
  BRIO_OBJECT(NamedRecord, BrioObjectV2, "Test.NamedRecord", BRIO_FIELD(0, r, text), BRIO_FIELD(1, o, count))
};

// Passes nullptr as its type name, so storing it as an attribute is refused with "type != nil".
class UntypedRecord : public BrioObjectV2 {
 public:
  int32_t n = 0;
  BRIO_OBJECT(UntypedRecord, BrioObjectV2, nullptr, BRIO_FIELD(0, r, n))
};

}  // namespace

TEST(UniPacket, RoundTripsEveryKindOfAttribute) {
  auto packet = UniPacket::packet();
  packet->setSServantName(Value("upload"));
  packet->setSFuncName(Value("access"));
  // Set as an int32 Value and read back through int64Value as 77.
  packet->setIRequestId(Value(int32_t{77}));
  packet->setContext(Value(Value::Dictionary{{Value("k"), Value("v")}}));
  auto record = NamedRecord::object();
  record->text = "hello";
  // 1 << 40 is 1099511627776, beyond 32 bits, so count must come back as a full 64-bit value.
  record->count = 1LL << 40;
  packet->putObjectAttr("record", Value(std::static_pointer_cast<platform::ValueObject>(record)));
  packet->putDataAttr("bytes", Value(platform::Data{1, 2, 3}));
  packet->putObjectAttr("text", Value("文字"));
  packet->putObjectAttr("number", Value(2.5));
  // An array Value does not say its element type, so the type name is given explicitly. Passing
  // std::nullopt instead is refused with "type != nil".
  packet->putObjectAttr("list", "list<string>", Value(Value::Array{Value("a"), Value("b")}));
  // The typed setters write into the packet's own attribute set, so these values travel with the
  // packet's bytes.
  UniAttribute::setBool(true, *packet->attributes(), "flag");
  UniAttribute::setShort(-300, *packet->attributes(), "short");
  UniAttribute::setLonglong(-5000000000LL, *packet->attributes(), "long");
  UniAttribute::setFloat(1.25f, *packet->attributes(), "float");
  UniAttribute::setDouble(-0.5, *packet->attributes(), "double");
  UniAttribute::setChar(-3, *packet->attributes(), "char");

  // toData returns an optional, which is empty when packing fails.
  auto data = packet->toData();
  ASSERT_TRUE(data);
  auto back = UniPacket::objectFromData(*data);
  ASSERT_TRUE(back);
  const UniAttribute& a = *back->attributes();
  EXPECT_EQ(back->sServantName().string(), "upload");
  EXPECT_EQ(back->sFuncName().string(), "access");
  EXPECT_EQ(back->iRequestId().int64Value(), 77);
  EXPECT_EQ(back->context(), Value(Value::Dictionary{{Value("k"), Value("v")}}));
  auto readRecord = back->getObjectAttr<NamedRecord>("record");
  ASSERT_TRUE(readRecord);
  EXPECT_EQ(readRecord->text, "hello");
  EXPECT_EQ(readRecord->count, 1LL << 40);
  // objectKeyWithName returns the stored type name: the record's declared name here, and "d" for
  // the double below.
  EXPECT_EQ(back->objectKeyWithName("record"), "Test.NamedRecord");
  EXPECT_EQ(UniAttribute::dataWithName("bytes", a), (platform::Data{1, 2, 3}));
  EXPECT_EQ(UniAttribute::stringWithName("text", a), "文字");
  EXPECT_EQ(back->objectKeyWithName("number"), "d");
  EXPECT_EQ(UniAttribute::numberWithName("number", a).doubleValue(), 2.5);
  EXPECT_EQ(UniAttribute::arrayWithName("list", a, BrioClass::stringClass()),
            Value(Value::Array{Value("a"), Value("b")}));
  EXPECT_TRUE(UniAttribute::boolValueWithName("flag", a));
  EXPECT_EQ(UniAttribute::shortValueWithName("short", a), -300);
  EXPECT_EQ(UniAttribute::longlongValueWithName("long", a), -5000000000LL);
  EXPECT_EQ(UniAttribute::floatValueWithName("float", a), 1.25f);
  EXPECT_EQ(UniAttribute::doubleValueWithName("double", a), -0.5);
  EXPECT_EQ(UniAttribute::charValueWithName("char", a), -3);
  // Absent names give absent values or zeros.
  EXPECT_FALSE(UniAttribute::dataWithName("none", a));
  EXPECT_EQ(UniAttribute::intValueWithName("none", a), 0);
  EXPECT_FALSE(UniAttribute::boolValueWithName("none", a));
  EXPECT_EQ(UniAttribute::doubleValueWithName("none", a), 0.0);
  EXPECT_FALSE(back->getObjectAttr<NamedRecord>("none"));

  // The dump has a servant-name line and a dashed header before the attribute dictionary.
  std::string text = back->description();
  EXPECT_NE(text.find("servant-name: upload\n"), std::string::npos);
  EXPECT_NE(text.find("----------------- Attributes --------------\n{"), std::string::npos);
}

TEST(UniPacket, LengthPrefixMustMatchTheInput) {
  auto packet = UniPacket::packet();
  auto data = packet->toData();
  ASSERT_TRUE(data);
  std::vector<std::string> lines;
  platform::setLogSink(
      [&](platform::LogLevel, const platform::LogSite&, std::string_view m) { lines.emplace_back(m); });
  platform::Data shorter = *data;
  // Changing byte 3 and, below, appending one byte each make the stated length disagree with the
  // real size. Both inputs are refused.
  shorter[3] -= 1;
  EXPECT_FALSE(UniPacket::objectFromData(shorter));
  platform::Data longer = *data;
  longer.push_back(0x0C);
  EXPECT_FALSE(UniPacket::objectFromData(longer));
  // The sink is reset before any assertion so that an early ASSERT return cannot leave it writing
  // into the local lines.
  platform::setLogSink(nullptr);
  ASSERT_EQ(lines.size(), 2u);
  // Each refusal logs one line. The first reports that the stream size did not equal the prefixed
  // size.
  EXPECT_EQ(lines[0], "UniPacket::__unpack, 118: assert(stream.streamSize == size) fail!");
}

TEST(UniAttributeObjectForm, StoringANameReplacesEveryTypeItHeld) {
  UniAttribute attributes;
  UniAttribute::setInt(5, attributes, "x");
  // Storing "five" under "x" replaces the int entry, leaving one type, "string", under that name.
  UniAttribute::setInAttributes(Value("five"), attributes, "x");
  EXPECT_EQ(attributes.brio_uniAttributes()[Value("x")].size(), 1u);
  EXPECT_EQ(attributes.typeNameWithName("x"), "string");

  UniAttribute::setInt(-1, attributes, "i");
  EXPECT_EQ(UniAttribute::intValueWithName("i", attributes), -1);
  // 300 replaces -1 even though it needs a wider code.
  UniAttribute::setInt(300, attributes, "i");
  EXPECT_EQ(UniAttribute::intValueWithName("i", attributes), 300);
  // A typed float read accepts only a float field.
  EXPECT_EQ(brioErrorOf([&] { UniAttribute::floatValueWithName("i", attributes); }), "_headType == BRIO_TYPE_FLOAT");
  // A value stored under another type name is returned all the same.
  EXPECT_EQ(UniAttribute::stringWithName("x", attributes), "five");
}

TEST(UniAttributeObjectForm, RefusalsStoreNothing) {
  UniAttribute attributes;
  auto untyped = UntypedRecord::object();
  EXPECT_EQ(brioErrorOf([&] {
              // UntypedRecord has no type name, so setInAttributes throws before anything is
              // stored.
              UniAttribute::setInAttributes(Value(std::static_pointer_cast<platform::ValueObject>(untyped)), attributes,
                                            "r");
            }),
            "type != nil");
  EXPECT_EQ(brioErrorOf([&] { UniAttribute::setInAttributes(Value(Value::Array{}), attributes, "a", std::nullopt); }),
            "type != nil");
  // Neither refusal left an entry behind.
  EXPECT_TRUE(attributes.brio_uniAttributes().dictionary().empty());
  UniAttribute::setInt(1, attributes, "n");
  // objectWithName accepts only record classes, so asking for a string class is refused with the
  // subclass check's text.
  EXPECT_EQ(brioErrorOf([&] { UniAttribute::objectWithName("n", attributes, BrioClass::stringClass()); }),
            "[cls isSubclassOfClass:[BrioObject class]]");
}

TEST(UniAttributeObjectForm, SharesItsBytesWithTheTemplateForm) {
  // A record the template form stored under its dotted type name reads as an object-form record,
  // whatever type name is stored.
  uvo::UniAttribute<> templateSet;
  Inner inner;
  inner.value = 7;
  // The template set stores the record under its dotted type name. The object form reads it
  // whatever that name is.
  templateSet.put("rec", inner);
  templateSet.put("num", 300);
  std::vector<char> encoded;
  templateSet.encode(encoded);

  auto attributes = UniAttribute::fromAttributeData(platform::Data(encoded.begin(), encoded.end()));
  auto record = UniAttribute::objectWithName<InnerRecord>("rec", *attributes);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->value, 7);
  EXPECT_EQ(UniAttribute::intValueWithName("num", *attributes), 300);
  // Encoding the read set again gives identical bytes, so reading changed none of the stored
  // entries.
  EXPECT_EQ(attributes->attributeData(), platform::Data(encoded.begin(), encoded.end()));

  // And the other way round.
  UniAttribute objectSet;
  UniAttribute::setInAttributes(Value("s"), objectSet, "s");
  UniAttribute::setInt(-2, objectSet, "i");
  platform::Data bytes = objectSet.attributeData();
  uvo::UniAttribute<> decoded;
  // The template decoder takes a char pointer and a uint32 length.
  decoded.decode(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  int i = 0;
  decoded.get("i", i);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(decoded.getString("s"), "s");
}

TEST(UniAttributeObjectForm, EmptySetsAndEmptyBuffers) {
  // An empty set still encodes as two bytes, its empty map. A nullopt buffer gives an empty set,
  // but an empty Data throws because the map is required.
  EXPECT_EQ(hex(UniAttribute().attributeData()), "08 0C");
  EXPECT_TRUE(UniAttribute::fromAttributeData(std::nullopt)->brio_uniAttributes().dictionary().empty());
  EXPECT_EQ(brioErrorOf([] { UniAttribute::fromAttributeData(platform::Data{}); }), "required == NO");
  // A packet whose buffer holds zero bytes fails to read: the set's map is required.
  std::vector<std::string> lines;
  platform::setLogSink(
      [&](platform::LogLevel, const platform::LogSite&, std::string_view m) { lines.emplace_back(m); });
  platform::Data noSet = bytes("00 00 00 16 10 02 2C 3C 40 01 56 00 66 00 7D 00 0C 8C 98 0C A8 0C");
  EXPECT_FALSE(UniPacket::objectFromData(noSet));
  // The sink is reset before comparing, for the same reason as in the length-prefix test.
  platform::setLogSink(nullptr);
  EXPECT_EQ(lines, std::vector<std::string>{"required == NO"});
}

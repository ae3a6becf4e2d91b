// Every worked byte example of the encoding, written and read back byte for byte in each form
// that can express it.

#include <gtest/gtest.h>

#include <functional>

#include "Brio/BrioPair.h"
#include "Brio/PackUvo.h"
#include "Brio/UniPacket.h"
#include "Brio/tests/BrioTestSupport.h"
#include "Brio/uvo/UniAttribute.h"

using namespace brio_test;

namespace {

struct Example {
  const char* name;
  const char* hex;
  // Template form: write the value(s), then read them back from the golden bytes and check.
  std::function<void(Writer&)> templateWrite;
  std::function<void(Reader&)> templateRead;
  // Object form: the same.
  std::function<void(BrioOutputStream&)> objectWrite;
  std::function<void(BrioInputStream&)> objectRead;
};

// Builds a fresh list on each call. Each entry pairs a name and its golden hex with up to four
// callbacks. The template-form pair and the object-form pair are each skipped together when the
// writer is null.
std::vector<Example> examples() {
  using platform::Value;
  return {
      {"top-level record", "0C 10 FF 26 03 61 62 63 3D 00 00 02 01 02 F1 14 01 2C",
       [](Writer& w) {
         // Qualified as brio_test::Example because the bare name here means the table entry above.
         // In the golden, 0C is tag 0's zero head, 10 FF is -1 at tag 1, 26 03 is "abc" at tag 2,
         // 3D 00 00 02 is a 2-byte array at tag 3, and F1 14 01 2C puts 300 as a short at tag 20,
         // beyond one head nibble.
         brio_test::Example e;
         e.minusOne = -1;
         e.abc = "abc";
         e.bytes = {1, 2};
         e.big = 300;
         e.writeTo(w);
       },
       [](Reader& r) {
         brio_test::Example e;
         e.readFrom(r);
         // zero is never set by the writer; the lone 0C head still reads back as 0.
         EXPECT_EQ(e.zero, 0);
         EXPECT_EQ(e.minusOne, -1);
         EXPECT_EQ(e.abc, "abc");
         EXPECT_EQ(e.bytes, (std::vector<char>{1, 2}));
         EXPECT_EQ(e.big, 300);
       },
       [](BrioOutputStream& w) {
         auto record = ExampleRecord::object();
         record->minusOne = -1;
         record->abc = "abc";
         record->bytes = {1, 2};
         record->big = 300;
         record->__pack(w);
       },
       [](BrioInputStream& r) {
         auto record = ExampleRecord::object();
         record->__unpack(r);
         EXPECT_EQ(record->minusOne, -1);
         EXPECT_EQ(record->abc, "abc");
         EXPECT_EQ(record->bytes, (platform::Data{1, 2}));
         EXPECT_EQ(record->big, 300);
       }},
      {"nested record at tag 2", "2A 00 07 0B",
       [](Writer& w) {
         // 2A opens a record at tag 2, 00 07 is value 7 at inner tag 0, and 0B ends the record.
         Inner inner;
         inner.value = 7;
         w.write(inner, 2);
       },
       [](Reader& r) {
         Inner inner;
         r.read(inner, 2, true);
         EXPECT_EQ(inner.value, 7);
       },
       [](BrioOutputStream& w) {
         auto inner = InnerRecord::object();
         inner->value = 7;
         w.writeObject(inner, 2, true);
       },
       [](BrioInputStream& r) {
         // The cast yields null if readObject returns anything but an InnerRecord. ASSERT_TRUE
         // then only leaves this lambda, and the loop carries on with the failure recorded.
         auto inner = std::dynamic_pointer_cast<InnerRecord>(r.readObject(2, true, &InnerRecord::brioClassInfo()));
         ASSERT_TRUE(inner);
         EXPECT_EQ(inner->value, 7);
       }},
      {"map k -> 1 at tag 1", "18 00 01 06 01 6B 10 01",
       [](Writer& w) {
         // 18 is a map at tag 1, 00 01 is its count of 1 at tag 0, 06 01 6B is the key "k" at tag
         // 0, and 10 01 is the value 1 at tag 1.
         w.write(std::map<std::string, int>{{"k", 1}}, 1);
       },
       [](Reader& r) {
         std::map<std::string, int> m;
         r.read(m, 1, true);
         EXPECT_EQ(m, (std::map<std::string, int>{{"k", 1}}));
       },
       [](BrioOutputStream& w) {
         w.writeDictionary(Value(Value::Dictionary{{Value("k"), Value(1)}}), 1, true);
       },
       [](BrioInputStream& r) {
         // The object form cannot infer element types, so the pair supplies the classes that
         // readDictionary reads keys and values as.
         auto pair = BrioPair::pairWithValue(BrioClass::numberClass(), BrioClass::stringClass());
         Value m = r.readDictionary(1, true, pair);
         EXPECT_EQ(m, Value(Value::Dictionary{{Value("k"), Value(1)}}));
       }},
      {"list 5, 0 at tag 0", "09 00 02 00 05 0C",
       [](Writer& w) {
         // 09 is a list at tag 0 with count 00 02. Element 5 is 00 05, and element 0 is the bare
         // zero head 0C; both elements sit at tag 0.
         w.write(std::vector<int>{5, 0}, 0);
       },
       [](Reader& r) {
         std::vector<int> v;
         r.read(v, 0, true);
         EXPECT_EQ(v, (std::vector<int>{5, 0}));
       },
       [](BrioOutputStream& w) {
         w.writeArray(Value(Value::Array{Value(5), Value(0)}), 0, true);
       },
       [](BrioInputStream& r) {
         Value v = r.readArray(0, true, BrioClass::numberClass());
         EXPECT_EQ(v, Value(Value::Array{Value(5), Value(0)}));
       }},
      {"single 1.0 at tag 4", "44 3F 80 00 00", [](Writer& w) { w.write(1.0f, 4); },
       [](Reader& r) {
         float f = 0;
         r.read(f, 4, true);
         EXPECT_EQ(f, 1.0f);
       },
       [](BrioOutputStream& w) { w.writeFloat(1.0f, 4); }, [](BrioInputStream& r) { EXPECT_EQ(r.readFloat(4), 1.0f); }},
      {"double 1.0 at tag 5", "55 3F F0 00 00 00 00 00 00", [](Writer& w) { w.write(1.0, 5); },
       [](Reader& r) {
         double d = 0;
         r.read(d, 5, true);
         EXPECT_EQ(d, 1.0);
       },
       [](BrioOutputStream& w) { w.writeDouble(1.0, 5); }, [](BrioInputStream& r) { EXPECT_EQ(r.readDouble(5), 1.0); }},
      {"128 at tag 0", "01 00 80", [](Writer& w) { w.write(128, 0); },
       [](Reader& r) {
         short s = 0;
         r.read(s, 0, true);
         EXPECT_EQ(s, 128);
       },
       [](BrioOutputStream& w) { w.writeInt(128, 0); }, [](BrioInputStream& r) { EXPECT_EQ(r.readInt(0), 128); }},
      {"-129 at tag 0", "01 FF 7F", [](Writer& w) { w.write(-129, 0); },
       [](Reader& r) {
         int i = 0;
         r.read(i, 0, true);
         EXPECT_EQ(i, -129);
       },
       [](BrioOutputStream& w) { w.writeInt(-129, 0); }, [](BrioInputStream& r) { EXPECT_EQ(r.readInt(0), -129); }},
      {"32768 at tag 0", "02 00 00 80 00", [](Writer& w) { w.write(32768, 0); },
       [](Reader& r) {
         int i = 0;
         r.read(i, 0, true);
         EXPECT_EQ(i, 32768);
       },
       [](BrioOutputStream& w) { w.writeInt(32768, 0); }, [](BrioInputStream& r) { EXPECT_EQ(r.readInt(0), 32768); }},
      {"2147483648 at tag 0", "03 00 00 00 00 80 00 00 00", [](Writer& w) { w.write(2147483648u, 0); },
       [](Reader& r) {
         unsigned int u = 0;
         r.read(u, 0, true);
         EXPECT_EQ(u, 2147483648u);
       },
       [](BrioOutputStream& w) { w.writeInt(2147483648LL, 0); },
       [](BrioInputStream& r) { EXPECT_EQ(r.readInt(0), 2147483648LL); }},
      {"-2147483648 at tag 0", "02 80 00 00 00", [](Writer& w) { w.write(-2147483648LL, 0); },
       [](Reader& r) {
         int i = 0;
         r.read(i, 0, true);
         EXPECT_EQ(i, INT32_MIN);
       },
       [](BrioOutputStream& w) { w.writeInt(INT32_MIN, 0); },
       [](BrioInputStream& r) { EXPECT_EQ(r.readInt(0), INT32_MIN); }},
      {"1 at tag 15", "F0 0F 01", [](Writer& w) { w.write(1, 15); },
       [](Reader& r) {
         char c = 0;
         r.read(c, 15, true);
         EXPECT_EQ(c, 1);
       },
       [](BrioOutputStream& w) { w.writeInt(1, 15); }, [](BrioInputStream& r) { EXPECT_EQ(r.readInt(15), 1); }},
      {"1 at tag 255", "F0 FF 01", [](Writer& w) { w.write(1, 255); },
       [](Reader& r) {
         char c = 0;
         r.read(c, 255, true);
         EXPECT_EQ(c, 1);
       },
       [](BrioOutputStream& w) { w.writeInt(1, 255); }, [](BrioInputStream& r) { EXPECT_EQ(r.readInt(255), 1); }},
      {"int 0 at tag 3", "3C", [](Writer& w) { w.write(0, 3); },
       [](Reader& r) {
         // Starts at 5 so the check shows the bare 3C head actually sets the target to 0.
         int i = 5;
         r.read(i, 3, true);
         EXPECT_EQ(i, 0);
       },
       [](BrioOutputStream& w) { w.writeInt(0, 3); }, [](BrioInputStream& r) { EXPECT_EQ(r.readInt(3), 0); }},
      {"empty byte array at tag 1", "1D 00 0C", [](Writer& w) { w.write(std::vector<char>{}, 1); },
       [](Reader& r) {
         // 1D is a byte array at tag 1, 00 is its inner head, and 0C is a zero length. The preset
         // element proves the vector is emptied, not appended to.
         std::vector<char> v{9};
         r.read(v, 1, true);
         EXPECT_TRUE(v.empty());
       },
       [](BrioOutputStream& w) { w.writeData(platform::Value(platform::Data{}), 1, true); },
       [](BrioInputStream& r) { EXPECT_EQ(r.readData(1, true), platform::Data{}); }},
      {"empty map at tag 0 (an empty attribute set)", "08 0C",
       [](Writer& w) {
         std::vector<char> out;
         uvo::UniAttribute<> attributes;
         attributes.encode(out);
         w.writeBytes(out.data(), static_cast<uint32_t>(out.size()));
       },
       [](Reader& r) {
         uvo::UniAttribute<> attributes;
         // decode leaves no trace of this earlier entry, so it replaces the set rather than
         // merging into it.
         attributes.put("x", 1);
         attributes.decode(r.buffer(), r.length());
         EXPECT_TRUE(attributes.empty());
       },
       [](BrioOutputStream& w) {
         platform::Data d = UniAttribute().attributeData();
         w.writeBytes(d.data(), static_cast<int32_t>(d.size()));
       },
       [](BrioInputStream& r) {
         auto attributes = UniAttribute::fromAttributeData(r.data());
         EXPECT_TRUE(attributes->brio_uniAttributes().dictionary().empty());
       }},
      {"attribute set n = int32 -1", "08 00 01 06 01 6E 18 00 01 06 05 69 6E 74 33 32 1D 00 00 02 00 FF",
       [](Writer& w) {
         std::vector<char> out;
         uvo::UniAttribute<> attributes;
         attributes.put("n", -1);
         attributes.encode(out);
         w.writeBytes(out.data(), static_cast<uint32_t>(out.size()));
       },
       [](Reader& r) {
         uvo::UniAttribute<> attributes;
         attributes.decode(r.buffer(), r.length());
         int n = 0;
         attributes.get("n", n);
         EXPECT_EQ(n, -1);
       },
       [](BrioOutputStream& w) {
         UniAttribute attributes;
         UniAttribute::setInt(-1, attributes, "n");
         platform::Data d = attributes.attributeData();
         w.writeBytes(d.data(), static_cast<int32_t>(d.size()));
       },
       [](BrioInputStream& r) {
         auto attributes = UniAttribute::fromAttributeData(r.data());
         EXPECT_EQ(UniAttribute::intValueWithName("n", *attributes), -1);
         EXPECT_EQ(attributes->typeNameWithName("n"), "int32");
       }},
      {"fresh packet with request id 1", "00 00 00 19 10 02 2C 3C 40 01 56 00 66 00 7D 00 00 02 08 0C 8C 98 0C A8 0C",
       nullptr, nullptr,
       [](BrioOutputStream& w) {
         auto packet = UniPacket::packet();
         packet->setIRequestId(platform::Value(int32_t{1}));
         auto data = packet->toData();
         ASSERT_TRUE(data);
         w.writeBytes(data->data(), static_cast<int32_t>(data->size()));
       },
       [](BrioInputStream& r) {
         auto packet = UniPacket::objectFromData(r.data());
         ASSERT_TRUE(packet);
         EXPECT_EQ(packet->iVersion().int64Value(), 2);
         // The version arrives as 10 02, an 8-bit field, and keeps that width when read.
         EXPECT_EQ(packet->iVersion().objCType(), 'c');  // read back at the width found
         EXPECT_EQ(packet->iRequestId().int64Value(), 1);
         EXPECT_EQ(packet->sServantName().string(), "");
         EXPECT_TRUE(packet->attributes()->brio_uniAttributes().dictionary().empty());
       }},
  };
}

}  // namespace

// Each read runs over the golden bytes, not over what the writer just produced. A read check
// therefore stays independent of the writer, and a symmetric bug in both cannot hide.
TEST(WorkedExamples, BothFormsWriteAndReadEveryExampleByteForByte) {
  for (const auto& example : examples()) {
    SCOPED_TRACE(example.name);
    platform::Data golden = bytes(example.hex);
    if (example.templateWrite) {
      Writer w;
      example.templateWrite(w);
      EXPECT_EQ(hex(w), example.hex) << "template form";
      // Reader takes a char pointer and a 32-bit length, while the golden is held as
      // platform::Data.
      Reader r(reinterpret_cast<const char*>(golden.data()), static_cast<uint32_t>(golden.size()));
      example.templateRead(r);
    }
    if (example.objectWrite) {
      BrioOutputStream w;
      example.objectWrite(w);
      EXPECT_EQ(hex(w.data()), example.hex) << "object form";
      BrioInputStream r(golden);
      example.objectRead(r);
    }
  }
}

TEST(WorkedExamples, TopLevelRecordThroughTheEntryPoints) {
  platform::Data golden = bytes("0C 10 FF 26 03 61 62 63 3D 00 00 02 01 02 F1 14 01 2C");
  brio_test::Example value;
  // UnpackUvo returns 0 on success.
  ASSERT_EQ(UnpackUvo(reinterpret_cast<const char*>(golden.data()), static_cast<int32_t>(golden.size()), value), 0);
  char buffer[64];
  // length goes in as the buffer's capacity and comes back as the bytes written. The hex
  // comparison below depends on that returned value, 18 here.
  int32_t length = sizeof buffer;
  ASSERT_EQ(PackUvo(value, buffer, length), 0);
  EXPECT_EQ(hex(buffer, static_cast<size_t>(length)), hex(golden));

  // The object form's own entry pair must round-trip the same 18 bytes unchanged.
  auto record = ExampleRecord::objectFromData(golden);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->toData(), golden);
}

// The object form's streams: widths, lookups, the quirks that set it apart from the template
// form, error texts, and the entry points' absent results.

#include <gtest/gtest.h>

#include <algorithm>

#include "Brio/BrioError.h"
#include "Brio/BrioPair.h"
#include "Brio/tests/BrioTestSupport.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

using namespace brio_test;
using platform::Value;

namespace {

// Sends every platform log message to lines while the object exists, and the destructor resets the
// sink to nullptr. The sink captures this, so the object has to outlive any logging it is meant to
// catch.
struct PlatformLogCapture {
  PlatformLogCapture() {
    platform::setLogSink(
        [this](platform::LogLevel, const platform::LogSite&, std::string_view m) { lines.emplace_back(m); });
  }
  ~PlatformLogCapture() { platform::setLogSink(nullptr); }
  std::vector<std::string> lines;
};

// Fields at tags 1 and 3, both optional.
class SparseRecord : public BrioObjectV2 {
 public:
  int32_t first = 0;
  int32_t third = 0;
  // An optional string at tag 4. Staying std::nullopt shows that a value which fails to read
  // leaves the field unset instead of failing the record.
  std::optional<std::string> name;
  BRIO_OBJECT(SparseRecord, BrioObjectV2, nullptr, BRIO_FIELD(1, o, first), BRIO_FIELD(3, o, third),
              BRIO_FIELD(4, o, name))
};

// Holds one required string at tag 0, so a value that cannot be read fails the whole record.
class RequiredNameRecord : public BrioObjectV2 {
 public:
  std::string name;
  BRIO_OBJECT(RequiredNameRecord, BrioObjectV2, nullptr, BRIO_FIELD(0, r, name))
};

}  // namespace

TEST(ObjectStreams, CreationCapacityAndGrowth) {
  platform::Data bytes{1, 2};
  // A negative length is refused and so is a null buffer. A non-null buffer with length 0 still
  // makes a stream.
  EXPECT_FALSE(BrioInputStream::streamWithBuffer(bytes.data(), -1));
  EXPECT_FALSE(BrioInputStream::streamWithBuffer(nullptr, 0));
  EXPECT_TRUE(BrioInputStream::streamWithBuffer(bytes.data(), 0));
  EXPECT_EQ(BrioInputStream::streamWithData(bytes)->data(), bytes);

  // The default stream reports a size of 4096. Asking for capacity 10 reports 74, so streamSize is
  // not the number requested.
  EXPECT_EQ(BrioOutputStream::stream()->streamSize(), 4096);
  EXPECT_EQ(BrioOutputStream::streamWithCapability(10)->streamSize(), 74);
  // Capacity 0 still reports size 1. Writing a three-byte field grows it to 4, while data()
  // returns only the three written bytes.
  BrioOutputStream tiny(0);
  EXPECT_EQ(tiny.streamSize(), 1);
  tiny.writeInt(300, 0);
  EXPECT_EQ(tiny.streamSize(), 4);
  EXPECT_EQ(hex(tiny.data()), "01 01 2C");
  // The description shows the written bytes before ^cursor and the unwritten remainder after it,
  // which is empty here.
  EXPECT_EQ(tiny.description(), "<01012c> ^cursor <>");
}

TEST(ObjectStreams, EndOfInputLeavesTheHeadAndGivesAbsentOptionals) {
  platform::Data empty;
  BrioInputStream in(empty);
  // No head can be read from empty input, so headType and headTag keep 14 and 0.
  EXPECT_FALSE(in.peakHead());
  EXPECT_FALSE(in.readHead());
  EXPECT_EQ(in.headType(), 14);
  EXPECT_EQ(in.headTag(), 0);
  // At end of input, optional reads give absent results (a null Value, empty optionals). A
  // required read throws "required == NO".
  EXPECT_TRUE(in.readNumber(0, false).isNull());
  EXPECT_FALSE(in.readString(0, false));
  EXPECT_FALSE(in.readData(0, false));
  EXPECT_EQ(brioErrorOf([&] { in.readNumber(0, true); }), "required == NO");
}

TEST(ObjectStreams, NumbersReadAtTheWidthOfTheCodeFound) {
  BrioOutputStream out;
  // Each write uses the narrowest code that holds the value: -1 and 0 as 'c', 300 as 's', 70000 as
  // 'i' and 5000000000 as 'q'. A read gives back that code, not the one the caller had in mind.
  out.writeInt(-1, 0);
  out.writeInt(300, 1);
  out.writeInt(70000, 2);
  out.writeInt(5000000000LL, 3);
  out.writeFloat(1.5f, 4);
  out.writeDouble(2.5, 5);
  out.writeInt(0, 6);
  // The unsigned 3000000000 is above INT32_MAX and comes back as 'q'. The bool true comes back as
  // 'c' with value 1.
  out.writeNumber(Value(static_cast<uint32_t>(3000000000u)), 7, true);
  out.writeNumber(Value(true), 8, true);
  platform::Data written = out.data();
  BrioInputStream in(written);
  struct Expect {
    char code;
    double value;
  } expected[] = {{'c', -1}, {'s', 300},          {'i', 70000}, {'q', 5000000000.0}, {'f', 1.5}, {'d', 2.5},
                  {'c', 0},  {'q', 3000000000.0}, {'c', 1}};
  // Tags were written as 0 to 8 in order, so expected[tag] lines up with the write sequence.
  for (int tag = 0; tag < 9; ++tag) {
    Value v = in.readNumber(tag, true);
    EXPECT_EQ(v.objCType(), expected[tag].code) << tag;
    EXPECT_EQ(v.doubleValue(), expected[tag].value) << tag;
  }
  // -1 also reads back through the typed integer read.
  BrioInputStream again(written);
  EXPECT_EQ(again.readInt(0), -1);
}

TEST(ObjectStreams, LooksAtTheNextFieldOnly) {
  // Tag 1 = 1, an unknown tag 2, tag 3 = 3: the object form gives up at tag 2, so tag 3 and
  // everything after it count as absent; the template form steps over tag 2.
  platform::Data bytes = brio_test::bytes("10 01 20 02 30 03");
  auto record = SparseRecord::objectFromData(bytes);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->first, 1);
  // third keeps its default of 0 because reading stopped at the unknown tag 2.
  EXPECT_EQ(record->third, 0);

  std::vector<char> same(bytes.begin(), bytes.end());
  // The template-form Reader takes a char pointer and a uint32 length, so the bytes are copied
  // into a vector<char> first.
  Reader r(same.data(), static_cast<uint32_t>(same.size()));
  int third = 0;
  r.read(third, 3, true);
  EXPECT_EQ(third, 3);
}

TEST(ObjectStreams, DictionariesKeepTheLastDuplicateAndNegativeCountsAreEmpty) {
  auto strings = BrioPair::pairWithValue(BrioClass::numberClass(), BrioClass::stringClass());
  platform::Data dupBytes = bytes("08 00 02 06 01 61 10 01 06 01 61 10 02");
  BrioInputStream dup(dupBytes);
  // Both entries use the key "a". The result holds 2, the second value, so a duplicate key
  // replaces the earlier entry instead of being refused.
  EXPECT_EQ(dup.readDictionary(0, true, strings), Value(Value::Dictionary{{Value("a"), Value(2)}}));
  platform::Data negativeMapBytes = bytes("08 00 FF");
  BrioInputStream negativeMap(negativeMapBytes);
  // A negative element count gives an empty dictionary, not an error. The list below behaves the
  // same way.
  EXPECT_EQ(negativeMap.readDictionary(0, true, strings), Value::emptyDictionary());
  platform::Data negativeListBytes = bytes("09 00 FF");
  BrioInputStream negativeList(negativeListBytes);
  EXPECT_EQ(negativeList.readArray(0, true, BrioClass::numberClass()), Value::emptyArray());
}

TEST(ObjectStreams, InvalidUtf8ReadsAsAbsent) {
  platform::Data invalid = bytes("06 02 C3 28");
  BrioInputStream in(invalid);
  // Even a required read returns an absent string for invalid UTF-8. The cursor still moves past
  // all four bytes, so the fields after it stay readable.
  EXPECT_FALSE(in.readString(0, true));
  EXPECT_EQ(in.cursor(), 4);
  // An optional string field keeps its default; a required one fails the record.
  auto sparse = SparseRecord::objectFromData(bytes("10 01 46 01 FF"));
  ASSERT_TRUE(sparse);
  EXPECT_FALSE(sparse->name);
  PlatformLogCapture log;
  // The failed required field is logged with the same text as a field that is not there at all.
  EXPECT_FALSE(RequiredNameRecord::objectFromData(bytes("06 01 FF")));
  EXPECT_EQ(log.lines, std::vector<std::string>{"required == NO"});
  auto valid = RequiredNameRecord::objectFromData(bytes("06 06 E4 BD A0 E5 A5 BD"));
  ASSERT_TRUE(valid);
  EXPECT_EQ(valid->name, "你好");
}

TEST(ObjectStreams, ErrorTexts) {
  // Builds a stream over the given hex, runs f on it and returns the error text f throws. data
  // stays alive for the whole call because brioErrorOf runs inside this scope.
  auto record = [](const char* hex, std::function<void(BrioInputStream&)> f) {
    platform::Data data = bytes(hex);
    BrioInputStream in(data);
    return brioErrorOf([&] { f(in); });
  };
  const BrioClass* inner = &InnerRecord::brioClassInfo();
  // Some mismatches report only "0" instead of naming a check, so a caller matching on text has to
  // expect that.
  EXPECT_EQ(record("", [](auto& in) { in.readInt(0); }), "required == NO");
  EXPECT_EQ(record("10 01", [](auto& in) { in.readInt(0); }), "_headTag == tag");
  EXPECT_EQ(record("06 00", [](auto& in) { in.readInt(0); }), "0");
  EXPECT_EQ(record("00 01", [](auto& in) { in.readFloat(0); }), "_headType == BRIO_TYPE_FLOAT");
  EXPECT_EQ(record("04 00 00 00 00", [](auto& in) { in.readDouble(0); }), "_headType == BRIO_TYPE_DOUBLE");
  EXPECT_EQ(record("00 01", [](auto& in) { in.readString(0, true); }), "0");
  EXPECT_EQ(record("06 01", [](auto& in) { in.readNumber(0, true); }), "0");
  EXPECT_EQ(record("00 01", [&](auto& in) { in.readObject(0, true, inner); }), "_headType == BRIO_TYPE_STRUCT_S");
  EXPECT_EQ(record("0D 10 00", [](auto& in) { in.readData(0, true); }), "_headType == BRIO_TYPE_INT1 && _headTag == 0");
  // A byte array whose length runs past the buffer fails the bounds check. readBytes(3) on a
  // two-byte buffer below hits the same check.
  EXPECT_EQ(record("0D 00 00 05 01", [](auto& in) { in.readData(0, true); }), "_cursor + length <= _streamSize");
  EXPECT_EQ(record("08 0C", [](auto& in) { in.readArray(0, true, BrioClass::numberClass()); }),
            "_headType == BRIO_TYPE_LIST");
  EXPECT_EQ(record("09 0C", [](auto& in) { in.readDictionary(0, true, BrioPair::pairWithValue({}, {})); }),
            "_headType == BRIO_TYPE_MAP");
  EXPECT_EQ(record("00 01", [](auto& in) { in.readAnything(0, true, BrioDescription()); }), "0");
  EXPECT_EQ(record("01 02", [](auto& in) { in.readBytes(3); }), "_cursor + length <= _streamSize");
  // A failure inside a nested record surfaces as the inner check's own text.
  EXPECT_EQ(record("0A 1E", [&](auto& in) { in.readObject(0, true, inner); }), "0");
  EXPECT_EQ(record("0A 1D 10 00", [&](auto& in) { in.readObject(0, true, inner); }),
            "_headType == BRIO_TYPE_INT1 && _headTag == 0");
  EXPECT_EQ(record("0A 17 FF FF FF FF 0B", [&](auto& in) { in.readObject(0, true, inner); }),
            "_cursor + length <= _streamSize");

  BrioOutputStream out;
  // A required string write throws when the value is absent and when it is not a string. An absent
  // optional writes nothing, so the cursor stays at 0.
  EXPECT_EQ(brioErrorOf([&] { out.writeString(Value(), 0, true); }), "required == NO");
  EXPECT_EQ(brioErrorOf([&] { out.writeString(Value(1), 0, true); }), "[value isKindOfClass:[NSString class]]");
  EXPECT_EQ(brioErrorOf([&] { out.writeAnything(Value(platform::Date(1)), 0, true); }), "0");
  out.writeString(Value(), 0, false);
  EXPECT_EQ(out.cursor(), 0);
}

TEST(ObjectStreams, NestedRecordsSkipTheRestFlat) {
  // An empty record: its optional tag 0 is not taken from the end head.
  platform::Data emptyBytes = bytes("0A 0B 10 05");
  BrioInputStream empty(emptyBytes);
  auto inner = std::dynamic_pointer_cast<InnerRecord>(empty.readObject(0, true, &InnerRecord::brioClassInfo()));
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->value, 0);
  // The outer stream resumes after the inner record's end and reads 5 at tag 1.
  EXPECT_EQ(empty.readInt(1), 5);
  // Unknown trailing fields (record, map, list, byte array) are walked over to the matching end.
  platform::Data newerBytes =
      bytes("0A 00 07 1A 00 01 0B 28 00 01 06 01 6B 10 01 39 00 02 00 01 00 02 4D 00 00 01 AB 0B 10 05");
  BrioInputStream newer(newerBytes);
  inner = std::dynamic_pointer_cast<InnerRecord>(newer.readObject(0, true, &InnerRecord::brioClassInfo()));
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->value, 7);
  // After walking over every unknown nested field, the stream sits just past the record's end, so
  // tag 1 still reads 5.
  EXPECT_EQ(newer.readInt(1), 5);
}

// The element description "VOTree" makes children a list of Tree, so a record can contain itself
// to any depth.
class Tree : public BrioObjectV2 {
 public:
  platform::Value children;
  BRIO_OBJECT(Tree, BrioObjectV2, nullptr, BRIO_FIELD_EXT(0, o, children, "VOTree"))
};

TEST(ObjectStreams, HostileNestingFailsCleanly) {
  // Records nested 10000 deep through a recursive class: refused, not a stack overflow.
  platform::Data deep;
  // Four bytes per level give 40000 bytes. The read must be refused with a single log line instead
  // of recursing 10000 times.
  for (int i = 0; i < 10000; ++i) {
    for (uint8_t b : {0x09, 0x00, 0x01, 0x0A}) deep.push_back(b);
  }
  PlatformLogCapture log;
  EXPECT_FALSE(Tree::objectFromData(deep));
  EXPECT_EQ(log.lines, std::vector<std::string>{"nesting too deep"});
  // A well-formed tree a few levels deep reads.
  platform::Data shallow = bytes("09 00 01 0A 09 00 01 0A 0B 0B");
  auto tree = Tree::objectFromData(shallow);
  ASSERT_TRUE(tree);
  // Packing the read tree again gives the same bytes, so every level was kept.
  EXPECT_EQ(tree->toData(), shallow);
}

TEST(ObjectEntryPoints, FailuresBecomeAbsentWithOneLogLine) {
  PlatformLogCapture log;
  auto record = ExampleRecord::object();
  // A failure through fromData logs exactly one line: the check that failed.
  EXPECT_FALSE(record->fromData(bytes("0C 10 FF 26 05 61")));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "_cursor + length <= _streamSize");
  EXPECT_FALSE(ExampleRecord::objectFromData(platform::Data{}));
  EXPECT_EQ(log.lines.size(), 1u);  // empty bytes are absent without a failure
}

TEST(ObjectEntryPoints, RecordsArchiveAsTheirBytes) {
  auto record = ExampleRecord::object();
  record->minusOne = -1;
  record->abc = "archived";
  record->bytes = {9, 8};
  record->big = 300;
  platform::Data archive = platform::KeyedArchiver::archivedData(record);
  ASSERT_FALSE(archive.empty());
  auto back = platform::KeyedUnarchiver::unarchiveObjectOfClass<ExampleRecord>(archive);
  ASSERT_TRUE(back);
  // The unarchived record packs to the same bytes as the original, so archiving stores exactly the
  // packed form.
  EXPECT_EQ(back->toData(), record->toData());

  // Archived bytes that no longer read as the record fail the unarchiving.
  platform::Data damaged = archive;
  platform::Data packed = *record->toData();
  // The record's packed bytes are found inside the archive, so one of them can be altered in
  // place.
  auto at = std::search(damaged.begin(), damaged.end(), packed.begin(), packed.end());
  ASSERT_NE(at, damaged.end());
  *(at + 4) = 0x7F;  // the string's length byte now runs past the end
  // Captures the log lines the unarchiving failure produces, keeping them out of the normal sink.
  PlatformLogCapture log;
  std::string error;
  EXPECT_FALSE(platform::KeyedUnarchiver::unarchiveObject(damaged, &error));
  // The error text names the class whose bytes failed to read.
  EXPECT_NE(error.find("ExampleRecord"), std::string::npos) << error;
}

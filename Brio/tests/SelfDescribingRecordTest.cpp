// Version-2 records: field names, element descriptions, defaults, the readable dump and
// BrioEnumHelper.

#include <gtest/gtest.h>

#include "Brio/BrioEnumHelper.h"
#include "Brio/BrioError.h"
#include "Brio/BrioPair.h"
#include "Brio/tests/BrioTestSupport.h"
#include "platform/foundation/Log.h"

using namespace brio_test;
using platform::Value;

namespace {

// Fields 7 to 17 are declared with BRIO_FIELD. hidden is exposed only through the read-only name
// with tag 18, and plain only as a plain property, so neither enters the field table.
class Person : public BrioObjectV2 {
 public:
  // The fresh record's age of 18 serves as the optional default: packing leaves it out and reading
  // restores it.
  Person() { age = 18; }
  int32_t count = 0;
  std::optional<std::string> first_name;
  int16_t age;
  double score = 0;
  float ratio = 0;
  bool active = false;
  // Described by type code "I". 3000000000 round-trips because the field is unsigned.
  uint32_t big = 0;
  platform::Value tags;    // array of strings
  platform::Value scores;  // dictionary from string to number
  std::shared_ptr<InnerRecord> inner;
  platform::Value friends;  // array of Person
  int32_t hidden = 5;
  int32_t plain = 0;
  BRIO_OBJECT(Person, BrioObjectV2, "Test.Person", BRIO_FIELD(7, r, count), BRIO_FIELD(8, o, first_name),
              BRIO_FIELD(9, o, age), BRIO_FIELD(10, o, score), BRIO_FIELD(11, o, ratio), BRIO_FIELD(12, o, active),
              BRIO_FIELD(13, o, big), BRIO_FIELD_EXT(14, o, tags, "VONSString"),
              BRIO_FIELD_EXT(15, o, scores, "M09ONSStringONSNumber"), BRIO_FIELD(16, o, inner),
              BRIO_FIELD_EXT(17, o, friends, "VOPerson"), BRIO_READONLY_PROPERTY("briov2_p_18_r_hidden", hidden),
              BRIO_PROPERTY(plain))
};

// The declared name "briov2_p_7_r" splits into four parts, one short of the five the check needs.
// Every toData call therefore fails with "[strs count] >= 5".
class BadName : public BrioObjectV2 {
 public:
  int32_t count = 0;
  BRIO_OBJECT(BadName, BrioObjectV2, nullptr, ::BrioDeclaredProperty::make("briov2_p_7_r", "count", &BrioSelf::count))
};

class WrongClass : public BrioObjectV2 {
 public:
  // The element description says a list of NSString, but the declared class is "NSString". A list
  // read from bytes fails "[value isKindOfClass:propClass]".
  platform::Value text;
  BRIO_OBJECT(WrongClass, BrioObjectV2, nullptr,
              ::BrioDeclaredProperty::make("briov2_p_0_r_text__b0x9i_VONSString", "text", &BrioSelf::text, "NSString"))
};

class Unsupported : public BrioObjectV2 {
 public:
  // uint64_t has no supported code, so packing fails and logs "0".
  uint64_t huge = 1;
  BRIO_OBJECT(Unsupported, BrioObjectV2, nullptr, BRIO_FIELD(0, r, huge))
};

// Collects log messages while alive and resets the sink to nullptr on destruction; it must outlive
// the logging it records.
struct SelfDescribingRecordPlatformLogCapture {
  SelfDescribingRecordPlatformLogCapture() {
    platform::setLogSink(
        [this](platform::LogLevel, const platform::LogSite&, std::string_view m) { lines.emplace_back(m); });
  }
  ~SelfDescribingRecordPlatformLogCapture() { platform::setLogSink(nullptr); }
  std::vector<std::string> lines;
};

class ColorHelper : public BrioEnumHelper {
 public:
  std::string className() const override { return "ColorHelper"; }
  // Code 1 has a full name and code 2 has an empty one. Every other code gives nullopt, and stoe
  // maps only "Color_Red" back to 1.
  std::optional<std::string> etos(int32_t value) const override {
    if (value == 1) return "Color_Red";
    if (value == 2) return "";
    return std::nullopt;
  }
  int32_t stoe(const std::string& name) const override { return name == "Color_Red" ? 1 : INT32_MIN; }
};

}  // namespace

TEST(SelfDescribingRecord, FieldTableFromPropertyNames) {
  auto table = Person::object()->brioPropsDescription();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->size(), 11u);  // neither the read-only nor the plain property is a field
  const auto& count = *table->at(7);
  // flag is 1 for fields declared r and 0 for o. The types are Objective-C encodings: "i" for
  // int32, "s" for int16, "B" for bool and "I" for uint32.
  EXPECT_EQ(count.flag(), 1);
  EXPECT_EQ(count.name(), "count");
  EXPECT_EQ(count.type(), "i");
  const auto& firstName = *table->at(8);
  EXPECT_EQ(firstName.flag(), 0);
  EXPECT_EQ(firstName.name(), "first_name");
  EXPECT_EQ(firstName.type(), "@\"NSString\"");
  EXPECT_EQ(table->at(9)->type(), "s");
  EXPECT_EQ(table->at(12)->type(), "B");
  EXPECT_EQ(table->at(13)->type(), "I");
  EXPECT_EQ(table->at(16)->type(), "@\"InnerRecord\"");
  ASSERT_TRUE(table->at(15)->ext());
  EXPECT_EQ(table->at(15)->ext()->description(), "<NSString, NSNumber>");
  EXPECT_FALSE(table->count(18));
  // compareWithTag orders by tag: 7 against 8 gives -1, the reverse gives 1, and a field against
  // itself gives 0.
  EXPECT_EQ(count.compareWithTag(firstName), -1);
  EXPECT_EQ(firstName.compareWithTag(count), 1);
  EXPECT_EQ(count.compareWithTag(count), 0);
  EXPECT_EQ(
      count.description(),
      "{\n    tag      : 7\n    required : 1\n    name     : count\n    type     : i\n    ext      : (null)\n}\n");
  // The table is built once per class.
  EXPECT_EQ(Person::object()->brioPropsDescription(), table);
}

TEST(SelfDescribingRecord, MalformedNameFailsEveryTimeAndIsNotCached) {
  SelfDescribingRecordPlatformLogCapture log;
  EXPECT_FALSE(BadName::object()->toData());
  EXPECT_FALSE(BadName::object()->toData());
  // The failed table is not cached, so each toData retries and logs the same line again.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"[strs count] >= 5", "[strs count] >= 5"}));
}

TEST(SelfDescribingRecord, ElementDescriptions) {
  auto strings = BrioPair::pairFromExtStr("VONSString");
  // A "V" description holds only an element class, so the key is absent. The "M" forms below give
  // both a key and a value.
  EXPECT_TRUE(strings->key().isAbsent());
  EXPECT_EQ(strings->value().classValue(), &BrioClass::stringClass());
  auto bytesByName = BrioPair::pairFromExtStr("M09ONSStringONSData");
  EXPECT_EQ(bytesByName->key().classValue(), &BrioClass::stringClass());
  EXPECT_EQ(bytesByName->value().classValue(), &BrioClass::dataClass());
  auto nested = BrioPair::pairFromExtStr("M09ONSStringM09ONSStringONSData");
  ASSERT_TRUE(nested->value().pairValue());
  EXPECT_EQ(nested->description(), "<NSString, BrioPair>");
  EXPECT_EQ(nested->value().pairValue()->value().classValue(), &BrioClass::dataClass());
  // An unknown class name gives an absent result instead of throwing.
  EXPECT_TRUE(BrioPair::analyzeExtStr("ONoSuchClass").isAbsent());

  EXPECT_EQ(brioErrorOf([] { BrioPair::pairFromExtStr("ONSString"); }), "[pair isKindOfClass:[BrioPair class]]");
  // One "V", 126 more and one "X" make 128 characters, which fails the "< 128" check.
  EXPECT_EQ(brioErrorOf([] { BrioPair::pairFromExtStr("V" + std::string(126, 'V') + "X"); }), "[str length] < 128");
  EXPECT_EQ(brioErrorOf([] { BrioPair::pairFromExtStr("XNSString"); }), "0");
  EXPECT_EQ(brioErrorOf([] { BrioPair::pairFromExtStr("M99ONSString"); }), "ext key length");
}

TEST(SelfDescribingRecord, RoundTripOfEveryFieldKind) {
  auto person = Person::object();
  person->count = 3;
  person->first_name = "Ada";
  person->age = 40;
  person->score = 9.5;
  person->ratio = 0.25f;
  person->active = true;
  person->big = 3000000000u;
  person->tags = Value(Value::Array{Value("a"), Value("b")});
  person->scores = Value(Value::Dictionary{{Value("x"), Value(1)}});
  person->inner = InnerRecord::object();
  person->inner->value = 7;
  auto buddy = Person::object();
  buddy->count = 1;
  person->friends = Value(Value::Array{Value(std::static_pointer_cast<platform::ValueObject>(buddy))});
  // friends holds a Person, so packing and reading recurse through the class's own description.
  auto data = person->toData();
  ASSERT_TRUE(data);
  auto back = Person::objectFromData(*data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->count, 3);
  EXPECT_EQ(back->first_name, "Ada");
  EXPECT_EQ(back->age, 40);
  EXPECT_EQ(back->score, 9.5);
  EXPECT_EQ(back->ratio, 0.25f);
  EXPECT_TRUE(back->active);
  EXPECT_EQ(back->big, 3000000000u);
  EXPECT_EQ(back->tags, person->tags);
  EXPECT_EQ(back->scores, person->scores);
  ASSERT_TRUE(back->inner);
  EXPECT_EQ(back->inner->value, 7);
  auto readBuddy = back->friends.at(0).objectAs<Person>();
  ASSERT_TRUE(readBuddy);
  EXPECT_EQ(readBuddy->count, 1);
  // Packing the read record gives identical bytes.
  EXPECT_EQ(back->toData(), data);
}

TEST(SelfDescribingRecord, OptionalDefaultsAreLeftOutAndComeBack) {
  auto person = Person::object();
  // age is 18 in a fresh record: left out, and 18 again after reading.
  auto data = person->toData();
  ASSERT_TRUE(data);
  // A fresh record packs to one byte, the required count. The other fields equal the reference
  // record's values and are left out.
  EXPECT_EQ(hex(*data), "7C");  // only the required count
  auto back = Person::objectFromData(*data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->age, 18);
  person->age = 19;
  // Age 19 no longer matches the reference's 18, so the field is written and two bytes are added.
  EXPECT_EQ(hex(*person->toData()), "7C 90 13");
  // The reference record is made once per class.
  EXPECT_EQ(person->brioRefObject(), Person::object()->brioRefObject());
}

TEST(SelfDescribingRecord, PackAndUnpackFailures) {
  SelfDescribingRecordPlatformLogCapture log;
  // A required object field that holds no value fails to pack.
  auto wrong = WrongClass::object();
  wrong->text = Value();
  EXPECT_FALSE(wrong->toData());
  // A value read of another class than the field's.
  platform::Data list = bytes("09 00 01 06 01 61");
  EXPECT_FALSE(WrongClass::objectFromData(list));
  // An unsupported type code.
  EXPECT_FALSE(Unsupported::object()->toData());
  // The three failures log one line each, in the order they happened.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"required == NO", "[value isKindOfClass:propClass]", "0"}));
}

TEST(SelfDescribingRecord, ReadableDump) {
  auto inner = InnerRecord::object();
  inner->value = 4;
  // The dump separates lines with \r and labels each value with its full property name, not the
  // short field name.
  EXPECT_EQ(inner->description(), "\r{\r    briov2_p_0_o_value: 4\r}\r");
  auto person = Person::object();
  person->inner = inner;
  std::string dump = person->description();
  EXPECT_NE(dump.find("    briov2_p_16_o_inner: \r    {\r        briov2_p_0_o_value: 4\r    }\r"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("    briov2_p_8_o_first_name: (null)\r"), std::string::npos);
  EXPECT_NE(dump.find("    plain: 0\r"), std::string::npos);
  // The read-only hidden property is left out of the dump, and it is absent from the encoded-type
  // map too.
  EXPECT_EQ(dump.find("hidden"), std::string::npos);
  auto types = Person::brioClassInfo().brioPropertiesWithEncodedTypes();
  EXPECT_EQ(types.at("briov2_p_14_o_tags__b0x9i_VONSString"), "@\"NSArray\"");
  EXPECT_FALSE(types.count("briov2_p_18_r_hidden"));
}

TEST(SelfDescribingRecord, ValuesByKey) {
  auto person = Person::object();
  // An int64 Value of 12 is stored into the int32 count.
  person->setValueForKey(Value(int64_t{12}), "count");
  EXPECT_EQ(person->count, 12);
  // age is returned boxed with its int16 code 's'.
  EXPECT_EQ(person->valueForKey("age").objCType(), 's');
  EXPECT_EQ(brioErrorOf([&] { person->valueForKey("nothing"); }), "valueForUndefinedKey: nothing");
  // The class is looked up by its C++ name, not by its type name "Test.Person".
  EXPECT_EQ(BrioClass::named("Person"), &Person::brioClassInfo());
  EXPECT_EQ(Person::brioClassInfo().superclass(), &BrioObjectV2::brioClassInfo());
  EXPECT_EQ(person->brioType(), "Test.Person");
  // InnerRecord declares a type name; the base BrioObjectV2 has none.
  EXPECT_FALSE(InnerRecord::object()->brioType() == std::nullopt);
  EXPECT_FALSE(BrioObjectV2::object()->brioType());
}

TEST(BrioEnumHelper, ShortAndFullNames) {
  ColorHelper color;
  EXPECT_EQ(color.eto_s(1), "Red");
  EXPECT_FALSE(color.eto_s(2));  // empty full name
  EXPECT_FALSE(color.eto_s(3));
  // stoe knows only "Color_Red", yet _stoe("Red") gives 1, so the short name is turned into the
  // full one before stoe is called.
  EXPECT_EQ(color._stoe("Red"), 1);
  EXPECT_EQ(color._stoe("Blue"), INT32_MIN);
  BrioEnumHelper base;
  // The base helper knows no names: etos gives nullopt and stoe gives INT32_MIN for any input.
  EXPECT_FALSE(base.etos(0));
  EXPECT_EQ(base.stoe("x"), INT32_MIN);
}

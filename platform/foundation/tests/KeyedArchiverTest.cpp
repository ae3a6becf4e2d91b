/*
 * Round-trips plain values and Coding objects through KeyedArchiver and KeyedUnarchiver, and
 * checks what each side refuses. The test classes write themselves key by key in encodeWithCoder
 * and rebuild themselves in a constructor taking a KeyedUnarchiver. The fixture registers the
 * decodable classes by name before each test, and decoding looks that name up to choose the
 * constructor. The cases cover number widths, nested objects, arrays with null slots, dictionaries
 * holding objects, archiving failures that give empty data, strict integer decoding, and malformed
 * bytes that must fail with an error message.
 */
#include <gtest/gtest.h>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Random.h"

using namespace platform;

namespace {

// A ticket-like record: optional objects written only when set, numbers always.
class TestTicket : public Coding {
 public:
  TestTicket() = default;
  // Every key is read even if it was never written; the round-trip test expects missing keys to
  // come back as empty optionals or 0. face is read through the generic object decode, to match
  // the encodeValue call that writes it under the same key.
  explicit TestTicket(KeyedUnarchiver& coder)
      : name(coder.decodeStringForKey("sigName")),
        appid(coder.decodeUInt32ForKey("dwAppid")),
        sig(coder.decodeDataForKey("sig")),
        face(static_cast<uint16_t>(coder.decodeObjectForKey("wFaceId").unsignedIntValue())),
        issued(coder.decodeDateForKey("issued")) {}
  std::string className() const override { return "TestTicket"; }
  // Optional members are written only when set, so an unset one leaves its key absent rather than
  // storing a null. appid and face are always written.
  void encodeWithCoder(KeyedArchiver& coder) const override {
    if (name) coder.encodeString(*name, "sigName");
    coder.encodeUInt32(appid, "dwAppid");
    if (sig) coder.encodeData(*sig, "sig");
    coder.encodeValue(Value(face), "wFaceId");
    if (issued) coder.encodeDate(*issued, "issued");
  }

  std::optional<std::string> name;
  uint32_t appid = 0;
  std::optional<Data> sig;
  uint16_t face = 0;
  std::optional<Date> issued;
};

// Holds other objects: one nested object, a map of them and an array of them.
class TestWallet : public Coding {
 public:
  TestWallet() = default;
  // owner and list use the class-checked decodes, so an object of another class under those keys
  // makes the whole decode fail. byName is read as a plain Value and may hold objects of any
  // registered class.
  explicit TestWallet(KeyedUnarchiver& coder)
      : owner(coder.decodeObjectOfClass<TestTicket>("owner")),
        byName(coder.decodeObjectForKey("byName")),
        list(coder.decodeArrayOfObjectsOfClass<TestTicket>("list")),
        count(coder.decodeInt64ForKey("count")),
        flag(coder.decodeBoolForKey("flag")),
        ratio(coder.decodeDoubleForKey("ratio")) {}
  std::string className() const override { return "TestWallet"; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeObject(owner, "owner");
    // A null byName is skipped, so it decodes back as a missing key rather than as a stored null.
    if (!byName.isNull()) coder.encodeValue(byName, "byName");
    // list may contain nullptr entries; sampleWallet puts one in the middle and the round trip
    // expects it back at index 1.
    coder.encodeObjects(list, "list");
    coder.encodeInt64(count, "count");
    coder.encodeBool(flag, "flag");
    coder.encodeDouble(ratio, "ratio");
  }

  std::shared_ptr<TestTicket> owner;
  Value byName;
  std::vector<std::shared_ptr<TestTicket>> list;
  int64_t count = 0;
  bool flag = false;
  double ratio = 0;
};

// Encodes itself as a child of itself: a cycle.
class TestLoop : public Coding {
 public:
  std::string className() const override { return "TestLoop"; }
  // self is weak, so the object does not own itself. lock() hands the archiver the object it is
  // already archiving, and the test expects that cycle to produce an empty archive.
  void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeObject(self.lock(), "self"); }
  std::weak_ptr<TestLoop> self;
};

// Reads one int32 key; used to check width and type checks.
class TestNarrow : public Coding {
 public:
  TestNarrow() = default;
  explicit TestNarrow(KeyedUnarchiver& coder) : n(coder.decodeInt32ForKey("n")) {}
  std::string className() const override { return "TestNarrow"; }
  // Writes whatever Value the case holds under n, so decodeInt32ForKey alone decides whether that
  // kind and width fit.
  void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeValue(value, "n"); }
  Value value;
  int32_t n = 0;
};

// Derives from ValueObject but not from Coding, so it has no encodeWithCoder; archiving a Value
// that holds one fails, and the error names the class.
class NotCodable : public ValueObject {
 public:
  std::string className() const override { return "NotCodable"; }
};

class KeyedArchiverTest : public ::testing::Test {
 protected:
  // Registration maps an archived class name to the type built on decode. TestLoop has no decoding
  // constructor and is not registered.
  void SetUp() override {
    registerCodingClass<TestTicket>("TestTicket");
    registerCodingClass<TestWallet>("TestWallet");
    registerCodingClass<TestNarrow>("TestNarrow");
  }
};

// sig ends with appid narrowed to a byte, so each ticket's data differs: for 1000005 the last byte
// is 1000005 mod 256 = 69, and for 0xFFFFFFFF it is 255.
std::shared_ptr<TestTicket> ticket(std::string name, uint32_t appid) {
  auto t = std::make_shared<TestTicket>();
  t->name = std::move(name);
  t->appid = appid;
  t->sig = Data{1, 2, 3, static_cast<uint8_t>(appid)};
  t->face = 0xBEEF;
  return t;
}

// Holds one of each shape the archiver must handle: a nested object carrying a date, a dictionary
// mixing an object and a string, an array with a null slot, a count beyond int32 range, and a
// double (0.25) that is exact in binary, so equality checks hold.
std::shared_ptr<TestWallet> sampleWallet() {
  auto w = std::make_shared<TestWallet>();
  w->owner = ticket("TGT", 7);
  w->owner->issued = Date(1767225600.5);
  Value byName = Value::emptyDictionary();
  byName.set("1000005", Value(std::static_pointer_cast<ValueObject>(ticket("ST", 1000005))));
  byName.set("plain", "text");
  w->byName = byName;
  w->list = {ticket("D2", 1), nullptr, ticket("A2", 0xFFFFFFFFu)};
  w->count = -1234567890123;
  w->flag = true;
  w->ratio = 0.25;
  return w;
}

}  // namespace

TEST_F(KeyedArchiverTest, PlainValuesRoundTripKeepingNumberWidths) {
  Value root = Value::emptyDictionary();
  root.set("i8", int8_t(-5));
  root.set("i16", int16_t(-300));
  root.set("i32", int32_t(-70000));
  root.set("i64", int64_t(-5000000000));
  root.set("u8", uint8_t(250));
  root.set("u16", uint16_t(65000));
  root.set("u32", uint32_t(4000000000u));
  // The uint64 maximum has no signed 64-bit form, so this checks that signedness is kept;
  // uint64Value reads it again below.
  root.set("u64", uint64_t(18446744073709551615ull));
  root.set("f", 1.5f);
  root.set("d", -2.25);
  root.set("b", true);
  root.set("null", Value());
  root.set("text", "小屋 home");
  root.set("empty", "");
  root.set("data", Data{0, 255, 7});
  root.set("date", Date(978307200.25));
  Value list = Value::emptyArray();
  list.push(1);
  list.push(Value::emptyDictionary());
  list.push(Value::emptyArray());
  root.set("list", list);
  // A non-string dictionary key (int32 42) must survive as well.
  root.set(int32_t(42), "non-text key");

  Data archive = KeyedArchiver::archivedData(root);
  ASSERT_FALSE(archive.empty());
  auto back = KeyedUnarchiver::unarchiveObject(archive);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(*back == root);
  // Beyond whole-value equality, each numeric entry must keep its exact objCType, so the archive
  // has to record width and signedness, not just the value.
  for (const char* key : {"i8", "i16", "i32", "i64", "u8", "u16", "u32", "u64", "f", "d"}) {
    EXPECT_EQ((*back)[key].objCType(), root[key].objCType()) << key;
  }
  EXPECT_TRUE((*back)["b"].isBool());
  EXPECT_TRUE((*back)["date"].isDate());
  EXPECT_EQ((*back)["u64"].uint64Value(), 18446744073709551615ull);

  // A bare scalar root works too; the same input always gives the same bytes.
  EXPECT_EQ(KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedData(Value("x")))->string(), "x");
  // Archiving the same root twice must give byte-for-byte identical output.
  EXPECT_EQ(KeyedArchiver::archivedData(root), archive);
}

TEST_F(KeyedArchiverTest, ObjectsRoundTripWithClassNamesAndKeys) {
  auto wallet = sampleWallet();
  Data archive = KeyedArchiver::archivedData(wallet);
  ASSERT_FALSE(archive.empty());

  std::string error;
  // Returns null and fills error when the root cannot be decoded as a TestWallet; the error text
  // is streamed on failure.
  auto back = KeyedUnarchiver::unarchiveObjectOfClass<TestWallet>(archive, &error);
  ASSERT_TRUE(back) << error;
  ASSERT_TRUE(back->owner);
  EXPECT_EQ(back->owner->name, "TGT");
  EXPECT_EQ(back->owner->appid, 7u);
  EXPECT_EQ(back->owner->face, 0xBEEF);
  ASSERT_TRUE(back->owner->issued);
  EXPECT_EQ(back->owner->issued->timeIntervalSince1970(), 1767225600.5);
  auto st = back->byName["1000005"].objectAs<TestTicket>();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->appid, 1000005u);
  EXPECT_EQ(st->sig, (Data{1, 2, 3, static_cast<uint8_t>(1000005)}));
  EXPECT_EQ(back->byName["plain"].string(), "text");
  ASSERT_EQ(back->list.size(), 3u);
  EXPECT_EQ(back->list[0]->name, "D2");
  // The null slot written by encodeObjects comes back as nullptr, which keeps the array length at
  // 3.
  EXPECT_EQ(back->list[1], nullptr);
  EXPECT_EQ(back->list[2]->appid, 0xFFFFFFFFu);
  EXPECT_EQ(back->count, -1234567890123);
  EXPECT_TRUE(back->flag);
  EXPECT_EQ(back->ratio, 0.25);
  // Keys that were not written decode as nothing or 0.
  EXPECT_FALSE(back->list[0]->issued.has_value());
  // A default TestTicket writes only appid and face, so name, sig and issued must decode as empty
  // optionals.
  auto bare =
      KeyedUnarchiver::unarchiveObjectOfClass<TestTicket>(KeyedArchiver::archivedData(std::make_shared<TestTicket>()));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->name.has_value());
  EXPECT_FALSE(bare->sig.has_value());
  EXPECT_EQ(bare->appid, 0u);

  // An object inside a dictionary root, as the ticket file holds it.
  Value root = Value::emptyDictionary();
  // An object stored inside a dictionary Value goes through the same class registry, and objectAs
  // recovers its concrete type.
  root.set("12345", Value(std::static_pointer_cast<ValueObject>(wallet)));
  auto dict = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedData(root));
  ASSERT_TRUE(dict);
  ASSERT_TRUE((*dict)["12345"].objectAs<TestWallet>());
  EXPECT_EQ((*dict)["12345"].objectAs<TestWallet>()->list.size(), 3u);
}

TEST_F(KeyedArchiverTest, WhatCannotBeArchivedGivesAnEmptyArchive) {
  std::string error;
  Value withPlainObject = Value::emptyArray();
  withPlainObject.push(Value(std::static_pointer_cast<ValueObject>(std::make_shared<NotCodable>())));
  // An empty Data signals failure, and error receives a message naming the class that could not be
  // encoded.
  EXPECT_TRUE(KeyedArchiver::archivedData(withPlainObject, &error).empty());
  EXPECT_NE(error.find("NotCodable"), std::string::npos);

  auto loop = std::make_shared<TestLoop>();
  loop->self = loop;
  EXPECT_TRUE(KeyedArchiver::archivedData(loop, &error).empty());

  Value deep;
  // The loop runs kMaxDepth + 2 times, wrapping a null Value in that many arrays, so the tree is
  // deeper than kMaxDepth whether or not the limit counts the root.
  for (int i = 0; i <= KeyedArchiver::kMaxDepth + 1; ++i) {
    Value outer = Value::emptyArray();
    outer.push(deep);
    deep = outer;
  }
  EXPECT_TRUE(KeyedArchiver::archivedData(deep).empty());
}

TEST_F(KeyedArchiverTest, DecodingChecksKindsAndWidths) {
  struct Case {
    Value stored;
    bool ok;
    int32_t n;
  };
  // decodeInt32ForKey must accept only integers or bools within int32 range. uint32 2147483647
  // fits, but 2147483648 is one past INT32_MAX; int64 -2147483648 is INT32_MIN, and -2147483649 is
  // one below it. A stored null reads as an absent key and gives 0 without failing.
  const Case cases[] = {
      {Value(int8_t(-3)), true, -3},
      {Value(uint32_t(2147483647u)), true, 2147483647},
      {Value(int64_t(-2147483648LL)), true, INT32_MIN},
      {Value(true), true, 1},
      {Value(uint32_t(2147483648u)), false, 0},  // too wide
      {Value(int64_t(-2147483649LL)), false, 0},
      {Value(1.5), false, 0},   // not an integer
      {Value("12"), false, 0},  // not a number
      {Value(), true, 0},       // null reads as missing
  };
  for (const auto& c : cases) {
    auto narrow = std::make_shared<TestNarrow>();
    narrow->value = c.stored;
    Data archive = KeyedArchiver::archivedData(narrow);
    ASSERT_FALSE(archive.empty());
    auto back = KeyedUnarchiver::unarchiveObjectOfClass<TestNarrow>(archive);
    // A rejected value makes the whole unarchive return null, not just a zeroed field.
    EXPECT_EQ(back != nullptr, c.ok) << c.stored.description();
    if (back) {
      EXPECT_EQ(back->n, c.n);
    }
  }

  // A text where the class expects data, and an object of another class, fail the whole result.
  auto wrong = std::make_shared<TestWallet>();
  wrong->owner = ticket("x", 1);
  Data archive = KeyedArchiver::archivedData(wrong);
  // Re-registering the name TestTicket to build a TestWallet makes the nested owner decode as a
  // wallet, which the class-checked owner decode rejects. The mapping is restored afterwards so
  // later tests see the normal registration.
  registerCodingClass<TestWallet>("TestTicket");  // the nested object now decodes as a wallet
  std::string error;
  EXPECT_FALSE(KeyedUnarchiver::unarchiveObject(archive, &error));
  EXPECT_FALSE(error.empty());
  registerCodingClass<TestTicket>("TestTicket");
}

TEST_F(KeyedArchiverTest, HostileArchivesAreRefused) {
  Data good = KeyedArchiver::archivedData(sampleWallet());
  ASSERT_TRUE(KeyedUnarchiver::unarchiveObject(good));

  // Every truncation fails cleanly.
  for (size_t n = 0; n < good.size(); ++n) {
    // Every strict prefix, including the empty one, must fail; no prefix may parse as a complete
    // archive.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObject(ByteView(good.data(), n))) << n;
  }

  // Prepends the six-byte header that the bad-magic and version cases vary, so each body tests one
  // malformed element behind that header.
  auto withHeader = [](std::initializer_list<uint8_t> body) {
    Data d{'T', 'W', 'K', 'A', 0, 1};
    d.insert(d.end(), body);
    return d;
  };
  struct Case {
    const char* what;
    Data bytes;
  };
  const Case cases[] = {
      {"bad magic", Data{'T', 'W', 'K', 'B', 0, 1, 0}},
      {"version 0", Data{'T', 'W', 'K', 'A', 0, 0, 0}},
      {"future version", Data{'T', 'W', 'K', 'A', 0, 2, 0}},
      {"trailing bytes", withHeader({0x00, 0x00})},
      {"unknown type", withHeader({0x7F})},
      {"huge string length", withHeader({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
      {"huge array count", withHeader({0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x00})},
      {"huge dictionary count", withHeader({0x31, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00})},
      {"invalid UTF-8", withHeader({0x20, 0, 0, 0, 2, 0xC3, 0x28})},
      {"surrogate in UTF-8", withHeader({0x20, 0, 0, 0, 3, 0xED, 0xA0, 0x80})},
      {"repeated dictionary key", withHeader({0x31, 0, 0, 0, 2, 0x00, 0x01, 0x00, 0x02})},
      {"unknown class", withHeader({0x40, 0, 3, 'F', 'o', 'o', 0, 0, 0, 0})},
      {"empty class name", withHeader({0x40, 0, 0, 0, 0, 0, 0})},
      {"repeated coding key", withHeader({0x40, 0, 10, 'T', 'e', 's', 't', 'N',  'a', 'r', 'r', 'o', 'w',
                                          0,    0, 0,  2,   0,   1,   'n', 0x00, 0,   1,   'n', 0x00})},
  };
  // Each malformed input must both fail and leave a nonempty error.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObject(c.bytes, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }

  // Nesting beyond the limit is refused without exhausting the stack.
  Data deep{'T', 'W', 'K', 'A', 0, 1};
  // Builds 100000 nested one-element arrays closed by one final byte. The unarchiver must stop at
  // its depth limit rather than recurse that deep.
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {0x30, 0, 0, 0, 1});
  deep.push_back(0x00);
  EXPECT_FALSE(KeyedUnarchiver::unarchiveObject(deep));

  // Random damage never crashes (the sanitizers watch); results may or may not decode.
  Random random(20260101);
  for (int round = 0; round < 2000; ++round) {
    Data damaged = good;
    int flips = 1 + static_cast<int>(random.uniform(4));
    // Flips land only after the first six bytes, so the header stays as written and the damage
    // reaches the body. Each result is discarded, since only crashing matters.
    for (int k = 0; k < flips; ++k)
      damaged[6 + random.uniform(static_cast<uint32_t>(damaged.size() - 6))] ^=
          static_cast<uint8_t>(1 + random.uniform(255));
    (void)KeyedUnarchiver::unarchiveObject(damaged);
  }
}

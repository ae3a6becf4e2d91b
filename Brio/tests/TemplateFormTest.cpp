// The template form: integer widths, the error classes and texts, the field search and skipping,
// the two writers, and bounded reading of hostile input.

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "Brio/PackUvo.h"
#include "Brio/tarn/FixedBufferWriter.h"
#include "Brio/tests/BrioTestSupport.h"

using namespace brio_test;

namespace {

Reader readerOver(const std::vector<char>& bytes) {
  return Reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Runs f and returns the dynamic type name and text of what it raised ("" when nothing).
std::pair<std::string, std::string> raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const tarn::BrioDecodeMismatch& e) {
    return {"Mismatch", e.what()};
  } catch (const tarn::BrioDecodeRequireNotExist& e) {
    return {"RequireNotExist", e.what()};
  } catch (const tarn::BrioDecodeInvalidValue& e) {
    return {"InvalidValue", e.what()};
  } catch (const tarn::BrioDecodeException& e) {
    return {"DecodeException", e.what()};
  } catch (const tarn::BrioNotEnoughBuff& e) {
    return {"NotEnoughBuff", e.what()};
  } catch (const std::exception& e) {
    return {typeid(e).name(), e.what()};
  }
  return {"", ""};
}

template <typename T>
std::function<void(Reader&)> readAs(uint8_t tag) {
  return [tag](Reader& r) {
    T value{};
    r.read(value, tag, true);
  };
}

}  // namespace

TEST(TemplateWrite, IntegersTakeTheSmallestWidth) {
  struct Case {
    long long value;
    const char* hex;
  } cases[] = {
      {0, "0C"},
      {1, "00 01"},
      {-1, "00 FF"},
      {127, "00 7F"},
      {128, "01 00 80"},
      {-128, "00 80"},
      {-129, "01 FF 7F"},
      {32767, "01 7F FF"},
      {-32768, "01 80 00"},
      {32768, "02 00 00 80 00"},
      {-32769, "02 FF FF 7F FF"},
      {2147483647, "02 7F FF FF FF"},
      {2147483648LL, "03 00 00 00 00 80 00 00 00"},
      {INT64_MIN, "03 80 00 00 00 00 00 00 00"},
  };
  for (const auto& c : cases) {
    Writer w;
    w.write(c.value, 0);
    EXPECT_EQ(hex(w), c.hex) << c.value;
    // Read back at 64 bits whatever width was written.
    std::vector<char> golden = chars(c.hex);
    Reader r = readerOver(golden);
    long long back = 99;
    r.read(back, 0, true);
    EXPECT_EQ(back, c.value);
  }
  // Zero is the head alone at every width; unsigned values are written by their numeric value.
  Writer w;
  w.write(char(0), 0);
  w.write(short(0), 1);
  w.write(0, 2);
  w.write(0LL, 3);
  w.write(static_cast<unsigned char>(200), 4);
  w.write(static_cast<unsigned short>(40000), 5);
  w.write(true, 6);
  EXPECT_EQ(hex(w), "0C 1C 2C 3C 41 00 C8 52 00 00 9C 40 60 01");
}

TEST(TemplateWrite, StringsHeadsAndFloats) {
  Writer w;
  w.write(std::string(), 0);
  w.write(std::string(255, 'a'), 14);
  EXPECT_EQ(hex(w.buffer(), 5), "06 00 E6 FF 61");
  Writer w256;
  w256.write(std::string(256, 'a'), 15);
  EXPECT_EQ(hex(w256.buffer(), 7), "F7 0F 00 00 01 00 61");
  EXPECT_EQ(w256.length(), 256u + 6);
  Writer f;
  f.write(0.0f, 1);
  EXPECT_EQ(hex(f), "14 00 00 00 00");
}

// Only std::vector<char> is a byte array; vectors of unsigned or signed chars are lists whose elements go
// out through their own writes (an unsigned char as a short), and are read back the same way.
TEST(TemplateWrite, OnlyCharVectorsAreByteArrays) {
  Writer bytes;
  bytes.write(std::vector<char>{1, 2}, 0);
  EXPECT_EQ(hex(bytes), "0D 00 00 02 01 02");
  Writer unsignedChars;
  unsignedChars.write(std::vector<unsigned char>{1, 200}, 0);
  EXPECT_EQ(hex(unsignedChars), "09 00 02 00 01 01 00 C8");
  Writer signedChars;
  signedChars.write(std::vector<signed char>{1, -1}, 0);
  EXPECT_EQ(hex(signedChars), "09 00 02 00 01 00 FF");

  std::vector<char> list = chars("09 00 02 00 01 01 00 C8");
  Reader r = readerOver(list);
  std::vector<unsigned char> back;
  r.read(back, 0, true);
  EXPECT_EQ(back, (std::vector<unsigned char>{1, 200}));
  std::vector<char> signedList = chars("09 00 02 00 01 00 FF");
  Reader rs = readerOver(signedList);
  std::vector<signed char> signedBack;
  rs.read(signedBack, 0, true);
  EXPECT_EQ(signedBack, (std::vector<signed char>{1, -1}));
  // A byte array is not a list of unsigned chars.
  std::vector<char> simple = chars("0D 00 00 02 01 02");
  EXPECT_EQ(raised([&] {
              Reader rb = readerOver(simple);
              readAs<std::vector<unsigned char>>(0)(rb);
            }).first,
            "Mismatch");
}

TEST(TemplateRead, TwoByteHeadWithSmallTagIsThatTag) {
  std::vector<char> golden = chars("F0 03 05");
  Reader r = readerOver(golden);
  int v = 0;
  r.read(v, 3, true);
  EXPECT_EQ(v, 5);
}

TEST(TemplateRead, DecodeErrorsCarryTheirClassAndText) {
  struct Case {
    const char* hex;
    std::function<void(Reader&)> read;
    const char* kind;
    const char* text;
  } cases[] = {
      {"", readAs<char>(0), "RequireNotExist", "require field not exist, tag: 0."},
      {"", readAs<int>(4), "RequireNotExist", "require field not exist, tag: 4"},
      {"03 00 00 00 00 00 00 00 01", readAs<int>(0), "Mismatch", "read 'Int32' type mismatch, tag: 0, get type: 3."},
      {"01 01 00", readAs<char>(0), "Mismatch", "read 'Char' type mismatch, tag: 0, get type: 1."},
      {"02 00 01 00 00", readAs<short>(0), "Mismatch", "read 'Short' type mismatch, tag: 0, get type: 2."},
      {"04 3F 80 00 00", readAs<long long>(0), "Mismatch", "read 'Int64' type mismatch, tag: 0, get type: 4."},
      {"00 01", readAs<float>(0), "Mismatch", "read 'Float' type mismatch, tag: 0, get type: 0."},
      {"00 01", readAs<std::string>(0), "Mismatch", "read 'string' type mismatch, tag: 0, get type: 0."},
      {"07 80 00 00 00", readAs<std::string>(0), "InvalidValue", "invalid string size, tag: 0, size: -2147483648"},
      {"07 06 40 00 01", readAs<std::string>(0), "InvalidValue", "invalid string size, tag: 0, size: 104857601"},
      {"09 0C", readAs<std::map<int, int>>(0), "Mismatch", "read 'map' type mismatch, tag: 0, get type: 9."},
      {"08 00 FF", readAs<std::map<int, int>>(0), "InvalidValue", "invalid map, tag: 0, size: -1"},
      {"08 0C", readAs<std::vector<int>>(0), "Mismatch", "read 'vector' type mismatch, tag: 0, get type: 8."},
      {"09 00 FF", readAs<std::vector<int>>(0), "InvalidValue", "invalid size, tag: 0, type: 9, size: -1"},
      {"09 00 FF", readAs<std::vector<char>>(0), "InvalidValue", "invalid size, tag: 0, type: 9, size: -1"},
      {"00 01", readAs<std::vector<char>>(0), "Mismatch", "type mismatch, tag: 0, type: 0"},
      {"0D 01 00 01", readAs<std::vector<char>>(0), "Mismatch", "type mismatch, tag: 0, type: 13, 1"},
      {"0D 00 00 FF", readAs<std::vector<char>>(0), "InvalidValue", "invalid size, tag: 0, type: 13, 0, size: -1"},
      {"00 01", readAs<Inner>(0), "Mismatch", "read 'struct' type mismatch, tag: 0, get type: 0."},
      {"02 00 01", readAs<int>(0), "DecodeException", "buffer overflow when peekBuf, over 3."},
      {"0A 1E", readAs<Inner>(0), "Mismatch", "skipField with invalid type, type value:14."},
      {"0A 1D 01 00 01", readAs<Inner>(0), "Mismatch", "skipField with invalid type, type value: 13, 1."},
      // The end head of a nested record cut off by the end of the input.
      {"0A 00 07", readAs<Inner>(0), "DecodeException", "buffer overflow when peekBuf, over 3."},
      // A required field whose search runs into a truncated field: the truncation is swallowed.
      {"26 05 61", readAs<int>(3), "RequireNotExist", "require field not exist, tag: 3"},
  };
  for (const auto& c : cases) {
    std::vector<char> golden = chars(c.hex);
    Reader r = readerOver(golden);
    auto [kind, text] = raised([&] { c.read(r); });
    EXPECT_EQ(kind, c.kind) << c.hex;
    EXPECT_EQ(text, c.text) << c.hex;
  }
}

TEST(TemplateRead, FieldSearchGoesForwardAndStopsAtGreaterTagsAndStructEnds) {
  // tag 1 = 1, tag 3 = 3: tag 2 is absent and tag 3 is still found.
  std::vector<char> golden = chars("10 01 30 03");
  Reader r = readerOver(golden);
  int one = 0, two = 42, three = 0;
  r.read(one, 1, true);
  r.read(two, 2, false);
  r.read(three, 3, true);
  EXPECT_EQ(one, 1);
  EXPECT_EQ(two, 42);
  EXPECT_EQ(three, 3);

  // Tag 0 right before the end of a record is absent, not an empty field.
  std::vector<char> empty = chars("0A 0B 1C");
  Reader e = readerOver(empty);
  Inner inner;
  inner.value = 9;
  e.read(inner, 0, true);
  EXPECT_EQ(inner.value, 0);
  int after = 7;
  e.read(after, 1, true);
  EXPECT_EQ(after, 0);

  // Unsigned optional fields that are absent keep their value.
  unsigned int kept = 0x80000001u;
  e.read(kept, 9, false);
  EXPECT_EQ(kept, 0x80000001u);
}

TEST(TemplateRead, NestedRecordSkipsFieldsOfNewerPeers) {
  // Outer tag 0: a record holding value 7 and then fields the reader does not know (a record, a
  // map, a list, a byte array); outer tag 1 = 5 follows it.
  std::vector<char> golden =
      chars("0A 00 07 1A 00 01 0B 28 00 01 06 01 6B 10 01 39 00 02 00 01 00 02 4D 00 00 01 AB 0B 10 05");
  Reader r = readerOver(golden);
  Inner inner;
  r.read(inner, 0, true);
  int next = 0;
  r.read(next, 1, true);
  EXPECT_EQ(inner.value, 7);
  EXPECT_EQ(next, 5);
  EXPECT_EQ(r.cursor(), r.length());
}

TEST(TemplateRead, ContainersAfterFailuresAndResizes) {
  // A negative count leaves the map as it was.
  std::map<std::string, int> m{{"old", 1}};
  std::vector<char> negative = chars("08 00 FF");
  Reader r1 = readerOver(negative);
  EXPECT_THROW(r1.read(m, 0, true), tarn::BrioDecodeInvalidValue);
  EXPECT_EQ(m, (std::map<std::string, int>{{"old", 1}}));
  // A valid count clears it, even when a later entry fails.
  std::vector<char> cut = chars("08 00 02 06 01 61 10 01");
  Reader r2 = readerOver(cut);
  EXPECT_THROW(r2.read(m, 0, true), tarn::BrioDecodeRequireNotExist);
  EXPECT_EQ(m, (std::map<std::string, int>{{"a", 1}}));
  // A repeated key keeps its first value.
  std::vector<char> repeated = chars("08 00 02 06 01 61 10 01 06 01 61 10 02");
  Reader r3 = readerOver(repeated);
  r3.read(m, 0, true);
  EXPECT_EQ(m, (std::map<std::string, int>{{"a", 1}}));
  // A vector of 5 read with a count of 2 holds the 2 elements read.
  std::vector<int> v{9, 9, 9, 9, 9};
  std::vector<char> two = chars("09 00 02 00 05 0C");
  Reader r4 = readerOver(two);
  r4.read(v, 0, true);
  EXPECT_EQ(v, (std::vector<int>{5, 0}));
  // A byte array written as a list of 8-bit integers reads back as the same bytes.
  std::vector<char> list = chars("09 00 03 00 01 0C 00 FF");
  Reader r5 = readerOver(list);
  std::vector<char> b;
  r5.read(b, 0, true);
  EXPECT_EQ(b, (std::vector<char>{1, 0, -1}));
  // A string is replaced only once all of its bytes were read.
  std::string s = "kept";
  std::vector<char> shortString = chars("06 05 61 62");
  Reader r6 = readerOver(shortString);
  EXPECT_THROW(r6.read(s, 0, true), tarn::BrioDecodeException);
  EXPECT_EQ(s, "kept");
}

TEST(TemplateRead, HostileCountsAndNestingStayBounded) {
  // A list count of 2^31-1 in 8 bytes: storage is taken only for what the input can hold, and
  // the read fails as it would at the first absent element.
  std::vector<char> hugeList = chars("09 02 7F FF FF FF 00 01");
  Reader r1 = readerOver(hugeList);
  std::vector<long long> v;
  EXPECT_EQ(raised([&] { r1.read(v, 0, true); }).second, "require field not exist, tag: 0");
  EXPECT_LE(v.size(), hugeList.size());
  // The same for a byte array given as a list.
  Reader r1b = readerOver(hugeList);
  std::vector<char> listBytes;
  EXPECT_EQ(raised([&] { r1b.read(listBytes, 0, true); }).second, "require field not exist, tag: 0.");
  EXPECT_LE(listBytes.size(), hugeList.size());
  // A byte-array length beyond the input fails before anything is allocated.
  std::vector<char> hugeBytes = chars("0D 00 02 7F FF FF FF 01");
  Reader r2 = readerOver(hugeBytes);
  std::vector<char> b{7};
  EXPECT_EQ(raised([&] { r2.read(b, 0, true); }).second, "buffer overflow when peekBuf, over 8.");
  EXPECT_EQ(b, std::vector<char>{7});
  // A string length within the limit but beyond the input.
  std::vector<char> longString = chars("07 00 10 00 00 61");
  Reader r3 = readerOver(longString);
  std::string s;
  EXPECT_EQ(raised([&] { r3.read(s, 0, true); }).first, "DecodeException");
  // Nesting far beyond any real record fails cleanly instead of exhausting the stack, whether
  // read or skipped.
  std::vector<char> deep(100000, '\x1A');
  deep[0] = '\x0A';
  Reader r4 = readerOver(deep);
  EXPECT_EQ(raised([&] {
              Inner i;
              r4.read(i, 0, true);
            }).first,
            "DecodeException");
  struct Outer : tarn::BrioStructBase {
    Inner inner;
    void readFrom(Reader& in) { in.read(inner, 0, true); }
  } outer;
  EXPECT_EQ(UnpackUvo(deep.data(), static_cast<int32_t>(deep.size()), outer), -1);
  std::vector<char> deepLists;
  for (int k = 0; k < 50000; ++k) {
    deepLists.push_back('\x09');
    deepLists.push_back('\x00');
    deepLists.push_back('\x01');
  }
  Reader r5 = readerOver(deepLists);
  int absent = 3;
  r5.read(absent, 1, false);  // searching skips the nested lists and gives up, as absent
  EXPECT_EQ(absent, 3);
  // Skips only move forward: a negative simple-list length or a string length that would wrap
  // the cursor ends the search with the field absent.
  for (const char* hostile : {"0D 00 00 FF 1C", "07 FF FF FF FC 1C", "0D 00 02 FF FF FF FF 1C"}) {
    std::vector<char> bytes = chars(hostile);
    Reader r = readerOver(bytes);
    int value = 11;
    r.read(value, 1, false);
    EXPECT_EQ(value, 11) << hostile;
    EXPECT_LE(r.cursor(), r.length());
  }
}

TEST(TemplateWrite, GrowingWriterDoublesWhatItIsAskedFor) {
  tarn::BufferWriter w;
  EXPECT_EQ(w.capacity(), 0u);
  uint8_t head = 0x0C;
  w.writeBytes(&head, 1);
  EXPECT_EQ(w.capacity(), 2u);
  w.writeBytes(&head, 1);
  EXPECT_EQ(w.capacity(), 2u);
  std::vector<char> block(998, 'x');
  w.writeBytes(block.data(), static_cast<uint32_t>(block.size()));
  EXPECT_EQ(w.length(), 1000u);
  EXPECT_EQ(w.capacity(), 2000u);
  EXPECT_EQ(w.buffer()[0], 0x0C);
  w.reserve(1500);
  EXPECT_EQ(w.capacity(), 2000u);
}

TEST(TemplateWrite, FixedWriterFillsExactlyAndRefusesOneByteMore) {
  brio_test::Example e;
  e.abc = "abc";
  Writer sizing;
  e.writeTo(sizing);
  const uint32_t size = sizing.length();

  std::vector<char> exact(size);
  tarn::BrioOutputStream<tarn::FixedBufferWriter> fits(exact.data(), size);
  e.writeTo(fits);
  EXPECT_EQ(fits.length(), size);

  std::vector<char> small(size - 1);
  tarn::BrioOutputStream<tarn::FixedBufferWriter> tooSmall(small.data(), size - 1);
  EXPECT_EQ(raised([&] { e.writeTo(tooSmall); }),
            std::make_pair(std::string("NotEnoughBuff"), std::string("not enough buffer")));
  EXPECT_LT(tooSmall.length(), size);
}

TEST(TemplateWrite, OverlongStringIsRefusedBeforeAnythingIsAppended) {
  const std::string huge(104857601, 'z');
  Writer grow;
  EXPECT_EQ(raised([&] { grow.write(huge, 3); }),
            std::make_pair(std::string("InvalidValue"), std::string("invalid string size, tag: 3, size: 104857601")));
  EXPECT_EQ(grow.length(), 0u);
  char buffer[16];
  tarn::BrioOutputStream<tarn::FixedBufferWriter> fixed(buffer, sizeof buffer);
  EXPECT_THROW(fixed.write(huge, 3), tarn::BrioDecodeInvalidValue);
  EXPECT_EQ(fixed.length(), 0u);
  // Exactly at the limit passes.
  Writer limit;
  limit.write(std::string(104857600, 'z'), 3);
  EXPECT_EQ(limit.length(), 104857600u + 5);
}

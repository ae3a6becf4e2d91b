#pragma once
// Helpers and sample records shared by the Brio tests.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Brio/BrioError.h"
#include "Brio/BrioLogger.h"
#include "Brio/BrioObjectV2.h"
#include "Brio/tarn/BrioInputStream.h"
#include "Brio/tarn/BrioOutputStream.h"
#include "Brio/tarn/BrioStructBase.h"
#include "Brio/tarn/BufferReader.h"
#include "Brio/tarn/BufferWriter.h"
#include "platform/foundation/Data.h"

namespace brio_test {

// The reason of the BrioError that f throws; "(none)" when it throws none.
inline std::string brioErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const BrioError& e) {
    return e.reason();
  }
  return "(none)";
}

// The text of the exception that f throws; empty when it throws none.
inline std::string exceptionTextOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Bytes from hex text with spaces ("0C 10 FF").
inline platform::Data bytes(std::string hex) {
  std::erase(hex, ' ');
  auto data = platform::dataFromHex(hex);
  EXPECT_TRUE(data.has_value()) << hex;
  return data.value_or(platform::Data{});
}
inline std::vector<char> chars(const std::string& hex) {
  platform::Data d = bytes(hex);
  return std::vector<char>(d.begin(), d.end());
}
// Upper-case hex with a space between bytes.
inline std::string hex(const void* data, size_t size) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    if (i) text += ' ';
    text += digits[p[i] >> 4];
    text += digits[p[i] & 15];
  }
  return text;
}
inline std::string hex(const platform::Data& d) {
  return hex(d.data(), d.size());
}
inline std::string hex(const std::vector<char>& d) {
  return hex(d.data(), d.size());
}
template <typename W>
std::string hex(const tarn::BrioOutputStream<W>& out) {
  return hex(out.buffer(), out.length());
}

using Writer = tarn::BrioOutputStream<tarn::BufferWriter>;
using Reader = tarn::BrioInputStream<tarn::BufferReader>;

// Collects the lines written through BrioLogger while alive.
class CapturingLogger : public BrioLogger {
 public:
  struct Line {
    int level;
    std::string file, function;
    int line;
    std::string message;
  };
  void log(int level, const char* file, const char* function, int line, const std::string& message) override {
    lines.push_back({level, file, function, line, message});
  }
  std::vector<Line> lines;
};

// Template-form sample structures.
struct Inner : tarn::BrioStructBase {
  int value = 0;
  static std::string className() { return "Test.Inner"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& out) const {
    out.write(value, 0);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& in) {
    value = 0;
    in.read(value, 0, false);
  }
};

// Fields 0, 1, 2, 3 and 20 of the first worked example, all required.
struct Example : tarn::BrioStructBase {
  int zero = 0;
  int minusOne = 0;
  std::string abc;
  std::vector<char> bytes;
  int big = 0;
  static std::string className() { return "Test.Example"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& out) const {
    out.write(zero, 0);
    out.write(minusOne, 1);
    out.write(abc, 2);
    out.write(bytes, 3);
    out.write(big, 20);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& in) {
    in.read(zero, 0, true);
    in.read(minusOne, 1, true);
    in.read(abc, 2, true);
    in.read(bytes, 3, true);
    in.read(big, 20, true);
  }
};

}  // namespace brio_test

// Object-form sample records.
class ExampleRecord : public BrioObjectV2 {
 public:
  int32_t zero = 0;
  int32_t minusOne = 0;
  std::string abc;
  platform::Data bytes;
  int32_t big = 0;
  BRIO_OBJECT(ExampleRecord, BrioObjectV2, "Test.ExampleRecord", BRIO_FIELD(0, r, zero), BRIO_FIELD(1, r, minusOne),
              BRIO_FIELD(2, r, abc), BRIO_FIELD(3, r, bytes), BRIO_FIELD(20, r, big))
};

class InnerRecord : public BrioObjectV2 {
 public:
  int32_t value = 0;
  BRIO_OBJECT(InnerRecord, BrioObjectV2, "Test.Inner", BRIO_FIELD(0, o, value))
};

/*
 * Makes the store's failure paths reachable on demand: encoding fails for the text "unencodable",
 * decoding throws for "T:throw", and any payload without the "T:" prefix is refused.
 */
#pragma once
// A stored object for the tests: its payload is a text.

#include <memory>
#include <optional>
#include <string>

#include "crashreport/persist/AnalyticsPersistObject.h"
#include "crashreport/protocol/AnaNSObjTransToBrioBufferProtocol.h"

class TestRecord : public AnalyticsPersistObject {
 public:
  static constexpr int32_t kType = 77;

  TestRecord() { type = kType; }
  // Priority defaults to 1, a head priority in AnaDataPersistQueue.
  explicit TestRecord(std::string text, int32_t recordPriority = 1) : text(std::move(text)) {
    type = kType;
    priority = recordPriority;
  }
  std::optional<platform::Data> encodeData() const override {
    if (text == "unencodable") return std::nullopt;
    return platform::dataFromString("T:" + text);
  }
  // rfind at position 0 tests for the prefix. The text is everything after the two-character "T:",
  // so "T:one" gives "one".
  bool setEncodeData(platform::ByteView data) override {
    std::string payload = platform::stringFromData(data);
    if (payload.rfind("T:", 0) != 0) return false;
    // The throw lets the store's handling of a decoder exception be tested: such a row is deleted
    // on read.
    if (payload == "T:throw") throw std::runtime_error("bad record");
    text = payload.substr(2);
    return true;
  }
  std::string className() const override { return "TestRecord"; }

  std::string text;
};

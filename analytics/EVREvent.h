#pragma once
// EVREvent: the base of every analytics event: creation time, session id and the JSON text with
// the common header ("ts", "si", "idx", "sv", "ut", "ch", "mc", "cui", "cav", "ui", "ifa", "ifv",
// "et", "ky") followed by the type's own keys. Header values are read when the text is made.

#include <cstdint>
#include <memory>
#include <string>

#include "analytics/EVREventProtocol.h"

class EVREvent : public EVREventProtocol {
 public:
  // Type number of the error event, the one kind exempt from the length limit.
  static constexpr int32_t kErrorType = 3;

  EVREvent();
  ~EVREvent() override = default;

  int32_t getType() const override { return 0; }
  void encode(platform::Value&) override {}

  // The event as JSON text; every call takes the next sequence number ("idx"). Empty (with a log
  // line) when the event holds a value JSON cannot carry.
  std::string toJsonString();

  uint32_t ts() const { return ts_; }
  void setTs(uint32_t v) { ts_ = v; }
  uint32_t sid() const { return sid_; }
  void setSid(uint32_t v) { sid_ = v; }

  // The next "idx" to be written (the process's sequence starts at 1).
  static int64_t nextSequenceNumber();
  static void resetSequenceForTesting();

 private:
  uint32_t ts_ = 0;
  uint32_t sid_ = 0;
};

using EVREventPtr = std::shared_ptr<EVREvent>;

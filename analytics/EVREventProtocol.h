#pragma once
// EVREventProtocol: what every analytics event answers: its type number, and its own keys added
// to the JSON object being built.

#include <cstdint>

#include "platform/foundation/Value.h"

class EVREventProtocol {
 public:
  virtual ~EVREventProtocol() = default;
  virtual int32_t getType() const = 0;
  virtual void encode(platform::Value& json) = 0;
};

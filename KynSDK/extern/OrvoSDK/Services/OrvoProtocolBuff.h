#pragma once
// A wire object of the account services: it appends its request packet to a buffer and reads a
// reply packet from a moving position.

#include <cstdint>

#include "platform/foundation/Data.h"

class OrvoProtocolBuff {
 public:
  virtual ~OrvoProtocolBuff() = default;
  // Appends the request packet; 0 on success, -1 when the fields do not fit the wire format.
  virtual int32_t encode(platform::Data& buffer) = 0;
  // Reads one reply packet, advancing the position and lowering the count; 0 or -1.
  virtual int32_t decode(const uint8_t** cursor, int32_t* left) = 0;
};

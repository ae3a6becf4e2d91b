#pragma once
// Big-endian reads over a moving position and a remaining-byte count, as the account services'
// reply decoders use them: every read first checks what remains and fails without moving.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class OrvoServiceReader {
 public:
  OrvoServiceReader(const uint8_t** cursor, int32_t* left) : cursor_(cursor), left_(left) {}

  bool u8(uint8_t& value);
  bool u16(uint16_t& value);
  bool u32(uint32_t& value);
  bool u64(uint64_t& value);
  // Exactly `count` bytes.
  bool bytes(platform::Data& value, int32_t count);
  bool skip(int32_t count);
  // `count` bytes as UTF-8 text: absent when they are not valid UTF-8 (the bytes are still used).
  bool text(std::optional<std::string>& value, int32_t count);
  int32_t left() const { return *left_; }

 private:
  const uint8_t** cursor_;
  int32_t* left_;
};

// Appends a big-endian u64.
void orvoServiceAppendU64(platform::Data& out, uint64_t value);

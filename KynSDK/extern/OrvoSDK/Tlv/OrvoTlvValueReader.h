#pragma once
// Reads one TLV value (the tag already read) out of a reply body.
//
// begin() reads the value length L (2 bytes of the list), checks that L bytes remain in the list
// and lowers the list's count by L. The fields are then read against a value counter of L bytes;
// finish() moves the list cursor to the end of the value, whatever the fields left unread, so the
// next TLV is read from where it starts.

#include <cstdint>
#include <string>

#include "platform/foundation/Data.h"

class OrvoTlvValueReader {
 public:
  // False when fewer than 2 bytes remain for the length (nothing consumed), or when the value is
  // longer than what remains (the 2 length bytes are then consumed).
  bool begin(const uint8_t** cursor, int32_t* left);
  uint16_t length() const { return length_; }
  // Bytes of the value not read yet.
  int32_t remaining() const { return counter_; }

  bool u8(uint8_t& value);
  bool i8(int8_t& value);
  bool u16(uint16_t& value);
  bool u32(uint32_t& value);
  // Exactly `count` bytes.
  bool fixed(platform::Data& value, int32_t count);
  // A u16 byte count, then the bytes.
  bool bytes16(platform::Data& value);
  // A u16 (or u8) byte count, then text; bytes not valid in the encoding give an empty text.
  bool text16(std::string& value, bool asciiOnly = false);
  bool text8(std::string& value, bool asciiOnly = false);
  bool text(std::string& value, int32_t count, bool asciiOnly = false);
  // A u16 reserved length, then that many bytes skipped.
  bool skip16();
  bool skip(int32_t count);

  // Moves the list cursor to the end of the value.
  void finish(const uint8_t** cursor) const { *cursor = start_ + length_; }

 private:
  const uint8_t* start_ = nullptr;
  const uint8_t* p_ = nullptr;
  int32_t counter_ = 0;
  uint16_t length_ = 0;
};

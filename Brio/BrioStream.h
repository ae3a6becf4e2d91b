#pragma once
// BrioStream: base of the object form's input and output streams: a byte buffer, its size (input
// length or output capacity) and a cursor (read position or bytes written).

#include <cstdint>
#include <string>

#include "platform/foundation/Data.h"

class BrioStream {
 public:
  virtual ~BrioStream() = default;

  const uint8_t* streamBuffer() const { return streamBuffer_; }
  int32_t streamSize() const { return streamSize_; }
  int32_t cursor() const { return cursor_; }
  void setCursor(int32_t cursor) { cursor_ = cursor; }

  // "<bytes before> ^cursor <bytes after>", each part as a byte-array description.
  std::string description() const;

  // The phone's text of a byte array: "<0c10ff26 0361>" (hex, a space after every 4 bytes).
  static std::string dataDescription(platform::ByteView bytes);

 protected:
  // Bytes the description covers: the whole input, or what was written.
  virtual int32_t originLength() const = 0;

  const uint8_t* streamBuffer_ = nullptr;
  int32_t streamSize_ = 0;
  int32_t cursor_ = 0;
};

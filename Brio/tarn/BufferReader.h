#pragma once
// tarn::BufferReader: a read cursor over bytes that the caller owns and keeps alive. The cursor
// only moves forward and never passes the end of the bytes.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Brio/tarn/BrioException.h"

namespace tarn {

class BufferReader {
 public:
  BufferReader() = default;
  BufferReader(const char* buffer, uint32_t length) : buffer_(buffer), length_(length) {}

  // Reads the given bytes from their start.
  void setBuffer(const char* buffer, uint32_t length) {
    buffer_ = buffer;
    length_ = length;
    cursor_ = 0;
  }
  void setBuffer(const std::vector<char>& bytes) { setBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())); }

  // Copies count bytes that start offset bytes behind the cursor; the cursor does not move.
  // Raises the buffer overflow when they are not all inside the bytes, copying nothing.
  void peekBuf(void* destination, uint32_t count, uint32_t offset = 0) const {
    if (static_cast<uint64_t>(cursor_) + offset + count > length_) throwOverflow();
    if (count) std::memcpy(destination, buffer_ + cursor_ + offset, count);
  }

  // Moves the cursor forward by count bytes; raises the buffer overflow, without moving, when
  // that would pass the end.
  void skipBytes(uint64_t count) {
    if (cursor_ + count > length_) throwOverflow();
    cursor_ += static_cast<uint32_t>(count);
  }
  // Moves the cursor over bytes already checked to be there (count <= remaining()).
  void advance(uint32_t count) { cursor_ += count; }

  const char* buffer() const { return buffer_; }
  uint32_t length() const { return length_; }
  uint32_t cursor() const { return cursor_; }
  uint32_t remaining() const { return length_ - cursor_; }
  // Pointer to the byte under the cursor (valid while remaining() > 0).
  const char* current() const { return buffer_ + cursor_; }

  [[noreturn, gnu::noinline, gnu::cold]] void throwOverflow() const {
    throw BrioDecodeException(brioFormat("buffer overflow when peekBuf, over %u.", length_));
  }

 private:
  const char* buffer_ = nullptr;
  uint32_t length_ = 0;
  uint32_t cursor_ = 0;
};

}  // namespace tarn

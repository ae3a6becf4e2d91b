#pragma once
// tarn::FixedBufferWriter: appends into a byte array of the caller's, of fixed capacity. An append
// that would not fit raises tarn::BrioNotEnoughBuff and writes nothing of that append.

#include <cstdint>
#include <cstring>

#include "Brio/tarn/BrioException.h"

namespace tarn {

class FixedBufferWriter {
 public:
  FixedBufferWriter() = default;
  FixedBufferWriter(char* buffer, uint32_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void setBuffer(char* buffer, uint32_t capacity) {
    buffer_ = buffer;
    capacity_ = capacity;
    length_ = 0;
  }

  [[gnu::always_inline]] void writeBytes(const void* source, uint32_t count) {
    if (static_cast<uint64_t>(length_) + count > capacity_) throw BrioNotEnoughBuff("not enough buffer");
    if (count) std::memcpy(buffer_ + length_, source, count);
    length_ += count;
  }
  // The capacity is fixed; writes check it one by one.
  void reserve(uint32_t) {}

  const char* buffer() const { return buffer_; }
  uint32_t length() const { return length_; }
  uint32_t capacity() const { return capacity_; }
  void reset() { length_ = 0; }

 private:
  char* buffer_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace tarn

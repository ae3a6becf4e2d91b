#pragma once
// tarn::BufferWriter: a growing byte buffer that the writer owns. Each append first reserves the
// length it will reach; a reserve that does not fit allocates twice the size asked for.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace tarn {

class BufferWriter {
 public:
  BufferWriter() = default;
  BufferWriter(const BufferWriter&) = delete;
  BufferWriter& operator=(const BufferWriter&) = delete;
  ~BufferWriter() { std::free(buffer_); }

  // Makes room for n bytes in all: nothing when the capacity already holds them, otherwise a new
  // array of 2 x n bytes that keeps the bytes written so far.
  [[gnu::always_inline]] void reserve(uint32_t n) {
    if (capacity_ >= n) return;
    grow(n);
  }

  [[gnu::always_inline]] void writeBytes(const void* source, uint32_t count) {
    uint64_t end = static_cast<uint64_t>(length_) + count;
    if (end > UINT32_MAX) throw std::bad_alloc();
    reserve(static_cast<uint32_t>(end));
    if (count) std::memcpy(buffer_ + length_, source, count);
    length_ = static_cast<uint32_t>(end);
  }

  const char* buffer() const { return buffer_; }
  uint32_t length() const { return length_; }
  uint32_t capacity() const { return capacity_; }
  // Forgets what was written and keeps the array for reuse.
  void reset() { length_ = 0; }
  // A copy of the bytes written.
  std::vector<char> bytes() const { return std::vector<char>(buffer_, buffer_ + length_); }

 private:
  [[gnu::noinline]] void grow(uint32_t n) {
    uint64_t wanted = static_cast<uint64_t>(n) * 2;
    uint32_t capacity = wanted > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wanted);
    char* fresh = static_cast<char*>(std::realloc(buffer_, capacity));
    if (!fresh) throw std::bad_alloc();
    buffer_ = fresh;
    capacity_ = capacity;
  }

  char* buffer_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace tarn

#pragma once
// tarn::BrioOutputStream<Writer>: typed writes of Brio fields over a writer (tarn::BufferWriter
// grows; tarn::FixedBufferWriter fills an array of the caller's). Integers take the smallest
// width that holds their value; every field given is written.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "Brio/BrioType.h"
#include "Brio/tarn/BrioException.h"
#include "Brio/tarn/BrioStructBase.h"
#include "Brio/tarn/ByteOrder.h"

#ifndef BRIO_INLINE
#if defined(__OPTIMIZE__)
#define BRIO_INLINE [[gnu::always_inline]] inline
#else
// Unoptimised builds gain nothing from forcing it and compile markedly slower.
#define BRIO_INLINE inline
#endif
#endif

namespace tarn {

template <typename Writer>
class BrioOutputStream : public Writer {
 public:
  using Writer::Writer;

  // The head of a field: one byte for tags 0 to 14, two bytes (0xF0 | type, tag) from 15 on.
  BRIO_INLINE void writeHead(uint8_t type, uint8_t tag) {
    if (tag < 15) {
      uint8_t byte = static_cast<uint8_t>((tag << 4) | type);
      this->writeBytes(&byte, 1);
    } else {
      uint8_t byte = static_cast<uint8_t>(0xF0 | type);
      this->writeBytes(&byte, 1);
      this->writeBytes(&tag, 1);
    }
  }

  // ---- integers, narrowed step by step to the smallest width ----

  BRIO_INLINE void write(bool value, uint8_t tag) { write(static_cast<char>(value ? 1 : 0), tag); }

  BRIO_INLINE void write(char value, uint8_t tag) {
    if (value == 0) {
      writeHead(BRIO_TYPE_ZERO_TAG, tag);
    } else {
      putField(BRIO_TYPE_INT1, tag, static_cast<uint8_t>(value));
    }
  }
  BRIO_INLINE void write(signed char value, uint8_t tag) { write(static_cast<char>(value), tag); }

  BRIO_INLINE void write(short value, uint8_t tag) {
    if (value >= -128 && value <= 127) {
      write(static_cast<char>(value), tag);
    } else {
      putField(BRIO_TYPE_INT2, tag, static_cast<uint16_t>(value));
    }
  }

  BRIO_INLINE void write(int value, uint8_t tag) {
    if (value >= -32768 && value <= 32767) {
      write(static_cast<short>(value), tag);
    } else {
      putField(BRIO_TYPE_INT4, tag, static_cast<uint32_t>(value));
    }
  }

  BRIO_INLINE void write(long long value, uint8_t tag) {
    if (value >= INT32_MIN && value <= INT32_MAX) {
      write(static_cast<int>(value), tag);
    } else {
      putField(BRIO_TYPE_INT8, tag, static_cast<uint64_t>(value));
    }
  }
  BRIO_INLINE void write(long value, uint8_t tag) { write(static_cast<long long>(value), tag); }

  // Unsigned values go out through the next wider signed write, widened without sign.
  BRIO_INLINE void write(unsigned char value, uint8_t tag) { write(static_cast<short>(value), tag); }
  BRIO_INLINE void write(unsigned short value, uint8_t tag) { write(static_cast<int>(value), tag); }
  BRIO_INLINE void write(unsigned int value, uint8_t tag) { write(static_cast<long long>(value), tag); }

  // ---- floating point, always at full width ----

  BRIO_INLINE void write(float value, uint8_t tag) { putField(BRIO_TYPE_FLOAT, tag, std::bit_cast<uint32_t>(value)); }
  BRIO_INLINE void write(double value, uint8_t tag) { putField(BRIO_TYPE_DOUBLE, tag, std::bit_cast<uint64_t>(value)); }

  // ---- strings ----

  void write(const std::string& value, uint8_t tag) { writeString(value.data(), value.size(), tag); }
  void write(const char* value, uint8_t tag) { writeString(value, std::strlen(value), tag); }

  // ---- byte arrays: a simple list (std::vector<char> only) ----

  template <typename Alloc>
  void write(const std::vector<char, Alloc>& value, uint8_t tag) {
    writeSimpleList(value.data(), value.size(), tag);
  }

  // ---- lists: every other vector, signed and unsigned chars included, element by element ----
  // (an unsigned char goes out through the short write, a signed char through the char write)

  template <typename T, typename Alloc>
  requires(!std::is_same_v<T, char>) void write(const std::vector<T, Alloc>& value, uint8_t tag) {
    writeHead(BRIO_TYPE_LIST, tag);
    write(static_cast<int>(value.size()), 0);
    for (const auto& element : value) write(element, 0);
  }

  // ---- maps: entries in ascending key order ----

  template <typename K, typename V, typename Compare, typename Alloc>
  void write(const std::map<K, V, Compare, Alloc>& value, uint8_t tag) {
    writeHead(BRIO_TYPE_MAP, tag);
    write(static_cast<int>(value.size()), 0);
    for (const auto& [key, mapped] : value) {
      write(key, 0);
      write(mapped, 1);
    }
  }

  // ---- nested records ----

  template <typename T>
  requires std::is_base_of_v<BrioStructBase, T>
  void write(const T& value, uint8_t tag) {
    writeHead(BRIO_TYPE_STRUCT_S, tag);
    value.writeTo(*this);
    writeHead(BRIO_TYPE_STRUCT_E, 0);
  }

  static constexpr uint32_t kMaxStringLength = 104857600;

 private:
  // Head and big-endian body in one append.
  // (Sizes are constants on each path, so the append compiles to plain stores.)
  template <typename U>
  BRIO_INLINE void putField(uint8_t type, uint8_t tag, U body) {
    if (tag < 15) {
      uint8_t bytes[1 + sizeof(U)];
      bytes[0] = static_cast<uint8_t>((tag << 4) | type);
      putBody(bytes + 1, body);
      this->writeBytes(bytes, sizeof bytes);
    } else {
      uint8_t bytes[2 + sizeof(U)];
      bytes[0] = static_cast<uint8_t>(0xF0 | type);
      bytes[1] = tag;
      putBody(bytes + 2, body);
      this->writeBytes(bytes, sizeof bytes);
    }
  }

  template <typename U>
  static void putBody(uint8_t* out, U body) {
    if constexpr (sizeof(U) == 1) {
      out[0] = body;
    } else {
      storeBigEndian<U>(out, body);
    }
  }

  void writeString(const char* data, size_t size, uint8_t tag) {
    if (size > kMaxStringLength) {
      throw BrioDecodeInvalidValue(
          brioFormat("invalid string size, tag: %d, size: %u", tag, static_cast<unsigned>(size)));
    }
    if (size < 256) {
      putField(BRIO_TYPE_STRING1, tag, static_cast<uint8_t>(size));
    } else {
      putField(BRIO_TYPE_STRING4, tag, static_cast<uint32_t>(size));
    }
    this->writeBytes(data, static_cast<uint32_t>(size));
  }

  void writeSimpleList(const void* data, size_t size, uint8_t tag) {
    writeHead(BRIO_TYPE_SIMPLE_LIST, tag);
    writeHead(BRIO_TYPE_INT1, 0);
    write(static_cast<int>(size), 0);
    this->writeBytes(data, static_cast<uint32_t>(size));
  }
};

}  // namespace tarn

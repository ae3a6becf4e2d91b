/*
 * Reads and writes integers as big-endian bytes through memcpy, so the pointer needs no alignment.
 * Both templates move the value through the unsigned type of the same width. They swap bytes only
 * on a little-endian host, for widths 2, 4 and 8, and then cast back, so signed values keep their
 * bit pattern. Single bytes pass unchanged.
 */
#pragma once
// Big-endian loads and stores of the encoding's multi-byte numbers, safe at any address.

#include <bit>
#include <cstdint>
#include <cstring>

namespace tarn {

template <typename T>
inline T loadBigEndian(const void* p) {
  static_assert(std::is_integral_v<T>);
  using U = std::make_unsigned_t<T>;
  U u;
  std::memcpy(&u, p, sizeof u);
  if constexpr (std::endian::native == std::endian::little && sizeof(U) > 1) {
    if constexpr (sizeof(U) == 2) u = static_cast<U>(__builtin_bswap16(u));
    if constexpr (sizeof(U) == 4) u = static_cast<U>(__builtin_bswap32(u));
    if constexpr (sizeof(U) == 8) u = static_cast<U>(__builtin_bswap64(u));
  }
  return static_cast<T>(u);
}

template <typename T>
inline void storeBigEndian(void* p, T value) {
  static_assert(std::is_integral_v<T>);
  using U = std::make_unsigned_t<T>;
  U u = static_cast<U>(value);
  // Example: storing the short 0x1234 on a little-endian host swaps it first, so the bytes land as
  // 12 34.
  if constexpr (std::endian::native == std::endian::little && sizeof(U) > 1) {
    if constexpr (sizeof(U) == 2) u = static_cast<U>(__builtin_bswap16(u));
    if constexpr (sizeof(U) == 4) u = static_cast<U>(__builtin_bswap32(u));
    if constexpr (sizeof(U) == 8) u = static_cast<U>(__builtin_bswap64(u));
  }
  std::memcpy(p, &u, sizeof u);
}

}  // namespace tarn

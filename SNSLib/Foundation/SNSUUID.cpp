/*
 * Builds version-4 UUID text from 16 bytes of secure randomness, setting the version and variant
 * bits before formatting.
 */
#include "SNSLib/Foundation/SNSUUID.h"

#include <cstdint>

#include "platform/foundation/Random.h"

std::string SNSUUID::UUID() {
  uint8_t bytes[16];
  platform::secureRandomFill(bytes, sizeof bytes);
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // A dash before bytes 4, 6, 8 and 10 splits the 32 hex digits into groups of 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

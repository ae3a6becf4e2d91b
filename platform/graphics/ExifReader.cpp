/*
 * jpegOrientation walks the JPEG marker segments after the start-of-image marker until it meets an
 * APP1 segment with the Exif header. It passes that segment's TIFF body to tiffOrientation.
 * tiffOrientation reads the byte order, checks for the 42 that follows, and scans the first IFD
 * for the orientation tag, accepting it only as a SHORT from 1 to 8. Any bounds or format failure
 * gives no value.
 */
#include "platform/graphics/ExifReader.h"

#include <cstring>

namespace platform {

std::optional<int> ExifReader::tiffOrientation(ByteView t) {
  if (t.size() < 8) return std::nullopt;
  bool little;
  if (t[0] == 'I' && t[1] == 'I') {
    little = true;
  } else if (t[0] == 'M' && t[1] == 'M') {
    little = false;
  } else {
    return std::nullopt;
  }
  // "II" marks little-endian integers and "MM" big-endian.
  auto u16 = [&](size_t at) -> uint32_t { return little ? (t[at] | (t[at + 1] << 8)) : ((t[at] << 8) | t[at + 1]); };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? (uint32_t(t[at]) | (uint32_t(t[at + 1]) << 8) | (uint32_t(t[at + 2]) << 16) |
                     (uint32_t(t[at + 3]) << 24))
                  : ((uint32_t(t[at]) << 24) | (uint32_t(t[at + 1]) << 16) | (uint32_t(t[at + 2]) << 8) |
                     uint32_t(t[at + 3]));
  };
  if (u16(2) != 42) return std::nullopt;
  size_t ifd = u32(4);
  // The check never adds to ifd, so a large offset cannot wrap, and the two bytes of the entry
  // count must be present.
  if (ifd > t.size() || t.size() - ifd < 2) return std::nullopt;
  size_t count = u16(ifd);
  size_t entries = ifd + 2;
  for (size_t i = 0; i < count; ++i) {
    // Each IFD entry is 12 bytes: tag, type, count and a 4-byte value field, whose first two bytes
    // hold a SHORT.
    size_t e = entries + i * 12;
    if (e > t.size() || t.size() - e < 12) return std::nullopt;
    if (u16(e) != 0x0112) continue;
    uint32_t type = u16(e + 2), n = u32(e + 4);
    if (type != 3 || n < 1) return std::nullopt;  // SHORT
    uint32_t v = u16(e + 8);
    if (v < 1 || v > 8) return std::nullopt;
    return static_cast<int>(v);
  }
  return std::nullopt;
}

std::optional<int> ExifReader::jpegOrientation(ByteView j) {
  if (j.size() < 4 || j[0] != 0xFF || j[1] != 0xD8) return std::nullopt;
  size_t pos = 2;
  while (pos + 4 <= j.size()) {
    if (j[pos] != 0xFF) return std::nullopt;
    uint8_t marker = j[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    // Markers without a length field: another start of image, TEM and RST0 to RST7.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end of image, start of scan
    // Big-endian length that counts its own two bytes but not the marker.
    size_t len = (size_t(j[pos + 2]) << 8) | j[pos + 3];
    if (len < 2 || pos + 2 + len > j.size()) return std::nullopt;
    if (marker == 0xE1 && len >= 8 && std::memcmp(&j[pos + 4], "Exif\0\0", 6) == 0) {
      // Skips the marker (2), length (2) and "Exif\0\0" (6), 10 bytes in all; the TIFF body is len
      // minus the 8 bytes of length and header.
      return tiffOrientation(j.subspan(pos + 10, len - 8));
    }
    pos += 2 + len;
  }
  return std::nullopt;
}

}  // namespace platform

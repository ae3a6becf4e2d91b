/*
 * Rebuilds a JPEG whose only EXIF block holds the given orientation: it writes the start-of-image
 * marker and that block, then copies the input's segments except old EXIF blocks up to the
 * start-of-scan marker, and then the rest of the file unchanged. A malformed or truncated segment
 * gives no result.
 */
#include "platform/graphics/ExifWriter.h"

#include <cstring>

namespace platform {

std::optional<Data> ExifWriter::jpegWithOrientation(ByteView j, int orientation) {
  if (orientation < 1 || orientation > 8) return std::nullopt;
  if (j.size() < 4 || j[0] != 0xFF || j[1] != 0xD8) return std::nullopt;
  // The EXIF segment: "Exif\0\0", then a big-endian TIFF header and one IFD with one entry.
  static const uint8_t kTiffHead[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                      0x01, 0x12, 0, 3, 0, 0, 0, 1};
  Data segment(kTiffHead, kTiffHead + sizeof kTiffHead);
  segment.insert(segment.end(), {0, static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0});
  Data out = {0xFF, 0xD8, 0xFF, 0xE1};
  // The length field counts its own two bytes: 24 header bytes plus 8 give 32, so 34 is written as
  // 0x00 0x22.
  const size_t len = segment.size() + 2;
  out.push_back(static_cast<uint8_t>(len >> 8));
  out.push_back(static_cast<uint8_t>(len & 0xFF));
  out.insert(out.end(), segment.begin(), segment.end());

  // Copy the other segments, leaving out old EXIF blocks, up to the image data.
  size_t pos = 2;
  while (pos + 4 <= j.size()) {
    if (j[pos] != 0xFF) return std::nullopt;
    const uint8_t marker = j[pos + 1];
    if (marker == 0xDA) {
      out.insert(out.end(), j.begin() + static_cast<long>(pos), j.end());
      return out;
    }
    // Markers without a length field cannot be stepped over here, so the input is refused.
    if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) return std::nullopt;
    const size_t segLen = (size_t(j[pos + 2]) << 8) | j[pos + 3];
    if (segLen < 2 || pos + 2 + segLen > j.size()) return std::nullopt;
    const bool exif = marker == 0xE1 && segLen >= 8 && std::memcmp(&j[pos + 4], "Exif\0\0", 6) == 0;
    if (!exif) out.insert(out.end(), j.begin() + static_cast<long>(pos), j.begin() + static_cast<long>(pos + 2 + segLen));
    pos += 2 + segLen;
  }
  return std::nullopt;
}

}  // namespace platform

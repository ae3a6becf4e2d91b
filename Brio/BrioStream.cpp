/*
 * Renders a stream's covered bytes as hex text, split at the cursor.
 */
#include "Brio/BrioStream.h"

#include "Brio/BrioError.h"

std::string BrioStream::description() const {
  int32_t length = originLength();
  // The cursor must lie within the covered bytes, or first and subspan would reach past them.
  if (cursor_ < 0 || cursor_ > length) throw BrioError("_cursor <= originData.length");
  platform::ByteView all(streamBuffer_, static_cast<size_t>(length));
  return dataDescription(all.first(static_cast<size_t>(cursor_))) + " ^cursor " +
         dataDescription(all.subspan(static_cast<size_t>(cursor_)));
}

std::string BrioStream::dataDescription(platform::ByteView bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text = "<";
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A space goes before every fourth byte after the first, so bytes 01 02 03 04 05 give
    // "<01020304 05>".
    if (i && i % 4 == 0) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  text += '>';
  return text;
}

#pragma once
// CrashWireText: the text rules shared by the crash record and its companions: a wire text is
// taken up to its first zero byte and is absent when it is not valid UTF-8; the compact forms
// write texts behind a one-byte length.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class CrashWireText {
 public:
  static std::optional<std::string> fromWire(const std::string& text);
  static bool isValidUTF8(const std::string& text);
  // A length byte and at most 255 bytes of the text (none: length 0).
  static void appendShort(platform::Data& out, const std::optional<std::string>& text);
  // Reads a length byte and that many bytes at offset; false when they are not all there.
  static bool readShort(platform::ByteView bytes, size_t& offset, std::optional<std::string>& text);
};

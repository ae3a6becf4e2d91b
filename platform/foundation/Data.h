#pragma once
// Byte buffers: the platform's counterpart of a byte-array object.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Data = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Bytes of a text, without terminator.
Data dataFromString(std::string_view text);
// The bytes as a text (no validation).
std::string stringFromData(ByteView data);

// Lower-case hex, two digits a byte.
std::string hexString(ByteView data);
// Upper- or lower-case hex; absent when the text has an odd length or a non-hex digit.
std::optional<Data> dataFromHex(std::string_view hex);

// Standard Base64 (RFC 4648, with padding).
std::string base64Encode(ByteView data);
// Absent when the text is not valid Base64. Line breaks and spaces are ignored.
std::optional<Data> base64Decode(std::string_view text);

inline void append(Data& to, ByteView bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

}  // namespace platform

#pragma once
// platform::Json: JSON text to and from platform::Value. Integers stay integers (signed 64-bit, or
// unsigned 64-bit above the signed range), other numbers are doubles. Failures are reported
// through the result and the error text, never thrown.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

namespace platform {

class Json {
 public:
  // Arrays and objects nest at most this deep when read.
  static constexpr int kMaxDepth = 512;

  // One JSON value (any kind at the top); nullopt with error filled ("at byte N: ...") when the
  // text is not JSON, is not UTF-8, nests too deeply or has content after the value.
  static std::optional<Value> parse(std::string_view text, std::string* error = nullptr);
  static std::optional<Value> parse(ByteView data, std::string* error = nullptr);

  // The JSON text of the value; nullopt for values JSON cannot hold (data, dates, objects,
  // non-text dictionary keys, NaN or infinite numbers, text that is not UTF-8).
  static std::optional<std::string> write(const Value& value, bool pretty = false, std::string* error = nullptr);
};

}  // namespace platform

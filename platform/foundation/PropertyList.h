#pragma once
// platform::PropertyList: property lists (XML and binary) to and from platform::Value. Booleans,
// integers (signed 64-bit, and unsigned 64-bit above the signed range), reals, texts, data, dates,
// arrays and dictionaries with text keys. Failures are reported through the result and the error
// text, never thrown.

#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

namespace platform {

class PropertyList {
 public:
  enum class Format { XML, Binary };
  // Arrays and dictionaries nest at most this deep when read.
  static constexpr int kMaxDepth = 512;
  // Larger inputs are refused unread.
  static constexpr size_t kMaxSize = 256u << 20;

  // Reads a property list in either format (told apart by its first bytes); format, when given,
  // receives the one found. nullopt with error filled when the bytes are not a property list,
  // nest too deeply or refer to themselves.
  static std::optional<Value> read(ByteView data, std::string* error = nullptr, Format* format = nullptr);
  // The property list of the value; nullopt for values a property list cannot hold (null, objects,
  // non-text dictionary keys, texts holding a NUL).
  static std::optional<Data> write(const Value& value, Format format, std::string* error = nullptr);

  // The property list in a file; nullopt when the file cannot be read or is not a property list.
  static std::optional<Value> readFromFile(const std::string& path, std::string* error = nullptr);
  // Writes the value to a file, atomically (temporary file, then rename) or in place. false when
  // the value cannot be written or the file system refuses.
  static bool writeToFile(const Value& value, const std::string& path, Format format = Format::XML,
                          bool atomically = true, std::string* error = nullptr);
};

}  // namespace platform

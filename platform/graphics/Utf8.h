#pragma once
// UTF-8 decoding for the text code (internal).

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Utf8 {
 public:
  // The Unicode scalar values of the text; each malformed or truncated sequence, overlong form,
  // surrogate or value above U+10FFFF gives one U+FFFD and decoding goes on after its first byte.
  // `offsets`, when given, receives the byte offset of each value.
  static std::u32string decode(std::string_view text, std::vector<size_t>* offsets = nullptr);
};

}  // namespace platform

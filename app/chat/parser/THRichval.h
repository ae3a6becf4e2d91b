#pragma once
// The "richval" text of an attachment: JSON, an array whose last element describes the attachment.
// Texts longer than kMaxRichvalBytes are not read.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class THRichval {
 public:
  static constexpr size_t kMaxRichvalBytes = 16 * 1024;

  // The parsed text when it is a JSON array (and not too long); null otherwise.
  static platform::Value array(const std::optional<std::string>& text);
  // The last element of that array; null when there is none.
  static platform::Value lastElement(const std::optional<std::string>& text);
};

#pragma once
// Text resources ("stringConfigs.xml") and the shortening of display names.

#include <string>

namespace StringUtils {

inline constexpr const char* kStringFile = "stringConfigs.xml";

// The text under the key; "" when missing or not text. The file is read on every call.
std::string getResString(const std::string& key);
// The name cut to about maxBytes bytes of display width, ".." added when cut; never splits a
// UTF-8 character.
std::string shortenName(const std::string& text, int maxBytes);

}  // namespace StringUtils

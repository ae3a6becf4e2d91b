#pragma once
// SNSErrorCodeUtil: the texts of the app's result codes, imported once at start-up from the
// resource "errorCodeConfig.plist" ({"code": {"0": text, "-500": text, ...}}).

#include <cstdint>
#include <optional>
#include <string>

class SNSErrorCodeUtil {
 public:
  // Reads the named bundle resource; false (the earlier table kept) when it is missing, has no
  // "code" dictionary or no text under "0".
  static bool importConfigWithName(const std::string& name);
  // The text for the code, else the text for -500; absent when no table was imported.
  static std::optional<std::string> messageWithCode(int32_t code);
  static void resetForTesting();
};

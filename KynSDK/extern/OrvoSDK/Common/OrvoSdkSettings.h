#pragma once
// Settings of the login SDK that deployments may change. The built-in 16-byte key seals the
// remembered password ticket (and the SDK's local stores) whenever no key of the account's own
// is at hand; its default keeps files written by earlier builds readable.

#include <string>

class OrvoSdkSettings {
 public:
  // The built-in key (16 bytes).
  static std::string builtInKey();
  // Replaces the built-in key; ignored unless it has exactly 16 bytes.
  static void setBuiltInKey(const std::string& key);
  // Back to the defaults.
  static void resetForTesting();
};

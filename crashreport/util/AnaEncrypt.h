#pragma once
// AnaEncrypt: a cipher of the SDK, selected by type number (1 DES). Each operation answers the
// bytes made, or nothing on failure.

#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class AnaEncrypt {
 public:
  virtual ~AnaEncrypt() = default;
  virtual std::optional<platform::Data> encrypt(platform::ByteView data, const std::string& key) = 0;
  virtual std::optional<platform::Data> decrypt(platform::ByteView data, const std::string& key) = 0;
};

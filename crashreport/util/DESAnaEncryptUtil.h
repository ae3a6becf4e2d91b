#pragma once
// DESAnaEncryptUtil: cipher type 1, DES in CBC mode with PKCS#7 padding (AnaEncryptUtil).

#include "crashreport/util/AnaEncrypt.h"

class DESAnaEncryptUtil : public AnaEncrypt {
 public:
  std::optional<platform::Data> encrypt(platform::ByteView data, const std::string& key) override;
  std::optional<platform::Data> decrypt(platform::ByteView data, const std::string& key) override;
};

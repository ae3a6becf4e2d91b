#pragma once
// SAXAnaEncryptUtil: a cipher that leaves the bytes as they are. No type number selects it.

#include "crashreport/util/AnaEncrypt.h"

class SAXAnaEncryptUtil : public AnaEncrypt {
 public:
  std::optional<platform::Data> encrypt(platform::ByteView data, const std::string&) override {
    return platform::Data(data.begin(), data.end());
  }
  std::optional<platform::Data> decrypt(platform::ByteView data, const std::string&) override {
    return platform::Data(data.begin(), data.end());
  }
};

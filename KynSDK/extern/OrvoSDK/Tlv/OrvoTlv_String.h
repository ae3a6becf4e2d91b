#pragma once
// A TLV whose value is UTF-8 text (tag 0x112, the account name).

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_String : public OrvoTlv {
 public:
  using OrvoTlv::OrvoTlv;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_String>(); }

 protected:
  bool hasValue() const override { return true; }
  void encodeValue(platform::Data& out) override;

  ORVO_PROPERTY(std::string, sString, setSString);
};

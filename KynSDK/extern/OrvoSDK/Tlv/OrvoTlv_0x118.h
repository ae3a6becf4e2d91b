#pragma once
// TLV 0x118: the main account (flags, then a name in ASCII with a one-byte length).

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x118 : public OrvoTlv {
 public:
  OrvoTlv_0x118() : OrvoTlv(0x118) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x118>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint32_t, dwFlag, setDwFlag);
  ORVO_PROPERTY(std::string, sName, setSName);
};

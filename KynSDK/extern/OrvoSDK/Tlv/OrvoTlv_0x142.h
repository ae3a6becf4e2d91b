#pragma once
// TLV 0x142: the app's bundle identifier (already cut to its last 32 characters by its source).

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x142 : public OrvoTlv {
 public:
  OrvoTlv_0x142() : OrvoTlv(0x142) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x142>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wIDVer, setWIDVer);
  ORVO_PROPERTY(std::string, sIdentifier, setSIdentifier);
};

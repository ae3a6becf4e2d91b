#pragma once
// TLV 0x149: a server tip to show (type 1: sOtherInfo is a link to open).

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x149 : public OrvoTlv {
 public:
  OrvoTlv_0x149() : OrvoTlv(0x149) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x149>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wTipsType, setWTipsType);
  ORVO_PROPERTY(std::string, sTipsTitle, setSTipsTitle);
  ORVO_PROPERTY(std::string, sTipsContent, setSTipsContent);
  ORVO_PROPERTY(std::string, sOtherInfo, setSOtherInfo);
};

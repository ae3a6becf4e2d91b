/*
 * Declares the 0x124 element's five properties; decode fills them and encodeValue writes them in
 * declaration order, and no property holds the trailing zero field.
 */
#pragma once
// TLV 0x124: OS and network facts (carried inside the enciphered 0x144 block).

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x124 : public OrvoTlv {
 public:
  OrvoTlv_0x124() : OrvoTlv(0x124) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x124>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(std::string, sOs, setSOs);
  ORVO_PROPERTY(std::string, sOsVer, setSOsVer);
  // The only number among the texts, written and read as two bytes between sOsVer and sNetDetail.
  ORVO_PROPERTY(uint16_t, wNetInfo, setWNetInfo);
  ORVO_PROPERTY(std::string, sNetDetail, setSNetDetail);
  ORVO_PROPERTY(std::string, sAddr, setSAddr);
};

/*
 * Declares the 0x141 element, whose four properties follow the wire order of encodeValue and
 * decode.
 */
#pragma once
// TLV 0x141: network type and carrier, sent with the ping.

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x141 : public OrvoTlv {
 public:
  OrvoTlv_0x141() : OrvoTlv(0x141) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x141>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wDataVer, setWDataVer);
  ORVO_PROPERTY(std::string, sOperator, setSOperator);
  ORVO_PROPERTY(uint16_t, wNetType, setWNetType);
  // Every encode sets this to 0; only decode can leave another value here.
  ORVO_PROPERTY(uint16_t, wResvLen, setWResvLen);
};

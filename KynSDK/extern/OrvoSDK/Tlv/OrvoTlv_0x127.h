#pragma once
// TLV 0x127: the answer to an SMS code (version, the code, the random data of 0x126).

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x127 : public OrvoTlv {
 public:
  OrvoTlv_0x127() : OrvoTlv(0x127) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x127>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wVer, setWVer);
  ORVO_PROPERTY(std::string, msgCode, setMsgCode);
  ORVO_PROPERTY(platform::Data, randData, setRandData);
};

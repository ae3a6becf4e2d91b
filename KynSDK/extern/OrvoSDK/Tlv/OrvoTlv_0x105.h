#pragma once
// TLV 0x105: a picture to show, with the picture ticket that 0x2 sends back.

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x105 : public OrvoTlv {
 public:
  OrvoTlv_0x105() : OrvoTlv(0x105) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x105>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(platform::Data, acSig, setAcSig);
  ORVO_PROPERTY(platform::Data, acPicData, setAcPicData);
};

#pragma once
// TLV 0x125: an open-id ticket (the open id, then the ticket in acSigBuff).

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_Buff.h"

class OrvoTlv_0x125 : public OrvoTlv_Buff {
 public:
  OrvoTlv_0x125() : OrvoTlv_Buff(0x125) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x125>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(platform::Data, openId, setOpenId);
};

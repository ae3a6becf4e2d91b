#pragma once
// A TLV whose value is opaque bytes: tickets, keys, session tickets and enciphered blocks.

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_Buff : public OrvoTlv {
 public:
  using OrvoTlv::OrvoTlv;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_Buff>(); }

 protected:
  bool hasValue() const override { return true; }
  void encodeValue(platform::Data& out) override;

  ORVO_PROPERTY(platform::Data, acSigBuff, setAcSigBuff);
};

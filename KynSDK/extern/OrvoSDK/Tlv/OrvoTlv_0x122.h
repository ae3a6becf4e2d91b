#pragma once
// TLV 0x122: a computational challenge (base G, modulus N, target Y, first exponent S, as
// unsigned big-endian numbers). The answer goes back in 0x123.

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x122 : public OrvoTlv {
 public:
  OrvoTlv_0x122() : OrvoTlv(0x122) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x122>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(platform::Data, G, setG);
  ORVO_PROPERTY(platform::Data, N, setN);
  ORVO_PROPERTY(platform::Data, Y, setY);
  ORVO_PROPERTY(platform::Data, S, setS);
};

#pragma once
// TLV 0x123: the answer to the computational challenge (G, N, Y copied from 0x122, the
// exponent X found, and the milliseconds spent).

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x123 : public OrvoTlv {
 public:
  OrvoTlv_0x123() : OrvoTlv(0x123) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x123>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(platform::Data, G, setG);
  ORVO_PROPERTY(platform::Data, N, setN);
  ORVO_PROPERTY(platform::Data, Y, setY);
  ORVO_PROPERTY(platform::Data, X, setX);
  ORVO_PROPERTY(uint32_t, dwCalTime, setDwCalTime);
};

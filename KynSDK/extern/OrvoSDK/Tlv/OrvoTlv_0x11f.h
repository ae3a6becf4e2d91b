#pragma once
// TLV 0x11f: priority of the app's tickets and the validity of its TGT in seconds.

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x11f : public OrvoTlv {
 public:
  OrvoTlv_0x11f() : OrvoTlv(0x11f) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x11f>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint32_t, dwPriority, setDwPriority);
  ORVO_PROPERTY(uint32_t, dwExchangeTime, setDwExchangeTime);
};

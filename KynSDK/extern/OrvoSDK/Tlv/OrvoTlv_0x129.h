#pragma once
// TLV 0x129: an SMS code was sent (its time-out, the wait before a new one, the phone number).

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x129 : public OrvoTlv {
 public:
  OrvoTlv_0x129() : OrvoTlv(0x129) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x129>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint32_t, dwTimeout, setDwTimeout);
  ORVO_PROPERTY(uint32_t, dwHoldTime, setDwHoldTime);
  ORVO_PROPERTY(std::string, phoneNo, setPhoneNo);
};

#pragma once
// TLV 0x11a: the user's profile (face id, age, gender, nick name with a one-byte length).

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x11a : public OrvoTlv {
 public:
  OrvoTlv_0x11a() : OrvoTlv(0x11a) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x11a>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wFaceId, setWFaceId);
  ORVO_PROPERTY(uint8_t, cAge, setCAge);
  ORVO_PROPERTY(uint8_t, cGender, setCGender);
  ORVO_PROPERTY(std::string, sNickName, setSNickName);
};

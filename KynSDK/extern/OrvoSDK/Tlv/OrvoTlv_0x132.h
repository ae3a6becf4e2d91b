/*
 * Declares the 0x132 element: an access token, a four-byte expiry and an open id, kept as
 * properties in the order they sit on the wire.
 */
#pragma once
// TLV 0x132: an access token with its expiry and open id.

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x132 : public OrvoTlv {
 public:
  OrvoTlv_0x132() : OrvoTlv(0x132) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x132>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(platform::Data, accessToken, setAccessToken);
  // Four bytes; decode stores it as read.
  ORVO_PROPERTY(uint32_t, dwExpireTime, setDwExpireTime);
  ORVO_PROPERTY(platform::Data, openId, setOpenId);
};

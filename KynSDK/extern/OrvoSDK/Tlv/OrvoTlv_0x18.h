/*
 * Declares the 0x18 TLV. Its seven properties, in the order they go on the wire, add up to
 * 2+4+4+4+4+2+2 = 22 bytes.
 */
#pragma once
// TLV 0x18: ping parameters (value length 22).

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x18 : public OrvoTlv {
 public:
  OrvoTlv_0x18() : OrvoTlv(0x18) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x18>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wPingVer, setWPingVer);
  ORVO_PROPERTY(uint32_t, dwSSOVer, setDwSSOVer);
  ORVO_PROPERTY(uint32_t, dwAppID, setDwAppID);
  ORVO_PROPERTY(uint32_t, dwAppClientVer, setDwAppClientVer);
  ORVO_PROPERTY(uint32_t, dwUin, setDwUin);
  ORVO_PROPERTY(uint16_t, wRedirectCount, setWRedirectCount);
  // Only the count is carried: neither encodeValue nor decode writes or reads any bytes after it.
  ORVO_PROPERTY(uint16_t, wResvLen, setWResvLen);
};

#pragma once
// TLV 0x100: the app and the tickets asked for (value length 22; the sub-app id comes before
// the client version).

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x100 : public OrvoTlv {
 public:
  OrvoTlv_0x100() : OrvoTlv(0x100) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x100>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wDBBufVer, setWDBBufVer);
  ORVO_PROPERTY(uint32_t, dwSSOVer, setDwSSOVer);
  ORVO_PROPERTY(uint32_t, dwAppID, setDwAppID);
  ORVO_PROPERTY(uint32_t, dwSubAppID, setDwSubAppID);
  ORVO_PROPERTY(uint32_t, dwAppClientVer, setDwAppClientVer);
  ORVO_PROPERTY(uint32_t, dwGetSig, setDwGetSig);
};

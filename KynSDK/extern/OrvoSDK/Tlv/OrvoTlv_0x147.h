#pragma once
// TLV 0x147: app id, app version and signature text (carried inside the enciphered 0x144
// block). Each text is cut to its first 32 UTF-8 bytes; the encoder stores the cut lengths.

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x147 : public OrvoTlv {
 public:
  OrvoTlv_0x147() : OrvoTlv(0x147) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x147>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint32_t, dwAppVerID, setDwAppVerID);
  ORVO_PROPERTY(uint16_t, wAppVerLen, setWAppVerLen);
  ORVO_PROPERTY(std::string, sAppVer, setSAppVer);
  ORVO_PROPERTY(uint16_t, wAppSigLen, setWAppSigLen);
  ORVO_PROPERTY(std::string, sAppSig, setSAppSig);
};

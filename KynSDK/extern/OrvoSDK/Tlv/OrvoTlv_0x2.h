#pragma once
// TLV 0x2: the answer to a picture code (version, the code, the picture ticket).

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x2 : public OrvoTlv {
 public:
  OrvoTlv_0x2() : OrvoTlv(0x2) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x2>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wPicSigVer, setWPicSigVer);
  ORVO_PROPERTY(std::string, sCode, setSCode);
  ORVO_PROPERTY(platform::Data, acEncryptKey, setAcEncryptKey);
};

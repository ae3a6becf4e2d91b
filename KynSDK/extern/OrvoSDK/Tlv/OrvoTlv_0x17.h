#pragma once
// TLV 0x17: server time and the client address as the server saw it (the ping answer).

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x17 : public OrvoTlv {
 public:
  OrvoTlv_0x17() : OrvoTlv(0x17) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x17>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wDataVer, setWDataVer);
  ORVO_PROPERTY(uint32_t, dwTime, setDwTime);
  ORVO_PROPERTY(uint32_t, dwClientIP, setDwClientIP);
  ORVO_PROPERTY(uint16_t, wClientPort, setWClientPort);
  ORVO_PROPERTY(uint16_t, wResvLen, setWResvLen);
};

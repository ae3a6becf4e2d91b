/*
 * Declares the 0x140 element's four properties, which follow the wire order that encodeValue
 * writes and decode reads.
 */
#pragma once
// TLV 0x140: the login server to use next (host and port).

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x140 : public OrvoTlv {
 public:
  OrvoTlv_0x140() : OrvoTlv(0x140) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x140>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wDataVer, setWDataVer);
  ORVO_PROPERTY(std::string, sLoginHost, setSLoginHost);
  ORVO_PROPERTY(uint16_t, wLoginPort, setWLoginPort);
  // Number of zero bytes written after it; decode keeps the count taken from the input.
  ORVO_PROPERTY(uint16_t, wResvLen, setWResvLen);
};

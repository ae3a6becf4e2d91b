/*
 * Declares the 0x126 element with a two-byte version and a random-data buffer; decode fills both
 * and encodeValue writes them back in that order.
 */
#pragma once
// TLV 0x126: the SMS context (random data that 0x127 sends back).

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x126 : public OrvoTlv {
 public:
  OrvoTlv_0x126() : OrvoTlv(0x126) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x126>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  // Two bytes on the wire.
  ORVO_PROPERTY(uint16_t, wVer, setWVer);
  ORVO_PROPERTY(platform::Data, randData, setRandData);
};

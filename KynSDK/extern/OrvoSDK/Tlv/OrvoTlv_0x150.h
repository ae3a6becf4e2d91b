#pragma once
// TLV 0x150: the server asks for error-log days (bit i: the day i days before today) and the
// network to upload on (0 any, 1 Wi-Fi only, other values none).

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x150 : public OrvoTlv {
 public:
  OrvoTlv_0x150() : OrvoTlv(0x150) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x150>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint32_t, dwBitmap, setDwBitmap);
  ORVO_PROPERTY(int8_t, cNet, setCNet);
};

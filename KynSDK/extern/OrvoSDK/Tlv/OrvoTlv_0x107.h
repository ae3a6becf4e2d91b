/*
 * Declares the kind for tag 0x107, whose four fields go on the wire in the order they are
 * declared.
 */
#pragma once
// TLV 0x107: the picture format wanted (value length 6).

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x107 : public OrvoTlv {
 public:
  // The constructor fixes the tag, so a default-made object already encodes as 0x107.
  OrvoTlv_0x107() : OrvoTlv(0x107) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x107>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wPicType, setWPicType);
  ORVO_PROPERTY(uint8_t, cCapType, setCCapType);
  ORVO_PROPERTY(uint16_t, wPicSize, setWPicSize);
  ORVO_PROPERTY(uint8_t, cPicRetType, setCPicRetType);
};

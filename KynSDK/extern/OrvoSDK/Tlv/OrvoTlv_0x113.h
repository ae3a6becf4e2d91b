/*
 * Declares the kind for tag 0x113, which holds an account number, a name tag and a name.
 */
#pragma once
// TLV 0x113: the account number of a name account (name in ASCII).

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x113 : public OrvoTlv {
 public:
  OrvoTlv_0x113() : OrvoTlv(0x113) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x113>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  // True, so encode() writes a length and a value after the tag instead of the bare tag.
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint32_t, dwUin, setDwUin);
  ORVO_PROPERTY(uint16_t, wNameTag, setWNameTag);
  ORVO_PROPERTY(std::string, sName, setSName);
};

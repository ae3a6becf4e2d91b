/*
 * Declares the 0xa TLV. encodeValue and decode handle its three properties in the order they are
 * declared.
 */
#pragma once
// TLV 0xa: an error text (version, code, text).

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0xa : public OrvoTlv {
 public:
  OrvoTlv_0xa() : OrvoTlv(0xa) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0xa>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wErrorVer, setWErrorVer);
  ORVO_PROPERTY(uint16_t, wErrorCode, setWErrorCode);
  // Written through orvoAppendText16 and read back through the reader's text16.
  ORVO_PROPERTY(std::string, sErrorInfo, setSErrorInfo);
};

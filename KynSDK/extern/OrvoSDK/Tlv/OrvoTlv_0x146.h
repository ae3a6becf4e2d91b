/*
 * Declares the 0x146 element with six properties for a login error; decode fills them and
 * encodeValue writes them in declaration order.
 */
#pragma once
// TLV 0x146: error information of a failed login (code, title, message, additional text).

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x146 : public OrvoTlv {
 public:
  OrvoTlv_0x146() : OrvoTlv(0x146) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x146>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wErrorVer, setWErrorVer);
  // Two bytes, kept as read, with no check against known codes.
  ORVO_PROPERTY(uint16_t, wErrorCode, setWErrorCode);
  ORVO_PROPERTY(std::string, sErrorTitle, setSErrorTitle);
  ORVO_PROPERTY(std::string, sErrorMsg, setSErrorMsg);
  // Two bytes, written between sErrorMsg and sErrorInfo.
  ORVO_PROPERTY(uint16_t, wErrorInfoType, setWErrorInfoType);
  ORVO_PROPERTY(std::string, sErrorInfo, setSErrorInfo);
};

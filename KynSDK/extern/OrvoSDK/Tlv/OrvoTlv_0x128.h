#pragma once
// TLV 0x128: device and GUID facts (carried inside the enciphered 0x144 block). The 4-byte
// flags field is always written as 0; dwFlag is not consulted.

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

class OrvoTlv_0x128 : public OrvoTlv {
 public:
  OrvoTlv_0x128() : OrvoTlv(0x128) {}
  int32_t decode(const uint8_t** cursor, int32_t* left) override;
  std::shared_ptr<OrvoTlv> copy() const override { return copyAs<OrvoTlv_0x128>(); }

 protected:
  void encodeValue(platform::Data& out) override;
  bool hasValue() const override { return true; }

  ORVO_PROPERTY(uint16_t, wVer, setWVer);
  ORVO_PROPERTY(uint8_t, cNewInstall, setCNewInstall);
  ORVO_PROPERTY(uint8_t, cReadGuid, setCReadGuid);
  ORVO_PROPERTY(uint8_t, cGuidChg, setCGuidChg);
  ORVO_PROPERTY(uint32_t, dwFlag, setDwFlag);
  ORVO_PROPERTY(std::string, deviceType, setDeviceType);
  ORVO_PROPERTY(platform::Data, guid, setGuid);
};

#pragma once
// Register (1): this device wants pushes for the account and push appid. Body: u16 wDevType (2),
// u16-prefixed OS version text, u32 dwSSOVer (3), u16 wNetType (0), u16 wCertVer (0), u16-prefixed
// push token, byte cClearFlag, u16-prefixed bundle identifier text.

#include <string>

#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd.h"

class DevRegCmd_0x1 : public DevRegCmd {
 public:
  static constexpr uint16_t kCmd = 1;
  DevRegCmd_0x1();
  int32_t encode(platform::Data& buffer) override;

  ORVO_PROPERTY(uint16_t, wDevType, setWDevType);
  ORVO_PROPERTY(std::string, iosVer, setIosVer);
  ORVO_PROPERTY(uint32_t, dwSSOVer, setDwSSOVer);
  ORVO_PROPERTY(uint16_t, wNetType, setWNetType);
  ORVO_PROPERTY(uint16_t, wCertVer, setWCertVer);
  ORVO_PROPERTY(platform::Data, token, setToken);
  ORVO_PROPERTY(uint8_t, cClearFlag, setCClearFlag);
  ORVO_PROPERTY(std::string, identifyStr, setIdentifyStr);
};

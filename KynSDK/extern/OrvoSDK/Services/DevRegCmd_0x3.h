#pragma once
// Report (3): how many messages the device holds. Body: byte cOverFlag (1 by default), u16
// wMsgCount (0 by default).

#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd.h"

class DevRegCmd_0x3 : public DevRegCmd {
 public:
  static constexpr uint16_t kCmd = 3;
  DevRegCmd_0x3();
  int32_t encode(platform::Data& buffer) override;

  ORVO_PROPERTY(uint8_t, cOverFlag, setCOverFlag);
  ORVO_PROPERTY(uint16_t, wMsgCount, setWMsgCount);
};

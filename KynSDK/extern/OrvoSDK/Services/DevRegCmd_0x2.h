#pragma once
// Offline (2): the device goes offline for the account. Body: u16 wOffLineType (1 by default).

#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd.h"

class DevRegCmd_0x2 : public DevRegCmd {
 public:
  static constexpr uint16_t kCmd = 2;
  DevRegCmd_0x2();
  int32_t encode(platform::Data& buffer) override;

  ORVO_PROPERTY(uint16_t, wOffLineType, setWOffLineType);
};

/*
 * Declares step 4's command: the constructor sets command number 4, and the verify result and both
 * reply times go into this class's own properties through the takeVerifyRst and takeTimes
 * overrides.
 */
#pragma once
// Step 4: asks for the SMS code to be sent again. Body: token.

#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd.h"

class RegisterCmd_0x4 : public RegisterCmd {
 public:
  RegisterCmd_0x4() { setWCmd(4); }
  int32_t encode(platform::Data& buffer) override;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;

 protected:
  void takeVerifyRst(uint32_t value) override { setDwVerifyRst(value); }
  bool takeTimes(uint8_t code, uint16_t first, uint16_t second) override;

  ORVO_PROPERTY(uint32_t, dwVerifyRst, setDwVerifyRst);
  ORVO_PROPERTY(uint16_t, wNextResendTime, setWNextResendTime);
  ORVO_PROPERTY(uint16_t, wTotalTimeOver, setWTotalTimeOver);
};

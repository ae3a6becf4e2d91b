#pragma once
// Step 2: the characters read from a verification picture.
// Body: picture type; token; the characters (1-byte lengths); the picture signature (2-byte).

#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd.h"

class RegisterCmd_0x2 : public RegisterCmd {
 public:
  RegisterCmd_0x2() { setWCmd(2); }
  int32_t encode(platform::Data& buffer) override;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;

 protected:
  void takeVerifyRst(uint32_t value) override { setDwVerifyRst(value); }

  ORVO_PROPERTY(uint8_t, cType, setCType);
  ORVO_PROPERTY(std::string, verifyCode, setVerifyCode);
  ORVO_PROPERTY(uint32_t, dwVerifyRst, setDwVerifyRst);
};

#pragma once
// Step 3: asks whether the SMS that the user sent up has arrived.
// Version 0: token and phone number in clear. Version 1: token, then the token enciphered under
// the MD5 of the digits the user sent (upSmsMsg). Any other version writes nothing.

#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd.h"

class RegisterCmd_0x3 : public RegisterCmd {
 public:
  RegisterCmd_0x3() { setWCmd(3); }
  int32_t encode(platform::Data& buffer) override;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;

  const Key& key() const { return key_; }

 protected:
  void takeVerifyRst(uint32_t value) override { setDwVerifyRst(value); }
  bool takeTimes(uint8_t code, uint16_t first, uint16_t second) override;
  Key key_{};

  ORVO_PROPERTY(std::string, phoneNo, setPhoneNo);
  ORVO_PROPERTY(uint32_t, dwVerifyRst, setDwVerifyRst);
  ORVO_PROPERTY(uint16_t, wNextCheckTime, setWNextCheckTime);
  ORVO_PROPERTY(uint16_t, wTotalTimeOver, setWTotalTimeOver);
  ORVO_PROPERTY(std::optional<std::string>, msgCode, setMsgCode);
};

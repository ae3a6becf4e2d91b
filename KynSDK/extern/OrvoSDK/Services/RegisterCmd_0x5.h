#pragma once
// Step 5: the SMS code the user received. Body: token, then the token enciphered under the
// MD5 of the code.

#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd.h"

class RegisterCmd_0x5 : public RegisterCmd {
 public:
  RegisterCmd_0x5() { setWCmd(5); }
  int32_t encode(platform::Data& buffer) override;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;

  const Key& key() const { return key_; }

 protected:
  Key key_{};

  ORVO_PROPERTY(std::optional<std::string>, msgCode, setMsgCode);
};

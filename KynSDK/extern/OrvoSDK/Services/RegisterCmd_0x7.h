#pragma once
// Check account: whether an account name is free. Body: query type; account name (1-byte
// length); u32 appid. The reply holds the reply code and the notice.

#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd.h"

class RegisterCmd_0x7 : public RegisterCmd {
 public:
  RegisterCmd_0x7() { setWCmd(7); }
  int32_t encode(platform::Data& buffer) override;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;

 protected:
  ORVO_PROPERTY(uint8_t, cQueryType, setCQueryType);
  ORVO_PROPERTY(std::string, queryStr, setQueryStr);
  ORVO_PROPERTY(uint32_t, dwAppid, setDwAppid);
};

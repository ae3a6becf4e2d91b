#pragma once
// Unbind (command 3). Body: u64 uin; u32 appid; byte A + account. A reply with result 0 carries
// u64 uin, u32 appid and byte A + account.

#include <string>

#include "KynSDK/extern/OrvoSDK/Services/AccountCmd.h"

class AccountCmd_0x3 : public AccountCmd {
 public:
  AccountCmd_0x3() { setWCmd(3); }
  int32_t encode(platform::Data& buffer) override;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;

  ORVO_PROPERTY(std::string, account, setAccount);
};

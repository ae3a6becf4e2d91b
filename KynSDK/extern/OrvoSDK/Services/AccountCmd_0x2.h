#pragma once
// Bind (command 2): binds an account to the logged-in one; sent again with the SMS code.
// Body: u64 uin; u32 appid; byte A + account; byte V + SMS code (0 without one); u16 n; n x u16
// attribute id. A reply with result 0x22 or 0x23 carries u32 dwTimeout and u32 dwNextTime (an SMS
// code is on its way); with 0, u64 uin, u32 appid and byte A + account.

#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Services/AccountCmd.h"

class AccountCmd_0x2 : public AccountCmd {
 public:
  AccountCmd_0x2() { setWCmd(2); }
  int32_t encode(platform::Data& buffer) override;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;

  ORVO_PROPERTY(std::string, account, setAccount);
  ORVO_PROPERTY(std::optional<std::string>, verifyCode, setVerifyCode);
  ORVO_PROPERTY(AttrArray, reqAttrArray, setReqAttrArray);
  ORVO_PROPERTY(uint32_t, dwTimeout, setDwTimeout);
  ORVO_PROPERTY(uint32_t, dwNextTime, setDwNextTime);
};

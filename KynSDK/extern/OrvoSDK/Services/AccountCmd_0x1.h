#pragma once
// Search (command 1): asks for the accounts that hold the given attributes.
// Body: u64 uin; u32 appid; u16 n; n x u16 attribute id. A reply with result 0 carries u64 uin,
// u32 appid, a byte count and that many account records.

#include "KynSDK/extern/OrvoSDK/Services/AccountCmd.h"

class AccountCmd_0x1 : public AccountCmd {
 public:
  using AccountArray = std::vector<std::shared_ptr<OrvoAccountInfo>>;

  AccountCmd_0x1() { setWCmd(1); }
  int32_t encode(platform::Data& buffer) override;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;

  const AccountArray& rspAccountArray() const { return rspAccountArray_; }

 private:
  AccountArray rspAccountArray_;

  ORVO_PROPERTY(AttrArray, reqAttrArray, setReqAttrArray);
};

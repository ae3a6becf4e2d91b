#pragma once
// Step 6: asks for the new account with the chosen password. Body: token, then the account
// request enciphered under the MD5 of the SMS code (or, without a token, the registration key of
// the settings): token, password, force flag and items (1 account, 3 language, 5 app address).
// The reply's enciphered section (same key) holds token, account number, key serial data and
// items (4 the e-mail activation address).

#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd.h"

class RegisterCmd_0x6 : public RegisterCmd {
 public:
  RegisterCmd_0x6() {
    setWCmd(6);
    setJumpEmailUrl("http:");
  }
  int32_t encode(platform::Data& buffer) override;
  int32_t decode(const uint8_t** cursor, int32_t* left) override;

  const Key& key() const { return key_; }
  // Whether the last reply carried the enciphered section (account number and key serial data).
  bool hasAccount() const { return hasAccount_; }

 protected:
  Key key_{};
  bool hasAccount_ = false;

  ORVO_PROPERTY(std::optional<std::string>, msgCode, setMsgCode);
  ORVO_PROPERTY(std::string, userPwd, setUserPwd);
  ORVO_PROPERTY(uint64_t, llUin, setLlUin);
  ORVO_PROPERTY(platform::Data, freeSigData, setFreeSigData);
  ORVO_PROPERTY(uint8_t, cForceFlag, setCForceFlag);
  ORVO_PROPERTY(std::string, regAccount, setRegAccount);
  ORVO_PROPERTY(uint8_t, cLang, setCLang);
  ORVO_PROPERTY(std::string, jumpEmailUrl, setJumpEmailUrl);
  ORVO_PROPERTY(std::optional<std::string>, appUrl, setAppUrl);
};

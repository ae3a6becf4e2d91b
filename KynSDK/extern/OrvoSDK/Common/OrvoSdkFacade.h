#pragma once
// What the login SDK's lower half asks of the facade beyond the accounts: how an account text is
// told apart, the name accounts, the server time and the numbers the facade was created with. The
// facade implements it; the transfer channel keeps it without owning it.

#include <cstdint>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkAccounts.h"
#include "platform/foundation/Value.h"

class OrvoSdkFacade : public OrvoSdkAccounts {
 public:
  // True for a name account, false for an account number.
  virtual bool isNameAccount(const std::string& account) const = 0;
  // Name account text to uin text ("%u").
  virtual platform::Value sdkNameDictionary() const = 0;
  // Local time plus the server's offset once a ping was answered, else 0.
  virtual uint32_t serverTime() const = 0;
  virtual uint32_t sdkPubNoForApp() const = 0;
  virtual uint32_t sdkClientTypeForApp() const = 0;
};

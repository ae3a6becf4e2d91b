#pragma once
// What the login SDK's lower half asks of the facade about accounts: the profile of an account
// and the ticket dictionary. The facade implements it; the error log keeps it without owning it.

#include <memory>
#include <string>

#include "KynSDK/extern/OrvoSDK/Sig/MemUserAppidSig.h"
#include "KynSDK/extern/OrvoSDK/Sig/OrvoUserInfo.h"

class OrvoSdkAccounts {
 public:
  virtual ~OrvoSdkAccounts() = default;
  // The profile of an account (a uin text or a name account), or none when it holds no tickets.
  virtual std::shared_ptr<OrvoUserInfo> getBasicUserInfo(const std::string& account) const = 0;
  // Tickets of every account, by uin text ("%u").
  virtual MemUserAppidSig::SigDictionary sdkSigDictionary() const = 0;
};

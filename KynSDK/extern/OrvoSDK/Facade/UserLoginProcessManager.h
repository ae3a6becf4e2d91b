#pragma once
// A holder of a default login process and a list of processes. Nothing in the SDK creates one;
// it is kept for callers that manage several runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Facade/OrvoCallbackProtocol.h"
#include "KynSDK/extern/OrvoSDK/Facade/UserLoginProcess.h"

class UserLoginProcessManager {
 public:
  static constexpr size_t kProcessCapacity = 5;

  // initWithClientVer:andAppVer:andPubNo:andClientType:andDelegate:andSdkDelegate:
  UserLoginProcessManager(uint16_t clientVer, std::string appVer, uint32_t pubNo, uint32_t clientType,
                          std::weak_ptr<OrvoSelfCallBackProcotol> delegate,
                          std::weak_ptr<OrvoCallbackProtocol> sdkDelegate);

  uint16_t wUserVer() const { return wUserVer_; }
  const std::string& userAppVer() const { return userAppVer_; }
  uint32_t dwUserPubNo() const { return dwUserPubNo_; }
  uint32_t dwUserClientType() const { return dwUserClientType_; }
  const std::shared_ptr<UserLoginProcess>& defaultProcess() const { return defaultProcess_; }
  std::vector<std::shared_ptr<UserLoginProcess>>& processArray() { return processArray_; }

 private:
  uint16_t wUserVer_;
  std::string userAppVer_;
  uint32_t dwUserPubNo_;
  uint32_t dwUserClientType_;
  std::shared_ptr<UserLoginProcess> defaultProcess_;
  std::vector<std::shared_ptr<UserLoginProcess>> processArray_;
};

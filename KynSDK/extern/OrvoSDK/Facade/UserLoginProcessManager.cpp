/*
 * Builds a default login process from the stored client parameters and keeps an empty,
 * pre-reserved list for further processes.
 */
#include "KynSDK/extern/OrvoSDK/Facade/UserLoginProcessManager.h"

UserLoginProcessManager::UserLoginProcessManager(uint16_t clientVer, std::string appVer, uint32_t pubNo,
                                                 uint32_t clientType, std::weak_ptr<OrvoSelfCallBackProcotol> delegate,
                                                 std::weak_ptr<OrvoCallbackProtocol> sdkDelegate)
    : wUserVer_(clientVer), userAppVer_(std::move(appVer)), dwUserPubNo_(pubNo), dwUserClientType_(clientType) {
  defaultProcess_ =
      UserLoginProcess::initWithClientVer(wUserVer_, userAppVer_, dwUserPubNo_, dwUserClientType_, std::move(delegate));
  defaultProcess_->setSdkDelegate(std::move(sdkDelegate));
  // Only reserves space; no process is added to the list.
  processArray_.reserve(kProcessCapacity);
}

#pragma once
// The account binding service: searches accounts by attribute, binds another account to the
// logged-in one (with an SMS confirmation) and unbinds it. Each request rides the transfer
// channel under role 16 with the account's ST ticket; the SKEY ticket is the key data of every
// packet. One operation at a time in the whole process: the state is shared by every object.
//
// Request results: 0 sent (one delegate call follows), 6 busy (or no bind waiting for a code),
// 17 the request cannot be encoded, otherwise the channel's answer (2 no ST ticket, 6 channel
// busy, 1, 18). A request the channel refuses leaves the service as it was before the call.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkFacade.h"
#include "KynSDK/extern/OrvoSDK/Services/AccountCmd.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoAccountDelegate.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranSdk.h"

class OrvoPlatformInfo;

class OrvoAccountSdk : public OrvoTranCallbackProtocol, public std::enable_shared_from_this<OrvoAccountSdk> {
 public:
  static constexpr uint32_t kRole = 16;
  static constexpr size_t kBufferCapacity = 512;
  enum Operation : int32_t { kNone = 0, kSearch = 1, kBind = 2, kUnbind = 3 };

  // initAccountWithOrvoSdk:andUin:andLoginAppid:andSkey:andDelegate:
  static std::shared_ptr<OrvoAccountSdk> initAccountWithOrvoSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk, uint32_t uin,
                                                                uint32_t loginAppid, std::shared_ptr<MemSig> skey,
                                                                std::weak_ptr<OrvoAccountDelegate> delegate);
  OrvoAccountSdk();
  ~OrvoAccountSdk() override;
  OrvoAccountSdk(const OrvoAccountSdk&) = delete;
  OrvoAccountSdk& operator=(const OrvoAccountSdk&) = delete;

  void resetRegProcess();
  int32_t searchAccountWithAttr(const AccountCmd::AttrArray& attrs);
  int32_t accountBindAccount(const std::string& account, const AccountCmd::AttrArray& attrs);
  int32_t accountSubmitBindCode(const std::string& code);
  int32_t accountUnBindAccount(const std::string& account);

  // OrvoTranCallbackProtocol
  void tranSuccessWithData(const platform::Data& data) override;
  void tranFailed(int32_t result, const std::optional<std::string>& msg) override;

  // The process-wide operation (0 none, 1 search, 2 bind, 3 unbind) and command.
  static int32_t currentOperation();
  static std::shared_ptr<AccountCmd> currentCommand();
  // Forgets the process-wide state (tests).
  static void resetForTesting();

 private:
  int32_t start(Operation operation, std::shared_ptr<AccountCmd> command);
  int32_t encodeAndSend(const std::shared_ptr<AccountCmd>& command);
  void fail();
  // The shared platform information this object acquired: the one it gives back when it goes.
  std::shared_ptr<OrvoPlatformInfo> platformInfoHeld_;
};

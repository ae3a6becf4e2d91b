#pragma once
// SimpleLoginMgr: a reduced front to the account SDK that the login bridge holds: a password
// digest login for any app id that ends with the account's SKEY, without the service's B2 ticket,
// the persistent login state or the request manager. It reports to its delegate with numeric
// codes (SimpleLoginDelegate).
//
// Idle (no account kept) -> login started -> any callback of the account SDK, a failed check, the
// 60-second login time-out, logout or resetLogin -> idle. Every outcome resets the account SDK's
// login process and forgets the account and digest, so getSKey finds the account only while a
// login runs. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/SimpleLogin/SimpleLoginDelegate.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoCallbackProtocol_v2.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLogProtocol_v2.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

namespace platform {
class Timer;
}

class OrvoSdk_v2;

class SimpleLoginMgr : public OrvoCallbackProtocol_v2,
                       public OrvoLogProtocol_v2,
                       public std::enable_shared_from_this<SimpleLoginMgr> {
 public:
  static constexpr int32_t kStarted = 0;
  static constexpr int32_t kNoNetwork = 10002;
  static constexpr int32_t kFailed = 11001;
  static constexpr int32_t kRefused = 11003;
  static constexpr int32_t kUnreachable = 11004;
  static constexpr int32_t kDefaultTimeout = 60;
  static constexpr uint32_t kLoginSigMap = 0x230C0;
  static constexpr uint32_t kSigSKEY = 0x1000;
  static constexpr const char* kLogTag = "SimpleLogin";

  static std::shared_ptr<SimpleLoginMgr> sharedMgr();
  static void resetForTesting();

  void setOrvoServer(const std::string& address, int32_t port);
  void setLoginSubAppid(uint32_t subAppid);
  bool isAutoLogin(const std::string& account) const;
  bool isRememberPwd(const std::string& account) const;
  bool hasPwdSig(const std::string& account) const;
  int32_t getLoginFlag(const std::string& account, bool isMd5, bool rememberPwd, bool autoLogin,
                       bool forceVerifyPwd) const;
  int32_t getLoginFlag(const std::string& account, bool isMd5) const;

  // passwordMD5: the 16-byte digest. 0 started, 10002 no network, 11001 refused.
  int32_t loginWithPasswordMD5(const std::string& account, const platform::Data& passwordMD5, uint32_t appid,
                               bool forceVerifyPwd, std::weak_ptr<SimpleLoginDelegate> delegate);
  std::optional<platform::Data> getSKey(uint32_t appid) const;
  void refreshVerifyCode(const std::optional<std::string>& account);
  int32_t checkVerifyCode(const std::string& code);
  void logout();
  void startLoginTimer(int32_t seconds);
  void stopLoginTimer();
  void resetLogin();

  // ---- account SDK callbacks ----
  bool inputPassword_v2(OrvoSdk_v2& sdk, const std::optional<std::string>& account) override;
  bool showPicture_v2(OrvoSdk_v2& sdk, const platform::Data& picData) override;
  bool inputSmsCode_v2(OrvoSdk_v2& sdk, uint32_t nextTime, uint32_t timeout, const std::string& phoneNo) override;
  bool loginSuccessSig_v2(OrvoSdk_v2& sdk, const SigArray& sigs,
                          const std::shared_ptr<OrvoUserInfo>& baseInfo) override;
  bool loginFailed_v2WithErrInfo(OrvoSdk_v2& sdk, int32_t rst, const std::shared_ptr<OrvoErrInfo>& errInfo) override;
  // ---- account SDK log lines ----
  void log(const std::string& file, const std::string& func, int32_t line, const std::string& msg) override;
  void loginInfo(const platform::Value& record) override;

  // The login time-out: reported as a failure (11001), then the login is reset.
  void loginTimeOut();

  const std::optional<std::string>& account() const { return account_; }
  bool hasPassword() const { return password_.has_value(); }
  bool hasLoginTimer() const;
  std::shared_ptr<OrvoSdk_v2> orvoSdk() const { return orvoSdk_; }

  SimpleLoginMgr();
  ~SimpleLoginMgr() override;

 private:
  int32_t startSdkLogin(uint32_t appid, int32_t flag);

  std::optional<std::string> account_;
  std::optional<platform::Data> password_;
  std::weak_ptr<SimpleLoginDelegate> delegate_;
  std::shared_ptr<platform::Timer> loginTimer_;
  std::shared_ptr<OrvoSdk_v2> orvoSdk_;
};

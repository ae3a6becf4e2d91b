#pragma once
// SNSLoginService: the app's login session over the network service's facade (KynSdkHelper). It
// configures the service at start-up, logs in with account and password or silently with the
// last account, passes verification pictures on, hands out the account's tickets, remembers the
// last account in the user defaults, follows the service's relogin signal and announces login,
// logout and relogin through notifications. Each login step is guarded by a 10-second time-out;
// a time-out also stops the network service's login, and any late outcome of that login is
// dropped, so a login the screen was told had failed never completes behind its back. Callers
// wait in an ordered list of delegates. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/Interface/KynRenewSigDelegate.h"
#include "KynSDK/LoginMgr/KynLoginDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

class SNSLoginServiceDelegate;
class SNSLoginUserInfo;

namespace platform {
class Timer;
}

class SNSLoginService : public KynLoginDelegate,
                        public KynRenewSigDelegate,
                        public platform::ValueObject,
                        public std::enable_shared_from_this<SNSLoginService> {
 public:
  using Delegate = std::shared_ptr<SNSLoginServiceDelegate>;

  static constexpr const char* kLoginSuccNotification = "SNSLoginServiceLoginSuccNotification";
  static constexpr const char* kLogoutNotification = "SNSLoginServiceLogoutNotification";
  static constexpr const char* kNeedReloginNotification = "SNSLoginServiceNeedReloginNtofication";
  static constexpr const char* kAccountKey = "__SNSLoginUserAccountKey";
  static constexpr const char* kUinKey = "__SNSLoginUserUINKey";
  static constexpr double kLoginTimeoutSeconds = 10.0;
  static constexpr double kB2PollSeconds = 0.5;
  // Longer passwords are cut to this many characters.
  static constexpr size_t kMaxPasswordLength = 16;
  static constexpr int32_t kTimeoutCode = -403;
  static constexpr const char* kTimeoutText = "登录超时，请稍候重试。";
  static constexpr const char* kNoNetworkText = "当前网络不可用，请检查网络设置";
  // The network service's developer servers of environments 0 and 1.
  static constexpr const char* kTestServerAddressA = "127.0.0.1";
  static constexpr const char* kTestServerAddressB = "127.0.0.2";

  // Makes the shared service (replacing any earlier one).
  static std::shared_ptr<SNSLoginService> initServiceWithAppid(int32_t appId, const std::string& appName,
                                                               const std::string& userAgent,
                                                               const std::string& releaseVersion, int32_t envType);
  // The shared service; none (logged) before initServiceWithAppid.
  static std::shared_ptr<SNSLoginService> sharedService();
  static void resetForTesting();

  SNSLoginService(int32_t appId, std::string userAgent);
  ~SNSLoginService() override;
  std::string className() const override { return "SNSLoginService"; }

  void loginWithUserAccount(const std::string& account, const std::string& password, const Delegate& delegate);
  // true when an outcome will be (or has been) reported to the delegate; false when the caller
  // must ask for the password.
  bool loginWithLastLoginAccountWithDelegate(const Delegate& delegate);
  void submitVerifyCode(const std::string& code, const Delegate& delegate);
  void refreshVerifyImageWithDelegate(const Delegate& delegate);
  void logout();

  static std::optional<std::string> currentLoginAccount();
  static std::optional<std::string> currentLoginUin();

  void addDelegate(const Delegate& delegate);
  void removeDelegate(const Delegate& delegate);
  void removeAllDelegates();
  const std::vector<Delegate>& delegates() const { return delegates_; }

  std::shared_ptr<SNSLoginUserInfo> loginUserInfo() const;

  void getSidWithDelegate(const Delegate& delegate);
  void getSkeyWithDelegate(const Delegate& delegate);
  void getA2WithDelegate(const Delegate& delegate);
  void getEncA2WithDelegate(const Delegate& delegate);
  void getB2WithDelegate(const Delegate& delegate);
  void getB2KeyWithDelegate(const Delegate& delegate);

  bool isLogin() const { return isLogin_; }
  void setIsLogin(bool v) { isLogin_ = v; }
  const std::string& xua() const { return xua_; }
  void setXua(std::string v) { xua_ = std::move(v); }
  int32_t appID() const { return appID_; }
  void setAppID(int32_t v) { appID_ = v; }
  const std::optional<std::string>& uin() const { return uin_; }
  void setUin(std::optional<std::string> v) { uin_ = std::move(v); }
  const std::optional<std::string>& account() const { return account_; }
  void setAccount(std::optional<std::string> v) { account_ = std::move(v); }
  bool loginTimerRunning() const;
  bool b2TimerRunning() const;

  // KynLoginDelegate (the network service's outcomes of the login under way)
  bool loginSucceed(const platform::Value& errorDict, const std::shared_ptr<LoginUserInfo>& userInfo) override;
  bool loginFailed(const std::optional<platform::Value>& errorDict, const std::optional<std::string>& account) override;
  bool needVerifyCode(const platform::Data& picture) override;
  bool inputPassword() override;
  // KynRenewSigDelegate
  bool didKynRenewSigSuccess(const platform::Value& info,
                             const std::map<uint32_t, std::shared_ptr<KynMemSig>>& sigs) override;
  bool didKynRenewSigFail(const platform::Value& info, const platform::Value& error) override;

  void handleLoginTimeout();
  void handleB2Timer();
  void handleNeedRelogin();

  void setupEnv(int32_t envType);
  // "model=%@&ios=iOS/%@&display=%d*%d" of this device.
  static std::string deviceDescription();

 private:
  class Attempt;
  void initialise(const std::string& appName, const std::string& releaseVersion, int32_t envType);
  // Starts a login step: a new attempt (late outcomes of earlier ones are dropped) and its timer.
  std::weak_ptr<KynLoginDelegate> beginAttempt();
  void startLoginTimer();
  void stopLoginTimer();
  void startB2Timer();
  void stopB2Timer();

  bool isLogin_ = false;
  std::string xua_;
  int32_t appID_ = 0;
  std::optional<std::string> uin_;
  std::optional<std::string> account_;
  std::vector<Delegate> delegates_;
  std::shared_ptr<platform::Timer> loginTimeoutTimer_;
  std::shared_ptr<platform::Timer> b2Timer_;
  std::shared_ptr<Attempt> attempt_;
  platform::NotificationCenter::ObserverToken reloginObserver_;
};

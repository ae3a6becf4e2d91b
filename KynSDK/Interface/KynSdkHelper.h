#pragma once
// KynSdkHelper: the one object through which the app drives the long-connection network service.
// It tells the service who the app and the device are, logs the account in through the login
// bridge, sends the app's business data under a command and gets the reply back (on the queue
// that sent it), registers push receivers and the device token, fetches the server configuration,
// follows the app's life cycle and resets the connection.
//
// Almost every operation forwards to one component of the service. Operations are cheap on the
// caller's thread: work on sessions, strategies and configuration is scheduled on the request
// thread without waiting; requests are only admitted. The first sharedInstance (made by the app
// on the main thread at start-up) also creates the login bridge and the reachability manager and
// puts the request layer and the push channel in place.
//
// Tickets and keys are never written to the log.

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class HeartBeatDelegate;
class KynBizSendData;
class KynConfigDelegate;
class KynDeviceTokenDelegate;
class KynLoginDelegate;
class KynPushDelegate;
class KynTransferDelegate;
class LoginUserInfo;
class TransferRequest;

class KynSdkHelper : public std::enable_shared_from_this<KynSdkHelper> {
 public:
  static constexpr const char* kSdkVersion = "2.0";
  static constexpr int32_t kAppNumber = 6;
  static constexpr int32_t kBuildNumber = 13;
  // Login-SDK ticket types.
  static constexpr uint32_t kSigA2 = 0x40;
  static constexpr uint32_t kSigST = 0x80;
  static constexpr uint32_t kSigSKEY = 0x1000;
  static constexpr uint32_t kSigVKEY = 0x20000;

  // The facade; the first call creates it with the login bridge and the reachability manager.
  static std::shared_ptr<KynSdkHelper> sharedInstance();
  // Forgets the facade (the components keep their own resets).
  static void resetForTesting();

  // ---- set-up ----
  void setAppInfo(int32_t appId, const std::string& appName, const std::string& appVersion, const std::string& xua,
                  const std::string& releaseVersion);
  // "model=%@&ios=iOS/%@&display=%d*%d"; every packet carries it.
  void setDeviceInfo(const std::string& deviceInfo);
  void setTestIp(bool on, const std::optional<std::string>& testIp);
  void setTestIp(bool on, const std::optional<std::string>& testIp, bool httpOnly);
  void setHttpOnly(bool httpOnly);
  void setLocationIp(const std::optional<std::string>& ip);
  // The shared logger's level; the login SDK gets level + 1.
  void setLogLevel(int32_t level);
  void setOrvoLogLevel(int32_t level);
  void setOrvoServer(const std::string& address, int32_t port);
  void regKynConfigDelegate(const std::shared_ptr<KynConfigDelegate>& delegate);
  void setConfigCookie(const std::optional<std::string>& cookie);

  // ---- login and tickets (main thread; forwarded to the login bridge) ----
  // Plain password (none: a login with the remembered password ticket). Answers 0; every outcome,
  // a refusal at the start included, reaches the delegate.
  int32_t login(const std::string& account, const std::optional<std::string>& password, bool forceVerifyPwd,
                std::weak_ptr<KynLoginDelegate> delegate);
  // The password's 16-byte digest.
  int32_t loginWithPasswordMD5(const std::string& account, const platform::Data& passwordMD5, bool forceVerifyPwd,
                               std::weak_ptr<KynLoginDelegate> delegate);
  void resetLogin();
  void refreshVerifyCode(const std::optional<std::string>& account);
  void submitVerifyCode(const std::string& code);
  void setLoginAccount(const std::optional<std::string>& account);
  std::optional<std::string> getCurrentAccount();
  bool isNeedLoginWithPassword(const std::string& account);
  bool isSigValid(int32_t type, const std::string& account);
  // Renews A2, ST, SKEY and VKEY by exchange; waiting requests hear of it through the data-update
  // notification, a failure posts "KynNeedRelogin".
  void checkA2();
  std::optional<platform::Data> getA2();
  std::optional<platform::Data> getVKey();
  std::optional<platform::Data> getSKey();
  std::optional<platform::Data> getB2();
  std::optional<platform::Data> getB2Key();
  // A2 enciphered under the B2 key (for the upload service); none when either is missing.
  std::optional<platform::Data> getEncA2();
  std::shared_ptr<LoginUserInfo> getCurrentUserInfo();
  // YES when logged in and the text is the account's uin or main account name.
  bool isUserLogin(const std::string& account);
  void logout();
  void uploadLog(uint64_t uin);

  // ---- sending ----
  // Answers the request's sequence number, or 0 when the bytes are over the maximum packet size
  // (the delegate then hears nothing). Every admitted request reaches its delegate with exactly
  // one outcome, on the queue that called.
  int32_t sendData(platform::Data data, std::string command, int32_t timeout,
                   std::weak_ptr<KynTransferDelegate> delegate);
  // requireLogin NO: the packet needs neither A2 nor the B2 key and travels under the zero key.
  int32_t sendData(platform::Data data, std::string command, int32_t timeout,
                   std::weak_ptr<KynTransferDelegate> delegate, bool requireLogin);
  int32_t sendData(platform::Data data, std::string command, int32_t timeout,
                   std::weak_ptr<KynTransferDelegate> delegate, uint8_t retryFlag, uint16_t retryCount,
                   int64_t retryPkgId);
  int32_t sendBizData(const std::shared_ptr<KynBizSendData>& bizData);
  void cancelRequest(int32_t seqNo);
  // Takes (and removes) the timing record of a finished business request.
  std::optional<platform::Value> getRequestInfo(int32_t seqNo);

  // ---- push and device token ----
  // remove NO adds the receiver (once), YES removes it.
  void registerPushReceiver(const std::shared_ptr<KynPushDelegate>& receiver, bool remove);
  // token: the device token bytes in lower-case hexadecimal. The delegate hears didSetDeviceToken
  // on the calling queue.
  void setDeviceToken(const std::string& token, bool enablePush, std::weak_ptr<KynDeviceTokenDelegate> delegate);
  bool isRegisterPush();
  // The push registration's outcomes, passed on to the registration's own delegate.
  void setDeviceTokenSuccess(const std::weak_ptr<KynDeviceTokenDelegate>& resultDelegate);
  void setDeviceTokenFail(const std::weak_ptr<KynDeviceTokenDelegate>& resultDelegate, const platform::Value& error);
  void setDeviceTokenTimeout(const std::weak_ptr<KynDeviceTokenDelegate>& resultDelegate);

  // ---- configuration ----
  // Asks for the server configuration on the request thread; a delegate given replaces the
  // configuration receiver, none keeps the registered one.
  void getConfig(int32_t appId, int32_t scene, std::shared_ptr<KynConfigDelegate> delegate);
  void getConfigInRequestThread(int32_t appId, int32_t scene, const std::shared_ptr<KynConfigDelegate>& delegate);

  // ---- connection and life cycle ----
  void resetKynConnection(bool reconnect);
  void resetKynSession();
  void clearKynSession();
  void startKynConnection();
  // 0 will enter foreground, 1 did enter background, 2 will resign active, 3 did become active,
  // 4 background time used up.
  void setApplicationState(int32_t state);
  void setApplicationBackground(bool background);
  void setKynStop(bool stop);

  // ---- logging, statistics and address utilities ----
  // One line through the shared logger. The format is fixed at compile time: outside text goes
  // in as an argument.
  template <typename... Args>
  void log(int32_t /*unused*/, const char* file, const char* func, int32_t line, int32_t level,
           fmt::format_string<Args...> format, Args&&... args) {
    KynLogger::instance()->log(level, file, func, line, format, std::forward<Args>(args)...);
  }
  void flushLog();
  // {"count", "ratio", "interval"} of the tunables.
  platform::Value accReportParamter();
  void ipSpeedTest(int32_t interval, int32_t failInterval);
  void startTransferData();
  void stopTransferData();
  void registerHandshakeDelegate(std::weak_ptr<HeartBeatDelegate> delegate);
  void handleOldVersionCacheInfo() {}
  // "" 0, "3" 3, "5" 2, "8" 1, anything else 0.
  static int32_t carrierStringToType(const std::string& carrier);
  int32_t getWifiCarrierType(const std::string& bssid);
  int32_t getKynCarrierType();
  static int32_t generateSeqNo();

  KynSdkHelper();

 private:
  class DeviceTokenOutcome;
  // Takes the registration out of the list of those under way.
  std::shared_ptr<DeviceTokenOutcome> takeDeviceTokenOutcome(const DeviceTokenOutcome* outcome);
  int32_t admit(const std::shared_ptr<TransferRequest>& request, int32_t timeout,
                std::weak_ptr<KynTransferDelegate> delegate);

  std::mutex mutex_;
  // The last device-token delegate given (not kept alive).
  std::weak_ptr<KynDeviceTokenDelegate> delegate_DeviceToken_;
  // The registrations under way, each with the delegate it answers.
  std::map<int32_t, std::shared_ptr<DeviceTokenOutcome>> deviceTokenOutcomes_;
};

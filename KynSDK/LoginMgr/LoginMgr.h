#pragma once
// LoginMgr: the network service's one bridge to the account SDK. It logs an account in with its
// password (with the picture-code step), keeps the current account and its uin, hands out the
// account SDK's tickets by type (A2, ST and its key, SKEY, VKEY), fetches the service's own B2
// ticket and key with "kyn.login" right after every password login and keeps them per account in
// the persistent cache table, renews tickets by exchange when a request finds its A2 expired, logs
// out with "kyn.logoff", and tells the app's login delegate and the notification "KynNeedRelogin".
//
// Login states: 0 idle, 1 password login, 2 B2 fetch, 3 ticket exchange, 4 logging out.
// loginRes (persisted under "LoginRes"): 0 not logged in, 1 logged in (B2 stored), 2 under way.
//
// Calls, account SDK callbacks, B2 and logoff outcomes and the 120-second login timer run on the
// main thread. The ticket getters may also be called from the request thread: the account and uin
// are guarded by a small lock, the B2 records live in the cache table (which locks itself), and
// the account SDK's tickets reach other threads only through a copy refreshed on the main thread.
//
// Creating the bridge installs the tickets' provider of the packet layer, the data store's current
// uin and the requests' A2 renewal; resetForTesting removes all three.
//
// Passwords, tickets and keys never reach the log or the login trace: only their lengths do.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KynSDK/Logger/LogReportDelegate.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/RequestMgr/ServiceRequests.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoCallbackProtocol_v2.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

namespace platform {
class Timer;
}

class B2Request;
class HttpLogReportRequest;
class KSTraceString_;
class KynLoginDelegate;
class KynMemSig;
class LoginUserInfo;
class LogoffRequest;
class MemSig;
class OrvoSdk_v2;
class OrvoUserInfo;

class LoginMgr : public OrvoCallbackProtocol_v2,
                 public KynB2LoginDelegate,
                 public KynLogoffDelegate,
                 public LogReportDelegate,
                 public std::enable_shared_from_this<LoginMgr> {
 public:
  // App id of the network service with the account SDK.
  static constexpr uint32_t kAppid = 549000910;
  // Ticket type bits.
  static constexpr uint32_t kSigTGT = 0x40;  // the A2 ticket
  static constexpr uint32_t kSigST = 0x80;
  static constexpr uint32_t kSigSKEY = 0x1000;
  static constexpr uint32_t kSigSIG64 = 0x2000;
  static constexpr uint32_t kSigVKEY = 0x20000;
  // Ticket maps: a password login; the facade's checkA2; a request's renewal.
  static constexpr uint32_t kLoginSigMap = 0x230C0;
  static constexpr uint32_t kCheckA2SigMap = 0x210C0;
  static constexpr uint32_t kRenewSigMap = 0x21040;
  static constexpr double kLoginTimeout = 120;
  static constexpr const char* kSdkVersion = "1.0.0.0";
  static constexpr int32_t kSdkLogLevel = 1;
  // Cache table keys.
  static constexpr const char* kLoginResKey = "LoginRes";
  static constexpr const char* kB2RecordKey = "b2";
  static constexpr const char* kGTB2RecordKey = "gtb2";
  // Outcome codes.
  static constexpr int32_t kErrTimeout = -601;
  static constexpr int32_t kErrLogin = -701;
  static constexpr int32_t kErrPassword = -703;
  static constexpr int32_t kErrNetwork = -704;
  static constexpr int32_t kErrNoSig = -706;
  static constexpr int32_t kErrNoB2 = -801;
  // The log server of uploadLog (a setting).
  static constexpr const char* kDefaultLogServer = "log.kyn.twynhome.example";
  static constexpr int32_t kDefaultLogServerPort = 80;

  enum LoginState : int32_t { kIdle = 0, kLogin = 1, kB2Fetch = 2, kExchange = 3, kLoggingOut = 4 };

  // The bridge; created on first use (thread-safe), on the main thread by the facade.
  static std::shared_ptr<LoginMgr> sharedInstance();
  // Stops the timer, forgets the bridge and removes the hooks it installed.
  static void resetForTesting();
  // Where uploadLog sends (host or address, port).
  static void setLogServer(std::string host, int32_t port = kDefaultLogServerPort);
  static std::pair<std::string, int32_t> logServer();

  // ---- login and verification (main thread) ----
  // password: text, or the 16-byte digest as data when isMd5. 0 taken, -704 no network, -701
  // refused by the account SDK.
  int32_t login(const std::string& account, const platform::Value& password, bool isMd5, bool rememberPwd,
                bool autoLogin, bool forceVerifyPwd, std::weak_ptr<KynLoginDelegate> delegate);
  // A new picture within the waiting login (the account is passed on and not used).
  void refreshVerifyCode(const std::optional<std::string>& account);
  void checkVerifyCode(const std::string& code);
  void resetLogin();
  void finishLogin(bool success);
  void clearLogin();
  void setCurAccount(const std::optional<std::string>& account);
  int32_t getLoginFlag(const std::string& account, bool isMd5, bool rememberPwd, bool autoLogin,
                       bool forceVerifyPwd) const;
  int32_t getLoginFlag(const std::string& account, bool isMd5) const;

  // ---- tickets and state (any thread) ----
  std::optional<platform::Data> getMemSigByType(uint32_t type) const;
  std::optional<platform::Data> getSTKey() const;
  std::optional<platform::Data> getB2() const;
  std::optional<platform::Data> getB2Key() const;
  std::optional<platform::Data> oldB2() const;
  std::optional<platform::Data> oldGTB2() const;
  // 0 when none.
  uint64_t getCurUin() const;
  std::optional<std::string> curAccount() const;
  std::shared_ptr<OrvoUserInfo> loginUserInfo() const;
  std::shared_ptr<OrvoUserInfo> loginUserInfoByAccount(const std::string& account) const;
  std::shared_ptr<LoginUserInfo> getCurrentUserInfo() const;
  int32_t loginRes() const;
  void setLoginRes(int32_t res);
  bool isLoginOk() const;
  bool isNeedLoginWithPasswd(const std::string& account) const;
  bool isSigValid(int32_t type, const std::string& account) const;
  bool isAutoLogin(const std::string& account) const;
  bool isRememberPwd(const std::string& account) const;
  bool hasPwdSig(const std::string& account) const;
  std::shared_ptr<OrvoSdk_v2> getOrvoSdk() const { return orvoSdk_; }
  static bool isErrorCanBeIgnored(int32_t result);
  // The keys the packet layer packs with (the account SDK's tickets as last copied on the main
  // thread).
  KynLoginKeys loginKeys() const;

  // ---- ticket exchange ----
  // 0 started (or refused as a conflict), -701 not started. requester is only written to the log.
  // The account may be the current account or its uin.
  int32_t getOrvoSig(const std::optional<std::string>& account, uint32_t sigmap, std::string_view requester);

  // ---- B2 ----
  void b2login(std::weak_ptr<KynB2LoginDelegate> delegate, bool updateB2);
  void storeB2(const platform::Data& b2, const platform::Data& gtB2, const std::optional<std::string>& account,
               const std::optional<std::string>& uin);

  // ---- logout, log upload ----
  void logout();
  void logoffComplete();
  void uploadLog(uint64_t uin);
  // After a request-thread hand-over, on the successor: the uploads uploadLog started and that
  // have not ended were left on the given-up loop; each is started again here (its delegate hears
  // once, from the new one, how it ended).
  static void takeOverOnCurrentThread();
  // Uploads started by uploadLog that have not ended.
  size_t logUploadsUnderWay() const;
  // Hears how each upload started by uploadLog ended: 0 success, -1 time-out, else the failure
  // code (tests).
  using LogUploadObserver = std::function<void(const std::shared_ptr<LogUploadInfo>&, int32_t)>;
  void setLogUploadObserver(LogUploadObserver observer);

  // ---- account SDK callbacks (main thread) ----
  bool inputPassword_v2(OrvoSdk_v2& sdk, const std::optional<std::string>& account) override;
  bool showPicture_v2(OrvoSdk_v2& sdk, const platform::Data& picData) override;
  bool inputSmsCode_v2(OrvoSdk_v2& sdk, uint32_t nextTime, uint32_t timeout, const std::string& phoneNo) override;
  bool loginSuccessSig_v2(OrvoSdk_v2& sdk, const SigArray& sigs,
                          const std::shared_ptr<OrvoUserInfo>& baseInfo) override;
  bool loginFailed_v2WithMsg(OrvoSdk_v2& sdk, int32_t rst, const std::string& msg) override;
  bool loginFailed_v2WithErrInfo(OrvoSdk_v2& sdk, int32_t rst, const std::shared_ptr<OrvoErrInfo>& errInfo) override;

  // ---- B2 and logoff outcomes (main queue) ----
  void didB2LoginSuccess(const platform::Value& info) override;
  void didB2LoginFail(const std::optional<platform::Value>& errorDict) override;
  void didB2LoginTimeout() override;
  void didLogoffSuccess() override;
  void didLogoffFail(const platform::Value& errorDict) override;

  // ---- log upload outcomes ----
  void didUploadSuccess(const std::shared_ptr<LogUploadInfo>& info) override;
  void didUploadFail(const std::shared_ptr<LogUploadInfo>& info, int32_t error) override;
  void didUploadTimeout(const std::shared_ptr<LogUploadInfo>& info) override;

  // ---- steps (public for tests) ----
  void notifyA2Fail(int32_t reason, int32_t errorCode, const platform::Value& info);
  void notifyA2LoginSucceed();
  void notifyB2Fail(int32_t reason, int32_t errorCode, const std::optional<platform::Value>& info);
  void notifyB2LoginSucceed();
  void loginTimeOut();
  void stopTimer();
  static void postReloginEvent();

  int32_t loginState() const { return loginState_; }
  bool hasLoginTimer() const;
  const std::shared_ptr<B2Request>& b2Req() const { return b2Req_; }
  const std::shared_ptr<LogoffRequest>& logoffReq() const { return logoffReq_; }
  std::string loginTrace() const;

  LoginMgr();
  ~LoginMgr() override;

 private:
  void setUp();
  void installHooks();
  // Copies the account SDK's tickets of the current account for other threads (main thread).
  void refreshKeys();
  // The copy of a ticket (mutex_ held).
  std::optional<platform::Data> sigCopy(uint32_t type) const;
  // `quiet`: a missing record or account is not logged (the packet layer's key reads, for which
  // no B2 before the login ends is the usual state).
  std::optional<platform::Data> recordEntry(const char* recordKey, const char* entry, std::string_view what,
                                            bool quiet = false) const;
  int32_t startSdkLogin(const std::string& account, int32_t flag);
  static int32_t plainFlag(bool isMd5, bool rememberPwd, bool autoLogin);
  std::optional<std::string> curUinText() const;
  void setCurUinText(std::optional<std::string> uin);

  std::shared_ptr<OrvoSdk_v2> orvoSdk_;
  int32_t loginState_ = kIdle;
  std::shared_ptr<platform::Timer> loginTimer_;
  std::optional<platform::Value> password_;
  bool rememberPwd_ = false;
  bool autoLogin_ = false;
  bool isMd5_ = false;
  std::weak_ptr<KynLoginDelegate> delegate_;
  std::shared_ptr<KSTraceString_> loginTraceString_;
  std::shared_ptr<B2Request> b2Req_;
  // The login's result before a B2 login that waits to be told stored 1 (none: nothing waits).
  std::optional<int32_t> untoldLoginRes_;
  std::shared_ptr<LogoffRequest> logoffReq_;

  mutable std::mutex mutex_;  // the fields below
  std::optional<std::string> curAccount_;
  std::optional<std::string> curUin_;
  std::optional<platform::Data> oldB2_;
  std::optional<platform::Data> oldGTB2_;
  std::map<uint32_t, platform::Data> sigCopies_;  // TGT, ST, SKEY, VKEY by type
  std::optional<platform::Data> stKeyCopy_;

  // An upload started by uploadLog ended: it leaves the list, and the observer hears it.
  void logUploadEnded(const std::shared_ptr<LogUploadInfo>& info, int32_t code);
  mutable std::mutex uploadsMutex_;  // the fields below
  std::vector<std::shared_ptr<HttpLogReportRequest>> uploads_;
  LogUploadObserver uploadObserver_;
};

#pragma once
// The base facade of the account SDK: initialisation, password login (with the name-to-uin step),
// the picture, SMS and challenge steps, ticket exchange by TGT and by D2, local ticket queries and
// the success and failure handling that turns the engine's reports into delegate calls. It owns
// one UserLoginProcess for its whole life and resets it between runs.
//
// Account text: trimmed of white space at both ends. A number account (5 to 10 digits, a 10-digit
// one starting with 0, 1 or 2) is its own uin text; any other text is a name account, mapped to a
// uin text by the name dictionary of the platform information.
//
// Login flags: 0 text password, 1 text password remembered, 2 MD5 (16 bytes), 3 MD5 remembered,
// anything else the remembered password ticket. Login states (UserLoginProcess::iLoginState):
// 0 idle, 1 password login sent, 2 name query sent, 3 exchange by TGT, 4 password login waiting
// for the initial ping, 6 exchange by D2, 7 and 8 the two exchanges waiting for the ping.
//
// Results: 0 on the wire (the outcome follows through the delegate), 1 and 2 the engine's own,
// 5 the remembered password ticket cannot be opened, 6 busy, 16 refused, 17 the challenge failed,
// 19 the login server cannot be reached.
//
// Main thread only (the challenge search runs on a worker and reports back to the main thread).
// Created with initWithBasicInfo (held by a shared_ptr).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkFacade.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoCallbackProtocol.h"
#include "KynSDK/extern/OrvoSDK/Facade/UserLoginProcess.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoSelfCallBackProcotol.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemUserAppidSig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"

class OrvoPlatformInfo;
class RemortServerList;

class OrvoSdk : public OrvoSdkFacade, public OrvoSelfCallBackProcotol, public std::enable_shared_from_this<OrvoSdk> {
 public:
  using SigArray = std::vector<std::shared_ptr<MemSig>>;

  // Results.
  static constexpr int32_t kResultSent = 0;
  static constexpr int32_t kResultBadPwdSig = 5;
  static constexpr int32_t kResultBusy = 6;
  static constexpr int32_t kResultRefused = 16;
  static constexpr int32_t kResultChallengeFailed = 17;
  static constexpr int32_t kResultUnreachable = 19;
  // Login states.
  static constexpr int32_t kStateNone = 0;
  static constexpr int32_t kStateLogin = 1;
  static constexpr int32_t kStateNameToUin = 2;
  static constexpr int32_t kStateExchange = 3;
  static constexpr int32_t kStateLoginWaitPing = 4;
  static constexpr int32_t kStateExchangeD2 = 6;
  static constexpr int32_t kStateExchangeWaitPing = 7;
  static constexpr int32_t kStateExchangeD2WaitPing = 8;
  // The flag of a login with the remembered password ticket, as OrvoSdk_v2 passes it.
  static constexpr int32_t kFlagPwdSig = 16;
  // Tickets that every login and exchange asks for: TGT and ST.
  static constexpr uint32_t kAlwaysAskedSigs = 0xC0;
  static constexpr uint32_t kOtherAppidBitmap = 0x400;
  static constexpr uint16_t kProcessClientVer = 8001;
  // Tries of the challenge search: X runs from S to S + 10000.
  static constexpr uint32_t kChallengeTries = 10001;
  // The longest G, N, Y or S a challenge may bring (1024 bits): a real challenge is far smaller,
  // and the whole search stays within a few seconds of one worker thread. Longer ones fail the
  // step (17) without any arithmetic.
  static constexpr size_t kMaxChallengeOperandBytes = 128;

  // initWithBasicInfo:andClientType:andDelegate:. Pings the login server at once.
  static std::shared_ptr<OrvoSdk> initWithBasicInfo(const std::string& version, uint32_t clientType,
                                                    std::weak_ptr<OrvoCallbackProtocol> delegate);
  OrvoSdk();
  ~OrvoSdk() override;
  OrvoSdk(const OrvoSdk&) = delete;
  OrvoSdk& operator=(const OrvoSdk&) = delete;

  // ---- configuration ----
  void setDelegate(std::weak_ptr<OrvoCallbackProtocol> delegate);
  static void setLogLevel(int32_t level);
  void setLoginSubAppid(uint32_t subAppid);
  void setClientPicInfo(uint16_t picType, uint8_t capType, uint8_t picRetType);
  // Pins the login server and warns, in an alert, that a test environment is in use.
  void setRemortServer(const std::string& ip, uint16_t port);
  void setOrvoTimeout(uint16_t seconds);
  void setDeviceIMEI(const std::string& imei);
  // Describes the ksid held in the keychain item ("<0a1b2c3d ...>"), empty when none.
  std::string ksidString() const;
  // Resets the keychain item; returns once that is on disk (see kClearWait).
  void clearKsid();
  bool resetLoginProcess();
  // __resetLoginProcess__
  bool innerResetLoginProcess();

  // ---- password login ----
  int32_t loginWithPasswd(const std::string& account, uint32_t appid, const platform::Value& passwd, uint32_t sigBitmap,
                          int32_t loginFlag);
  int32_t loginWithPasswd(const std::string& account, uint32_t appid, const platform::Value& passwd, uint32_t sigBitmap,
                          const std::vector<uint32_t>& otherAppids, int32_t loginFlag);
  // __loginWithPasswd:andAppid:andPasswd:andSigBitmap:andLoginFlag:andFrom: (from 0 opens the
  // "login" record, from 1 continues a run whose record is open).
  int32_t innerLoginWithPasswd(const std::string& account, uint32_t appid, const platform::Value& passwd,
                               uint32_t sigBitmap, int32_t loginFlag, int32_t from);
  // isNameAccount:
  bool isNameAccount(const std::string& account) const override;
  // returnValue: the engine's request result as a facade result (0 also marks the run in flight).
  int32_t returnValue(int32_t engineResult);

  // ---- verification steps (the account is accepted and ignored) ----
  int32_t refreshPictureData(const std::string& account);
  int32_t checkPictureAndLogin(const std::string& account, const std::string& picInput);
  int32_t refreshSmsCode(const std::string& account);
  int32_t checkSmsCodeAndLogin(const std::string& account, const std::string& smsInput);

  // ---- ticket exchange ----
  int32_t loginByExchangeSig(const std::string& account, uint32_t byAppid, uint32_t forAppid, uint32_t sigBitmap);
  int32_t loginByExchangeSig(const std::string& account, uint32_t byAppid, uint32_t forAppid, uint32_t sigBitmap,
                             const std::vector<uint32_t>& otherAppids);
  int32_t innerLoginByExchangeSig(const std::string& account, uint32_t byAppid, uint32_t forAppid, uint32_t sigBitmap,
                                  int32_t from);
  // loginByExchangeSig:byD2:forAccount:andAppid:andSigBitmap:andOtherAppidNum:andOtherAppidList:
  int32_t loginByExchangeSigByD2(const std::shared_ptr<MemSig>& tgt, const std::shared_ptr<MemSig>& d2,
                                 const std::string& account, uint32_t appid, uint32_t sigBitmap,
                                 const std::vector<uint32_t>& otherAppids);
  int32_t innerLoginByExchangeSigByD2(const std::shared_ptr<MemSig>& tgt, const std::shared_ptr<MemSig>& d2,
                                      const std::string& account, uint32_t appid, uint32_t sigBitmap, int32_t from);

  // ---- local queries ----
  bool isNeedLoginWithPasswd(const std::string& account, uint32_t appid) const;
  // Appends the tickets of the bitmap (bit order 0x1, 0x2, 0x4, 0x10, 0x20, 0x80, 0x200, 0x1000,
  // 0x2000, 0x8000, 0x4000, 0x20000, 0x10000, 0x40), then with 0x80 the ST of each other appid;
  // false at the first missing one (what was appended stays). An expiry time of -1 skips the
  // expiry test.
  bool userSigArray(SigArray& sigs, const std::string& account, uint32_t appid, uint32_t sigBitmap,
                    const std::vector<uint32_t>& otherAppids, int32_t expireTime) const;
  std::shared_ptr<OrvoUserInfo> getBasicUserInfo(const std::string& account) const override;
  bool hasRememberPwdSig(const std::string& account) const;
  // The clearings the app asks for return once what they changed is on disk, with the writes asked
  // before them (see kClearWait).
  void clearRememberPwdSig(const std::string& account);
  bool clearUserLoginData(const std::string& account);
  bool clearUserLoginData(const std::string& account, uint32_t appid);

  // How long a clearing waits, at most, for its writes. They are a few small files written and
  // synced by the stores' writer (milliseconds, tens with the disk busy); past the bound the call
  // returns all the same, logging it, and the writes still land later, in the order asked (the
  // process's exit waits for them too).
  static constexpr std::chrono::milliseconds kClearWait{1000};
  // How long a login's or exchange's success waits, at most, for its stores before it is told all
  // the same (logged): a disk that hangs never leaves the app without an answer.
  static constexpr std::chrono::milliseconds kTellWait{5000};

  // ---- ticket kinds ----
  // The ticket name of a bitmap bit ("A4", "TGT", "ST", "D2", ...), none for other bits.
  static std::optional<std::string> sigTypeToName(uint32_t sigType);
  // The reply tag of a bitmap bit, 0 for other bits (and for D2 and SID).
  static uint16_t sigTypeToTlvT(uint32_t sigType);

  // ---- accessors ----
  platform::Value sdkNameDictionary() const override;
  MemUserAppidSig::SigDictionary sdkSigDictionary() const override;
  uint32_t serverTime() const override;
  uint32_t sdkVerForApp() const;
  uint32_t sdkPubNoForApp() const override;
  uint32_t sdkClientTypeForApp() const override;
  std::shared_ptr<RemortServerList> sdkServerInfo() const;
  uint8_t serverReplyErrorCode() const;
  int32_t serverReplyErrorActionType() const;
  const std::shared_ptr<UserLoginProcess>& userLoginProcess() const { return userLoginProcess_; }

  // ---- engine reports (OrvoSelfCallBackProcotol) ----
  void caculateChallenge() override;
  void protocolLoginSuccessSig(const platform::Value& sig, const platform::Value& baseInfo,
                               const platform::Value& passwdSig) override;
  void protocolLoginFailed(int32_t result, const std::shared_ptr<OrvoErrInfo>& errInfo) override;
  void protocolLoginError(int32_t result, const std::shared_ptr<OrvoErrInfo>& errInfo) override;
  void protocolShowPicture(const platform::Value& picture) override;
  void protocolInputSmsCode(uint32_t holdTime, uint32_t timeout, const std::optional<std::string>& phoneNo) override;

  // __loginFailed:withErrInfo:
  void innerLoginFailed(int32_t code, const std::shared_ptr<OrvoErrInfo>& errInfo);

  // ---- helpers ----
  // The text without white space (spaces, tabs and the other Unicode space separators) at its ends.
  static std::string trimAccount(const std::string& account);
  // The version number of a dotted version text, read like an IPv4 address ("1.2.0.3" is
  // 0x01020003; three parts give 8, 8 and 16 bits, two 8 and 24, one all 32); 0xFFFFFFFF for
  // other text.
  static uint32_t versionNumber(const std::string& version);

  // The challenge search: X from S upwards, at most `tries` tries, until G^X mod N equals Y.
  struct ChallengeAnswer {
    bool found = false;
    platform::Data x;      // the last X tried, big-endian, no leading zero bytes
    uint32_t tries = 0;    // tries made
    std::string r;         // G^X mod N of the last try, decimal
    std::string xDecimal;  // the last X, decimal
  };
  // None when the arithmetic fails (N zero, for instance), when an operand is longer than
  // kMaxChallengeOperandBytes, or when `stop` is set (looked at before every try).
  static std::optional<ChallengeAnswer> solveChallenge(platform::ByteView g, platform::ByteView n, platform::ByteView y,
                                                       platform::ByteView s, uint32_t tries = kChallengeTries,
                                                       const std::atomic<bool>* stop = nullptr);

 protected:
  // A clearing of what a success waiting to be told stored (its account's tickets or remembered
  // password, or the keychain item) gives that success up, as a reset does: the app, which has not
  // heard of it, is never told of a login the disk no longer holds. None: the keychain item.
  void giveUpUntoldSuccess(const std::optional<std::string>& uinText);
  // Told when a success still to be told was given up by a clearing (a subclass's own busy mark).
  virtual void untoldSuccessGivenUp() {}
  // A clearing's changes in memory, its files asked of the stores' writer (not waited for).
  void forgetRememberPwdSig(const std::string& account);
  void forgetUserLoginData(const std::string& trimmed);
  // Waits, at most kClearWait, for the writes asked so far; logs when it gave up.
  static void waitForClearing(const char* what);
  // Called by the success handling of a login or exchange after it has asked for its own stores and
  // before the writes are waited for: what a subclass stores for the same success is on disk by
  // the time the delegate hears of it. The login process is still in `state`.
  virtual void storeLoginSuccess(int32_t state) { (void)state; }

  // The initialiser proper, run once the object is held by a shared_ptr.
  void setUpWithBasicInfo(const std::string& version, uint32_t clientType,
                          std::weak_ptr<OrvoCallbackProtocol> delegate);
  const std::shared_ptr<OrvoPlatformInfo>& platformInfo() const { return platformInfo_; }
  // The uin text of an account (trimmed): a number account itself, a name account through the
  // name dictionary; none for a name without a uin.
  std::optional<std::string> uinTextForAccount(const std::string& trimmed) const;
  // The ticket set of an account (trimmed), none when the name has no uin or nothing is held.
  std::shared_ptr<MemUserAppidSig> sigSetForAccount(const std::string& trimmed) const;

 private:
  // A new ticket set with the platform information's numbers (initMemUserAppidSig).
  std::shared_ptr<MemUserAppidSig> initMemUserAppidSig() const;
  void setGetSigBitmap(uint32_t sigBitmap);
  // A login or exchange runs (state not 0) or a request is in flight.
  bool isBusy() const;
  bool stepAllowed() const;
  // Part of the success handling of logins and exchanges: tickets into the account's set, the
  // stores asked, then, once they are on disk, the delegate call (tellLoginSuccess).
  void handleLoginSuccess();
  // The end of a success whose writes are made: the delegate, the process reset, and the ticket file
  // again if the delegate changed the tickets. Nothing when the process was reset meanwhile.
  void tellLoginSuccess(uint64_t run, const SigArray& array, const std::shared_ptr<OrvoUserInfo>& userInfo,
                        const std::optional<platform::Data>& passwdSig);
  // Reports a failed restart after the initial ping (or the name query) and resets the run.
  void failRestart(int32_t result, const std::shared_ptr<OrvoErrInfo>& errInfo, const char* recordName);
  std::shared_ptr<OrvoErrInfo> loginFailedInfo(int32_t code) const;
  // The end of a challenge search (on the main thread): answers the server or fails the login.
  void finishChallenge(uint64_t search, const std::optional<ChallengeAnswer>& answer, platform::MonoTime start);
  // Ends the challenge search under way, if any (its late answer is dropped).
  void abandonChallenge();

  std::shared_ptr<UserLoginProcess> userLoginProcess_;
  // The shared platform information this facade acquired: the one it gives back when it goes.
  std::shared_ptr<OrvoPlatformInfo> platformInfo_;
  bool acquired_ = false;
  // The challenge search under way: its number (0 none) and its stop flag.
  uint64_t challengeSearch_ = 0;
  uint64_t lastChallengeSearch_ = 0;
  std::shared_ptr<std::atomic<bool>> challengeStop_;
  // Counts the login process's resets: a success told after its writes is told only to the run
  // that took it.
  uint64_t processRun_ = 0;
  // The account (uin text) whose success waits for its stores before it is told, if any.
  std::optional<std::string> untoldAccount_;
};

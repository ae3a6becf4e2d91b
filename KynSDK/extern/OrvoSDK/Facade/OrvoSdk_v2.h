#pragma once
// The login facade that the network service's login bridge creates and drives; its own base's
// delegate, it passes every result on, reshaped, through OrvoCallbackProtocol_v2.
//
// It adds to OrvoSdk:
//   - a per-account table of remember and auto-login flags in "Library/OrvoConf/userLoginInfo"
//     (an XML property list of texts: "lastUser" and, per trimmed account, its flag), written whole
//     and atomically. Flags: none (remembered, auto-login), "0" (neither), "1" (remembered),
//     "2" (remembered, auto-login), "11" and "12" (as 1 and 2, with a remembered password ticket);
//   - login flags 0 to 8: 0, 1, 5 take a text password, the others data; they map to the base's
//     flags 0, 1, 1 (5), 2, 3, 3 (4) and 16 (6, 7, 8: the remembered password ticket);
//   - a busy mark of its own: a second login, exchange or ticket request while one runs gives 6;
//   - a request by allow level: at least 64 answers from the tickets in memory without a request,
//     at least 48 renews them by exchange, at least 32 logs in with the remembered ticket; else
//     the caller is asked for a password.
//
// Main thread only. Created with initWithBasicInfo_v2 (held by a shared_ptr).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Facade/OrvoCallbackProtocol.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoCallbackProtocol_v2.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLogProtocol_v2.h"
#include "platform/foundation/Value.h"

class OrvoSdk_v2 : public OrvoSdk, public OrvoCallbackProtocol {
 public:
  using SigArray = OrvoSdk::SigArray;

  static constexpr const char* kFileName = "userLoginInfo";
  static constexpr const char* kLastUserKey = "lastUser";
  static constexpr size_t kMaxOtherAppids = 10;
  static constexpr uint32_t kAllowPwdSig = 32;
  static constexpr uint32_t kAllowExchange = 48;
  static constexpr uint32_t kAllowMemory = 64;
  static constexpr uint32_t kNoExpiryTest = 0xFFFFFFFF;

  // initWithBasicInfo_v2:withLogDelegaet: (the log delegate becomes the SDK-wide one first).
  static std::shared_ptr<OrvoSdk_v2> initWithBasicInfo_v2(const std::string& version,
                                                          std::weak_ptr<OrvoLogProtocol_v2> logDelegate);
  static std::shared_ptr<OrvoSdk_v2> initWithBasicInfo_v2(const std::string& version);
  OrvoSdk_v2();
  ~OrvoSdk_v2() override;

  void setLoginDelegate(std::weak_ptr<OrvoCallbackProtocol_v2> delegate) { loginDelegate_ = std::move(delegate); }
  std::shared_ptr<OrvoCallbackProtocol_v2> loginDelegate() const { return loginDelegate_.lock(); }

  // ---- logins, exchanges, steps ----
  int32_t getUserSigAndBasicInfoByLogin_v2(const std::optional<std::string>& account, uint32_t appid,
                                           uint32_t sigBitmap, const std::vector<uint32_t>& otherAppids,
                                           const platform::Value& pwd, int32_t loginFlag,
                                           const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate);
  int32_t getUserSigAndBasicInfoByLogin_v2(const std::optional<std::string>& account, uint32_t appid,
                                           uint32_t sigBitmap, const platform::Value& pwd, int32_t loginFlag,
                                           const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate);
  // Continues with a password after inputPassword_v2, with the stored request's appid, bitmap and
  // other appids. Neither checks nor sets the busy mark.
  int32_t loginWithPasswd_v2(const std::optional<std::string>& account, const platform::Value& pwd, int32_t loginFlag,
                             const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate);
  int32_t getUserSigAndBasicInfoByExchage_v2(const std::optional<std::string>& account, uint32_t appid,
                                             uint32_t sigBitmap, const std::vector<uint32_t>& otherAppids,
                                             const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate);
  int32_t getUserSigAndBasicInfoByExchage_v2(const std::optional<std::string>& account, uint32_t appid,
                                             uint32_t sigBitmap,
                                             const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate);
  int32_t getUserSigAndBasicInfoByRVF_v2(const std::shared_ptr<MemSig>& tgt, const std::shared_ptr<MemSig>& d2,
                                         const std::optional<std::string>& account, uint32_t appid, uint32_t sigBitmap,
                                         const std::vector<uint32_t>& otherAppids, uint32_t expireTime, int32_t allow,
                                         const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate);
  int32_t getUserSigAndBasicInfo_v2(const std::optional<std::string>& account, uint32_t appid, uint32_t sigBitmap,
                                    const std::vector<uint32_t>& otherAppids, uint32_t expireTime, int32_t allow,
                                    const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate);
  int32_t getUserSigAndBasicInfo_v2(const std::optional<std::string>& account, uint32_t appid, uint32_t sigBitmap,
                                    uint32_t expireTime, int32_t allow,
                                    const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate);
  // __getUserSigAndBasicInfo_v2:
  int32_t innerGetUserSigAndBasicInfo_v2(int32_t allow);
  int32_t refreshPictureData_v2(const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate);
  int32_t checkPictureAndLogin_v2(const std::string& code, const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate);
  int32_t refreshSmsCode_v2(const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate);
  int32_t checkSmsCodeAndLogin_v2(const std::string& code, const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate);
  bool resetLoginProcess_v2();
  // Tells the delegate about the tickets answered from memory.
  void callbackDelegateSecc();

  // ---- local queries ----
  SigArray getMemUserSig_v2(const std::string& account, uint32_t appid, uint32_t sigBitmap,
                            const std::vector<uint32_t>& otherAppids = {}) const;
  std::shared_ptr<OrvoUserInfo> getBasicUserInfo_v2(const std::string& account) const;
  bool isNeedLoginWithPasswd_v2(const std::string& account, uint32_t appid) const;
  bool checkLocalSigValid_v2(const std::string& account, uint32_t appid, uint32_t sigType) const;
  bool isRemeberPassword_v2(const std::string& account) const;
  bool isAutoLogin_v2(const std::string& account) const;
  bool hasPasswordSig_v2(const std::string& account) const;
  std::optional<std::string> lastLoginUser() const;
  const platform::Value& userLoginInfo() const { return userLoginInfo_; }
  // Both return once what they cleared is on disk (within the base's kClearWait).
  bool clearUserLoginData_v2(const std::string& account);
  bool switchUser_v2(const std::string& account);

  // ---- OrvoCallbackProtocol (the base's delegate) ----
  bool loginSuccessSig(const SigArray& sigs, const std::shared_ptr<OrvoUserInfo>& baseInfo,
                       const std::optional<platform::Data>& passwdSig) override;
  bool loginFailedWithErrInfo(int32_t code, const std::shared_ptr<OrvoErrInfo>& errInfo) override;
  bool showPicture(const platform::Data& picture) override;
  bool inputSmsCode(uint32_t holdTime, uint32_t timeout, const std::string& phoneNo) override;
  bool inputSmsCodeError(const std::string& msg) override;

  // ---- state ----
  const std::optional<std::string>& loginUserAccount() const { return loginUserAccount_; }
  uint32_t loginAppid() const { return loginAppid_; }
  uint32_t loginOtherNum() const { return loginOtherNum_; }
  std::vector<uint32_t> loginOtherAppids() const;
  uint32_t loginBitmap() const { return loginBitmap_; }
  uint32_t loginExpireTime() const { return loginExpireTime_; }
  int32_t loginAllowFlag() const { return loginAllowFlag_; }
  int32_t loginFlag() const { return loginFlag_; }
  bool isInProcoess_v2() const { return isInProcoess_v2_; }
  const SigArray& loginSigArray() const { return loginSigArray_; }
  const std::string& filePath() const { return filePath_; }

 protected:
  // The remembered-account flag of a password login's success, stored with the base's stores.
  void storeLoginSuccess(int32_t state) override;
  void untoldSuccessGivenUp() override { isInProcoess_v2_ = false; }

 private:
  void setUpV2(const std::string& version);
  std::shared_ptr<OrvoSdk_v2> selfV2() { return std::static_pointer_cast<OrvoSdk_v2>(shared_from_this()); }
  void storeRequest(uint32_t appid, uint32_t sigBitmap, const std::vector<uint32_t>& otherAppids);
  void replaceDelegate(const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate);
  // Steps 2, 4, 5, 6 and 7 of a password login start (shared by both entry points).
  int32_t startPasswordLogin(const std::optional<std::string>& account, const platform::Value& pwd, int32_t loginFlag);
  std::optional<std::string> flagOf(const std::string& account) const;
  void setFlag(const std::string& account, const std::string& flag);
  void writeTable() const;
  bool askForPassword(const std::optional<std::string>& account);

  std::optional<std::string> loginUserAccount_;
  uint32_t loginAppid_ = 0;
  uint32_t loginOtherNum_ = 0;
  std::array<uint32_t, kMaxOtherAppids> loginOtherAppids_{};
  uint32_t loginBitmap_ = 0;
  uint32_t loginExpireTime_ = 0;
  int32_t loginAllowFlag_ = 0;
  std::weak_ptr<OrvoCallbackProtocol_v2> loginDelegate_;
  SigArray loginSigArray_;
  std::shared_ptr<OrvoUserInfo> loginUserInfo_;
  std::string filePath_;
  platform::Value userLoginInfo_;
  int32_t loginFlag_ = 0;
  bool isInProcoess_v2_ = false;
  // The shared platform information this facade acquired as well: the one it gives back when it goes.
  std::shared_ptr<OrvoPlatformInfo> platformInfoHeldV2_;
};

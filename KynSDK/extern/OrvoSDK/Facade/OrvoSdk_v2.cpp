/*
 * Adapts the base account facade to a second interface in which each request brings its own
 * delegate. It records the request's account, appid, ticket bitmap and other appids, forwards them
 * to the base's login or exchange calls, and sets a busy mark (isInProcoess_v2_) when the base
 * reports the request sent. It registers itself as the base's delegate, so the base's success,
 * failure, picture and SMS reports come back here and are passed to the current v2 delegate;
 * success and failure also clear the busy mark. A per-account flag table ("0", "1", "2", "11",
 * "12", plus the last user) is read from a property list at set-up, changed in memory and written
 * back whole through the store writer.
 */
#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk_v2.h"

#include <algorithm>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

namespace {

// v2 flags 0, 1 and 5 take a text password; every other flag takes bytes (MD5 or a ticket).
bool isTextFlag(int32_t flag) {
  return flag == 0 || flag == 1 || flag == 5;
}

// The flag a password login writes when it starts (for accounts that hold "0", "1" or "2").
std::string startFlag(int32_t flag) {
  // Maps a v2 flag to the table's start value: 1, 3 and 7 give "1"; 4, 5 and 8 give "2", which
  // isAutoLogin_v2 treats as automatic login; anything else gives "0".
  switch (flag) {
    case 1:
    case 3:
    case 7:
      return "1";
    case 4:
    case 5:
    case 8:
      return "2";
    default:
      return "0";
  }
}

// The base's login flag.
int32_t baseFlag(int32_t flag) {
  // Maps v2 flags onto the base's flags. For example, 5 (text) becomes 1 (text, remembered), 4
  // becomes 3 (MD5, remembered), and 6 to 8 become the remembered password ticket. Flags 0, 2 and
  // unknown values pass through unchanged.
  switch (flag) {
    case 6:
    case 7:
    case 8:
      return OrvoSdk::kFlagPwdSig;
    case 1:
    case 5:
      return 1;
    case 3:
    case 4:
      return 3;
    default:
      return flag;
  }
}

}  // namespace

OrvoSdk_v2::OrvoSdk_v2() = default;

OrvoSdk_v2::~OrvoSdk_v2() {
  resetLoginProcess_v2();
  // Gives back the platform information handle taken in setUpV2, after the run has been reset.
  if (platformInfoHeldV2_) orvo_platform_info_release(platformInfoHeldV2_);
}

std::shared_ptr<OrvoSdk_v2> OrvoSdk_v2::initWithBasicInfo_v2(const std::string& version,
                                                             std::weak_ptr<OrvoLogProtocol_v2> logDelegate) {
  OrvoLog::setLogDelegate(std::move(logDelegate));
  return initWithBasicInfo_v2(version);
}

// The object must be owned by a shared_ptr before setUpV2 runs, because setUpV2 needs a strong
// reference to itself.
std::shared_ptr<OrvoSdk_v2> OrvoSdk_v2::initWithBasicInfo_v2(const std::string& version) {
  auto sdk = std::make_shared<OrvoSdk_v2>();
  sdk->setUpV2(version);
  return sdk;
}

void OrvoSdk_v2::setUpV2(const std::string& version) {
  std::shared_ptr<OrvoSdk_v2> self = selfV2();
  // Registers this object as the base's delegate through a weak pointer, which avoids an ownership
  // cycle; the client type is always 1.
  setUpWithBasicInfo(version, 1, std::weak_ptr<OrvoCallbackProtocol>(self));
  platformInfoHeldV2_ = orvo_platform_info_acquire();
  isInProcoess_v2_ = false;
  loginSigArray_.reserve(5);
  loginUserAccount_.reset();
  filePath_ = OrvoPlatformInfo::dataSafeFilePathWithName(kFileName);
  userLoginInfo_ = platform::Value::emptyDictionary();
  if (platform::FileManager::fileExists(filePath_)) {
    ORVO_LOG(3, "Has userLoginInfo file");
    std::string error;
    auto stored = platform::PropertyList::readFromFile(filePath_, &error);
    // Only string keys with string values are kept. A file that is not a dictionary leaves the
    // table empty.
    if (stored && stored->isDictionary()) {
      for (const auto& [key, value] : stored->dictionary()) {
        if (key.isString() && value.isString()) userLoginInfo_.set(key, value);
      }
    } else {
      // Replaced whole at the next flag change; what could not be read is lost either way.
      ORVO_LOG(2, "userLoginInfo file unreadable, starting empty: {}", error);
    }
  }
}

// ---- the table ----

std::optional<std::string> OrvoSdk_v2::flagOf(const std::string& account) const {
  // Trims the account, so lookups match entries stored under trimmed keys; setFlag does not trim,
  // so its callers pass trimmed accounts.
  const platform::Value* flag = userLoginInfo_.find(platform::Value(trimAccount(account)));
  if (!flag || !flag->isString()) return std::nullopt;
  return flag->string();
}

void OrvoSdk_v2::setFlag(const std::string& account, const std::string& flag) {
  userLoginInfo_.set(platform::Value(account), platform::Value(flag));
}

// The whole table is serialised and queued for the writer without waiting; a serialisation or
// write failure is only logged.
void OrvoSdk_v2::writeTable() const {
  std::string error;
  auto bytes = platform::PropertyList::write(userLoginInfo_, platform::PropertyList::Format::XML, &error);
  if (!bytes) {
    ORVO_LOG(2, "write userLoginInfo failed: {}", error);
    return;
  }
  OrvoStoreWriter::shared().write(filePath_, std::move(*bytes), std::nullopt, [](const std::string& why) {
    ORVO_LOG(2, "write userLoginInfo failed: {}", why);
  });
}

std::optional<std::string> OrvoSdk_v2::lastLoginUser() const {
  const platform::Value* user = userLoginInfo_.find(platform::Value(kLastUserKey));
  if (!user || !user->isString()) return std::nullopt;
  return user->string();
}

bool OrvoSdk_v2::isRemeberPassword_v2(const std::string& account) const {
  // An account with no entry counts as remembered, since a missing flag is not "0".
  return flagOf(account) != "0";
}

bool OrvoSdk_v2::isAutoLogin_v2(const std::string& account) const {
  auto flag = flagOf(account);
  // A missing entry also counts as automatic login, as do "2" and "12".
  return !flag || *flag == "2" || *flag == "12";
}

bool OrvoSdk_v2::hasPasswordSig_v2(const std::string& account) const {
  auto flag = flagOf(account);
  // "11" and "12" mark a stored password ticket; "1" and "2" are the same flags without it.
  return flag == "11" || flag == "12";
}

bool OrvoSdk_v2::clearUserLoginData_v2(const std::string& account) {
  const std::string trimmed = trimAccount(account);
  auto flag = flagOf(trimmed);
  // Drops the ticket mark but keeps the remember or automatic choice, e.g. "12" becomes "2".
  if (flag == "11") setFlag(trimmed, "1");
  if (flag == "12") setFlag(trimmed, "2");
  // Asked before the forgets so that waitForClearing, which waits for every write asked so far,
  // covers the table too.
  writeTable();
  forgetRememberPwdSig(trimmed);
  forgetUserLoginData(trimmed);
  waitForClearing("clearUserLoginData_v2");
  return true;
}

bool OrvoSdk_v2::switchUser_v2(const std::string& account) {
  return clearUserLoginData(trimAccount(account));
}

// ---- requests ----

std::vector<uint32_t> OrvoSdk_v2::loginOtherAppids() const {
  // Only the first loginOtherNum_ entries are valid; later slots may hold values from earlier
  // requests.
  return std::vector<uint32_t>(loginOtherAppids_.begin(), loginOtherAppids_.begin() + loginOtherNum_);
}

void OrvoSdk_v2::storeRequest(uint32_t appid, uint32_t sigBitmap, const std::vector<uint32_t>& otherAppids) {
  loginAppid_ = appid;
  loginBitmap_ = sigBitmap;
  // Other appids beyond kMaxOtherAppids are dropped without notice.
  loginOtherNum_ = static_cast<uint32_t>(std::min(otherAppids.size(), kMaxOtherAppids));
  for (uint32_t i = 0; i < loginOtherNum_; ++i) loginOtherAppids_[i] = otherAppids[i];
}

void OrvoSdk_v2::replaceDelegate(const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate) {
  // A null delegate keeps the current one, so follow-up steps may omit it.
  if (delegate) loginDelegate_ = delegate;
}

int32_t OrvoSdk_v2::getUserSigAndBasicInfoByLogin_v2(const std::optional<std::string>& account, uint32_t appid,
                                                     uint32_t sigBitmap, const std::vector<uint32_t>& otherAppids,
                                                     const platform::Value& pwd, int32_t loginFlag,
                                                     const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate) {
  // A second request while one is marked busy is refused with 6 and changes nothing.
  if (isInProcoess_v2_) return kResultBusy;
  if (account) {
    loginUserAccount_ = trimAccount(*account);
    // The last user is changed only in memory; it reaches disk with the next writeTable call.
    userLoginInfo_.set(platform::Value(kLastUserKey), platform::Value(*loginUserAccount_));
    loginFlag_ = loginFlag;
  }
  storeRequest(appid, sigBitmap, otherAppids);
  loginExpireTime_ = 0;
  loginAllowFlag_ = 0;
  replaceDelegate(delegate);
  int32_t result = startPasswordLogin(std::nullopt, pwd, loginFlag);
  // The busy mark is set only when the base reports the request sent; a refusal or failure leaves
  // it clear.
  if (result == kResultSent) isInProcoess_v2_ = true;
  return result;
}

int32_t OrvoSdk_v2::getUserSigAndBasicInfoByLogin_v2(const std::optional<std::string>& account, uint32_t appid,
                                                     uint32_t sigBitmap, const platform::Value& pwd, int32_t loginFlag,
                                                     const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate) {
  return getUserSigAndBasicInfoByLogin_v2(account, appid, sigBitmap, {}, pwd, loginFlag, delegate);
}

int32_t OrvoSdk_v2::loginWithPasswd_v2(const std::optional<std::string>& account, const platform::Value& pwd,
                                       int32_t loginFlag, const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate) {
  // Neither checks nor sets the busy mark, and reuses the appid, bitmap and other appids stored by
  // the last request.
  replaceDelegate(delegate);
  if (account) {
    loginUserAccount_ = trimAccount(*account);
    userLoginInfo_.set(platform::Value(kLastUserKey), platform::Value(*loginUserAccount_));
    loginFlag_ = loginFlag;
  }
  return startPasswordLogin(std::nullopt, pwd, loginFlag);
}

int32_t OrvoSdk_v2::startPasswordLogin(const std::optional<std::string>&, const platform::Value& pwd,
                                       int32_t loginFlag) {
  // A null password passes both type checks.
  if (isTextFlag(loginFlag) && !pwd.isNull() && !pwd.isString()) {
    ORVO_LOG(1, "Argc andPasswd:(id)userPasswd should be the type of NSString !!!!!");
    return kResultRefused;
  }
  if (!isTextFlag(loginFlag) && !pwd.isNull() && !pwd.isData()) {
    ORVO_LOG(1, "Argc andPasswd:(id)userPasswd should be the type of NSData !!!!!");
    return kResultRefused;
  }
  // Only accounts already in the table with "0", "1" or "2" are rewritten, using startFlag of the
  // stored loginFlag_ rather than the argument. Entries holding a ticket mark are left for
  // storeLoginSuccess.
  if (loginUserAccount_) {
    auto flag = flagOf(*loginUserAccount_);
    if (flag && *flag != "12" && *flag != "11") {
      setFlag(*loginUserAccount_, startFlag(loginFlag_));
      writeTable();
    }
  }
  return loginWithPasswd(loginUserAccount_.value_or(""), loginAppid_, pwd, loginBitmap_, loginOtherAppids(),
                         baseFlag(loginFlag));
}

int32_t OrvoSdk_v2::getUserSigAndBasicInfoByExchage_v2(const std::optional<std::string>& account, uint32_t appid,
                                                       uint32_t sigBitmap, const std::vector<uint32_t>& otherAppids,
                                                       const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate) {
  if (isInProcoess_v2_) return kResultBusy;
  loginUserAccount_ = account ? std::optional<std::string>(trimAccount(*account)) : std::nullopt;
  storeRequest(appid, sigBitmap, otherAppids);
  loginExpireTime_ = 0;
  loginAllowFlag_ = 0;
  replaceDelegate(delegate);
  // An exchange by TGT with byAppid 0, for the requested appid.
  int32_t result = loginByExchangeSig(loginUserAccount_.value_or(""), 0, appid, sigBitmap, loginOtherAppids());
  if (result == kResultSent) isInProcoess_v2_ = true;
  return result;
}

int32_t OrvoSdk_v2::getUserSigAndBasicInfoByExchage_v2(const std::optional<std::string>& account, uint32_t appid,
                                                       uint32_t sigBitmap,
                                                       const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate) {
  return getUserSigAndBasicInfoByExchage_v2(account, appid, sigBitmap, {}, delegate);
}

int32_t OrvoSdk_v2::getUserSigAndBasicInfoByRVF_v2(const std::shared_ptr<MemSig>& tgt,
                                                   const std::shared_ptr<MemSig>& d2,
                                                   const std::optional<std::string>& account, uint32_t appid,
                                                   uint32_t sigBitmap, const std::vector<uint32_t>& otherAppids,
                                                   uint32_t expireTime, int32_t allow,
                                                   const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate) {
  if (isInProcoess_v2_) return kResultBusy;
  loginUserAccount_ = account ? std::optional<std::string>(trimAccount(*account)) : std::nullopt;
  storeRequest(appid, sigBitmap, otherAppids);
  loginExpireTime_ = expireTime;
  loginAllowFlag_ = allow;
  replaceDelegate(delegate);
  int32_t result =
      loginByExchangeSigByD2(tgt, d2, loginUserAccount_.value_or(""), appid, sigBitmap, loginOtherAppids());
  if (result == kResultSent) isInProcoess_v2_ = true;
  return result;
}

int32_t OrvoSdk_v2::getUserSigAndBasicInfo_v2(const std::optional<std::string>& account, uint32_t appid,
                                              uint32_t sigBitmap, const std::vector<uint32_t>& otherAppids,
                                              uint32_t expireTime, int32_t allow,
                                              const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate) {
  if (isInProcoess_v2_) return kResultBusy;
  loginUserAccount_ = account ? std::optional<std::string>(trimAccount(*account)) : std::nullopt;
  storeRequest(appid, sigBitmap, otherAppids);
  loginExpireTime_ = expireTime;
  loginAllowFlag_ = allow;
  // Unlike the other requests, this assigns the delegate directly, so a null argument clears it.
  loginDelegate_ = delegate;
  return innerGetUserSigAndBasicInfo_v2(allow);
}

int32_t OrvoSdk_v2::getUserSigAndBasicInfo_v2(const std::optional<std::string>& account, uint32_t appid,
                                              uint32_t sigBitmap, uint32_t expireTime, int32_t allow,
                                              const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate) {
  return getUserSigAndBasicInfo_v2(account, appid, sigBitmap, {}, expireTime, allow, delegate);
}

bool OrvoSdk_v2::askForPassword(const std::optional<std::string>& account) {
  auto delegate = loginDelegate();
  return delegate && delegate->inputPassword_v2(*this, account);
}

int32_t OrvoSdk_v2::innerGetUserSigAndBasicInfo_v2(int32_t allow) {
  if (isInProcoess_v2_) return kResultBusy;
  auto self = selfV2();
  // The allow level is compared against thresholds in the order exchange, memory, password ticket;
  // a negative value becomes a very large level.
  const uint32_t level = static_cast<uint32_t>(allow);
  // Without an account the delegate is asked for a password, and the result is 0 whatever it
  // answers.
  if (!loginUserAccount_) {
    askForPassword(std::nullopt);
    return kResultSent;
  }
  const std::string account = *loginUserAccount_;
  const bool needed = isNeedLoginWithPasswd(account, loginAppid_);
  // Tickets held and still valid: use them from memory if the level allows, otherwise exchange
  // them.
  if (!needed && level >= kAllowExchange) {
    ORVO_LOG(3, "has sig in mem");
    loginSigArray_.clear();
    const bool found = userSigArray(loginSigArray_, account, loginAppid_, loginBitmap_, loginOtherAppids(),
                                    static_cast<int32_t>(loginExpireTime_));
    // The success is delivered on a later turn of the caller's queue (or the main queue), never
    // from inside this call, and the busy mark is not set. The captured pointer keeps the object
    // alive until then.
    if (found && level >= kAllowMemory) {
      ORVO_LOG(3, "has sig in mem, and return by timer");
      loginUserInfo_ = getBasicUserInfo(account);
      auto queue = platform::DispatchQueue::current();
      if (!queue) queue = platform::DispatchQueue::main();
      queue->async([self] { self->callbackDelegateSecc(); });
      return kResultSent;
    }
    ORVO_LOG(3, "has sig in mem, but need exchage");
    // The exchange always asks for TGT and ST as well, e.g. bitmap 0x10 becomes 0xD0.
    int32_t result = loginByExchangeSig(account, 0, loginAppid_, loginBitmap_ | kAlwaysAskedSigs, loginOtherAppids());
    if (result != kResultSent) return result;
    isInProcoess_v2_ = true;
    return kResultSent;
  }

  ORVO_LOG(3, "isNeedLoginWithPasswd return YES");
  // The remembered ticket is used only for automatic-login accounts and at a high enough level; on
  // success, loginFlag_ 8 makes storeLoginSuccess write "12".
  if (hasRememberPwdSig(account) && isAutoLogin_v2(account) && level >= kAllowPwdSig) {
    loginFlag_ = 8;
    int32_t result =
        loginWithPasswd(account, loginAppid_, platform::Value(), loginBitmap_, loginOtherAppids(), kFlagPwdSig);
    if (result == kResultSent) {
      isInProcoess_v2_ = true;
      return kResultSent;
    }
    // A remembered ticket that cannot be opened falls back to asking for a password; 5 is returned
    // only when the delegate declines.
    if (result == kResultBadPwdSig) {
      if (askForPassword(account)) {
        ORVO_LOG(3, "sig error run inputPassword_v2");
        return kResultSent;
      }
      return kResultBadPwdSig;
    }
    return result;
  }
  if (askForPassword(account)) {
    ORVO_LOG(3, "run inputPassword_v2");
  } else {
    ORVO_LOG(3, "can run inputPassword_v2");
  }
  // 0 here does not mean a request went out; the delegate is expected to follow up with
  // loginWithPasswd_v2.
  return kResultSent;
}

void OrvoSdk_v2::callbackDelegateSecc() {
  ORVO_LOG(3, "callbackDelegateSecc");
  if (auto delegate = loginDelegate()) delegate->loginSuccessSig_v2(*this, loginSigArray_, loginUserInfo_);
}

int32_t OrvoSdk_v2::refreshPictureData_v2(const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate) {
  replaceDelegate(delegate);
  return refreshPictureData(loginUserAccount_.value_or(""));
}

int32_t OrvoSdk_v2::checkPictureAndLogin_v2(const std::string& code,
                                            const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate) {
  replaceDelegate(delegate);
  return checkPictureAndLogin(loginUserAccount_.value_or(""), code);
}

int32_t OrvoSdk_v2::refreshSmsCode_v2(const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate) {
  replaceDelegate(delegate);
  return refreshSmsCode(loginUserAccount_.value_or(""));
}

int32_t OrvoSdk_v2::checkSmsCodeAndLogin_v2(const std::string& code,
                                            const std::shared_ptr<OrvoCallbackProtocol_v2>& delegate) {
  replaceDelegate(delegate);
  return checkSmsCodeAndLogin(loginUserAccount_.value_or(""), code);
}

bool OrvoSdk_v2::resetLoginProcess_v2() {
  isInProcoess_v2_ = false;
  loginAppid_ = 0;
  loginOtherNum_ = 0;
  loginBitmap_ = 0;
  loginUserInfo_.reset();
  loginUserAccount_.reset();
  loginSigArray_.clear();
  // The v2 request state is cleared first, then the base's login process.
  return resetLoginProcess();
}

// ---- local queries ----

OrvoSdk_v2::SigArray OrvoSdk_v2::getMemUserSig_v2(const std::string& account, uint32_t appid, uint32_t sigBitmap,
                                                  const std::vector<uint32_t>& otherAppids) const {
  SigArray sigs;
  sigs.reserve(5);
  // Tickets are read without an expiry test. The true/false result is dropped, so a missing ticket
  // yields the ones found before it.
  userSigArray(sigs, trimAccount(account), appid, sigBitmap, otherAppids, static_cast<int32_t>(kNoExpiryTest));
  return sigs;
}

std::shared_ptr<OrvoUserInfo> OrvoSdk_v2::getBasicUserInfo_v2(const std::string& account) const {
  return getBasicUserInfo(account);
}

bool OrvoSdk_v2::isNeedLoginWithPasswd_v2(const std::string& account, uint32_t appid) const {
  const std::string trimmed = trimAccount(account);
  // A name account that has no uin always needs a password login.
  if (!uinTextForAccount(trimmed)) {
    ORVO_LOG(3, "CAN NOT Sig in Mem for Appid {} {}", appid, trimmed);
    return true;
  }
  auto userSig = sigSetForAccount(trimmed);
  if (!userSig || !userSig->sigByAppid(appid, "TGT")) return true;
  if (userSig->hasExpireBySigType(0x10a, appid)) {
    ORVO_LOG(3, "Sig in Mem for Appid {} is INVAILED", appid);
    return true;
  }
  const uint32_t lastLogin = platformInfo()->lastLoginTime();
  // With no recorded last login, held valid tickets are enough and no time test is made.
  if (lastLogin == 0) return false;
  const uint32_t nextLogin = lastLogin + platformInfo()->sigVailidateBySigType(0x106);
  const uint32_t now = static_cast<uint32_t>(static_cast<int64_t>(platform::Clock::wallTime()));
  // Example: last login 1000, validity 600, now 1500 gives 1600, which is not past now, so no
  // password is needed.
  if (nextLogin >= now) {
    ORVO_LOG(3, "Find Sig in Mem for Appid {}", appid);
    return false;
  }
  ORVO_LOG(3, "login time {}， next login {}, now {}", lastLogin, nextLogin, now);
  return true;
}

bool OrvoSdk_v2::checkLocalSigValid_v2(const std::string& account, uint32_t appid, uint32_t sigType) const {
  auto userSig = sigSetForAccount(trimAccount(account));
  auto name = sigTypeToName(sigType);
  // Bits with no ticket name are never valid.
  if (!userSig || !name) return false;
  if (!userSig->sigByAppid(appid, *name)) return false;
  return !userSig->hasExpireBySigType(sigTypeToTlvT(sigType), appid);
}

// ---- the base's delegate ----

void OrvoSdk_v2::storeLoginSuccess(int32_t state) {
  // Only a password login writes flags; exchanges leave the table alone.
  if (state != kStateLogin || !loginUserAccount_) return;
  // Flags 0, 2 and 6 forget the password ticket and write "0"; 4, 5 and 8 write "12"; every other
  // flag writes "11".
  switch (loginFlag_) {
    case 0:
    case 2:
    case 6:
      setFlag(*loginUserAccount_, "0");
      forgetRememberPwdSig(*loginUserAccount_);
      break;
    case 4:
    case 5:
    case 8:
      setFlag(*loginUserAccount_, "12");
      break;
    default:
      setFlag(*loginUserAccount_, "11");
      break;
  }
  writeTable();
}

// Told by the base once its stores and the flag above are on disk.
bool OrvoSdk_v2::loginSuccessSig(const SigArray& sigs, const std::shared_ptr<OrvoUserInfo>& baseInfo,
                                 const std::optional<platform::Data>&) {
  auto self = selfV2();
  // The strong self reference keeps this object alive if the delegate drops its last reference
  // during the call; the busy mark is cleared only after the delegate returns.
  if (auto delegate = loginDelegate()) delegate->loginSuccessSig_v2(*this, sigs, baseInfo);
  isInProcoess_v2_ = false;
  return true;
}

bool OrvoSdk_v2::loginFailedWithErrInfo(int32_t code, const std::shared_ptr<OrvoErrInfo>& errInfo) {
  auto self = selfV2();
  if (auto delegate = loginDelegate()) {
    // The error-info callback comes first; if it returns false, the message form is used, with an
    // empty text when there is no error info.
    if (!delegate->loginFailed_v2WithErrInfo(*this, code, errInfo)) {
      delegate->loginFailed_v2WithMsg(*this, code, errInfo ? errInfo->sErrorMsg() : std::string());
    }
  }
  isInProcoess_v2_ = false;
  return true;
}

bool OrvoSdk_v2::showPicture(const platform::Data& picture) {
  if (auto delegate = loginDelegate()) delegate->showPicture_v2(*this, picture);
  return true;
}

bool OrvoSdk_v2::inputSmsCode(uint32_t holdTime, uint32_t timeout, const std::string& phoneNo) {
  if (auto delegate = loginDelegate()) delegate->inputSmsCode_v2(*this, holdTime, timeout, phoneNo);
  return true;
}

bool OrvoSdk_v2::inputSmsCodeError(const std::string& msg) {
  if (auto delegate = loginDelegate()) delegate->inputSmsCodeError(msg);
  return true;
}

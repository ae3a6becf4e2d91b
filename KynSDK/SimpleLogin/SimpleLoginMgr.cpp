/*
 * Runs a password-digest login through the account SDK that it shares with LoginMgr, and reports
 * the outcome to a weakly held delegate. loginWithPasswordMD5 stores the account, the digest and
 * the delegate, starts a time-out on the main run loop, and asks the SDK for tickets, passing
 * itself as the callback target. The SDK then answers through the _v2 callbacks below. Every
 * ending ends in resetLogin: success, failure, a password request, a failed start or check, the
 * time-out and logout. resetLogin stops the timer, resets the SDK's login process, clears the
 * SDK's login delegate, and forgets the account and the digest. One instance is handed out by
 * sharedMgr.
 */
#include "KynSDK/SimpleLogin/SimpleLoginMgr.h"

#include <fmt/format.h>

#include <mutex>

#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/LoginMgr/LoginMgr.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk_v2.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {

// Guards the creation and replacement of the shared instance.
std::mutex gSimpleLoginMgrMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<SimpleLoginMgr>> gSimpleLoginMgrInstanceHolder;
// Names the held pointer directly; the holder is never destroyed, so this reference stays usable
// to the end.
constinit std::shared_ptr<SimpleLoginMgr>& gSimpleLoginMgrInstance = *gSimpleLoginMgrInstanceHolder;

bool networkReachable() {
  // Any status other than NotReachable counts as reachable.
  return platform::Reachability::networkStatus() != platform::Reachability::Status::NotReachable;
}

}  // namespace

// Creates the instance on first use under the mutex, so concurrent first calls get the same
// object.
std::shared_ptr<SimpleLoginMgr> SimpleLoginMgr::sharedMgr() {
  std::lock_guard lock(gSimpleLoginMgrMutex);
  if (!gSimpleLoginMgrInstance) gSimpleLoginMgrInstance = std::make_shared<SimpleLoginMgr>();
  return gSimpleLoginMgrInstance;
}

// The instance is moved out under the mutex so that the next sharedMgr builds a new one. Its timer
// is stopped outside the lock. A caller still holding the old pointer keeps a separate, stopped
// manager.
void SimpleLoginMgr::resetForTesting() {
  std::shared_ptr<SimpleLoginMgr> old;
  {
    std::lock_guard lock(gSimpleLoginMgrMutex);
    old = std::move(gSimpleLoginMgrInstance);
  }
  if (old) old->stopLoginTimer();
}

// Shares LoginMgr's account SDK object, so tickets obtained here land in the SDK that LoginMgr
// reads.
SimpleLoginMgr::SimpleLoginMgr() : orvoSdk_(LoginMgr::sharedInstance()->getOrvoSdk()) {}

SimpleLoginMgr::~SimpleLoginMgr() {
  // Keeps a scheduled time-out from outliving the manager.
  if (loginTimer_) loginTimer_->invalidate();
}

void SimpleLoginMgr::setOrvoServer(const std::string& address, int32_t port) {
  // The port is narrowed to 16 bits: 443 passes unchanged, while 70000 becomes 4464.
  orvoSdk_->setRemortServer(address, static_cast<uint16_t>(port));
}

void SimpleLoginMgr::setLoginSubAppid(uint32_t subAppid) {
  orvoSdk_->setLoginSubAppid(subAppid);
}

bool SimpleLoginMgr::isAutoLogin(const std::string& account) const {
  return orvoSdk_->isAutoLogin_v2(account);
}

bool SimpleLoginMgr::isRememberPwd(const std::string& account) const {
  return orvoSdk_->isRemeberPassword_v2(account);
}

bool SimpleLoginMgr::hasPwdSig(const std::string& account) const {
  return orvoSdk_->hasPasswordSig_v2(account);
}

int32_t SimpleLoginMgr::getLoginFlag(const std::string& account, bool isMd5, bool rememberPwd, bool autoLogin,
                                     bool forceVerifyPwd) const {
  // The stored path needs all three saved states and no forced check. For example, with everything
  // stored, rememberPwd true and autoLogin false gives 7. With forceVerifyPwd, isMd5 true and both
  // options true, the result is 4.
  if (!forceVerifyPwd && isAutoLogin(account) && isRememberPwd(account) && hasPwdSig(account)) {
    if (!rememberPwd) return 6;
    return autoLogin ? 8 : 7;
  }
  if (!rememberPwd) return isMd5 ? 2 : 0;
  if (!autoLogin) return isMd5 ? 3 : 1;
  return isMd5 ? 4 : 5;
}

int32_t SimpleLoginMgr::getLoginFlag(const std::string& account, bool isMd5) const {
  // Matches the five-argument form with rememberPwd and autoLogin true and no forced check: 8 with
  // stored state, otherwise 4 or 5.
  if (isAutoLogin(account) && isRememberPwd(account) && hasPwdSig(account)) return 8;
  return isMd5 ? 4 : 5;
}

int32_t SimpleLoginMgr::startSdkLogin(uint32_t appid, int32_t flag) {
  // Reads the stored account and digest, so it needs loginWithPasswordMD5 to have set them first.
  // shared_from_this requires the manager to be owned by a shared_ptr.
  return orvoSdk_->getUserSigAndBasicInfoByLogin_v2(account_, appid, kLoginSigMap, {}, platform::Value(*password_),
                                                    flag, shared_from_this());
}

int32_t SimpleLoginMgr::loginWithPasswordMD5(const std::string& account, const platform::Data& passwordMD5,
                                             uint32_t appid, bool forceVerifyPwd,
                                             std::weak_ptr<SimpleLoginDelegate> delegate) {
  orvoSdk_->resetLoginProcess_v2();
  KYN_LOG(2, "[SimpleLoginMgr] login account:{} appid:{}", account, appid);
  // The network check comes before the account, the digest and the delegate are stored, so a
  // refusal stores none of them and starts no timer.
  if (!networkReachable()) return kNoNetwork;
  account_ = account;
  password_ = passwordMD5;
  delegate_ = std::move(delegate);
  // The timer starts before the SDK call so that the time-out covers the whole login.
  startLoginTimer(kDefaultTimeout);
  // isMd5, rememberPwd and autoLogin are always true here, so the flag is 8 or 4.
  int32_t flag = getLoginFlag(account, true, true, true, forceVerifyPwd);
  KYN_LOG(2, "[SimpleLoginMgr] loginflag:{} force:{}", flag, forceVerifyPwd ? 1 : 0);
  int32_t result = startSdkLogin(appid, flag);
  // A busy SDK gets one reset and one retry; a second busy result counts as a failure.
  if (result == OrvoSdk::kResultBusy) {
    KYN_LOG(2, "[SimpleLoginMgr] login busy, reset and try again");
    orvoSdk_->resetLoginProcess_v2();
    result = startSdkLogin(appid, flag);
  }
  if (result == 0) return kStarted;
  KYN_LOG(0, "[SimpleLoginMgr] {} error:{}", "loginWithPasswordMD5", result);
  // A failed start returns 11001 to the caller without telling the delegate.
  resetLogin();
  return kFailed;
}

std::optional<platform::Data> SimpleLoginMgr::getSKey(uint32_t appid) const {
  // The account is kept only while a login runs, so outside one this returns nothing.
  if (!account_) return std::nullopt;
  // Returns the first non-null ticket named SKEY among those the SDK keeps in memory for this
  // account and app id.
  for (const auto& sig : orvoSdk_->getMemUserSig_v2(*account_, appid, kSigSKEY)) {
    if (sig && sig->sigName() == "SKEY") {
      KYN_LOG(2, "[SimpleLoginMgr] skey length:{}", sig->sig().size());
      return sig->sig();
    }
  }
  return std::nullopt;
}

void SimpleLoginMgr::refreshVerifyCode(const std::optional<std::string>& account) {
  // Without an account, the SDK gets an empty string.
  orvoSdk_->refreshPictureData(account.value_or(std::string()));
}

int32_t SimpleLoginMgr::checkVerifyCode(const std::string& code) {
  KYN_LOG(2, "[SimpleLoginMgr] checkVerifyCode");
  int32_t result = orvoSdk_->checkPictureAndLogin_v2(code, nullptr);
  if (result == 0) return kStarted;
  // Busy means no login is waiting for a picture; it is still reported as started.
  if (result == OrvoSdk::kResultBusy) {
    KYN_LOG(0, "[SimpleLoginMgr] checkVerifyCode: no login waits for a picture");
    return kStarted;
  }
  KYN_LOG(0, "[SimpleLoginMgr] {} error:{}", "checkVerifyCode", result);
  // Any other result ends the login, and the delegate hears 11001 before the reset.
  if (auto delegate = delegate_.lock()) delegate->loginFailed(kFailed);
  resetLogin();
  return kFailed;
}

void SimpleLoginMgr::logout() {
  resetLogin();
}

void SimpleLoginMgr::startLoginTimer(int32_t seconds) {
  // An existing timer is left as it is, so a second call does not move the deadline.
  if (loginTimer_) return;
  // Zero or negative seconds fall back to 60.
  if (seconds <= 0) seconds = kDefaultTimeout;
  KYN_LOG(3, "[SimpleLoginMgr] start login timer:{}", seconds);
  // The callback holds only a weak pointer, so a pending timer does not keep the manager alive;
  // once the manager is gone, the callback does nothing.
  std::weak_ptr<SimpleLoginMgr> weak = weak_from_this();
  loginTimer_ = platform::Timer::scheduledSeconds(
      seconds, false,
      [weak] {
        if (auto self = weak.lock()) self->loginTimeOut();
      },
      platform::RunLoop::main());
}

void SimpleLoginMgr::stopLoginTimer() {
  if (!loginTimer_) return;
  KYN_LOG(3, "[SimpleLoginMgr] stop login timer");
  // The timer is invalidated before it is released so its callback cannot fire after the stop.
  loginTimer_->invalidate();
  loginTimer_.reset();
}

bool SimpleLoginMgr::hasLoginTimer() const {
  // True only for a held timer that still reports itself valid.
  return loginTimer_ && loginTimer_->isValid();
}

void SimpleLoginMgr::resetLogin() {
  KYN_LOG(2, "[SimpleLoginMgr] resetLogin");
  stopLoginTimer();
  orvoSdk_->resetLoginProcess_v2();
  orvoSdk_->setLoginDelegate({});
  account_.reset();
  password_.reset();
}

void SimpleLoginMgr::loginTimeOut() {
  KYN_LOG(0, "[SimpleLoginMgr] login timeout, account:{}", account_.value_or("(null)"));
  // Dropping the fired timer first makes the stop inside resetLogin skip invalidating it.
  loginTimer_.reset();
  auto delegate = delegate_.lock();
  // The report follows the reset, so a login that the delegate starts from loginFailed is not
  // undone by this reset.
  resetLogin();
  if (delegate) delegate->loginFailed(kFailed);
}

// ---- account SDK callbacks ----

bool SimpleLoginMgr::inputPassword_v2(OrvoSdk_v2& /*sdk*/, const std::optional<std::string>& account) {
  KYN_LOG(2, "[SimpleLoginMgr] inputPassword_v2 account:{}", account.value_or("(null)"));
  auto delegate = delegate_.lock();
  // With a network, the delegate is asked for a password; without one, it hears 10002. Either way
  // the login ends here.
  if (networkReachable()) {
    KYN_LOG(0, "[SimpleLoginMgr] the account SDK asked for a password it was not given");
    if (delegate) delegate->inputPassword(account);
  } else if (delegate) {
    delegate->loginFailed(kNoNetwork);
  }
  resetLogin();
  return true;
}

bool SimpleLoginMgr::showPicture_v2(OrvoSdk_v2& /*sdk*/, const platform::Data& picData) {
  KYN_LOG(3, "[SimpleLoginMgr] showPicture_v2 length:{}", picData.size());
  if (auto delegate = delegate_.lock()) delegate->needVerifyCode(picData);
  return true;
}

bool SimpleLoginMgr::inputSmsCode_v2(OrvoSdk_v2&, uint32_t, uint32_t, const std::string&) {
  // The SMS step is accepted without telling the delegate.
  return true;
}

bool SimpleLoginMgr::loginSuccessSig_v2(OrvoSdk_v2& /*sdk*/, const SigArray& sigs,
                                        const std::shared_ptr<OrvoUserInfo>& baseInfo) {
  std::string names;
  // Ticket descriptions are joined with ';' for the log line, and null entries are skipped.
  for (const auto& sig : sigs)
    if (sig) names += sig->description() + ";";
  KYN_LOG(2, "[SimpleLoginMgr] login success sigs:{} info:{}", names, baseInfo ? baseInfo->description() : "(null)");
  orvoSdk_->setLoginDelegate({});
  auto delegate = delegate_.lock();
  // The outcome is told before the reset, so that the delegate can still ask for the SKEY.
  if (delegate && baseInfo)
    delegate->loginSucceed(baseInfo->sUserMainAccount(), baseInfo->dwUserUin(), baseInfo->sNickName());
  // Without user info the delegate hears nothing, yet the login is still reset.
  resetLogin();
  return true;
}

bool SimpleLoginMgr::loginFailed_v2WithErrInfo(OrvoSdk_v2& /*sdk*/, int32_t rst,
                                               const std::shared_ptr<OrvoErrInfo>& errInfo) {
  KYN_LOG(0, "[SimpleLoginMgr] login failed:{} msg:{}", rst, errInfo ? errInfo->sErrorMsg() : std::string());
  orvoSdk_->setLoginDelegate({});
  int32_t code = kFailed;
  // Results 1 and 19 give 11004; 2, 5 and 16 give 11003; any other, such as 7, gives 11001.
  if (rst == 1 || rst == 19) code = kUnreachable;
  if (rst == 2 || rst == 5 || rst == 16) code = kRefused;
  auto delegate = delegate_.lock();
  if (delegate) delegate->loginFailed(code);
  resetLogin();
  return true;
}

void SimpleLoginMgr::log(const std::string& /*file*/, const std::string& func, int32_t line, const std::string& msg) {
  KynLogger::instance()->logString(fmt::format("{}|{}({})|{}\n", kLogTag, func, line, msg));
}

// Login records are ignored.
void SimpleLoginMgr::loginInfo(const platform::Value& /*record*/) {}

/*
 * Bridges the app's logins to the account SDK and holds the one shared login manager. A login runs
 * as a series of states: account SDK login (kLogin), then a B2 ticket fetch (kB2Fetch), which ends
 * once the stored tables are written. Ticket renewals from the request thread run as exchanges
 * (kExchange), and logout runs through a logoff request (kLoggingOut). mutex_ guards the current
 * account, the uin, and the ticket copies that other threads read. The state machine, timer and
 * SDK calls belong to the main thread. Log uploads are tracked apart from all this under
 * uploadsMutex_.
 */
#include "KynSDK/LoginMgr/LoginMgr.h"

#include <fmt/format.h>

#include <map>
#include <utility>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/LogUploadInfo.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/HttpLogReportRequest.h"
#include "KynSDK/Logger/LogReport.h"
#include "KynSDK/LoginMgr/KynLoginDelegate.h"
#include "KynSDK/LoginMgr/LoginUserInfo.h"
#include "KynSDK/Protocol/KSTraceString_.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/ServiceRequests.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk_v2.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {

// Guards creation, hand-out and swap of the shared instance, both in sharedInstance and in
// resetForTesting.
std::mutex gLoginMgrInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<LoginMgr>> gInstanceHolder;
constinit std::shared_ptr<LoginMgr>& gInstance = *gInstanceHolder;
// The log server host and port can be changed from any thread, so they are kept behind their own
// mutex.
std::mutex gLogServerMutex;
std::pair<std::string, int32_t> gLogServer{LoginMgr::kDefaultLogServer, LoginMgr::kDefaultLogServerPort};

// Maps each of the four ticket types to its name and gives nullptr for any other type. refreshKeys
// only asks for the four, so the name it compares against is never null.
const char* sigNameForType(uint32_t type) {
  switch (type) {
    case LoginMgr::kSigTGT:
      return "TGT";
    case LoginMgr::kSigVKEY:
      return "VKEY";
    case LoginMgr::kSigST:
      return "ST";
    case LoginMgr::kSigSKEY:
      return "SKEY";
    default:
      return nullptr;
  }
}

bool networkReachable() {
  return platform::Reachability::networkStatus() != platform::Reachability::Status::NotReachable;
}

std::string sigsDescription(const OrvoCallbackProtocol_v2::SigArray& sigs) {
  std::string text = "(";
  for (const auto& sig : sigs) {
    if (!sig) continue;
    // A comma goes in only once text holds more than "(", so two tickets print as "(A, B)" and
    // none prints as "()".
    if (text.size() > 1) text += ", ";
    text += sig->description();
  }
  return text + ")";
}

std::string infoDescription(const std::shared_ptr<OrvoUserInfo>& info) {
  return info ? info->description() : std::string("(null)");
}

std::string dictDescription(const std::optional<platform::Value>& dict) {
  return dict ? dict->description() : std::string("(null)");
}

platform::Value errorDict(int32_t sdkCode, int32_t bizCode, std::string_view bizDesc = {}) {
  // The second and third arguments are always 0 and empty here; only the SDK code, business code
  // and text vary.
  return makeResultDict(sdkCode, 0, "", bizCode, bizDesc);
}

std::optional<std::string> textEntry(const platform::Value& dict, const char* key) {
  const platform::Value* v = dict.find(platform::Value(key));
  // A key that is missing or holds a non-string value gives no text, so comparing it with an
  // account never matches.
  if (!v || !v->isString()) return std::nullopt;
  return v->string();
}

std::optional<platform::Data> dataEntry(const platform::Value& dict, const char* key) {
  const platform::Value* v = dict.find(platform::Value(key));
  if (!v) return std::nullopt;
  // Accepts either raw data or a string, whose bytes become the data; any other value type gives
  // nothing.
  if (v->isData()) return v->data();
  if (v->isString()) {
    const std::string& s = v->string();
    return platform::Data(s.begin(), s.end());
  }
  return std::nullopt;
}

}  // namespace

// ---- creation ----

std::shared_ptr<LoginMgr> LoginMgr::sharedInstance() {
  std::lock_guard lock(gLoginMgrInstanceMutex);
  if (!gInstance) {
    gInstance = std::make_shared<LoginMgr>();
    // setUp runs after make_shared because installHooks needs weak_from_this, which only works
    // once a shared_ptr owns the object. It runs under the lock, so no caller gets the instance
    // before its hooks and keys are set.
    gInstance->setUp();
  }
  return gInstance;
}

void LoginMgr::resetForTesting() {
  std::shared_ptr<LoginMgr> old;
  {
    std::lock_guard lock(gLoginMgrInstanceMutex);
    // The instance is taken out under the lock but torn down outside it, so teardown never holds
    // the creation mutex.
    old = std::move(gInstance);
  }
  if (old) {
    old->stopTimer();
    if (old->orvoSdk_) {
      old->orvoSdk_->setLoginDelegate({});
      old->orvoSdk_->resetLoginProcess_v2();
    }
  }
  // All global hooks and the log server go back to their defaults, so the next instance starts
  // clean.
  KynLoginKeys::setProvider(nullptr);
  DataStore::setCurrentUinProvider(nullptr);
  Request::setA2Renewer(nullptr);
  setLogServer(kDefaultLogServer, kDefaultLogServerPort);
}

void LoginMgr::setLogServer(std::string host, int32_t port) {
  std::lock_guard lock(gLogServerMutex);
  gLogServer = {std::move(host), port};
}

std::pair<std::string, int32_t> LoginMgr::logServer() {
  std::lock_guard lock(gLogServerMutex);
  return gLogServer;
}

LoginMgr::LoginMgr() : loginTraceString_(std::make_shared<KSTraceString_>()) {}

LoginMgr::~LoginMgr() {
  if (loginTimer_) loginTimer_->invalidate();
}

void LoginMgr::setUp() {
  // The SDK is created first, because refreshKeys and every later method use orvoSdk_.
  orvoSdk_ = OrvoSdk_v2::initWithBasicInfo_v2(kSdkVersion, LogReport::sharedInstance());
  OrvoSdk::setLogLevel(kSdkLogLevel);
  loginTraceString_->traceStr("LoginMgr init");
  installHooks();
  refreshKeys();
}

void LoginMgr::installHooks() {
  std::weak_ptr<LoginMgr> weak = weak_from_this();
  KynLoginKeys::setProvider([weak] {
    auto self = weak.lock();
    // Once the manager is gone, requests get empty keys and uin 0 instead of touching a destroyed
    // object.
    return self ? self->loginKeys() : KynLoginKeys();
  });
  DataStore::setCurrentUinProvider([weak]() -> uint64_t {
    auto self = weak.lock();
    return self ? self->getCurUin() : 0;
  });
  // A request renews on the request thread; the account SDK is driven on the main thread.
  Request::setA2Renewer([weak](uint64_t uin) {
    // The uin is formatted as decimal text because getOrvoSig accepts an account that equals
    // either the current account or that text.
    platform::DispatchQueue::main()->async([weak, uin] {
      if (auto self = weak.lock()) self->getOrvoSig(fmt::format("{}", uin), kRenewSigMap, "Request");
    });
  });
}

// ---- tickets ----

void LoginMgr::refreshKeys() {
  // The new copies are gathered without the lock and swapped in under it. With no account or no
  // SDK, the copies are emptied.
  std::map<uint32_t, platform::Data> sigs;
  std::optional<platform::Data> stKey;
  if (auto account = curAccount(); account && orvoSdk_) {
    // One type at a time: the account SDK stops at the first ticket of a map that it lacks.
    for (uint32_t type : {kSigTGT, kSigST, kSigSKEY, kSigVKEY}) {
      // Only the first ticket whose name matches its type is kept; for ST, its session key is kept
      // as well.
      for (const auto& sig : orvoSdk_->getMemUserSig_v2(*account, kAppid, type)) {
        if (!sig || sig->sigName() != sigNameForType(type)) continue;
        sigs[type] = sig->sig();
        if (type == kSigST) stKey = sig->sigKey();
        break;
      }
    }
  }
  std::lock_guard lock(mutex_);
  sigCopies_ = std::move(sigs);
  stKeyCopy_ = std::move(stKey);
}

std::optional<platform::Data> LoginMgr::sigCopy(uint32_t type) const {
  // Reads sigCopies_ unguarded, so every caller holds mutex_ before calling it.
  auto it = sigCopies_.find(type);
  if (it == sigCopies_.end()) return std::nullopt;
  return it->second;
}

KynLoginKeys LoginMgr::loginKeys() const {
  KynLoginKeys keys;
  // recordEntry takes mutex_ through curAccount, so both B2 reads come before the lock below is
  // taken.
  keys.b2 = recordEntry(kB2RecordKey, "b2", "B2", true);
  keys.b2Key = recordEntry(kGTB2RecordKey, "gtb2", "B2Key", true);
  std::lock_guard lock(mutex_);
  keys.oldB2Key = oldGTB2_;
  keys.a2 = sigCopy(kSigTGT);
  keys.st = sigCopy(kSigST);
  keys.stKey = stKeyCopy_;
  return keys;
}

std::optional<platform::Data> LoginMgr::getMemSigByType(uint32_t type) const {
  auto account = curAccount();
  if (!account) {
    KYN_LOG(0, "[LoginMgr] getMemSigByType: self.curAccount is nil");
    return std::nullopt;
  }
  const char* name = sigNameForType(type);
  if (!name) {
    KYN_LOG(0, "[LoginMgr] getMemSig sigtype error");
    return std::nullopt;
  }
  // The check for a current account and a known type runs before the choice of source, so off-main
  // callers are refused the same way main-thread callers are.
  if (!platform::RunLoop::isMainThread()) {
    // The account SDK belongs to the main thread; other threads read the copy.
    std::lock_guard lock(mutex_);
    return sigCopy(type);
  }
  for (const auto& sig : orvoSdk_->getMemUserSig_v2(*account, kAppid, type)) {
    if (sig && sig->sigName() == name) return sig->sig();
  }
  return std::nullopt;
}

std::optional<platform::Data> LoginMgr::getSTKey() const {
  auto account = curAccount();
  if (!account) {
    KYN_LOG(0, "[LoginMgr] getSTKey: self.curAccount is nil");
    return std::nullopt;
  }
  if (!platform::RunLoop::isMainThread()) {
    std::lock_guard lock(mutex_);
    return stKeyCopy_;
  }
  for (const auto& sig : orvoSdk_->getMemUserSig_v2(*account, kAppid, kSigST)) {
    if (sig && sig->sigName() == "ST") return sig->sigKey();
  }
  return std::nullopt;
}

std::optional<platform::Data> LoginMgr::recordEntry(const char* recordKey, const char* entry, std::string_view what,
                                                    bool quiet) const {
  auto account = curAccount();
  if (!account) {
    if (!quiet) KYN_LOG(0, "[LoginMgr] get{}: self.curAccount is nil", what);
    return std::nullopt;
  }
  platform::Value record = CacheTable::sharedInstance()->dataForKey(recordKey);
  // A record that is not a dictionary, or is empty, counts as absent.
  if (!record.isDictionary() || record.empty()) {
    if (!quiet) KYN_LOG(0, "[LoginMgr] get{}: dic is nil", what);
    return std::nullopt;
  }
  // The record must belong to the current account, matched by its "account" or "uin" text. A
  // record stored with uin "10001" serves account "10001".
  if (textEntry(record, "account") == account || textEntry(record, "uin") == account) {
    return dataEntry(record, entry);
  }
  // A record for another account is logged even when quiet.
  KYN_LOG(0, "[LoginMgr] get{}: not find {} for {}", what, what == "B2" ? "b2" : "b2 key", *account);
  return std::nullopt;
}

std::optional<platform::Data> LoginMgr::getB2() const {
  return recordEntry(kB2RecordKey, "b2", "B2");
}

std::optional<platform::Data> LoginMgr::getB2Key() const {
  return recordEntry(kGTB2RecordKey, "gtb2", "B2Key");
}

std::optional<platform::Data> LoginMgr::oldB2() const {
  std::lock_guard lock(mutex_);
  return oldB2_;
}

std::optional<platform::Data> LoginMgr::oldGTB2() const {
  std::lock_guard lock(mutex_);
  return oldGTB2_;
}

uint64_t LoginMgr::getCurUin() const {
  auto uin = curUinText();
  if (!uin) return 0;
  try {
    // Parses the decimal uin text, so "10001" gives 10001; no text or text that does not parse
    // gives 0.
    return std::stoull(*uin);
  } catch (...) {
    return 0;
  }
}

std::optional<std::string> LoginMgr::curAccount() const {
  std::lock_guard lock(mutex_);
  return curAccount_;
}

std::optional<std::string> LoginMgr::curUinText() const {
  std::lock_guard lock(mutex_);
  return curUin_;
}

void LoginMgr::setCurUinText(std::optional<std::string> uin) {
  std::lock_guard lock(mutex_);
  curUin_ = std::move(uin);
}

std::shared_ptr<OrvoUserInfo> LoginMgr::loginUserInfo() const {
  auto account = curAccount();
  return account ? loginUserInfoByAccount(*account) : nullptr;
}

std::shared_ptr<OrvoUserInfo> LoginMgr::loginUserInfoByAccount(const std::string& account) const {
  return orvoSdk_->getBasicUserInfo_v2(account);
}

std::shared_ptr<LoginUserInfo> LoginMgr::getCurrentUserInfo() const {
  return LoginUserInfo::initWithOrvoUserInfo(loginUserInfo());
}

int32_t LoginMgr::loginRes() const {
  platform::Value v = CacheTable::sharedInstance()->dataForKey(kLoginResKey);
  // A stored value that is not a number reads as 0. This code writes 2 while a login runs, 1 once
  // B2 is stored, and 0 on failure or logout.
  return v.isNumber() ? v.intValue() : 0;
}

void LoginMgr::setLoginRes(int32_t res) {
  CacheTable::sharedInstance()->setDataForKey(kLoginResKey, platform::Value(static_cast<int64_t>(res)));
}

bool LoginMgr::isLoginOk() const {
  int32_t res = loginRes();
  KYN_LOG(3, "[LoginMgr] {}:{}", "isLoginOk", res);
  // Only result 1, written once B2 has been obtained, counts as logged in.
  return res == 1;
}

bool LoginMgr::isNeedLoginWithPasswd(const std::string& account) const {
  return orvoSdk_->isNeedLoginWithPasswd_v2(account, kAppid);
}

bool LoginMgr::isSigValid(int32_t type, const std::string& account) const {
  return orvoSdk_->checkLocalSigValid_v2(account, kAppid, static_cast<uint32_t>(type));
}

bool LoginMgr::isAutoLogin(const std::string& account) const {
  return orvoSdk_->isAutoLogin_v2(account);
}

bool LoginMgr::isRememberPwd(const std::string& account) const {
  return orvoSdk_->isRemeberPassword_v2(account);
}

bool LoginMgr::hasPwdSig(const std::string& account) const {
  return orvoSdk_->hasPasswordSig_v2(account);
}

bool LoginMgr::isErrorCanBeIgnored(int32_t result) {
  // Consulted only for exchanges, where these three results return to idle without asking for a
  // relogin.
  return result == 1 || result == 19 || result == 6;
}

bool LoginMgr::hasLoginTimer() const {
  return loginTimer_ && loginTimer_->isValid();
}

std::string LoginMgr::loginTrace() const {
  return loginTraceString_->trace();
}

// ---- login flags ----

int32_t LoginMgr::plainFlag(bool isMd5, bool rememberPwd, bool autoLogin) {
  // Without remembering: 2 for MD5, 0 for plain. Remembering without auto-login: 3 or 1. Both on:
  // 4 or 5. For example, MD5 with remember but no auto-login gives 3.
  if (!rememberPwd) return isMd5 ? 2 : 0;
  if (!autoLogin) return isMd5 ? 3 : 1;
  return isMd5 ? 4 : 5;
}

int32_t LoginMgr::getLoginFlag(const std::string& account, bool isMd5, bool rememberPwd, bool autoLogin,
                               bool forceVerifyPwd) const {
  // An account the SDK keeps for auto-login with a saved password signature logs in by that
  // signature (6, 7 or 8) unless forceVerifyPwd demands the password.
  if (!forceVerifyPwd && isAutoLogin(account) && isRememberPwd(account) && hasPwdSig(account)) {
    if (!rememberPwd) return 6;
    return autoLogin ? 8 : 7;
  }
  return plainFlag(isMd5, rememberPwd, autoLogin);
}

int32_t LoginMgr::getLoginFlag(const std::string& account, bool isMd5) const {
  // Equals the long form with rememberPwd and autoLogin both true and no forced password check.
  if (isAutoLogin(account) && isRememberPwd(account) && hasPwdSig(account)) return 8;
  return isMd5 ? 4 : 5;
}

// ---- login ----

int32_t LoginMgr::startSdkLogin(const std::string& account, int32_t flag) {
  auto self = shared_from_this();
  // Uses the password kept by login, or an empty value when none is kept, and passes this manager
  // as the receiver of the SDK's callbacks.
  return orvoSdk_->getUserSigAndBasicInfoByLogin_v2(account, kAppid, kLoginSigMap, {},
                                                    password_.value_or(platform::Value()), flag, self);
}

int32_t LoginMgr::login(const std::string& account, const platform::Value& password, bool isMd5, bool rememberPwd,
                        bool autoLogin, bool forceVerifyPwd, std::weak_ptr<KynLoginDelegate> delegate) {
  KYN_LOG(2, "[LoginMgr] login with account {}", account);
  loginTraceString_->traceFormat("login with account:{}, isMd5:{}, rememberPwd:{}, autoLogin:{}, delegate:{}", account,
                                 isMd5 ? 1 : 0, rememberPwd ? 1 : 0, autoLogin ? 1 : 0,
                                 delegate.expired() ? "(null)" : "set");
  // The account is set before the state becomes kLogin, because setCurAccount refuses changes
  // during kLogin and kB2Fetch. A login started during a B2 fetch keeps the earlier account.
  setCurAccount(account);
  password_ = password;
  isMd5_ = isMd5;
  rememberPwd_ = rememberPwd;
  autoLogin_ = autoLogin;
  delegate_ = std::move(delegate);
  // Pending requests and any earlier B2 or logoff request are dropped, so nothing from a previous
  // attempt reports into this one.
  RequestMgr::sharedInstance()->removeAllRequests();
  b2Req_.reset();
  logoffReq_.reset();
  if (auto info = DataStore::sharedInstance()->appInfo()) {
    orvoSdk_->setLoginSubAppid(static_cast<uint32_t>(info->appId()));
  }
  loginState_ = kLogin;
  setLoginRes(2);

  stopTimer();
  std::weak_ptr<LoginMgr> weak = weak_from_this();
  // A one-shot timer on the main run loop bounds the whole login, B2 fetch included. It holds the
  // manager only weakly.
  loginTimer_ = platform::Timer::scheduledSeconds(
      kLoginTimeout, false,
      [weak] {
        if (auto self = weak.lock()) self->loginTimeOut();
      },
      platform::RunLoop::main());
  KYN_LOG(2, "[LoginMgr] start timer:{}", static_cast<int32_t>(kLoginTimeout));

  // Without a network the login fails at once. The delegate hears of it while the state is still
  // kLogin, before finishLogin sets it back to idle.
  if (!networkReachable()) {
    KYN_LOG(2, "[LoginMgr] 当前没有网络，不登录");
    notifyA2Fail(2, kErrNetwork, errorDict(kErrNetwork, 19));
    finishLogin(false);
    return kErrNetwork;
  }

  int32_t flag = getLoginFlag(account, isMd5, rememberPwd, autoLogin, forceVerifyPwd);
  KYN_LOG(2, "[LoginMgr] loginflag:{} {}", flag, forceVerifyPwd ? 1 : 0);
  int32_t result = startSdkLogin(account, flag);
  // A busy SDK is reset and asked once more; a second busy result is treated as an error.
  if (result == OrvoSdk::kResultBusy) {
    KYN_LOG(2, "[LoginMgr] login state error and reset internal state");
    orvoSdk_->resetLoginProcess_v2();
    result = startSdkLogin(account, flag);
  }
  // 0 means the SDK started; the outcome arrives later through the callbacks below.
  if (result == 0) return 0;

  KYN_LOG(0, "[LoginMgr] login error:{}", result);
  loginTraceString_->traceFormat("getUserSigAndBasicInfo_v2 failed:{}", result);
  platform::Value dict;
  // A bad password signature also clears the SDK's saved login data for the account and is
  // reported as a password error.
  if (result == OrvoSdk::kResultBadPwdSig) {
    KYN_LOG(0, "[LoginMgr] login error clear user login data");
    orvoSdk_->clearUserLoginData_v2(account);
    dict = errorDict(kErrPassword, result, "登录失败，请重试");
  } else {
    dict = errorDict(kErrLogin, result, "登录失败，请重试");
  }
  notifyA2Fail(2, kErrLogin, dict);
  finishLogin(false);
  return kErrLogin;
}

void LoginMgr::refreshVerifyCode(const std::optional<std::string>& account) {
  orvoSdk_->refreshPictureData(account.value_or(std::string()));
}

void LoginMgr::checkVerifyCode(const std::string& code) {
  KYN_LOG(3, "[LoginMgr] checkVerifyCode:{}", code);
  // Codes typed outside a running login are ignored.
  if (loginState_ != kLogin) return;
  loginTraceString_->traceStr("checkVerifyCode");
  int32_t result = orvoSdk_->checkPictureAndLogin_v2(code, nullptr);
  if (result == 0) return;
  // A busy SDK leaves the login running, so no failure is reported.
  if (result == OrvoSdk::kResultBusy) {
    KYN_LOG(0, "[LoginMgr] checkVerifyCode state error, just fine");
    return;
  }
  KYN_LOG(0, "[LoginMgr] checkVerifyCode error:{}", result);
  loginTraceString_->traceFormat("checkVerifyCode error code:{}", result);
  notifyA2Fail(2, kErrLogin, errorDict(kErrLogin, 0));
  finishLogin(false);
}

void LoginMgr::setCurAccount(const std::optional<std::string>& account) {
  // An unchanged account is a no-op, so it keeps its uin and ticket copies.
  if (account == curAccount()) return;
  if (loginState_ == kLogin || loginState_ == kB2Fetch) {
    KYN_LOG(2, "[LoginMgr] setCurAccount exception:{}", loginState_);
    return;
  }
  KYN_LOG(2, "[LoginMgr] setCurAccount: {}", account.value_or("(null)"));
  {
    std::lock_guard lock(mutex_);
    curAccount_ = account;
    curUin_.reset();
  }
  if (account) {
    // The uin is filled from the SDK's basic info only when that info shows 10000 or more;
    // otherwise it stays empty until a login supplies it.
    if (auto info = orvoSdk_->getBasicUserInfo_v2(*account); info && info->dwUserUin() >= 10000) {
      setCurUinText(fmt::format("{}", info->dwUserUin()));
    }
  }
  // The ticket copies follow the new account, or are emptied when there is none.
  refreshKeys();
}

// ---- ends of a login ----

void LoginMgr::finishLogin(bool success) {
  KYN_LOG(2, "[loginMgr] finishLogin:{}", success ? 1 : 0);
  loginTraceString_->traceFormat("finishLogin:{}", success ? 1 : 0);
  KYN_LOG(3, "[loginMgr] 执行过程 : {}", loginTraceString_->trace());
  loginTraceString_->reset();
  stopTimer();
  // The state goes idle before setCurAccount(nullopt) below, which would be refused during kLogin
  // or kB2Fetch.
  loginState_ = kIdle;
  untoldLoginRes_.reset();
  logoffReq_.reset();
  b2Req_.reset();
  password_.reset();
  // A successful end keeps the account and the result 1; a failed end clears the account and
  // writes result 0.
  if (!success) {
    orvoSdk_->resetLoginProcess_v2();
    orvoSdk_->setLoginDelegate({});
    setCurAccount(std::nullopt);
    setLoginRes(0);
  }
}

void LoginMgr::resetLogin() {
  KYN_LOG(3, "[LoginMgr] {}", "resetLogin");
  stopTimer();
  // A B2 login stored but not yet told is given up: the stored result goes back to what it was.
  if (untoldLoginRes_) setLoginRes(*std::exchange(untoldLoginRes_, std::nullopt));
  if (logoffReq_) {
    // A logoff still running is cancelled, so its result cannot complete a logout later.
    logoffReq_->cancelRequest();
    logoffReq_.reset();
  }
  if (b2Req_) {
    // The B2 request loses its delegate, so a late reply is not heard. With b2Req_ emptied, the
    // pending write callback also finds no match and tells nothing.
    b2Req_->setDelegate({});
    b2Req_.reset();
  }
  orvoSdk_->resetLoginProcess_v2();
  orvoSdk_->setLoginDelegate({});
  auto manager = RequestMgr::sharedInstance();
  // A reset during logout completes the logout: the result goes to 0 and the flag is cleared.
  if (manager->isLogOuting()) {
    clearLogin();
    manager->setIsLogOuting(false);
    KYN_LOG(2, "[loginMgr] resetLogin requestMgr.isLogOuting is {}", manager->isLogOuting() ? 1 : 0);
  }
  loginState_ = kIdle;
  loginTraceString_->reset();
}

void LoginMgr::clearLogin() {
  KYN_LOG(3, "[LoginMgr] {}", "clearLogin");
  loginState_ = kIdle;
  setLoginRes(0);
  orvoSdk_->resetLoginProcess_v2();
  orvoSdk_->setLoginDelegate({});
}

void LoginMgr::stopTimer() {
  // Safe to call with no timer or with one already fired; the reference is always dropped.
  if (loginTimer_ && loginTimer_->isValid()) {
    loginTimer_->invalidate();
    KYN_LOG(2, "[LoginMgr] stopTimer");
  }
  loginTimer_.reset();
}

void LoginMgr::postReloginEvent() {
  KYN_LOG(2, "[LoginMgr] postReloginEvent");
  // The relogin notice is posted on the main queue rather than directly, so callers on any thread
  // can raise it.
  platform::DispatchQueue::main()->async(
      [] { platform::NotificationCenter::defaultCenter().postNotificationName(Request::kNeedReloginNotification); });
}

void LoginMgr::loginTimeOut() {
  KYN_LOG(3, "[LoginMgr] {}", "loginTimeOut");
  if (b2Req_) {
    // b2Req_ is emptied before the cancel, so the cancelled request no longer counts as this
    // login's, and a pending write callback tells nothing.
    auto request = std::move(b2Req_);
    request->cancelNow();
  }
  stopTimer();
  platform::Value dict = errorDict(kErrTimeout, 0);
  // Only a timeout during kLogin reaches the delegate here; during kB2Fetch notifyA2Fail tells
  // nobody, and finishLogin ends the login silently.
  if (loginState_ == kLogin) notifyA2Fail(0, 0, dict);
  finishLogin(false);
}

// ---- account SDK callbacks ----

bool LoginMgr::inputPassword_v2(OrvoSdk_v2& /*sdk*/, const std::optional<std::string>& account) {
  const std::string accountText = account.value_or("(null)");
  // During an exchange the SDK asking for a password means renewal is impossible, so the app is
  // asked to log in again.
  if (loginState_ == kExchange) {
    KYN_LOG(0, "[LoginMgr] inputPassword_v2 exchangeSig error");
    postReloginEvent();
    finishLogin(false);
    return true;
  }
  // No password is kept, for example after finishLogin cleared it, so the SDK's request cannot be
  // answered.
  if (!password_) {
    KYN_LOG(0, "[LoginMgr] inputPassword_v2 no password");
    loginTraceString_->traceStr("need relogin");
    postReloginEvent();
    finishLogin(false);
    return true;
  }
  int32_t flag = plainFlag(isMd5_, rememberPwd_, autoLogin_);
  KYN_LOG(2, "[LoginMgr] inputPassword_v2 account:{}, flag:{}", accountText, flag);
  // Sends the kept password with the plain flag built from the choices stored by login; the
  // signature-based flags are not used here.
  int32_t result = orvoSdk_->loginWithPasswd_v2(account, *password_, flag, nullptr);
  // On failure the login ends, but the trace line below is still written and true is still
  // returned.
  if (result != 0) {
    KYN_LOG(0, "[LoginMgr] inputPassword_v2 error:{}", result);
    loginTraceString_->traceFormat("inputPassword_v2 with account:{}, error code:{}", accountText, result);
    notifyA2Fail(2, kErrLogin, errorDict(kErrLogin, 0));
    finishLogin(false);
  }
  loginTraceString_->traceFormat("inputPassword_v2 with account:{}", accountText);
  return true;
}

bool LoginMgr::showPicture_v2(OrvoSdk_v2& /*sdk*/, const platform::Data& picData) {
  loginTraceString_->traceStr("need verify code");
  // The picture reaches the app only if its delegate still exists; the login waits for
  // checkVerifyCode.
  if (auto delegate = delegate_.lock()) delegate->needVerifyCode(picData);
  return true;
}

bool LoginMgr::inputSmsCode_v2(OrvoSdk_v2&, uint32_t, uint32_t, const std::string&) {
  return true;
}

bool LoginMgr::loginSuccessSig_v2(OrvoSdk_v2& /*sdk*/, const SigArray& sigs,
                                  const std::shared_ptr<OrvoUserInfo>& baseInfo) {
  if (loginState_ == kLogin) {
    KYN_LOG(3, "[LoginMgr] login success: sigArray:{}, userInfo:{}", sigsDescription(sigs), infoDescription(baseInfo));
  } else {
    KYN_LOG(3, "[LoginMgr] exchange sig success: sigArray:{}, userInfo:{}", sigsDescription(sigs),
            infoDescription(baseInfo));
  }
  // The SDK delegate is detached on every success, so later SDK reports do not reach this manager.
  orvoSdk_->setLoginDelegate({});
  // An empty ticket list counts as failure even though the SDK reported success.
  if (sigs.empty()) {
    KYN_LOG(0, "[LoginMgr] loginSuccessSig_v2 exception: No sig retuned!");
    loginTraceString_->traceStr("loginSuccessSig_v2 exception: No sig retuned!");
    notifyA2Fail(2, kErrNoSig, errorDict(kErrNoSig, 0));
    finishLogin(false);
    return true;
  }
  loginTraceString_->traceFormat("loginSuccessSig_v2 with userInfo:{}", infoDescription(baseInfo));
  refreshKeys();
  if (loginState_ == kLogin) {
    // The uin comes from the login's basic info; without that info the uin keeps its previous
    // value.
    if (baseInfo) setCurUinText(fmt::format("{}", baseInfo->dwUserUin()));
    KYN_LOG(2, "[LoginMgr] loginSuccessSig_v2 set _curUin:{}", curUinText().value_or("(null)"));
    // A finished SDK login goes on to fetch B2 with this manager as the B2 delegate, so the login
    // ends in the B2 callbacks or the timer.
    b2login(weak_from_this(), true);
  } else if (loginState_ == kExchange) {
    loginState_ = kIdle;
  }
  // The data update notice is posted after every success, whether it came from a login or an
  // exchange.
  notifyA2LoginSucceed();
  return true;
}

bool LoginMgr::loginFailed_v2WithMsg(OrvoSdk_v2&, int32_t, const std::string&) {
  return true;
}

bool LoginMgr::loginFailed_v2WithErrInfo(OrvoSdk_v2& /*sdk*/, int32_t rst,
                                         const std::shared_ptr<OrvoErrInfo>& errInfo) {
  const std::string msg = errInfo ? errInfo->sErrorMsg() : std::string();
  if (loginState_ == kLogin) {
    KYN_LOG(0, "[LoginMgr] login failed: result:{}, errorMsg:{}", rst, msg);
    loginTraceString_->traceFormat("login failed: result:{}, errorMsg:{}", rst, msg);
  } else {
    KYN_LOG(0, "[LoginMgr] exchange sig failed: result:{}, errorMsg:{}", rst, msg);
    loginTraceString_->traceFormat("exchange sig failed: result:{}, errorMsg:{}", rst, msg);
  }
  orvoSdk_->setLoginDelegate({});
  // On an exchange, the ignorable results leave the current login standing; a busy SDK is also
  // reset.
  if (loginState_ == kExchange && isErrorCanBeIgnored(rst)) {
    KYN_LOG(2, "[LoginMgr] loginFailed_v2 error can be ignore:{}", loginState_);
    loginState_ = kIdle;
    if (rst == OrvoSdk::kResultBusy) orvoSdk_->resetLoginProcess_v2();
    return true;
  }
  int32_t code = kErrLogin;
  // Results map to error codes: 1 or 19 become kErrNetwork, and 2, 5 or 16 become kErrPassword.
  // For example, rst 5 reports kErrPassword; any other result reports kErrLogin.
  if (rst == 1 || rst == 19) code = kErrNetwork;
  if (rst == 2 || rst == 5 || rst == 16) code = kErrPassword;
  notifyA2Fail(2, code, errorDict(code, rst, msg));
  finishLogin(false);
  return true;
}

// ---- outcome reports ----

void LoginMgr::notifyA2Fail(int32_t reason, int32_t errorCode, const platform::Value& info) {
  KYN_LOG(3, "[LoginMgr]] notifyA2Fail reason:{}, errorCode:{}, info:{}, loginState:{}", reason, errorCode,
          info.description(), loginState_);
  // reason and errorCode are only logged. An exchange raises the relogin notice, a login tells the
  // delegate, and any other state tells no one.
  if (loginState_ == kExchange) {
    postReloginEvent();
  } else if (loginState_ == kLogin) {
    if (auto delegate = delegate_.lock()) delegate->loginFailed(info, curAccount());
  }
}

void LoginMgr::notifyA2LoginSucceed() {
  KYN_LOG(3, "[LoginMgr] {}", "notifyA2LoginSucceed");
  platform::NotificationCenter::defaultCenter().postNotificationName(Request::kDataUpdateNotification);
}

void LoginMgr::notifyB2Fail(int32_t reason, int32_t errorCode, const std::optional<platform::Value>& info) {
  KYN_LOG(3, "[LoginMgr notifyB2Fail reason:{}, errorCode:{}, info:{}, loginState:{}", reason, errorCode,
          dictDescription(info), loginState_);
  // Only a running B2 fetch tells the delegate, so each caller reports before finishLogin sets the
  // state to idle.
  if (loginState_ == kB2Fetch) {
    if (auto delegate = delegate_.lock()) delegate->loginFailed(info, curAccount());
  }
  KYN_LOG(3, "[LoginMgr] 执行过程 : {}", loginTraceString_->trace());
  loginTraceString_->reset();
}

void LoginMgr::notifyB2LoginSucceed() {
  KYN_LOG(3, "[LoginMgr] {}", "notifyB2LoginSucceed");
  platform::NotificationCenter::defaultCenter().postNotificationName(Request::kDataUpdateNotification);
  if (loginState_ == kB2Fetch) {
    if (auto delegate = delegate_.lock()) {
      // The success dictionary carries every code as 0, together with the current user's info.
      delegate->loginSucceed(makeResultDict(0, 0, "", 0, ""), getCurrentUserInfo());
    }
  }
}

// ---- B2 ----

void LoginMgr::b2login(std::weak_ptr<KynB2LoginDelegate> delegate, bool updateB2) {
  // Only one B2 fetch runs at a time; a second call while one runs does nothing.
  if (loginState_ == kB2Fetch) {
    KYN_LOG(2, "[LoginMgr] b2login : B2 is Requesting now and return");
    return;
  }
  KYN_LOG(3, "[LoginMgr] b2login will get b2");
  loginTraceString_->traceFormat("entry b2login with delegate:{}", delegate.expired() ? "(null)" : "set");
  auto request = B2Request::create(false, updateB2);
  request->setDelegate(std::move(delegate));
  loginState_ = kB2Fetch;
  // b2Req_ identifies this fetch for the timeout, for resets and for the write callback in
  // didB2LoginSuccess.
  b2Req_ = request;
  RequestMgr::sharedInstance()->enqueueRequest(request);
}

void LoginMgr::storeB2(const platform::Data& b2, const platform::Data& gtB2, const std::optional<std::string>& account,
                       const std::optional<std::string>& uin) {
  KYN_LOG(2, "[LoginMgr] storeB2:{}, gtB2:{} for account:{}, uin:{}", b2.size(), gtB2.size(),
          account.value_or("(null)"), uin.value_or("(null)"));
  // Both records carry the account and uin when known, which is what recordEntry matches against
  // later.
  auto record = [&](const char* entry, const platform::Data& bytes) {
    platform::Value dict = platform::Value::emptyDictionary();
    if (account) dict.set("account", platform::Value(*account));
    dict.set(entry, platform::Value(bytes));
    if (uin) dict.set("uin", platform::Value(*uin));
    return dict;
  };
  auto table = CacheTable::sharedInstance();
  table->setDataForKey(kB2RecordKey, record("b2", b2));
  table->setDataForKey(kGTB2RecordKey, record("gtb2", gtB2));
}

void LoginMgr::didB2LoginSuccess(const platform::Value& info) {
  KYN_LOG(2, "[LoginMgr] didB2LoginSuccess");
  // The login timer stops here; from now on, only kTellWait bounds the wait for the write.
  stopTimer();
  if (info.isNull()) {
    KYN_LOG(0, "[LoginMgr] b2 is NULL");
    loginTraceString_->traceStr("didB2LoginSuccess b2 return nil");
    notifyB2Fail(4, kErrNoB2, errorDict(kErrNoB2, 0));
    finishLogin(false);
    // The state is already idle after finishLogin; the assignment only repeats that.
    loginState_ = kIdle;
    return;
  }
  loginTraceString_->traceStr("didB2LoginSuccess");
  {
    // The previous ticket and key, kept to read replies still under them (none on a first login).
    auto b2 = recordEntry(kB2RecordKey, "b2", "B2", true);
    auto key = recordEntry(kGTB2RecordKey, "gtb2", "B2Key", true);
    std::lock_guard lock(mutex_);
    oldB2_ = std::move(b2);
    oldGTB2_ = std::move(key);
  }
  auto b2 = dataEntry(info, "b2");
  auto gtKey = dataEntry(info, "gtkey_b2");
  // The records are replaced only when both the ticket and its key are present; otherwise the old
  // records stay.
  if (b2 && gtKey) storeB2(*b2, *gtKey, curAccount(), curUinText());
  if (auto uid = dataEntry(info, "uid")) DataStore::sharedInstance()->updateUID(*uid);
  // The previous result is kept until the login is told, so that resetLogin can restore it.
  untoldLoginRes_ = loginRes();
  setLoginRes(1);
  // The app hears of the login once the table holding B2 and the login's result is on disk (the
  // stores' writer makes it; at most kTellWait): a process ended right after keeps the login for
  // its next run, and this thread never waits for the disk. A login reset or logged out meanwhile
  // is not told (a reset puts the login's result back as it was).
  std::weak_ptr<LoginMgr> weak = weak_from_this();
  OrvoStoreWriter::shared().whenWritten(
      platform::DispatchQueue::main(),
      [weak, request = b2Req_](bool written) {
        if (!written) KYN_LOG(1, "[LoginMgr] B2 login told before its table was written");
        auto self = weak.lock();
        // Nothing is told if the manager is gone, if the state has left kB2Fetch through a reset,
        // logout or timeout, or if another fetch has started.
        if (!self || self->loginState_ != kB2Fetch || self->b2Req_ != request) return;
        self->untoldLoginRes_.reset();
        self->notifyB2LoginSucceed();
        self->finishLogin(true);
      },
      OrvoSdk::kTellWait);
}

void LoginMgr::didB2LoginFail(const std::optional<platform::Value>& errorDict) {
  KYN_LOG(0, "[LoginMgr] Get b2 failed : {}", dictDescription(errorDict));
  loginTraceString_->traceFormat("b2 login fail:{}", dictDescription(errorDict));
  // The delegate hears before finishLogin, while the state is still kB2Fetch; the dictionary is
  // passed on as received, even when absent.
  notifyB2Fail(4, 0, errorDict);
  finishLogin(false);
}

void LoginMgr::didB2LoginTimeout() {
  KYN_LOG(0, "[LoginMgr] Get B2 timeout.");
  notifyB2Fail(3, kErrTimeout, errorDict(kErrTimeout, 0));
  finishLogin(false);
}

// ---- exchange ----

int32_t LoginMgr::getOrvoSig(const std::optional<std::string>& account, uint32_t sigmap, std::string_view requester) {
  const std::string accountText = account.value_or("(null)");
  KYN_LOG(2, "[LoginMgr] getOrvoSig account:{}, sigmap:{}", accountText, sigmap);
  loginTraceString_->traceFormat("getOrvoSig with account:{}, sigmap:{}, delegate:{}", accountText, sigmap, requester);
  auto current = curAccount();
  // The requested account must equal the current account or its uin text; with no current account
  // or none requested, the request is refused.
  if (!current || !account || (*account != *current && curUinText() != account)) {
    KYN_LOG(0, "[LoginMgr] 续票请求的uin与当前登陆的uin不一致");
    return kErrLogin;
  }
  // A login, B2 fetch or exchange already running answers 0, as if the renewal were under way.
  if (loginState_ == kLogin || loginState_ == kB2Fetch || loginState_ == kExchange) {
    KYN_LOG(2, "[LoginMgr] getOrvoSig conflict, current loginState:{}", loginState_);
    return 0;
  }
  // The state is set before the SDK call so that callbacks made during it see an exchange.
  loginState_ = kExchange;
  int32_t result = orvoSdk_->getUserSigAndBasicInfoByExchage_v2(*current, kAppid, sigmap, shared_from_this());
  if (result == 0) return 0;
  // A busy SDK is reset and the renewal refused, without a relogin notice.
  if (result == OrvoSdk::kResultBusy) {
    KYN_LOG(2, "[LoginMgr] getOrvoSig but state error");
    loginState_ = kIdle;
    orvoSdk_->resetLoginProcess_v2();
    return kErrLogin;
  }
  if (isErrorCanBeIgnored(result)) {
    loginState_ = kIdle;
    return 0;
  }
  KYN_LOG(0, "[LoginMgr] getOrvoSig error:{}", result);
  loginTraceString_->traceFormat("getUserSigAndBasicInfo_v2 failed:{}", result);
  // Any other failure asks the app to log in again and ends the login, clearing the account.
  postReloginEvent();
  finishLogin(false);
  return kErrLogin;
}

// ---- logout ----

void LoginMgr::logout() {
  KYN_LOG(3, "[LoginMgr] logout account:{}", curAccount().value_or("(null)"));
  loginTraceString_->traceStr("logout");
  auto manager = RequestMgr::sharedInstance();
  // Pending requests are dropped first, so the logoff request is the only one queued.
  manager->removeAllRequests();
  auto request = LogoffRequest::create();
  request->setDelegate(weak_from_this());
  logoffReq_ = request;
  manager->enqueueRequest(request);
  manager->setIsLogOuting(true);
  manager->NotifyLoginOut();
  // Each logoff outcome completes only while this state holds, so a login started meanwhile is
  // left alone.
  loginState_ = kLoggingOut;
}

void LoginMgr::didLogoffSuccess() {
  KYN_LOG(3, "[LoginMgr] {}", "didLogoffSuccess");
  if (loginState_ == kLoggingOut) logoffComplete();
}

void LoginMgr::didLogoffFail(const platform::Value& errorDict) {
  KYN_LOG(3, "[LoginMgr] {} error:{}", "didLogoffFail", errorDict.description());
  if (loginState_ == kLoggingOut) logoffComplete();
}

void LoginMgr::logoffComplete() {
  KYN_LOG(3, "[LoginMgr] {}", "logoffComplete");
  auto manager = RequestMgr::sharedInstance();
  manager->removeAllRequests();
  // clearLogin writes result 0, and finishLogin then clears the account; the logout flag is
  // cleared last.
  clearLogin();
  finishLogin(false);
  manager->setIsLogOuting(false);
}

// ---- log upload ----

void LoginMgr::uploadLog(uint64_t uin) {
  const auto now = static_cast<int32_t>(platform::Date::now().timeIntervalSince1970());
  auto info = std::make_shared<LogUploadInfo>();
  info->setTime(0);
  info->setReportLogLevel(0);
  // The report covers the last hour: begin is now minus 3600 seconds, and end is now.
  info->setReportBeginTime(now - 3600);
  info->setReportEndTime(now);
  auto [host, port] = logServer();
  info->setIp(host);
  info->setPort(port);
  info->setPriority(0);
  info->setMaxLogLines(0);
  KYN_LOG(2, "[LoginMgr] uploadLog uin:{}", uin);
  auto request = HttpLogReportRequest::create(info, LogReport::requestChannel());
  request->setDelegate(weak_from_this());
  {
    // Kept until it ends, so that a request-thread hand-over finds it (it runs on that thread).
    std::lock_guard lock(uploadsMutex_);
    uploads_.push_back(request);
  }
  // The request starts on the request thread, not on the caller's.
  Request::performOnRequestThread([request] { request->start(); });
}

void LoginMgr::takeOverOnCurrentThread() {
  std::shared_ptr<LoginMgr> self;
  {
    std::lock_guard lock(gLoginMgrInstanceMutex);
    self = gInstance;
  }
  if (!self) return;
  std::vector<std::shared_ptr<HttpLogReportRequest>> given;
  {
    std::lock_guard lock(self->uploadsMutex_);
    // The whole list is taken at once; finished uploads are then dropped, and each unfinished one
    // is replaced by a restart on this thread.
    given.swap(self->uploads_);
  }
  for (auto& upload : given) {
    // Ended already: its delegate has heard, nothing to take over.
    if (upload->isFinished()) continue;
    // Never heard of again from the given-up loop; the same upload starts on this thread.
    upload->abandon();
    auto again = HttpLogReportRequest::create(upload->info(), LogReport::requestChannel());
    // The restart reuses the same info object, so logUploadEnded removes it whichever copy
    // reports.
    again->setDelegate(self);
    {
      std::lock_guard lock(self->uploadsMutex_);
      self->uploads_.push_back(again);
    }
    KYN_LOG(2, "[LoginMgr] log upload taken over by the new request thread");
    again->start();
  }
}

size_t LoginMgr::logUploadsUnderWay() const {
  std::lock_guard lock(uploadsMutex_);
  size_t n = 0;
  for (const auto& upload : uploads_)
    if (!upload->isFinished()) ++n;
  return n;
}

void LoginMgr::setLogUploadObserver(LogUploadObserver observer) {
  std::lock_guard lock(uploadsMutex_);
  uploadObserver_ = std::move(observer);
}

void LoginMgr::logUploadEnded(const std::shared_ptr<LogUploadInfo>& info, int32_t code) {
  LogUploadObserver observer;
  {
    std::lock_guard lock(uploadsMutex_);
    // Entries are matched by the identity of their info object. The observer is read under the
    // lock but called after it is released.
    std::erase_if(uploads_, [&info](const auto& upload) { return upload->info() == info; });
    observer = uploadObserver_;
  }
  if (observer) observer(info, code);
}

void LoginMgr::didUploadSuccess(const std::shared_ptr<LogUploadInfo>& info) {
  KYN_LOG(3, "Upload log success, remove from cache list.");
  logUploadEnded(info, 0);
}

void LoginMgr::didUploadFail(const std::shared_ptr<LogUploadInfo>& info, int32_t error) {
  KYN_LOG(0, "Upload fail : {}", error);
  logUploadEnded(info, error);
}

void LoginMgr::didUploadTimeout(const std::shared_ptr<LogUploadInfo>& info) {
  KYN_LOG(0, "Upload timeout");
  // A timeout reaches the observer as code -1; success reaches it as 0.
  logUploadEnded(info, -1);
}

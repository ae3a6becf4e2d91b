/*
 * Runs the app's login through KynSdkHelper with one shared service, the remembered account and
 * uin in the user defaults, a list of waiting delegates and two timers. A login call registers the
 * delegate, starts the time-out timer and hands the network service a fresh Attempt. Outcomes
 * routed through that Attempt return to loginSucceed, loginFailed, needVerifyCode and
 * inputPassword, which notify a copy of the delegate list and drop each delegate once it has been
 * answered. Ticket requests answer at once when the ticket is available; otherwise the delegate
 * waits for a renewal, a failure or the B2 polling timer.
 */
#include "SNSLib/Login/SNSLoginService.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/LoginMgr/KynMemSig.h"
#include "KynSDK/LoginMgr/LoginUserInfo.h"
#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Foundation/THSetArgDebug.h"
#include "SNSLib/Login/SNSLoginServiceDelegate.h"
#include "SNSLib/Login/SNSLoginUserInfo.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Utf8.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Screen.h"

namespace {

// The mutex guards only the shared-instance pointer; the service's own fields are not locked.
platform::Immortal<std::mutex> gSNSLoginServiceMutex;
platform::Immortal<std::shared_ptr<SNSLoginService>> gSNSLoginServiceInstance;

// A missing ticket gives "".
std::string snsLoginTicketText(const std::optional<platform::Data>& bytes) {
  return bytes ? platform::stringFromData(*bytes) : std::string();
}

// The app's localised text (the Chinese text itself is the key; without an entry it stands).
std::string snsLoginLocalized(const char* text) { return text; }

}  // namespace

// One login step's receiver of the network service's outcomes. The service keeps the current
// one; a time-out or a new step drops it, so the network service's weak reference to it dies and
// late outcomes of an abandoned login reach nobody.
class SNSLoginService::Attempt : public KynLoginDelegate {
 public:
  // Holds the service weakly, so a pending attempt never keeps the service alive.
  explicit Attempt(std::weak_ptr<SNSLoginService> service) : service_(std::move(service)) {}
  // Each outcome answers true to the network service, whether or not it still reached a service.
  bool loginSucceed(const platform::Value& dict, const std::shared_ptr<LoginUserInfo>& info) override {
    if (auto s = current()) s->loginSucceed(dict, info);
    return true;
  }
  bool loginFailed(const std::optional<platform::Value>& dict, const std::optional<std::string>& account) override {
    if (auto s = current()) s->loginFailed(dict, account);
    return true;
  }
  bool needVerifyCode(const platform::Data& picture) override {
    if (auto s = current()) s->needVerifyCode(picture);
    return true;
  }
  bool inputPassword() override {
    if (auto s = current()) s->inputPassword();
    return true;
  }

 private:
  // The identity check is what retires an Attempt: once beginAttempt() has replaced attempt_, or a
  // time-out or outcome has reset it, this receiver forwards nothing.
  std::shared_ptr<SNSLoginService> current() const {
    auto s = service_.lock();
    return s && s->attempt_.get() == this ? s : nullptr;
  }
  std::weak_ptr<SNSLoginService> service_;
};

std::shared_ptr<SNSLoginService> SNSLoginService::initServiceWithAppid(int32_t appId, const std::string& appName,
                                                                       const std::string& userAgent,
                                                                       const std::string& releaseVersion,
                                                                       int32_t envType) {
  // initialise() calls shared_from_this(), so it can only run after make_shared has given the
  // object an owner, never from the constructor.
  auto service = std::make_shared<SNSLoginService>(appId, userAgent);
  service->initialise(appName, releaseVersion, envType);
  // Replaces any earlier instance; the earlier one lives on only while someone else still holds
  // it.
  std::lock_guard lock(*gSNSLoginServiceMutex);
  *gSNSLoginServiceInstance = service;
  return service;
}

std::shared_ptr<SNSLoginService> SNSLoginService::sharedService() {
  std::shared_ptr<SNSLoginService> service;
  {
    std::lock_guard lock(*gSNSLoginServiceMutex);
    service = *gSNSLoginServiceInstance;
  }
  // The call only logs; a null service is still returned, so callers must check for it.
  if (!service)
    KynLogger::instance()->log(0, __FILE__, __func__, __LINE__,
                               "SNSLoginService don't initialized, please init login service first!");
  return service;
}

void SNSLoginService::resetForTesting() {
  // The old instance is moved out under the lock and torn down after the lock is released, so
  // stopping timers and removing the observer never runs while the mutex is held.
  std::shared_ptr<SNSLoginService> old;
  {
    std::lock_guard lock(*gSNSLoginServiceMutex);
    old = std::move(*gSNSLoginServiceInstance);
    gSNSLoginServiceInstance->reset();
  }
  if (old) {
    old->stopLoginTimer();
    old->stopB2Timer();
    // Dropping the attempt means late network outcomes of the old service reach nobody.
    old->attempt_.reset();
    old->reloginObserver_.reset();
  }
}

SNSLoginService::SNSLoginService(int32_t appId, std::string userAgent) : xua_(std::move(userAgent)), appID_(appId) {}

// The timer closures hold only weak references, but invalidating here keeps them from firing at
// all after destruction.
SNSLoginService::~SNSLoginService() {
  if (loginTimeoutTimer_) loginTimeoutTimer_->invalidate();
  if (b2Timer_) b2Timer_->invalidate();
}

void SNSLoginService::initialise(const std::string& appName, const std::string& releaseVersion, int32_t envType) {
  KynLogger::instance()->log(2, __FILE__, __func__, __LINE__, "init Kyn with xua={}, releaseVersion={}", xua_,
                             releaseVersion);
  isLogin_ = false;
  auto helper = KynSdkHelper::sharedInstance();
  // The version passed is the bundle's CFBundleShortVersionString value, as answered by
  // appBuildNumber().
  helper->setAppInfo(appID_, appName, SNSDeviceInfoUtil::appBuildNumber(), xua_, releaseVersion);
  setupEnv(envType);
  const std::string device = deviceDescription();
  KynLogger::instance()->log(2, __FILE__, __func__, __LINE__, "DeviceInfo={}", device);
  helper->setDeviceInfo(device);
  // The account and uin from the last session are loaded before any login call, so logout() and
  // the ticket calls can see them.
  account_ = currentLoginAccount();
  uin_ = currentLoginUin();
  // The observer captures the service weakly, so registering it creates no ownership cycle.
  std::weak_ptr<SNSLoginService> weak = shared_from_this();
  reloginObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      "KynNeedRelogin", platform::Value(), [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->handleNeedRelogin();
      });
}

void SNSLoginService::setupEnv(int32_t envType) {
  auto helper = KynSdkHelper::sharedInstance();
  auto debug = THSetArgDebug::shareSetArg();
  // envType 0 and 1 choose test server A or B with log level 3; any other value means production
  // with level 2. The choice is recorded in THSetArgDebug for the debug screen.
  switch (envType) {
    case 0:
      helper->setTestIp(true, std::string(kTestServerAddressA));
      helper->setOrvoLogLevel(3);
      debug->setCurrentKynDevelopment(0);
      break;
    case 1:
      helper->setTestIp(true, std::string(kTestServerAddressB));
      helper->setOrvoLogLevel(3);
      debug->setCurrentKynDevelopment(1);
      break;
    default:
      helper->setTestIp(false, std::nullopt);
      helper->setOrvoLogLevel(2);
      debug->setCurrentKynDevelopment(2);
      break;
  }
}

std::string SNSLoginService::deviceDescription() {
  auto screen = platform::Screen::mainScreen();
  const auto size = screen->bounds().size;
  // The pixel size is truncated to int. For example, 375×667 points at scale 2 gives
  // "display=750*1334".
  const int width = static_cast<int>(size.width * screen->scale());
  const int height = static_cast<int>(size.height * screen->scale());
  return fmt::format("model={}&ios=iOS/{}&display={}*{}", SNSDeviceInfoUtil::deviceModel(),
                     SNSDeviceInfoUtil::osVersion(), width, height);
}

std::weak_ptr<KynLoginDelegate> SNSLoginService::beginAttempt() {
  // Each call creates a new Attempt and thereby retires the previous one. Only a weak reference is
  // handed out, so the network service's hold dies when attempt_ is replaced or reset.
  attempt_ = std::make_shared<Attempt>(weak_from_this());
  return attempt_;
}

void SNSLoginService::startLoginTimer() {
  // Stopping first ensures that at most one time-out timer is live.
  stopLoginTimer();
  std::weak_ptr<SNSLoginService> weak = weak_from_this();
  loginTimeoutTimer_ = platform::Timer::scheduledSeconds(kLoginTimeoutSeconds, false, [weak] {
    if (auto self = weak.lock()) self->handleLoginTimeout();
  });
}

void SNSLoginService::stopLoginTimer() {
  if (loginTimeoutTimer_) loginTimeoutTimer_->invalidate();
  loginTimeoutTimer_.reset();
}

void SNSLoginService::startB2Timer() {
  stopB2Timer();
  std::weak_ptr<SNSLoginService> weak = weak_from_this();
  // A repeating timer that polls every kB2PollSeconds until handleB2Timer() finds a B2.
  b2Timer_ = platform::Timer::scheduledSeconds(kB2PollSeconds, true, [weak] {
    if (auto self = weak.lock()) self->handleB2Timer();
  });
}

void SNSLoginService::stopB2Timer() {
  if (b2Timer_) b2Timer_->invalidate();
  b2Timer_.reset();
}

bool SNSLoginService::loginTimerRunning() const { return loginTimeoutTimer_ && loginTimeoutTimer_->isValid(); }
bool SNSLoginService::b2TimerRunning() const { return b2Timer_ && b2Timer_->isValid(); }

void SNSLoginService::loginWithUserAccount(const std::string& account, const std::string& password,
                                           const Delegate& delegate) {
  account_ = account;
  std::string pw = password;
  // Length is counted in UTF-16 units; longer passwords are cut to the first kMaxPasswordLength
  // units.
  if (platform::Text::utf16Length(pw) > static_cast<int64_t>(kMaxPasswordLength))
    pw = platform::Text::substring(pw, {0, static_cast<int64_t>(kMaxPasswordLength)});
  // The delegate is registered before the timer and the attempt start, so both a time-out and a
  // network outcome will find it.
  addDelegate(delegate);
  startLoginTimer();
  auto receiver = beginAttempt();
  KynSdkHelper::sharedInstance()->login(account, pw, true, receiver);
}

bool SNSLoginService::loginWithLastLoginAccountWithDelegate(const Delegate& delegate) {
  const auto account = currentLoginAccount();
  const auto uin = currentLoginUin();
  // Without a stored uin there is nothing to resume: the answer is false and no delegate is
  // called.
  if (!uin) return false;
  auto helper = KynSdkHelper::sharedInstance();
  // Already logged in: no network login happens. The uin is refreshed from the current user info,
  // an A2 check starts if the A2 signature is invalid, and success is reported synchronously.
  if (helper->isUserLogin(*uin)) {
    isLogin_ = true;
    helper->setLoginAccount(account);
    if (auto info = helper->getCurrentUserInfo()) uin_ = fmt::format("{}", info->dwUserUin());
    account_ = account;
    if (!helper->isSigValid(static_cast<int32_t>(KynSdkHelper::kSigA2), account.value_or(""))) helper->checkA2();
    if (delegate && delegate->serviceDidLoginSuccess) delegate->serviceDidLoginSuccess(*this);
    return true;
  }
  // A password is required. The service logs out and asks for relogin only when the delegate can
  // hear that request; otherwise it just answers false.
  if (helper->isNeedLoginWithPassword(account.value_or(""))) {
    if (delegate && delegate->serviceNeedRelogin) {
      helper->logout();
      delegate->serviceNeedRelogin(*this);
    }
    return false;
  }
  // Otherwise a passwordless login runs with the stored account, through the same
  // timer-and-attempt path as loginWithUserAccount().
  addDelegate(delegate);
  startLoginTimer();
  auto receiver = beginAttempt();
  helper->login(account.value_or(""), std::nullopt, false, receiver);
  return true;
}

void SNSLoginService::submitVerifyCode(const std::string& code, const Delegate& delegate) {
  addDelegate(delegate);
  // The time-out restarts but no new Attempt is made, so the outcome still comes through the
  // current one.
  startLoginTimer();
  KynSdkHelper::sharedInstance()->submitVerifyCode(code);
}

void SNSLoginService::refreshVerifyImageWithDelegate(const Delegate& delegate) {
  addDelegate(delegate);
  // No timer starts here; the new picture arrives through needVerifyCode().
  KynSdkHelper::sharedInstance()->refreshVerifyCode(account_);
}

void SNSLoginService::logout() {
  KynSdkHelper::sharedInstance()->logout();
  // What was cached for this account never answers the next one.
  if (uin_) SNSRequestService::sharedService()->removeCachedRepliesOfAccount(*uin_);
  // Both keys are removed and flushed at once, so a relaunch does not resume this account.
  SNSUserDefaultsUtil::removeObjectForKey(kAccountKey);
  SNSUserDefaultsUtil::removeObjectForKey(kUinKey);
  SNSUserDefaultsUtil::flush();
  uin_.reset();
  account_.reset();
  isLogin_ = false;
  platform::NotificationCenter::defaultCenter().postNotificationName(kLogoutNotification,
                                                                     platform::Value(shared_from_this()));
}

std::optional<std::string> SNSLoginService::currentLoginAccount() {
  return SNSUserDefaultsUtil::stringValueForKey(kAccountKey);
}

std::optional<std::string> SNSLoginService::currentLoginUin() { return SNSUserDefaultsUtil::stringValueForKey(kUinKey); }

// Null delegates and ones already in the list are ignored, so each delegate is called at most once
// per outcome.
void SNSLoginService::addDelegate(const Delegate& delegate) {
  if (!delegate) return;
  if (std::find(delegates_.begin(), delegates_.end(), delegate) == delegates_.end()) delegates_.push_back(delegate);
}

void SNSLoginService::removeDelegate(const Delegate& delegate) { std::erase(delegates_, delegate); }

void SNSLoginService::removeAllDelegates() { delegates_.clear(); }

std::shared_ptr<SNSLoginUserInfo> SNSLoginService::loginUserInfo() const {
  // Never null; the fields keep their defaults when there is no current user.
  auto result = std::make_shared<SNSLoginUserInfo>();
  if (auto info = KynSdkHelper::sharedInstance()->getCurrentUserInfo()) {
    result->nickname = info->sNickName();
    result->sex = info->cGender();
    result->uin = fmt::format("{}", info->dwUserUin());
    result->age = info->cAge();
  }
  return result;
}

// ---- the network service's outcomes ----

bool SNSLoginService::loginSucceed(const platform::Value& /*errorDict*/, const std::shared_ptr<LoginUserInfo>& info) {
  // State and defaults are updated before any delegate runs, so a delegate reading
  // currentLoginUin() sees the new value. If info is null, the earlier uin_ is stored.
  isLogin_ = true;
  stopLoginTimer();
  attempt_.reset();
  auto helper = KynSdkHelper::sharedInstance();
  if (info) uin_ = fmt::format("{}", info->dwUserUin());
  SNSUserDefaultsUtil::setStringValue(account_, kAccountKey);
  SNSUserDefaultsUtil::setStringValue(uin_, kUinKey);
  SNSUserDefaultsUtil::flush();

  // Iterates over a copy because callbacks and removeDelegate() change delegates_ during the loop.
  const std::vector<Delegate> waiting = delegates_;
  for (const auto& d : waiting) {
    bool answered = false;
    if (d->serviceDidLoginSuccess) {
      d->serviceDidLoginSuccess(*this);
      answered = true;
    }
    if (d->serviceDidReceiveSid) {
      answered = true;
      if (auto vkey = helper->getVKey()) {
        d->serviceDidReceiveSid(*this, snsLoginTicketText(vkey));
      } else if (d->serviceDidReceiveSidError) {
        d->serviceDidReceiveSidError(*this);
      }
    }
    if (d->serviceDidReceiveSkey) {
      answered = true;
      if (auto skey = helper->getSKey()) {
        d->serviceDidReceiveSkey(*this, snsLoginTicketText(skey));
      } else if (d->serviceDidReceiveSkeyError) {
        d->serviceDidReceiveSkeyError(*this);
      }
    }
    // Delegates that also wait for B2, B2 key or EncA2 stay registered, because handleB2Timer()
    // answers those later.
    if (answered && !d->serviceDidReceiveB2 && !d->serviceDidReceiveB2Key && !d->serviceDidReceiveEncA2)
      removeDelegate(d);
  }
  platform::NotificationCenter::defaultCenter().postNotificationName(kLoginSuccNotification,
                                                                     platform::Value(shared_from_this()));
  return true;
}

bool SNSLoginService::loginFailed(const std::optional<platform::Value>& errorDict,
                                  const std::optional<std::string>& /*account*/) {
  isLogin_ = false;
  stopLoginTimer();
  attempt_.reset();
  // The code stays -1 when there is no dictionary or "bizcode" is not a number. Code 19 always
  // gets kNoNetworkText, whatever "bizdesc" said.
  int32_t code = -1;
  std::string text;
  if (errorDict) {
    const platform::Value& biz = (*errorDict)["bizcode"];
    if (biz.isNumber()) code = static_cast<int32_t>(biz.int64Value());
    const platform::Value& desc = (*errorDict)["bizdesc"];
    if (desc.isString()) {
      text = desc.string();
    } else if (!desc.isNull()) {
      // A value that is neither a string nor null is turned into text by its description.
      text = desc.description();
    }
  }
  if (code == 19) text = kNoNetworkText;

  const std::vector<Delegate> waiting = delegates_;
  for (const auto& d : waiting) {
    bool answered = false;
    // A handler counts as an answer only when it is set; a delegate with none of these handlers
    // stays in the list.
    auto call = [&](const SNSLoginServiceDelegate::Plain& f) {
      if (f) {
        f(*this);
        answered = true;
      }
    };
    if (d->serviceDidLoginErrorWithErrorType) {
      d->serviceDidLoginErrorWithErrorType(*this, code, text);
      answered = true;
    }
    call(d->serviceDidReceiveA2Error);
    call(d->serviceDidReceiveB2Error);
    call(d->serviceDidReceiveB2KeyError);
    call(d->serviceDidReceiveEncA2Error);
    call(d->serviceDidReceiveSidError);
    call(d->serviceDidReceiveSkeyError);
    if (answered) removeDelegate(d);
  }
  return true;
}

bool SNSLoginService::needVerifyCode(const platform::Data& picture) {
  // The time-out stops while the user reads the picture, and submitVerifyCode() restarts it.
  // Delegates stay registered for the final outcome.
  stopLoginTimer();
  auto image = platform::Image::imageWithData(picture);
  const std::vector<Delegate> waiting = delegates_;
  for (const auto& d : waiting)
    if (d->serviceDidReceiveVerifyImage) d->serviceDidReceiveVerifyImage(*this, image);
  return true;
}

bool SNSLoginService::inputPassword() {
  const std::vector<Delegate> waiting = delegates_;
  for (const auto& d : waiting)
    if (d->serviceNeedRelogin) d->serviceNeedRelogin(*this);
  return true;
}

bool SNSLoginService::didKynRenewSigSuccess(const platform::Value& /*info*/,
                                            const std::map<uint32_t, std::shared_ptr<KynMemSig>>& sigs) {
  // A signature type that is missing, or holds a null, gives "". Handlers are then called with the
  // empty text rather than an error.
  auto text = [&](uint32_t type) -> std::string {
    auto it = sigs.find(type);
    return it != sigs.end() && it->second ? platform::stringFromData(it->second->sig()) : std::string();
  };
  const std::string skey = text(KynSdkHelper::kSigSKEY);
  const std::string sid = text(KynSdkHelper::kSigVKEY);
  const std::vector<Delegate> waiting = delegates_;
  for (const auto& d : waiting) {
    bool answered = false;
    if (d->serviceDidReceiveSkey) {
      d->serviceDidReceiveSkey(*this, skey);
      answered = true;
    }
    if (d->serviceDidReceiveSid) {
      d->serviceDidReceiveSid(*this, sid);
      answered = true;
    }
    if (answered) removeDelegate(d);
  }
  return true;
}

bool SNSLoginService::didKynRenewSigFail(const platform::Value& /*info*/, const platform::Value& /*error*/) {
  const std::vector<Delegate> waiting = delegates_;
  for (const auto& d : waiting) {
    bool answered = false;
    if (d->serviceDidReceiveSkeyError) {
      d->serviceDidReceiveSkeyError(*this);
      answered = true;
    }
    if (d->serviceDidReceiveSidError) {
      d->serviceDidReceiveSidError(*this);
      answered = true;
    }
    if (answered) removeDelegate(d);
  }
  return true;
}

// ---- tickets ----

void SNSLoginService::getSidWithDelegate(const Delegate& delegate) {
  if (!delegate) return;
  auto helper = KynSdkHelper::sharedInstance();
  // When not logged in, the error is reported at once and the delegate is not registered.
  if (!isLogin_) {
    if (delegate->serviceDidReceiveSidError) delegate->serviceDidReceiveSidError(*this);
    return;
  }
  // A valid ticket is answered synchronously. Otherwise the delegate waits while checkA2() runs,
  // and didKynRenewSigSuccess or didKynRenewSigFail answers it.
  if (helper->isSigValid(static_cast<int32_t>(KynSdkHelper::kSigVKEY), account_.value_or(""))) {
    if (delegate->serviceDidReceiveSid) delegate->serviceDidReceiveSid(*this, snsLoginTicketText(helper->getVKey()));
    return;
  }
  addDelegate(delegate);
  helper->checkA2();
}

void SNSLoginService::getSkeyWithDelegate(const Delegate& delegate) {
  if (!delegate) return;
  auto helper = KynSdkHelper::sharedInstance();
  if (!isLogin_) {
    if (delegate->serviceDidReceiveSkeyError) delegate->serviceDidReceiveSkeyError(*this);
    return;
  }
  if (helper->isSigValid(static_cast<int32_t>(KynSdkHelper::kSigSKEY), account_.value_or(""))) {
    if (delegate->serviceDidReceiveSkey) delegate->serviceDidReceiveSkey(*this, snsLoginTicketText(helper->getSKey()));
    return;
  }
  addDelegate(delegate);
  helper->checkA2();
}

void SNSLoginService::getA2WithDelegate(const Delegate& delegate) {
  if (!delegate) return;
  // When not logged in, the delegate just waits in the list. loginSucceed never calls
  // serviceDidReceiveA2, but loginFailed answers it through serviceDidReceiveA2Error.
  if (!isLogin_) {
    addDelegate(delegate);
    return;
  }
  if (auto a2 = KynSdkHelper::sharedInstance()->getA2()) {
    if (delegate->serviceDidReceiveA2) delegate->serviceDidReceiveA2(*this, *a2);
  } else if (delegate->serviceDidReceiveA2Error) {
    delegate->serviceDidReceiveA2Error(*this);
  }
}

void SNSLoginService::getEncA2WithDelegate(const Delegate& delegate) {
  if (!delegate) return;
  // Unlike the sid and skey calls, this does not check isLogin_.
  if (auto enc = KynSdkHelper::sharedInstance()->getEncA2()) {
    if (delegate->serviceDidReceiveEncA2) delegate->serviceDidReceiveEncA2(*this, *enc);
    return;
  }
  addDelegate(delegate);
  // Restarting the poll timer means each new request resets the polling interval.
  startB2Timer();
}

void SNSLoginService::getB2WithDelegate(const Delegate& delegate) {
  if (!delegate) return;
  if (auto b2 = KynSdkHelper::sharedInstance()->getB2()) {
    if (delegate->serviceDidReceiveB2) delegate->serviceDidReceiveB2(*this, *b2);
    return;
  }
  addDelegate(delegate);
  startB2Timer();
}

void SNSLoginService::getB2KeyWithDelegate(const Delegate& delegate) {
  if (!delegate) return;
  if (auto key = KynSdkHelper::sharedInstance()->getB2Key()) {
    if (delegate->serviceDidReceiveB2Key) delegate->serviceDidReceiveB2Key(*this, *key);
    return;
  }
  addDelegate(delegate);
  startB2Timer();
}

// ---- timers and signals ----

void SNSLoginService::handleLoginTimeout() {
  stopLoginTimer();
  // Both timers stop, so B2 waiters are also answered only through loginFailed's error handlers.
  stopB2Timer();
  // The network service's login stops too, and whatever it would still report is dropped: the
  // caller is told the login failed, so it must not complete afterwards.
  attempt_.reset();
  KynSdkHelper::sharedInstance()->resetLogin();
  platform::Value dict = platform::Value::emptyDictionary();
  dict.set("bizcode", static_cast<int64_t>(kTimeoutCode));
  dict.set("bizdesc", snsLoginLocalized(kTimeoutText));
  // The time-out goes through the same path as a network failure, with kTimeoutCode, so delegates
  // see one kind of failure.
  loginFailed(dict, account_);
}

void SNSLoginService::handleB2Timer() {
  auto helper = KynSdkHelper::sharedInstance();
  auto b2 = helper->getB2();
  // Polling keeps going until a B2 exists. The key and EncA2 may still be missing, in which case
  // empty Data is passed.
  if (!b2) return;
  stopB2Timer();
  const auto b2Key = helper->getB2Key();
  const auto encA2 = helper->getEncA2();
  const std::vector<Delegate> waiting = delegates_;
  for (const auto& d : waiting) {
    bool answered = false;
    if (d->serviceDidReceiveB2) {
      d->serviceDidReceiveB2(*this, *b2);
      answered = true;
    }
    if (d->serviceDidReceiveB2Key) {
      d->serviceDidReceiveB2Key(*this, b2Key.value_or(platform::Data()));
      answered = true;
    }
    if (d->serviceDidReceiveEncA2) {
      d->serviceDidReceiveEncA2(*this, encA2.value_or(platform::Data()));
      answered = true;
    }
    if (answered) removeDelegate(d);
  }
}

void SNSLoginService::handleNeedRelogin() {
  // Acts only while logged in, so repeated relogin signals notify delegates once until the next
  // login. isLogin_ is cleared only after the delegates have run.
  if (!isLogin_) return;
  const std::vector<Delegate> waiting = delegates_;
  for (const auto& d : waiting)
    if (d->serviceNeedRelogin) d->serviceNeedRelogin(*this);
  isLogin_ = false;
  platform::NotificationCenter::defaultCenter().postNotificationName(kNeedReloginNotification);
}

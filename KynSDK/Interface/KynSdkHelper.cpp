/*
 * A process-wide facade for the app: the first sharedInstance call creates it under a mutex and
 * starts the login manager, reachability, request layer and push logic, and most calls then
 * forward to those or other singletons. Work on the address strategy, session, horse race,
 * configuration, speed test and handshake delegate is queued with Request::performOnRequestThread,
 * and tasks needing the helper hold it weakly. Each push registration gets a DeviceTokenOutcome,
 * kept by sequence number until its request answers; the outcome then takes itself out of that map
 * and passes the result to the app's delegate.
 */
#include "KynSDK/Interface/KynSdkHelper.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Common/ReachabilityManager.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestMgr.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/Interface/KynDeviceTokenDelegate.h"
#include "KynSDK/Interface/KynPushDelegate.h"
#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "KynSDK/Logger/KynStatisticsReportManager.h"
#include "KynSDK/Logic/ProfileData.h"
#include "KynSDK/Logic/PushLogic.h"
#include "KynSDK/LoginMgr/KynLoginDelegate.h"
#include "KynSDK/LoginMgr/LoginMgr.h"
#include "KynSDK/LoginMgr/LoginUserInfo.h"
#include "KynSDK/Protocol/KynBizSendData.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/RequestMgr/RequestLayer.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/ServiceRequests.h"
#include "KynSDK/RequestMgr/TransferRequest.h"
#include "KynSDK/SessionMgr/HeartBeatMgr.h"
#include "KynSDK/SessionMgr/HorseRaceMgr.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk_v2.h"
#include "KynSDK/extern/OrvoSDK/Sig/OrvoUserInfo.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/RunLoop.h"

namespace {

// Guards both creation and reset of the shared instance, so two first calls cannot start the
// subsystems twice.
std::mutex gKynSdkHelperInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<KynSdkHelper>> gKynSdkHelperInstanceHolder;
// A reference to the held pointer, so the rest of the file reads and writes it like a plain
// global.
constinit std::shared_ptr<KynSdkHelper>& gKynSdkHelperInstance = *gKynSdkHelperInstanceHolder;

// The number at the start of the text, as a 64-bit integer (leading blanks and a sign allowed,
// 0 when there is none).
int64_t leadingInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // The sign is taken only right after the blanks; "- 5" stops at the blank and gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  // Reading stops at the first non-digit, so "123abc" gives 123 and "abc" gives 0.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    uint64_t next = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Dividing back fails to give the previous value once the multiply-and-add no longer fits 64
    // unsigned bits; the result then saturates by sign.
    if (next / 10 != value) return negative ? INT64_MIN : INT64_MAX;  // saturates like the platform
    value = next;
  }
  // Values that fit 64 unsigned bits but not the signed range saturate too: "9223372036854775808"
  // gives INT64_MAX and its negative gives INT64_MIN.
  if (value > static_cast<uint64_t>(INT64_MAX)) return negative ? INT64_MIN : INT64_MAX;
  // value is at most INT64_MAX here, so negating it cannot overflow.
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

}  // namespace

// One push registration under way: the request's own delegate, which passes the outcome on to
// the delegate the app gave for it.
class KynSdkHelper::DeviceTokenOutcome : public KynDeviceTokenRequestDelegate {
 public:
  // All three are weak: the outcome keeps neither the helper, the app's delegate nor the request
  // alive; deviceTokenOutcomes_ is what holds it.
  DeviceTokenOutcome(std::weak_ptr<KynSdkHelper> facade, std::weak_ptr<KynDeviceTokenDelegate> resultDelegate,
                     std::weak_ptr<Request> request)
      : facade_(std::move(facade)), resultDelegate_(std::move(resultDelegate)), request_(std::move(request)) {}

  void setDeviceTokenSuccess() override {
    if (auto facade = facade_.lock()) {
      // self holds the outcome taken out of the map, so removing it cannot end this object's life
      // while its own callback runs; with the helper gone, nobody is told.
      auto self = facade->takeDeviceTokenOutcome(this);
      facade->setDeviceTokenSuccess(resultDelegate_);
    }
  }
  void setDeviceTokenFail(const platform::Value& error) override {
    if (auto facade = facade_.lock()) {
      auto self = facade->takeDeviceTokenOutcome(this);
      facade->setDeviceTokenFail(resultDelegate_, error);
    }
  }
  void setDeviceTokenTimeout() override {
    if (auto facade = facade_.lock()) {
      auto self = facade->takeDeviceTokenOutcome(this);
      facade->setDeviceTokenTimeout(resultDelegate_);
    }
  }
  // The request is gone: it can no longer answer.
  bool expired() const { return request_.expired(); }

 private:
  std::weak_ptr<KynSdkHelper> facade_;
  std::weak_ptr<KynDeviceTokenDelegate> resultDelegate_;
  std::weak_ptr<Request> request_;
};

// ---- creation ----

std::shared_ptr<KynSdkHelper> KynSdkHelper::sharedInstance() {
  std::lock_guard lock(gKynSdkHelperInstanceMutex);
  // Later calls return the existing instance and start nothing again.
  if (gKynSdkHelperInstance) return gKynSdkHelperInstance;
  gKynSdkHelperInstance = std::make_shared<KynSdkHelper>();
  // These run only with the first creation, in this order, while the mutex is still held.
  LoginMgr::sharedInstance();
  ReachabilityManager::sharedInstance();
  RequestLayer::install();
  PushLogic::install();
  KYN_LOG(0, "KynSDK version = {}, App number = {}, build number = {}", kSdkVersion, kAppNumber, kBuildNumber);
  KYN_LOG(0, "KynSDK Build Time   : {} {}", __DATE__, __TIME__);
  return gKynSdkHelperInstance;
}

// Drops only the facade; the subsystems it started stay, and the next sharedInstance call makes a
// new facade and calls their start-up again.
void KynSdkHelper::resetForTesting() {
  std::lock_guard lock(gKynSdkHelperInstanceMutex);
  gKynSdkHelperInstance.reset();
}

KynSdkHelper::KynSdkHelper() = default;

// ---- set-up ----

void KynSdkHelper::setAppInfo(int32_t appId, const std::string& appName, const std::string& appVersion,
                              const std::string& xua, const std::string& releaseVersion) {
  KYN_LOG(3, "appId = {}, appName = {}, appVersion = {}, xua = {}", appId, appName, appVersion, xua);
  DataStore::sharedInstance()->setAppInfo(std::make_shared<AppInfo>(appId, appName, appVersion, xua, releaseVersion));
}

void KynSdkHelper::setDeviceInfo(const std::string& deviceInfo) {
  KYN_LOG(3, "deviceInfo = {}", deviceInfo);
  DataStore::sharedInstance()->setDeviceInfo(deviceInfo);
}

void KynSdkHelper::setTestIp(bool on, const std::optional<std::string>& testIp) {
  // The strategy lives on the request thread; the reset queued after it sees the new address.
  Request::performOnRequestThread([on, testIp] { IPStrategyMgr::sharedInstance()->setDevModeIP(on, testIp); });
  resetKynConnection(true);
}

void KynSdkHelper::setTestIp(bool on, const std::optional<std::string>& testIp, bool httpOnly) {
  // Both switches are set in one queued task, so the reset queued next sees them together.
  Request::performOnRequestThread([on, testIp, httpOnly] {
    auto strategy = IPStrategyMgr::sharedInstance();
    strategy->setDevModeIP(on, testIp);
    strategy->setOnlyHTTP(httpOnly);
  });
  resetKynConnection(true);
}

void KynSdkHelper::setHttpOnly(bool httpOnly) {
  // The switch is queued before the reset that rebuilds the session, the same order as in
  // setTestIp.
  Request::performOnRequestThread([httpOnly] { IPStrategyMgr::sharedInstance()->setOnlyHTTP(httpOnly); });
  resetKynConnection(true);
}

void KynSdkHelper::setLocationIp(const std::optional<std::string>& ip) {
  CacheTable::sharedInstance()->setLocationIp(ip);
}

void KynSdkHelper::setLogLevel(int32_t level) {
  KynLogger::instance()->setLogLevel(level);
  KYN_LOG(0, "setLogLevel:{}", level);
  // The Orvo log level is always one above the SDK's, e.g. 2 becomes 3.
  setOrvoLogLevel(level + 1);
}

void KynSdkHelper::setOrvoLogLevel(int32_t level) {
  OrvoSdk::setLogLevel(level);
}

void KynSdkHelper::setOrvoServer(const std::string& address, int32_t port) {
  // Does nothing when the login manager has no Orvo SDK; the port is narrowed to 16 bits.
  if (auto sdk = LoginMgr::sharedInstance()->getOrvoSdk()) sdk->setRemortServer(address, static_cast<uint16_t>(port));
}

void KynSdkHelper::regKynConfigDelegate(const std::shared_ptr<KynConfigDelegate>& delegate) {
  ConfigHandler::sharedInstance()->setCfgDelegate(delegate);
}

void KynSdkHelper::setConfigCookie(const std::optional<std::string>& cookie) {
  DataStore::sharedInstance()->setConfigCookie(cookie);
}

// ---- login and tickets ----

int32_t KynSdkHelper::login(const std::string& account, const std::optional<std::string>& password, bool forceVerifyPwd,
                            std::weak_ptr<KynLoginDelegate> delegate) {
  auto bridge = LoginMgr::sharedInstance();
  // resetLogin runs before each new login. The outcome reaches the delegate; the returned 0 is the
  // same every time.
  bridge->resetLogin();
  // A missing password is passed on as an empty Value.
  platform::Value pwd = password ? platform::Value(*password) : platform::Value();
  bridge->login(account, pwd, false, true, true, forceVerifyPwd, std::move(delegate));
  return 0;
}

int32_t KynSdkHelper::loginWithPasswordMD5(const std::string& account, const platform::Data& passwordMD5,
                                           bool forceVerifyPwd, std::weak_ptr<KynLoginDelegate> delegate) {
  auto bridge = LoginMgr::sharedInstance();
  bridge->resetLogin();
  // Differs from login only in passing the digest bytes and true as the third argument.
  bridge->login(account, platform::Value(passwordMD5), true, true, true, forceVerifyPwd, std::move(delegate));
  return 0;
}

void KynSdkHelper::resetLogin() {
  LoginMgr::sharedInstance()->resetLogin();
}

void KynSdkHelper::refreshVerifyCode(const std::optional<std::string>& account) {
  LoginMgr::sharedInstance()->refreshVerifyCode(account);
}

void KynSdkHelper::submitVerifyCode(const std::string& code) {
  LoginMgr::sharedInstance()->checkVerifyCode(code);
}

void KynSdkHelper::setLoginAccount(const std::optional<std::string>& account) {
  LoginMgr::sharedInstance()->setCurAccount(account);
}

std::optional<std::string> KynSdkHelper::getCurrentAccount() {
  return LoginMgr::sharedInstance()->curAccount();
}

bool KynSdkHelper::isNeedLoginWithPassword(const std::string& account) {
  return LoginMgr::sharedInstance()->isNeedLoginWithPasswd(account);
}

bool KynSdkHelper::isSigValid(int32_t type, const std::string& account) {
  return LoginMgr::sharedInstance()->isSigValid(type, account);
}

void KynSdkHelper::checkA2() {
  auto bridge = LoginMgr::sharedInstance();
  // Asks for the kCheckA2SigMap tickets of the current account; nothing comes back through this
  // call.
  bridge->getOrvoSig(bridge->curAccount(), LoginMgr::kCheckA2SigMap, "KynSdkHelper");
}

std::optional<platform::Data> KynSdkHelper::getA2() {
  return LoginMgr::sharedInstance()->getMemSigByType(kSigA2);
}

std::optional<platform::Data> KynSdkHelper::getVKey() {
  return LoginMgr::sharedInstance()->getMemSigByType(kSigVKEY);
}

std::optional<platform::Data> KynSdkHelper::getSKey() {
  return LoginMgr::sharedInstance()->getMemSigByType(kSigSKEY);
}

std::optional<platform::Data> KynSdkHelper::getB2() {
  return LoginMgr::sharedInstance()->getB2();
}

std::optional<platform::Data> KynSdkHelper::getB2Key() {
  return LoginMgr::sharedInstance()->getB2Key();
}

std::optional<platform::Data> KynSdkHelper::getEncA2() {
  auto a2 = getA2();
  auto key = getB2Key();
  // A2 and the B2 key must both be present and non-empty, else nullopt is returned without
  // encrypting.
  if (!a2 || a2->empty() || !key || key->empty()) return std::nullopt;
  auto cipher = lumoEncryptData(*a2, *key);
  // A failed encryption is logged and returned as nullopt.
  if (!cipher) KYN_LOG(0, "ze_symmetry_encrypt2 exception!");
  return cipher;
}

std::shared_ptr<LoginUserInfo> KynSdkHelper::getCurrentUserInfo() {
  return LoginMgr::sharedInstance()->getCurrentUserInfo();
}

bool KynSdkHelper::isUserLogin(const std::string& account) {
  auto bridge = LoginMgr::sharedInstance();
  // Only a login result of 1 counts as logged in.
  if (bridge->loginRes() != 1) return false;
  auto info = bridge->loginUserInfoByAccount(account);
  // Without a record of the account nothing matches (a text that is no number must not match
  // the uin 0 of a missing record).
  if (!info) return false;
  // The account matches by number when its leading integer equals a non-zero uin, e.g. "12345" and
  // "12345x" both match uin 12345. Otherwise it must equal the main account text exactly, and the
  // empty text never matches.
  if (info->dwUserUin() != 0 && leadingInteger(account) == static_cast<int64_t>(info->dwUserUin())) return true;
  return !account.empty() && account == info->sUserMainAccount();
}

void KynSdkHelper::logout() {
  KYN_LOG(2, "logout...");
  LoginMgr::sharedInstance()->logout();
}

void KynSdkHelper::uploadLog(uint64_t uin) {
  LoginMgr::sharedInstance()->uploadLog(uin);
}

// ---- sending ----

int32_t KynSdkHelper::admit(const std::shared_ptr<TransferRequest>& request, int32_t timeout,
                            std::weak_ptr<KynTransferDelegate> delegate) {
  // A null request is not queued and gives 0 in place of a sequence number.
  if (!request) return 0;
  request->setDelegate(std::move(delegate));
  request->setTimeout(timeout);
  // The sequence number is read before queuing; it is the value cancelRequest and getRequestInfo
  // take.
  int32_t seqNo = request->seqNo();
  RequestMgr::sharedInstance()->enqueueRequest(request);
  return seqNo;
}

int32_t KynSdkHelper::sendData(platform::Data data, std::string command, int32_t timeout,
                               std::weak_ptr<KynTransferDelegate> delegate) {
  return admit(TransferRequest::create(std::move(data), std::move(command)), timeout, std::move(delegate));
}

int32_t KynSdkHelper::sendData(platform::Data data, std::string command, int32_t timeout,
                               std::weak_ptr<KynTransferDelegate> delegate, bool requireLogin) {
  auto request = TransferRequest::create(std::move(data), std::move(command));
  // With requireLogin false the request is marked to go without a login; a null request falls
  // through to admit, which returns 0.
  if (request && !requireLogin) request->setWithoutLogin();
  return admit(request, timeout, std::move(delegate));
}

int32_t KynSdkHelper::sendData(platform::Data data, std::string command, int32_t timeout,
                               std::weak_ptr<KynTransferDelegate> delegate, uint8_t retryFlag, uint16_t retryCount,
                               int64_t retryPkgId) {
  auto request = TransferRequest::create(std::move(data), std::move(command));
  if (request) {
    // The three retry values go into the request's RetryInfo unchanged.
    HXP_PROTOCAL::RetryInfo info;
    info.Flag = retryFlag;
    info.RetryCount = retryCount;
    info.PkgId = retryPkgId;
    request->setRetryInfo(info);
  }
  return admit(request, timeout, std::move(delegate));
}

int32_t KynSdkHelper::sendBizData(const std::shared_ptr<KynBizSendData>& bizData) {
  if (!bizData) return 0;
  // Data, command, TLV flag, timeout and delegate all come from the biz object, with the timeout
  // narrowed to 32 bits.
  auto request = TransferRequest::create(bizData->data(), bizData->command());
  if (request) request->setCanRecvTLV(bizData->canRecvTLV());
  return admit(request, static_cast<int32_t>(bizData->timeout()), bizData->bizDelegate());
}

void KynSdkHelper::cancelRequest(int32_t seqNo) {
  RequestMgr::sharedInstance()->cancelRequest(seqNo);
}

std::optional<platform::Value> KynSdkHelper::getRequestInfo(int32_t seqNo) {
  return ProfileData::sharedInstance()->getRequestData(seqNo);
}

// ---- push and device token ----

void KynSdkHelper::registerPushReceiver(const std::shared_ptr<KynPushDelegate>& receiver, bool remove) {
  if (remove) {
    PushLogic::sharedInstance()->removePushReceiver(receiver);
  } else {
    PushLogic::sharedInstance()->addPushReceiver(receiver);
  }
}

void KynSdkHelper::setDeviceToken(const std::string& token, bool enablePush,
                                  std::weak_ptr<KynDeviceTokenDelegate> delegate) {
  auto store = DataStore::sharedInstance();
  // The token and the registered flag are stored before the request is sent, whatever its outcome.
  store->setDeviceToken(token);
  store->setIsRegisterPush(true);
  auto request = DeviceTokenRequest::create(token, enablePush);
  // weak_from_this works only while the helper is owned by a shared_ptr, as sharedInstance makes
  // it.
  auto outcome = std::make_shared<DeviceTokenOutcome>(weak_from_this(), delegate, request);
  request->setDelegate(outcome);
  {
    std::lock_guard lock(mutex_);
    // Only the latest delegate is kept here; each outcome carries its own.
    delegate_DeviceToken_ = delegate;
    // Registrations whose request is gone (cancelled with the others at a login or logout) can
    // no longer answer.
    std::erase_if(deviceTokenOutcomes_, [](const auto& entry) { return entry.second->expired(); });
    // Keyed by sequence number, the map keeps the outcome alive until it answers or its request is
    // gone.
    deviceTokenOutcomes_[request->seqNo()] = outcome;
  }
  RequestMgr::sharedInstance()->enqueueRequest(request);
}

// Finds the outcome by pointer and hands its ownership to the caller; returns nullptr when it is
// no longer in the map.
std::shared_ptr<KynSdkHelper::DeviceTokenOutcome> KynSdkHelper::takeDeviceTokenOutcome(
    const DeviceTokenOutcome* outcome) {
  std::lock_guard lock(mutex_);
  for (auto it = deviceTokenOutcomes_.begin(); it != deviceTokenOutcomes_.end(); ++it) {
    if (it->second.get() == outcome) {
      auto taken = std::move(it->second);
      deviceTokenOutcomes_.erase(it);
      return taken;
    }
  }
  return nullptr;
}

bool KynSdkHelper::isRegisterPush() {
  return DataStore::sharedInstance()->isRegisterPush();
}

void KynSdkHelper::setDeviceTokenSuccess(const std::weak_ptr<KynDeviceTokenDelegate>& resultDelegate) {
  if (auto delegate = resultDelegate.lock()) delegate->didSetDeviceToken(true);
}

void KynSdkHelper::setDeviceTokenFail(const std::weak_ptr<KynDeviceTokenDelegate>& resultDelegate,
                                      const platform::Value& /*error*/) {
  // A failure and a timeout both report false; the error itself is not passed on.
  if (auto delegate = resultDelegate.lock()) delegate->didSetDeviceToken(false);
}

void KynSdkHelper::setDeviceTokenTimeout(const std::weak_ptr<KynDeviceTokenDelegate>& resultDelegate) {
  if (auto delegate = resultDelegate.lock()) delegate->didSetDeviceToken(false);
}

// ---- configuration ----

void KynSdkHelper::getConfig(int32_t appId, int32_t scene, std::shared_ptr<KynConfigDelegate> delegate) {
  KYN_LOG(2, "get Config");
  // Held weakly, so the queued task does nothing if the helper was reset meanwhile.
  std::weak_ptr<KynSdkHelper> weak = weak_from_this();
  Request::performOnRequestThread([weak, appId, scene, delegate = std::move(delegate)] {
    if (auto self = weak.lock()) self->getConfigInRequestThread(appId, scene, delegate);
  });
}

void KynSdkHelper::getConfigInRequestThread(int32_t appId, int32_t scene,
                                            const std::shared_ptr<KynConfigDelegate>& delegate) {
  // A missing cookie is sent as an empty string.
  std::string cookie = DataStore::sharedInstance()->configCookie().value_or("");
  ConfigHandler::sharedInstance()->getConfig(appId, scene, cookie, delegate);
}

// ---- connection and life cycle ----

void KynSdkHelper::resetKynConnection(bool reconnect) {
  KYN_LOG(2, "resetKynConnection, reconnect = {}", reconnect ? 1 : 0);
  std::weak_ptr<KynSdkHelper> weak = weak_from_this();
  Request::performOnRequestThread([weak, reconnect] {
    auto self = weak.lock();
    if (!self) return;
    // reconnect chooses a session reset; without it the session is only cleared.
    if (reconnect) {
      self->resetKynSession();
    } else {
      self->clearKynSession();
    }
  });
}

void KynSdkHelper::resetKynSession() {
  KYN_LOG(2, "resetKynSession");
  KynSessionMgr::instance()->reset();
}

void KynSdkHelper::clearKynSession() {
  KYN_LOG(2, "clearKynSession");
  KynSessionMgr::instance()->clear();
}

void KynSdkHelper::startKynConnection() {
  KYN_LOG(2, "startKynConnection");
  Request::performOnRequestThread([] { KynSessionMgr::instance()->start(); });
}

void KynSdkHelper::setApplicationState(int32_t state) {
  // State 0 clears the stop flag and returns to the foreground, 1 goes to the background and sends
  // the locally held reports, and 4 sets the stop flag; only state 0 undoes a stop.
  switch (state) {
    case 0:
      setKynStop(false);
      setApplicationBackground(false);
      break;
    case 1:
      setApplicationBackground(true);
      KynReportMgr::instance()->reportLocalData();
      KynStatisticsReportManager::getInstance()->reportLocalData();
      break;
    case 4:
      setKynStop(true);
      break;
    default:  // 2 and 3 change nothing
      break;
  }
}

void KynSdkHelper::setApplicationBackground(bool background) {
  // The flag is stored at once on the calling thread, while the horse race is told on the request
  // thread.
  DataStore::sharedInstance()->setIsAppBackground(background);
  Request::performOnRequestThread([background] {
    auto race = HorseRaceMgr::instance();
    if (background) {
      race->background();
    } else {
      race->foreground();
    }
  });
}

void KynSdkHelper::setKynStop(bool stop) {
  DataStore::sharedInstance()->setIsKynStop(stop);
}

// ---- logging, statistics and address utilities ----

void KynSdkHelper::flushLog() {
  KynLogger::instance()->flush();
}

platform::Value KynSdkHelper::accReportParamter() {
  auto parameter = DataStore::sharedInstance()->commonParm();
  platform::Value result = platform::Value::emptyDictionary();
  // Without a common parameter all three values are 0; "ratio" carries accReportSamples.
  result.set("count", static_cast<int64_t>(parameter ? parameter->accReportCount() : 0));
  result.set("ratio", static_cast<int64_t>(parameter ? parameter->accReportSamples() : 0));
  result.set("interval", static_cast<int64_t>(parameter ? parameter->accReportInterval() : 0));
  return result;
}

void KynSdkHelper::ipSpeedTest(int32_t interval, int32_t failInterval) {
  Request::performOnRequestThread(
      [interval, failInterval] { IPSpeedTestMgr::GetInstance()->getTestIpList(interval, failInterval); });
}

void KynSdkHelper::startTransferData() {
  Request::performOnRequestThread([] {
    auto race = HorseRaceMgr::instance();
    // The count is read and written only on the request thread, whichever thread calls start or
    // stop.
    race->setTransCnt(race->transCnt() + 1);
  });
}

void KynSdkHelper::stopTransferData() {
  Request::performOnRequestThread([] {
    auto race = HorseRaceMgr::instance();
    race->setTransCnt(race->transCnt() - 1);
  });
}

void KynSdkHelper::registerHandshakeDelegate(std::weak_ptr<HeartBeatDelegate> delegate) {
  Request::performOnRequestThread(
      [delegate = std::move(delegate)] { HeartBeatMgr::instance()->setDelegate(delegate); });
}

// Maps the server's carrier text to the network codes the strategy uses: "3" to 3, "5" to 2, "8"
// to 1, and any other text, the empty one included, to 0.
int32_t KynSdkHelper::carrierStringToType(const std::string& carrier) {
  if (carrier == "3") return 3;
  if (carrier == "5") return 2;
  if (carrier == "8") return 1;
  return 0;
}

int32_t KynSdkHelper::getWifiCarrierType(const std::string& bssid) {
  // An access point with no stored carrier reads as "" and so gives 0.
  return carrierStringToType(CacheTable::sharedInstance()->getWifiCarrierType(bssid).value_or(""));
}

int32_t KynSdkHelper::getKynCarrierType() {
  // The strategy belongs to the request thread; elsewhere the current network's BSSID stands in
  // for the one its lists were built for.
  std::optional<std::string> bssid;
  if (Request::threadForRequest()->isCurrent()) {
    bssid = IPStrategyMgr::sharedInstance()->bssid();
  } else {
    bssid = fetchWifiBSSID();
  }
  // Without an access point the lookup uses "" and gives 0.
  return getWifiCarrierType(bssid.value_or(""));
}

int32_t KynSdkHelper::generateSeqNo() {
  return Request::generateSeqNo();
}

/*
 * Defines the service's own requests. Each create() fixes the command, encryption, timeout and
 * flags, and each buildBusiData packs one structure into the business body. onReceivedData lets
 * the base Request handle the reply first, then unpacks the body and passes the outcome through
 * deliverOutcome. The report methods first call takeAnswer; when it fails they only finish.
 * Otherwise they notify the delegate, ConfigHandler or the report manager, and then call
 * finishRequest.
 */
#include "KynSDK/RequestMgr/ServiceRequests.h"

#include <vector>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_PROTOCAL.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "KynSDK/Protocol/KSTraceString_.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/RequestDataPacker.h"
#include "KynSDK/Protocol/RequestUtil.h"
#include "KynSDK/RequestMgr/ServiceRequestBody.h"
#include "platform/foundation/DispatchQueue.h"

// ---- B2Request ----

std::shared_ptr<B2Request> B2Request::create(bool enablePush, bool requireB2) {
  auto request = std::make_shared<B2Request>();
  request->setCommand("kyn.login");
  request->setEnc(kEncST);
  request->setTimeout(60);
  request->enablePush_ = enablePush;
  request->requireB2_ = requireB2;
  KYN_LOG(2, "[B2]B2Login init.");
  return request;
}

void B2Request::buildBusiData() {
  HXP_SERVICE::KynCmdLoginReq body;
  // With no stored uid, the login body carries an empty Uid.
  body.Uid = storedUidBytes();
  // packServiceBody yields nullopt when the structure exceeds the 4096-byte buffer, and
  // setServiceBody receives that optional as it is.
  setServiceBody(packServiceBody(body));
}

bool B2Request::onReceivedData(const std::shared_ptr<KynData>& data) {
  KYN_LOG(2, "[b2]command = {}, seqNo = {}, timeout = {}", command_, seqNo_, timeout_);
  if (Request::onReceivedData(data)) return true;
  const auto& body = hxpDownStream_->BusiBuff;
  // An empty business body fails the request with kNoBusinessData instead of being unpacked.
  if (body.empty()) {
    onRequestFail(kNoBusinessData);
    return true;
  }
  HXP_SERVICE::KynCmdLoginRsp rsp;
  UnpackUvo(body.data(), static_cast<int32_t>(body.size()), rsp);  // used as far as it was read
  // Both the ticket and its key must be non-empty. A reply missing either is logged with the two
  // sizes and fails just as an empty body does.
  if (rsp.B2.empty() || rsp.GtKeyB2.empty()) {
    KYN_LOG(0, "B2 size = {}, GTKEY_B2 size = {}", rsp.B2.size(), rsp.GtKeyB2.size());
    onRequestFail(kNoBusinessData);
    return true;
  }
  traceString_->traceFormat("B2 size = {}, GTKEY_B2 size = {}", rsp.B2.size(), rsp.GtKeyB2.size());
  // The delegate receives a dictionary with b2, gtkey_b2 and uid, and the uid string is turned
  // into bytes by dataFromString.
  platform::Value info = platform::Value::emptyDictionary();
  info.set("b2", platform::Data(rsp.B2.begin(), rsp.B2.end()));
  info.set("gtkey_b2", platform::Data(rsp.GtKeyB2.begin(), rsp.GtKeyB2.end()));
  info.set("uid", platform::dataFromString(rsp.Uid));
  // info is captured by value, so the outcome keeps its own copy. The callback reaches
  // reportSuccessInfo through a static_cast to B2Request.
  deliverOutcome([info](Request& r) { static_cast<B2Request&>(r).reportSuccessInfo(info); });
  return true;
}

platform::Value B2Request::statisticsDict(const std::optional<platform::Value>& errorDict) const {
  auto ms = [](double seconds) { return static_cast<int64_t>(seconds * 1000.0); };
  platform::Value record = platform::Value::emptyDictionary();
  int64_t ret = 0;
  if (errorDict) {
    const platform::Value& kyn = (*errorDict)["kyncode"];
    const platform::Value& sdk = (*errorDict)["sdkcode"];
    // ret takes a negative kyncode first, then any numeric sdkcode, then a numeric kyncode, and
    // otherwise 0. Example: kyncode 5 with sdkcode -9 gives -9; kyncode -2 with sdkcode -9 gives
    // -2; kyncode 5 with no sdkcode gives 5.
    if (kyn.isNumber() && kyn.int64Value() < 0) {
      ret = kyn.int64Value();
    } else if (sdk.isNumber()) {
      ret = sdk.int64Value();
    } else {
      ret = kyn.isNumber() ? kyn.int64Value() : 0;
    }
    // Times not reached yet count as now.
    double now = this->now();
    double finish = finishTime_ != 0 ? finishTime_ : now;
    double recvFinish = recvFinishTime_ != 0 ? recvFinishTime_ : now;
    double sendFinish = sendFinishTime_ != 0 ? sendFinishTime_ : now;
    // All values are in milliseconds, truncated. Example: initTime_ 10.0, sendBeginTime_ 10.25,
    // sendFinishTime_ 10.5, recvFinishTime_ 11.0 and finishTime_ 11.25 give allCost:1250
    // netTime:750 sendTime:250 recvTime:500.
    record.set("detail", fmt::format("allCost:{} netTime:{} sendTime:{} recvTime:{} info:{}", ms(finish - initTime_),
                                     ms(recvFinish - sendBeginTime_), ms(sendFinish - sendBeginTime_),
                                     ms(recvFinish - sendFinish), kynDescription(*errorDict)));
  }
  record.set("ret", ret);
  // tmcost is written on success too. An unreached receive time counts as the moment of reporting.
  double recvFinish = recvFinishTime_ != 0 ? recvFinishTime_ : now();
  record.set("tmcost", ms(recvFinish - sendBeginTime_));
  // The statistics reporter reads the sizes as "tslen" and "trlen".
  record.set("slen", static_cast<int64_t>(sendPacketSize_));
  record.set("rlen", static_cast<int64_t>(recvPacketSize_));
  record.set("tslen", static_cast<int64_t>(sendPacketSize_));
  record.set("trlen", static_cast<int64_t>(recvPacketSize_));
  // seq is written as a string while the sizes and the port are integers. svrip is left out when
  // no send address was recorded.
  record.set("seq", std::to_string(seqNo_));
  if (!sendAddress_.empty()) record.set("svrip", sendAddress_);
  record.set("svrport", static_cast<int64_t>(sendPort_));
  return record;
}

void B2Request::reportSuccessInfo(const platform::Value& info) {
  // When takeAnswer fails, the request only finishes: nothing is logged and the delegate is not
  // called.
  if (!takeAnswer()) return finishRequest();
  // Without an error dict, ret stays 0 and no detail is written.
  KynReportMgr::instance()->reportB2LoginLog(statisticsDict(std::nullopt));
  if (auto delegate = delegate_.lock()) delegate->didB2LoginSuccess(info);
  finishRequest();
}

void B2Request::reportError(const platform::Value& errorDict) {
  if (!takeAnswer()) return finishRequest();
  KynReportMgr::instance()->reportB2LoginLog(statisticsDict(errorDict));
  if (auto delegate = delegate_.lock()) delegate->didB2LoginFail(errorDict);
  finishRequest();
}

void B2Request::reportTimeout() {
  if (!takeAnswer()) return finishRequest();
  // A time-out is logged through the error branch of statisticsDict, using the dict makeErrorDict
  // builds from errorInfo_.sdkCode.
  KynReportMgr::instance()->reportB2LoginLog(statisticsDict(makeErrorDict(errorInfo_.sdkCode)));
  if (auto delegate = delegate_.lock()) delegate->didB2LoginTimeout();
  finishRequest();
}

void B2Request::cancelRequest() {
  // The trace line is written before takeAnswer, so it appears even when the answer was already
  // taken.
  traceString_->traceFormat("cancelled: cmd = {}, seqNo = {}", command_, seqNo_);
  if (!takeAnswer()) return finishRequest();
  // The delegate hears a failure with no error dict and is then dropped, so nothing later reaches
  // it through this request.
  if (auto delegate = delegate_.lock()) delegate->didB2LoginFail(std::nullopt);
  delegate_.reset();
  finishRequest();
}

// ---- HandShakeRequest ----

std::shared_ptr<HandShakeRequest> HandShakeRequest::create(bool requireRedirect) {
  auto request = std::make_shared<HandShakeRequest>();
  request->setCommand("kyn.handshake");
  const KynLoginKeys keys = KynLoginKeys::current();
  // Not under a ticket the server refused: the session must open for the account's new login.
  const bool b2Held = keys.b2 && !keys.b2->empty() && keys.b2Key && keys.b2Key->size() == kKynKeyLength &&
                      !RequestUtil::isRefusedTicket(keys.b2);
  // The handshake goes under B2 only when a non-empty, unrefused ticket and a key of exactly
  // kKynKeyLength bytes are held; anything else gives kEncNone.
  request->setEnc(b2Held ? kEncB2 : kEncNone);
  // The handshake needs neither a login nor an existing connection, and it is never retried.
  request->setRequireLogin(false);
  request->setRequireConnection(false);
  request->setRetryCount(0);
  request->requireRedirect_ = requireRedirect;
  return request;
}

void HandShakeRequest::buildBusiData() {
  HXP_SERVICE::KynCmdHandShakeReq body;
  body.RequireRedirect = requireRedirect_ ? 1 : 0;
  // A packet maker has no connection: its address source is 0.
  body.ConnInfo.IpPrinciple = 0;
  body.ConnInfo.ApnType = static_cast<char>(IpInfoMgr::getApn());
  body.ConnInfo.IsBackground = 0;
  KYN_LOG(2, "handshake: ip_principle = {}, apn_type = {}, type = {}", 0, static_cast<int>(body.ConnInfo.ApnType),
          body.RequireRedirect);
  setServiceBody(packServiceBody(body));
}

// ---- HeartBeatReqeust ----

std::shared_ptr<HeartBeatReqeust> HeartBeatReqeust::create() {
  auto request = std::make_shared<HeartBeatReqeust>();
  request->setCommand("kyn.heartbeat");
  // Sent under B2 without requiring a connection. SpeedTestRequest reuses the same command under
  // kEncNone and without login.
  request->setEnc(kEncB2);
  request->setRequireConnection(false);
  return request;
}

void HeartBeatReqeust::buildBusiData() {
  auto store = DataStore::sharedInstance();
  HXP_SERVICE::KynCmdHeartBeat body;
  body.Uid = storedUidBytes();
  body.PushTime = static_cast<int>(store->pushTime());
  body.ConnInfo.IsBackground = store->isAppBackground() ? 1 : 0;
  KYN_LOG(3, "heartbeat:ptime = {}, isBackground = {}", body.PushTime, store->isAppBackground() ? "YES" : "NO");
  setServiceBody(packServiceBody(body));

  // Besides its body, the heartbeat carries the structure GetConfigRequest packs, put in uniExtra_
  // under conf_info_req with Scene 2. Without app info the appid is 0, and without a stored cookie
  // the cookie is empty.
  HXP_PROTOCAL::mobile_get_config_req config;
  auto appInfo = store->appInfo();
  config.Appid = appInfo ? appInfo->appId() : 0;
  config.Scene = 2;
  config.Cookie = store->configCookie().value_or("");
  uniExtra_.put("conf_info_req", config);
}

// ---- LogoffRequest ----

std::shared_ptr<LogoffRequest> LogoffRequest::create() {
  auto request = std::make_shared<LogoffRequest>();
  request->setCommand("kyn.logoff");
  request->setEnc(kEncNone);
  // Sent under kEncNone and without requiring login.
  request->setRequireLogin(false);
  request->setTimeout(0);  // the timer then uses 60 seconds
  request->packer()->setForceAddLongIndetifier(true);
  request->packer()->setShouldClearSessionID(true);
  return request;
}

void LogoffRequest::buildBusiData() {
  HXP_SERVICE::KynCmdLoginOff body;
  body.Uid = storedUidBytes();
  setServiceBody(packServiceBody(body));
}

bool LogoffRequest::onReceivedData(const std::shared_ptr<KynData>& data) {
  KYN_LOG(3, "entry");
  if (Request::onReceivedData(data)) {
    KYN_LOG(2, "process stop, return");
    return true;
  }
  // Any downstream counts as success whatever its body. With none, no outcome is delivered here.
  if (hxpDownStream_) deliverOutcome([](Request& r) { r.reportSuccess(platform::Value()); });
  return true;
}

void LogoffRequest::reportSuccess(const platform::Value&) {
  if (!takeAnswer()) return finishRequest();
  if (auto delegate = delegate_.lock()) delegate->didLogoffSuccess();
  finishRequest();
}

void LogoffRequest::reportError(const platform::Value& errorDict) {
  if (!takeAnswer()) return finishRequest();
  if (auto delegate = delegate_.lock()) delegate->didLogoffFail(errorDict);
  finishRequest();
}

void LogoffRequest::reportTimeout() {
  if (!takeAnswer()) return finishRequest();
  // A logoff time-out reaches the delegate as a failure carrying a -601 result dict, not as a
  // separate time-out callback.
  if (auto delegate = delegate_.lock()) delegate->didLogoffFail(makeResultDict(-601, 0, "", 0, ""));
  finishRequest();
}

// ---- DeviceTokenRequest ----

std::shared_ptr<DeviceTokenRequest> DeviceTokenRequest::create(std::optional<std::string> deviceToken,
                                                               bool enablePush) {
  auto request = std::make_shared<DeviceTokenRequest>();
  request->setCommand("kyn.push.register");
  request->setEnc(kEncST);
  request->setTimeout(60);
  request->deviceToken_ = std::move(deviceToken);
  request->enablePush_ = enablePush;
  return request;
}

void DeviceTokenRequest::buildBusiData() {
  HXP_SERVICE::KynCmdPushRegisterReq body;
  body.Uid = storedUidBytes();
  // The token passed to create wins, then the stored device token, then an empty string. The
  // stored token is read even when one was passed.
  std::string token = deviceToken_.value_or(DataStore::sharedInstance()->deviceToken().value_or(""));
  body.DeviceToken.assign(token.begin(), token.end());
  body.EnablePush = enablePush_ ? 1 : 0;
  setServiceBody(packServiceBody(body));
}

bool DeviceTokenRequest::onReceivedData(const std::shared_ptr<KynData>& data) {
  if (Request::onReceivedData(data)) return true;
  const auto& body = hxpDownStream_->BusiBuff;
  if (body.empty()) {
    // An empty body fails here with -807, where B2Request uses kNoBusinessData.
    onRequestFail(-807);
    return true;
  }
  HXP_SERVICE::KynCmdPushRegisterRsp rsp;
  UnpackUvo(body.data(), static_cast<int32_t>(body.size()), rsp);  // used as far as it was read
  // A non-empty Uid in the answer replaces the stored uid before success is delivered; an empty
  // one leaves the stored uid as it is.
  if (!rsp.Uid.empty()) {
    KYN_LOG(2, "uid = {}", std::string(rsp.Uid.begin(), rsp.Uid.end()));
    DataStore::sharedInstance()->updateUID(platform::Data(rsp.Uid.begin(), rsp.Uid.end()));
  }
  deliverOutcome([](Request& r) { r.reportSuccess(platform::Value()); });
  return true;
}

void DeviceTokenRequest::reportSuccess(const platform::Value&) {
  if (!takeAnswer()) return finishRequest();
  if (auto delegate = delegate_.lock()) delegate->setDeviceTokenSuccess();
  finishRequest();
}

void DeviceTokenRequest::reportError(const platform::Value& errorDict) {
  if (!takeAnswer()) return finishRequest();
  if (auto delegate = delegate_.lock()) delegate->setDeviceTokenFail(errorDict);
  finishRequest();
}

void DeviceTokenRequest::reportTimeout() {
  if (!takeAnswer()) return finishRequest();
  if (auto delegate = delegate_.lock()) delegate->setDeviceTokenTimeout();
  finishRequest();
}

void DeviceTokenRequest::cancelRequestInThread() {
  if (finished_ || decided_) return;  // its one outcome is had, or on its way
  KYN_LOG(2, "cancelled: cmd = {}, seqNo = {}", command_, seqNo_);
  traceString_->traceFormat("cancelled: cmd = {}, seqNo = {}", command_, seqNo_);
  // The cancel becomes a failure with kCancelled, and the request then finishes.
  onRequestFail(kCancelled);
  finishRequest();
}

// ---- GetConfigRequest ----

std::shared_ptr<GetConfigRequest> GetConfigRequest::create(int32_t appId, int32_t scene, std::string cookie) {
  auto request = std::make_shared<GetConfigRequest>();
  request->setCommand("kyn.getconfig");
  request->setEnc(kEncB2);
  request->setTimeout(60);
  // This is the only create here that sets this flag. Its onReceivedData reads the answer from
  // returnBusiData_ rather than hxpDownStream_.
  request->setBusiBufDownFlag(1);
  request->appId_ = appId;
  request->scene_ = scene;
  request->cookie_ = std::move(cookie);
  KYN_LOG(2, "GetConfigRequest init.");
  return request;
}

void GetConfigRequest::buildBusiData() {
  HXP_PROTOCAL::mobile_get_config_req body;
  body.Appid = appId_;
  body.Scene = scene_;
  body.Cookie = cookie_;
  int32_t ret = 0;
  auto packed = packServiceBody(body, &ret);
  // A pack failure is logged with PackUvo's code, and the empty optional is still passed on.
  if (!packed) KYN_LOG(0, "PackUvo mobile_get_config_req failed, ret {}", ret);
  setServiceBody(std::move(packed));
}

bool GetConfigRequest::onReceivedData(const std::shared_ptr<KynData>& data) {
  KYN_LOG(2, "command = {}, seqNo = {}, timeout = {}", command_, seqNo_, timeout_);
  if (Request::onReceivedData(data)) return true;
  // A missing or empty body is delivered as an error built from the current sdkCode.
  if (!returnBusiData_ || returnBusiData_->empty()) {
    platform::Value dict = makeErrorDict(errorInfo_.sdkCode);
    deliverOutcome([dict](Request& r) { r.reportError(dict); });
    return true;
  }
  HXP_PROTOCAL::mobile_get_config_rsp rsp;
  UnpackUvo(reinterpret_cast<const char*>(returnBusiData_->data()), static_cast<int32_t>(returnBusiData_->size()), rsp);
  platform::Value config = platform::Value::emptyDictionary();
  // A non-empty cookie is stored, where HeartBeatReqeust reads it, and is returned under
  // "cookies".
  if (!rsp.Cookie.empty()) {
    KYN_LOG(2, "getconfig cookies = {}", rsp.Cookie);
    DataStore::sharedInstance()->setConfigCookie(rsp.Cookie);
    config.set("cookies", rsp.Cookie);
  }
  for (const auto& [name, value] : rsp.Config) {
    KYN_LOG(2, "[config] key = {}", name);
    // Empty values are skipped, so a key with no bytes does not appear in the result.
    if (!value.empty()) config.set(name, platform::Data(value.begin(), value.end()));
  }
  // An answer with neither a cookie nor a non-empty value counts as an error. Example: an empty
  // Cookie and Config {a: empty} leave an empty dictionary, so reportError is called.
  if (config.dictionary().empty()) {
    platform::Value dict = makeErrorDict(errorInfo_.sdkCode);
    deliverOutcome([dict](Request& r) { r.reportError(dict); });
  } else {
    deliverOutcome([config](Request& r) { r.reportSuccess(config); });
  }
  return true;
}

void GetConfigRequest::reportSuccess(const platform::Value& result) {
  if (!takeAnswer()) return finishRequest();
  // Success passes 0 where the failure paths pass seqNo_.
  ConfigHandler::sharedInstance()->getConfigSuccess(0, result);
  finishRequest();
}

void GetConfigRequest::reportError(const platform::Value& errorDict) {
  if (!takeAnswer()) return finishRequest();
  // Only the sdkcode of the error dict reaches ConfigHandler, narrowed to 32 bits.
  ConfigHandler::sharedInstance()->getConfigFail(seqNo_, static_cast<int32_t>(errorDict["sdkcode"].int64Value()));
  finishRequest();
}

void GetConfigRequest::reportTimeout() {
  if (!takeAnswer()) return finishRequest();
  ConfigHandler::sharedInstance()->getConfigTimeout(seqNo_);
  finishRequest();
}

// ---- SpeedTestRequest ----

std::shared_ptr<SpeedTestRequest> SpeedTestRequest::create(std::string ip, int32_t port) {
  auto request = std::make_shared<SpeedTestRequest>();
  request->setCommand("kyn.heartbeat");
  request->setEnc(kEncNone);
  request->setRequireLogin(false);
  request->setRequireConnection(false);
  auto parameter = DataStore::sharedInstance()->commonParm();
  int32_t timeout = parameter ? parameter->testSpeedReqTimeout() : 0;
  // Example: a configured value of 0, a negative value or no common parameters give 30 seconds; a
  // value of 15 stays 15.
  request->setTimeout(timeout <= 0 ? 30 : timeout);
  // kFlagSpeedTest is or-ed in, so flags already set are kept.
  request->setFlag(request->flag() | kFlagSpeedTest);
  request->ip_ = std::move(ip);
  request->port_ = port;
  return request;
}

std::optional<platform::Data> SpeedTestRequest::probePacket() {
  a2_.reset();  // the probe carries no ticket
  // With busiData_ cleared before building, the probe packet carries no business body.
  busiData_.reset();
  // The packet is returned to the caller rather than enqueued, and ip_ and port_ are not read
  // here.
  return buildRequestPacket();
}

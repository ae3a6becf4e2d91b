/*
 * Connects the session layer, the speed test, the log reporter and the configuration handler to
 * the request manager singleton. install() registers a RequestLayer as the session's request
 * layer, a SpeedTestPackets for the speed test, a RequestLogChannel for the log reporter, handlers
 * for the two server log pushes and a configuration request starter. From then on each of them
 * queues its requests through RequestMgr. The session-facing overrides build handshake and
 * heartbeat packets through makePacket and pass every notification unchanged to the request
 * manager.
 */
#include "KynSDK/RequestMgr/RequestLayer.h"

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_LOG.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestRequests.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/LogReport.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/RequestMgr/GetTestIPRequest.h"
#include "KynSDK/RequestMgr/NewSpeedTestReportRequest.h"
#include "KynSDK/RequestMgr/RequestLogChannel.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/ServiceRequests.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
// Runs the request's three build steps in this order and pairs the resulting bytes with the
// request's sequence number and encryption mode. It yields nothing when the packet bytes cannot be
// built.
std::optional<KynSessionRequestLayer::Packet> makePacket(Request& request) {
  request.initKVOData();
  request.buildBusiData();
  auto bytes = request.buildRequestPacket();
  if (!bytes) return std::nullopt;
  return KynSessionRequestLayer::Packet{std::move(*bytes), request.seqNo(), request.enc()};
}
}  // namespace

namespace {

// The speed test's requests and probe packets come from the request layer.
class SpeedTestPackets : public IPSpeedTestRequests {
 public:
  // Queued like any other request, so enqueueRequest's network and logout checks apply and can
  // fail it at once.
  void sendGetTestIP(const platform::Data& body, ListReply onReply) override {
    RequestMgr::sharedInstance()->enqueueRequest(GetTestIPRequest::create(body, std::move(onReply)));
  }
  void sendSpeedTestReport(const platform::Data& body, std::function<void()> onSuccess,
                           std::function<void(int32_t)> onFail) override {
    RequestMgr::sharedInstance()->enqueueRequest(
        NewSpeedTestReportRequest::create(body, std::move(onSuccess), std::move(onFail)));
  }
  // Creates a speed-test request only to take its probe bytes. That request is never queued.
  std::optional<platform::Data> probePacket(const std::string& ip, int32_t port) override {
    return SpeedTestRequest::create(ip, port)->probePacket();
  }
};

// Unpacks a server order of type T from a push body. Any non-zero UnpackUvo result is logged under
// `name` and gives no order, so a partly filled T never reaches the caller.
template <typename T>
std::optional<T> unpackOrder(const std::vector<char>& body, const char* name) {
  T order;
  int32_t ret = UnpackUvo(body.data(), static_cast<int32_t>(body.size()), order);
  if (ret != 0) {
    KYN_LOG(0, "unPack {} error: {}", name, ret);
    return std::nullopt;
  }
  return order;
}

// "kyn.logcontrol" from the server: the log reporter sets the level for the period.
void handleLogControl(std::unique_ptr<HXP_PROTOCAL::HxpDownstream> down) {
  // A missing downstream, or a body that does not unpack, is dropped before it reaches the log
  // reporter.
  if (!down) return;
  if (auto order = RequestLayer::logControlOrder(down->BusiBuff))
    LogReport::sharedInstance()->handleLogCtrlSetting(order);
}

// "kyn.logupload" from the server: the log reporter sends the ordered day files.
void handleLogUpload(std::unique_ptr<HXP_PROTOCAL::HxpDownstream> down) {
  if (!down) return;
  auto order = RequestLayer::logUploadOrder(down->BusiBuff);
  if (!order) return;
  LogReport::sharedInstance()->handleLogUploadReq(order);
  // Posted only after the order was handed over. Nothing is posted when the body fails to unpack.
  platform::NotificationCenter::defaultCenter().postNotificationName(RequestLayer::kUploadLogEvent);
}

}  // namespace

void RequestLayer::install() {
  IPSpeedTestRequests::install(std::make_shared<SpeedTestPackets>());
  KynSessionRequestLayer::install(std::make_shared<RequestLayer>());
  LogReport::setRequestChannel(std::make_shared<RequestLogChannel>());
  auto manager = RequestMgr::sharedInstance();
  // Stored by command in the request manager. RequestMgr::Notify calls these handlers only for a
  // packet no request took that is enciphered under the account's key and has a non-empty body.
  manager->setUnsolicitedHandler("kyn.logcontrol", handleLogControl);
  manager->setUnsolicitedHandler("kyn.logupload", handleLogUpload);
  // Each call from the configuration handler queues a fresh GetConfigRequest, subject to the same
  // network and logout checks.
  ConfigHandler::setConfigRequestStarter([](int32_t appId, int32_t scene, const std::string& cookie) {
    RequestMgr::sharedInstance()->enqueueRequest(GetConfigRequest::create(appId, scene, cookie));
  });
}

std::optional<LogControlOrder> RequestLayer::logControlOrder(const std::vector<char>& body) {
  auto req = unpackOrder<HXP_LOG::KynCmdLogControlReq>(body, "KynCmdLogControlReq");
  if (!req) return std::nullopt;
  LogControlOrder order;
  order.tag0 = req->Reserved0;
  // LogLevel is narrowed into the order's 8-bit field.
  order.logLevel = static_cast<int8_t>(req->LogLevel);
  order.tag2 = req->Reserved2;
  order.durationSeconds = req->Duration;
  return order;
}

std::optional<LogUploadOrder> RequestLayer::logUploadOrder(const std::vector<char>& body) {
  auto req = unpackOrder<HXP_LOG::KynCmdLogUploadReq>(body, "KynCmdLogUploadReq");
  if (!req) return std::nullopt;
  LogUploadOrder order;
  order.time = req->Time;
  order.priority = static_cast<int8_t>(req->Priority);
  order.logLevel = static_cast<int8_t>(req->ReportLogLevel);
  order.startTime = req->ReportBeginTime;
  order.endTime = req->ReportEndTime;
  // The server names the upload server by its 32-bit address, most significant byte first.
  order.reportIp = ipToString(static_cast<uint32_t>(req->Ip));
  order.reportPort = req->Port;
  order.maxLogLines = req->MaxLogLines;
  return order;
}

std::optional<KynSessionRequestLayer::Packet> RequestLayer::createHandshakePacket(bool isRedirect) {
  // A redirect handshake passes false to HandShakeRequest::create and a first handshake passes
  // true.
  return makePacket(*HandShakeRequest::create(!isRedirect));
}

std::optional<KynSessionRequestLayer::Packet> RequestLayer::createHeartbeatPacket() {
  return makePacket(*HeartBeatReqeust::create());
}

std::optional<std::string> RequestLayer::curAccount() {
  uint64_t uin = DataStore::sharedInstance()->getCurUin();
  // A uin of 0 gives no account. Any other uin gives its decimal text, so 10001 becomes "10001".
  if (uin == 0) return std::nullopt;
  return std::to_string(uin);
}

bool RequestLayer::holdsB2() {
  const KynLoginKeys keys = KynLoginKeys::current();
  // True only when B2 is present and non-empty and its key is exactly kKynKeyLength bytes long. A
  // key of any other length counts as holding no B2.
  return keys.b2 && !keys.b2->empty() && keys.b2Key && keys.b2Key->size() == kKynKeyLength;
}

// This and the following notifications forward unchanged to the request manager singleton, which
// matches packets to requests and fans events out to every live request.
void RequestLayer::Notify(const std::shared_ptr<KynData>& data) {
  RequestMgr::sharedInstance()->Notify(data);
}
void RequestLayer::NotifyTLV(const std::shared_ptr<KynData>& data) {
  RequestMgr::sharedInstance()->NotifyTLV(data);
}
void RequestLayer::NotifySendResultState(int32_t state, int32_t length, int64_t tag) {
  RequestMgr::sharedInstance()->NotifySendResultState(state, length, tag);
}
void RequestLayer::NotifyDisconnect() {
  RequestMgr::sharedInstance()->NotifyDisconnect();
}
void RequestLayer::NotifyOpenSessionError() {
  RequestMgr::sharedInstance()->NotifyOpenSessionError();
}
void RequestLayer::updateRequestTimer() {
  RequestMgr::sharedInstance()->updateRequestTimer();
}
void RequestLayer::NotifyTicketRefused() {
  RequestMgr::sharedInstance()->NotifyTicketRefused();
}
int32_t RequestLayer::pendingRequestCount() {
  return RequestMgr::sharedInstance()->pendingRequestCount();
}
void RequestLayer::handlePush(std::unique_ptr<HXP_PROTOCAL::HxpDownstream> downstream) {
  // No "kyn.push" handler is registered in install(), so with none registered elsewhere the push
  // is dropped.
  RequestMgr::sharedInstance()->handleUnsolicited("kyn.push", std::move(downstream));
}

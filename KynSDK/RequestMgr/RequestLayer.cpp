#include "KynSDK/RequestMgr/RequestLayer.h"

#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestRequests.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/ServiceRequests.h"

namespace {
std::optional<KynSessionRequestLayer::Packet> makePacket(Request& request) {
  request.initKVOData();
  request.buildBusiData();
  auto bytes = request.buildRequestPacket();
  if (!bytes) return std::nullopt;
  return KynSessionRequestLayer::Packet{std::move(*bytes), request.seqNo(), request.enc()};
}
}  // namespace

namespace {
// The speed test's probe packets come from the request layer.
class SpeedTestPackets : public IPSpeedTestRequests {
 public:
  std::optional<platform::Data> probePacket(const std::string& ip, int32_t port) override {
    return SpeedTestRequest::create(ip, port)->probePacket();
  }
};
}  // namespace

void RequestLayer::install() {
  IPSpeedTestRequests::install(std::make_shared<SpeedTestPackets>());
  KynSessionRequestLayer::install(std::make_shared<RequestLayer>());
}

std::optional<KynSessionRequestLayer::Packet> RequestLayer::createHandshakePacket(bool isRedirect) {
  return makePacket(*HandShakeRequest::create(!isRedirect));
}

std::optional<KynSessionRequestLayer::Packet> RequestLayer::createHeartbeatPacket() {
  return makePacket(*HeartBeatReqeust::create());
}

std::optional<std::string> RequestLayer::curAccount() {
  uint64_t uin = DataStore::sharedInstance()->getCurUin();
  if (uin == 0) return std::nullopt;
  return std::to_string(uin);
}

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
int32_t RequestLayer::pendingRequestCount() {
  return RequestMgr::sharedInstance()->pendingRequestCount();
}
void RequestLayer::handlePush(std::unique_ptr<HXP_PROTOCAL::HxpDownstream> downstream) {
  RequestMgr::sharedInstance()->handleUnsolicited("kyn.push", std::move(downstream));
}

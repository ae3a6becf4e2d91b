#include "KynSDK/SessionMgr/KynSession.h"

#include <fmt/format.h>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Connection/KynHttpConnectionV2.h"
#include "KynSDK/Connection/KynTcpConnection.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynData.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/RequestDataPacker.h"
#include "KynSDK/Protocol/RequestUtil.h"
#include "KynSDK/SessionMgr/KynSessionRequestLayer.h"
#include "platform/foundation/Timer.h"

namespace {

int32_t handshakeTimeoutSeconds() {
  auto parameters = DataStore::sharedInstance()->commonParm();
  const int32_t seconds = parameters ? parameters->handshakeTimeout() : 0;
  return seconds > 0 ? seconds : 30;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

std::shared_ptr<KynSession> KynSession::create(std::shared_ptr<IPInfoModel> model,
                                               std::weak_ptr<KynSessionDelegate> delegate) {
  return std::make_shared<KynSession>(std::move(model), std::move(delegate));
}

KynSession::KynSession(std::shared_ptr<IPInfoModel> model, std::weak_ptr<KynSessionDelegate> delegate)
    : ipModel_(std::move(model)), delegate_(std::move(delegate)) {
  priority_ = ipModel_ && ipModel_->protocol() != 0 ? kPriorityHTTP : kPriorityTCP;
}

KynSession::~KynSession() {
  KYN_LOG(3, "session dealloc:{} ipModel:{}, _connection {}", static_cast<const void*>(this), modelText(),
          static_cast<const void*>(connection_.get()));
  delegate_.reset();
  stopTimer();
  if (redirectSession_) {
    redirectSession_->cancel();
    redirectSession_.reset();
  }
  if (connection_) {
    connection_->clearDelegate();
    connection_->DisConnect();
    connection_.reset();
  }
}

std::string KynSession::modelText() const {
  return ipModel_ ? ipModel_->description() : std::string("(null)");
}

// ---- states and texts ----

const char* KynSession::descState(int32_t state) {
  switch (state) {
    case kStateInit:
      return "初始";
    case kStateConnecting:
      return "连接中";
    case kStateConnected:
      return "已连接";
    case kStateHandshaking:
      return "握手中";
    case kStateSuccess:
      return "成功";
    case kStateError:
      return "出错";
    case kStateCancelled:
      return "已取消";
    default:
      return "";
  }
}

std::string KynSession::descSessionResult(int32_t result) {
  static const char* const kTexts[] = {"成功",      "连接超时", "host不可达", "socket重置", "socket出错",   "overflow",
                                       "underflow", "发送出错", "addr有误",   "网络问题",   "握手包有问题", "握手超时"};
  if (result >= 0 && result < static_cast<int32_t>(std::size(kTexts))) return kTexts[result];
  return fmt::format("{}", result);
}

int32_t KynSession::transNetworkErrcode(int32_t code) {
  switch (code) {
    case KynConnectionV2::kErrorIllegalSize:
      return 5;
    case KynConnectionV2::kErrorRead:
      return 6;
    case KynConnectionV2::kErrorConnectionReset:
      return 3;
    case KynConnectionV2::kErrorStream:
      return 4;
    case KynConnectionV2::kErrorHostUnreachable:
      return 2;
    case KynConnectionV2::kErrorWrite:
      return 7;
    default:
      return 1;
  }
}

void KynSession::setState(int32_t state) {
  if (state == state_) return;
  log_.traceFormat("changeState old:{} new:{}", descState(state_), descState(state));
  KYN_LOG(2, "session state change, state:[{}]-->[{}], model:{}", descState(state_), descState(state), modelText());
  state_ = state;
}

// ---- running ----

void KynSession::run() {
  log_.start();
  log_.traceFormatWithTime("session run begin, ipModel:{}, isRedirect:{}", modelText(), isRedirect_);
  KYN_LOG(2, "session run begin, ipModel:{}, isRedirect:{}", modelText(), isRedirect_);
  if (!ipModel_ || ipModel_->ip().empty() || ipModel_->port() <= 0) {
    reportResult(8, KynSessionInfo{}, std::string("ip length = 0 ort port <= 0"));
    return;
  }
  connect();
}

void KynSession::connect() {
  if (!connection_) {
    if (ipModel_->protocol() != 0) {
      connection_ = KynHttpConnectionV2::create(ipModel_->getDomain());
    } else {
      connection_ = KynTcpConnection::create();
    }
  }
  connection_->setDelegate(weak_from_this());
  setState(kStateConnecting);
  // Held: the connection may report synchronously, and the owner may drop this session then.
  auto self = shared_from_this();
  auto connection = connection_;
  connection->connect(ipModel_->ip(), ipModel_->port(), kConnectTimeout);
}

void KynSession::cancel() {
  setState(kStateCancelled);
  log_.traceStr("Cancel");
  KYN_LOG(2, "Session Cancel. ipModel:{}", modelText());
  if (connection_) {
    // Disconnected while still heard: the packets it drops are reported (3), so that their
    // requests go out again on the next session. The state is already "cancelled", so the drop
    // itself is neither a result nor an event. Nothing is heard after that.
    auto connection = connection_;
    connection->DisConnect();
    connection->clearDelegate();
  }
  delegate_.reset();
  stopTimer();
  sessionHashId_ = 0;
  // Its follower speaks for it: it ends with it.
  if (redirectSession_) redirectSession_->cancel();
}

void KynSession::retire() {
  if (retired_) return;
  retired_ = true;
  log_.traceStr("Retire");
  KYN_LOG(2, "session replaced by its follower, its connection closes in {} s. ipModel:{}", kRetireGraceSeconds,
          modelText());
  // Failed first: it takes no more traffic, and the drop of its own connection is then neither a
  // result nor an event.
  setState(kStateError);
  stopTimer();
  sessionHashId_ = 0;
  // Replies to what was sent on it may still come: its connection closes after a grace time.
  std::weak_ptr<KynSession> weak = weak_from_this();
  timer_ = platform::Timer::scheduledSeconds(kRetireGraceSeconds, false, [weak] {
    if (auto self = weak.lock()) self->closeRetiredConnection();
  });
}

void KynSession::closeRetiredConnection() {
  stopTimer();
  if (!connection_) return;
  KYN_LOG(2, "retired session closes its connection. ipModel:{}", modelText());
  // Still heard: the packets it drops are reported (3) and go out again on the follower.
  auto connection = connection_;
  connection->DisConnect();
  connection->clearDelegate();
  // Nothing more comes from it: its buffers go with it.
  connection_.reset();
}

// ---- connection reports ----

void KynSession::NotifyOldState(KynConnectionV2& connection, int32_t, int32_t newState, int32_t errCode,
                                const std::optional<std::string>& msg) {
  if (&connection != connection_.get()) return;
  auto self = shared_from_this();
  if (newState == KynConnectionV2::kStateConnected) {
    log_.connectOk(connection.ip(), connection.port());
    setState(kStateConnected);
    performHandshake();
    return;
  }
  if (newState != KynConnectionV2::kStateDisconnected || state_ == kStateError || state_ == kStateCancelled) return;
  const int32_t previous = state_;
  setState(kStateError);
  connection_->DisConnect();
  log_.traceFormat("Conn Disconnect errCode:{} preState:{}", errCode, previous);
  KYN_LOG(0, "Connection Disconnect errCode:{}, preState:{}, model:{}", errCode, previous, modelText());
  if (previous == kStateSuccess) {
    KYN_LOG(0, "notify Disconnect Event");
    if (auto d = delegate_.lock()) d->kynSessionEvent(*this, kEventDisconnect, errCode, msg.value_or(""));
    return;
  }
  log_.connectError(connection.ip(), connection.port(), errCode, ipModel_->type());
  reportResult(transNetworkErrcode(errCode), KynSessionInfo{}, msg);
}

void KynSession::NotifySendResultState(KynConnectionV2& connection, int32_t state, int32_t length, int32_t tag) {
  if (&connection != connection_.get()) return;
  if (state_ == kStateHandshaking) {
    if (state == KynConnectionV2::kSendResultTimedOut) {
      reportHandshakeResult(11, KynSessionInfo{}, std::string("握手超时"));
    } else if (state == KynConnectionV2::kSendResultDropped) {
      reportHandshakeResult(12, KynSessionInfo{}, std::string("握手失败"));
    }
    return;
  }
  // The handshake is the session's own packet: its fate (dropped by a cancel) is nobody else's.
  if (handshakeSeqNo_ != 0 && tag == handshakeSeqNo_) return;
  if (auto d = delegate_.lock()) d->kynSessionSendResult(*this, state, length, tag);
}

void KynSession::NotifyKynData(KynConnectionV2& connection, const std::shared_ptr<KynData>& data) {
  if (&connection != connection_.get() || !data) return;
  auto self = shared_from_this();
  bool isHandshakeReply = false;
  if (state_ == kStateHandshaking) {
    isHandshakeReply = data->type() != KynData::kTypeUnit;
  } else if (state_ != kStateSuccess && !retired_) {
    KYN_LOG(0, "session状态为:{}，但收到了数据包", state_);
  }
  if (isHandshakeReply && processHandshakeReply(data)) return;
  if (auto d = delegate_.lock()) d->kynSessionKynData(*this, data);
}

// ---- handshake ----

void KynSession::performHandshake() {
  auto packet = KynSessionRequestLayer::current()->createHandshakePacket(isRedirect_);
  if (!packet || packet->data.empty()) {
    reportHandshakeResult(10, KynSessionInfo{}, std::string("握手包错误"));
    return;
  }
  handshakeEnc_ = packet->enc;
  handshakeSeqNo_ = packet->seqNo;
  setState(kStateHandshaking);
  stopTimer();
  std::weak_ptr<KynSession> weak = weak_from_this();
  timer_ = platform::Timer::scheduledSeconds(handshakeTimeoutSeconds(), false, [weak] {
    if (auto self = weak.lock()) self->handshakeTimerFired();
  });
  KYN_LOG(2, "开始握手, ipModel:{}", modelText());
  auto connection = connection_;
  connection->send(packet->data, static_cast<int32_t>(packet->seqNo));
}

void KynSession::handshakeTimerFired() {
  if (state_ != kStateHandshaking) return;
  KYN_LOG(0, "握手超时 ipModel:{}", modelText());
  log_.handshakeTimeout(ipModel_->ip(), ipModel_->port());
  reportHandshakeResult(11, KynSessionInfo{}, std::string("握手超时"));
}

void KynSession::stopTimer() {
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
}

bool KynSession::processHandshakeReply(const std::shared_ptr<KynData>& data) {
  // Only a reply in the mode of the handshake request opens: a reply cannot choose its key.
  auto downstream = RequestUtil::sharedInstance()->unpackPacket(data->data(), handshakeEnc_);
  if (!downstream) {
    KYN_LOG(0, "unpackPacket error! state:{}", state_);
    if (state_ != kStateHandshaking) return false;
    if (kynEncIsKeyed(handshakeEnc_)) {
      if (auto code = RequestUtil::ticketRefusal(data->data(), handshakeSeqNo_)) {
        // Not a fault of this address: the server does not know the account's ticket any more.
        KYN_LOG(2, "握手被拒: 服务器不认识帐号的票据 (kynCode {}), 需要重新登录", *code);
        setState(kStateError);
        KynSessionInfo info;
        info.ticketRefused = true;
        reportHandshakeResult(12, std::move(info), std::string("票据失效"));
        return true;
      }
    }
    // Anyone on the path can write a packet that does not open: it fails nothing, and the
    // handshake still waits for its reply (the handshake's timer ends the wait). Nor does it make
    // the connection wait: an address whose own answers never open (a captive portal, a server in
    // a bad state) lets the owner try its next candidates at once.
    KYN_LOG(0, "握手包解downStream为NULL: dropped, the handshake waits for its reply");
    reportStalled();
    return true;
  }
  if (downstream->ServiceCmd != "kyn.handshake") return false;
  // The answer to this session's own handshake names it in its head (or, with no number there, in
  // its body), and in its body when that names one: an earlier handshake's reply written again
  // (under the same key) is not it.
  const int64_t bodySeqNo = downstream->Seq;
  const int64_t named = data->seqno() != 0 ? data->seqno() : bodySeqNo;
  if (named != handshakeSeqNo_ || (bodySeqNo != 0 && bodySeqNo != handshakeSeqNo_)) {
    KYN_LOG(0, "handshake reply for seqNo {} (body {}), the handshake went out as {}: dropped", data->seqno(),
            bodySeqNo, handshakeSeqNo_);
    reportStalled();
    return true;
  }
  KYN_LOG(2, "握手成功! model:{}", modelText());
  stopTimer();
  log_.handshakeOk(ipModel_->ip(), ipModel_->port());
  setState(kStateSuccess);
  KynSessionInfo info = readHandshakeReply(downstream->BusiBuff, kynEncIsKeyed(handshakeEnc_));
  reportHandshakeResult(0, std::move(info), std::nullopt);
  return true;
}

void KynSession::reportStalled() {
  if (stallReported_ || state_ != kStateHandshaking) return;
  stallReported_ = true;
  auto self = shared_from_this();
  if (auto d = delegate_.lock()) d->kynSessionStalled(*this);
}

KynSessionInfo KynSession::readHandshakeReply(const std::vector<char>& body, bool authenticated) {
  KynSessionInfo info;
  if (body.empty()) return info;
  HXP_SERVICE::KynCmdHandShakeRsp rsp;
  if (UnpackUvo(body.data(), static_cast<int32_t>(body.size()), rsp) != 0) {
    KYN_LOG(0, "unpack handshake error!");
    return info;
  }
  if (!authenticated && !rsp.ClientInfo.empty()) {
    // Usual before the account holds its B2 ticket (the handshake then goes out in the clear).
    KYN_LOG(2, "handshake reply not enciphered under the account's key (mode {}): its carrier is ignored",
            handshakeEnc_);
  }
  if (!rsp.ClientInfo.empty()) {
    KYN_LOG(2, "Client info = {}", rsp.ClientInfo);
    const auto parts = split(rsp.ClientInfo, '/');
    if (parts.size() > 4 && authenticated) info.clientInfoCarrier = parts[4];
  }
  auto strategy = IPStrategyMgr::sharedInstance();
  if (strategy->devMode() && strategy->devIP()) {
    KYN_LOG(2, "开发环境下不处理重定向, devMode {}, devIP {}", strategy->devMode(), *strategy->devIP());
    return info;
  }
  if (rsp.RedirectList.empty()) return info;
  const HXP_SERVICE::KynIpInfo& to = rsp.RedirectList.front();
  const std::string ip = ipToString(static_cast<uint32_t>(to.Ip));
  const int32_t port = static_cast<uint16_t>(to.Port);
  const bool http = rsp.RedirectProtocol != 0;
  if (strategy->devOnlyHTTP() && !http) {
    KYN_LOG(2, "体验包只允许HTTP协议情况下，不处理重定向到TCP, devOnlyHTTP {}", strategy->devOnlyHTTP());
    return info;
  }
  auto model = IPInfoModel::create(ip, port, http ? IPInfoModel::kProtocolHTTP : IPInfoModel::kProtocolTCP,
                                   IPInfoModel::kTypeRedirect);
  // Before the account holds a key the reply proves nothing: it may only send us to an address
  // the service itself configured.
  if (!authenticated && !strategy->isConfiguredAddress(*model)) {
    KYN_LOG(0,
            "handshake reply not enciphered under the account's key (mode {}): redirect to an unlisted address "
            "ignored",
            handshakeEnc_);
    return info;
  }
  model->copyInfoWhenRedirect(*ipModel_, to.Apn);
  KYN_LOG(2, "需要重定向至 ip:{} port:{} protocol:{}", ip, port, http ? 1 : 0);
  info.redirectIpInfo = std::move(model);
  return info;
}

void KynSession::reportHandshakeResult(int32_t result, KynSessionInfo info, const std::optional<std::string>& msg) {
  stopTimer();
  if (connection_ && connection_->isConnected()) {
    std::string address = connection_->getRemoteIPAddress();
    if (!address.empty()) info.remoteIpAddress = std::move(address);
  }
  reportResult(result, info, msg);
}

void KynSession::reportResult(int32_t result, const KynSessionInfo& info, const std::optional<std::string>& msg) {
  auto self = shared_from_this();
  stopTimer();
  log_.traceFormat("result:{}", result);
  KYN_LOG(2, "Session result:{}! msg:{} ipModel:{}", result, msg.value_or("(null)"), modelText());
  if (result != 0) setState(kStateError);
  if (auto d = delegate_.lock()) d->kynSessionResult(*this, result, info, msg);
}

// ---- sending ----

bool KynSession::canSessionProcess() {
  if (state_ != kStateSuccess) return false;
  if (connection_ && connection_->isConnected()) return true;
  setState(kStateError);
  return false;
}

bool KynSession::send(const platform::Data& bytes, int64_t tag) {
  if (redirectSession_ && redirectSession_->send(bytes, tag)) return true;
  if (!canSessionProcess()) return false;
  KYN_LOG(2, "send data (seqNo = {}) use :{}, (_connection {})", tag, modelText(),
          static_cast<const void*>(connection_.get()));
  auto connection = connection_;
  connection->send(bytes, static_cast<int32_t>(tag));
  return true;
}

bool KynSession::sendWithPacker(RequestDataPacker& packer, int64_t tag) {
  if (redirectSession_ && redirectSession_->sendWithPacker(packer, tag)) return true;
  if (!canSessionProcess()) return false;
  operatePacker(packer);
  KYN_LOG(2, "send data (Packer) (seqNo = {}) use :{}, (_connection {})", tag, modelText(),
          static_cast<const void*>(connection_.get()));
  auto connection = connection_;
  connection->send(packer.generateRequestData().value_or(platform::Data()), static_cast<int32_t>(tag));
  return true;
}

void KynSession::operatePacker(RequestDataPacker& packer) {
  if (ipModel_ && ipModel_->protocol() != 0) return;
  const uint32_t id = packer.upStream().sessionID;
  if (sessionHashId_ != 0 && sessionHashId_ == id) {
    if (!packer.forceAddLongIndetifier()) packer.clearLongIndetifier();
  } else {
    sessionHashId_ = id;
  }
  if (packer.shouldClearSessionID()) sessionHashId_ = 0;
}

void KynSession::clearSessionHashID() {
  sessionHashId_ = 0;
  if (redirectSession_) redirectSession_->clearSessionHashID();
  KYN_LOG(2, "clearSessionHashID, sesseion {}", static_cast<const void*>(this));
}

// ---- questions ----

bool KynSession::isOk() const {
  return state_ == kStateSuccess || (redirectSession_ && redirectSession_->isOk());
}

bool KynSession::isError() const {
  return state_ == kStateError && (!redirectSession_ || redirectSession_->isError());
}

bool KynSession::isContainOfSession(const KynSession* session) const {
  return session == this || (redirectSession_ && redirectSession_->isContainOfSession(session));
}

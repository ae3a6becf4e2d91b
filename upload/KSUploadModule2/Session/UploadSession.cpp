/*
 * Runs one connection attempt to one address and then carries traffic over it. `run` picks a TCP
 * or HTTP connection and connects. On connect it sends a handshake packet under a timer. The first
 * reply is decoded as the handshake answer, and success is reported to the delegate, with an
 * optional redirect address or resolved domain IP. After that, data, write counts and send results
 * from the connection pass to the delegate. `send`, `sendRaw` and the status queries go first to
 * an active `redirectSession_` when one is set. `send` only works on this session's own connection
 * once `state_` is `kUpSessionSuccess`, so `run` and a successful handshake must come first.
 */
#include "upload/KSUploadModule2/Session/UploadSession.h"

#include "platform/foundation/Timer.h"
#include "upload/KSUploadModule2/Connection/UploadHttpConnection.h"
#include "upload/KSUploadModule2/Model/KSUploadPacket.h"
#include "upload/KSUploadModule2/Model/KSUploadRespPacket.h"
#include "upload/KSUploadModule2/Util/KSUploadLog.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

// Sessions are always owned by a `shared_ptr`, because callbacks take `shared_from_this` and the
// handshake timer holds a `weak_ptr`.
std::shared_ptr<UploadSession> UploadSession::create(KSUpIpInfo model, UpSessionDelegate* delegate,
                                                     UploadSessionExt ext) {
  return std::shared_ptr<UploadSession>(new UploadSession(std::move(model), delegate, ext));
}

UploadSession::UploadSession(KSUpIpInfo model, UpSessionDelegate* delegate, UploadSessionExt ext)
    : ipModel_(std::move(model)), delegate_(delegate), extMap_(ext) {
  ksupLog(3, "[self:%p]session init", static_cast<void*>(this));
}

// The connection's delegate is cleared before `DisConnect`, so the disconnect cannot call back
// into a session that is being destroyed.
UploadSession::~UploadSession() {
  ksupLog(3, "[R:%d][self:%p]session dealloc", isRedirect_ ? 1 : 0, static_cast<void*>(this));
  delegate_ = nullptr;
  status_ = 0;
  stopTimer();
  if (redirectSession_) redirectSession_->cancel();
  redirectSession_.reset();
  if (connection_) {
    connection_->clearDelegate();
    connection_->isFinishLoading = true;
    connection_->DisConnect();
    connection_.reset();
  }
}

// Indexes 0 to 5 map to names, for example 4 gives "SUCCESS". Any other value gives an empty
// string.
std::string UploadSession::descState(int32_t state) {
  static const char* const names[] = {"INIT", "CONNECTING", "CONNECTED", "HANDSHAKING", "SUCCESS", "ERROR"};
  if (state < 0 || state > 5) return "";
  return names[state];
}

// Out-of-range results come back as their number in text, for example 20 gives "20".
std::string UploadSession::descSessionResult(int32_t result) {
  static const char* const names[] = {"SUCCESS",       "CONNECT_TIMEOUT",  "HOST_NOTREACH",
                                      "SOCKET_RESET",  "SOCKET_ERROR",     "OVERFLOW",
                                      "UNDERFLOW",     "SEND_ERROR",       "ADDER_ERROR",
                                      "NETWORK_ERROR", "HANDSHAKE_PACKET_ERROR", "HANDSHAKE_TIMEOUT",
                                      "HANDSHAKE_FAIL", "NO_MEMORY"};
  if (result < 0 || result > 13) return std::to_string(result);
  return names[result];
}

void UploadSession::setState(int32_t state) {
  // Setting the same state again returns early, so the log only records real transitions.
  if (state == state_) return;
  ksupLog(3, "[R:%d] up session state change, state:[%s]-->[%s]", isRedirect_ ? 1 : 0, descState(state_).c_str(),
          descState(state).c_str());
  state_ = state;
}

void UploadSession::run() {
  log_.traceFormat("[R:%d]upsession run begin, model:%s", isRedirect_ ? 1 : 0, ipModel_.description().c_str());
  // A session needs an IP or a domain and a positive port. Without them it reports an address
  // error and never creates a connection.
  if ((ipModel_.ip.empty() && ipModel_.domain.empty()) || ipModel_.port <= 0) {
    sessionNotifyResult(kUpResultAddrError, std::nullopt, "ip length = 0 ort port <= 0");
    return;
  }
  // The connection is created once and reused by later `run` calls. Protocol 0 uses TCP. A video
  // packet on Wi-Fi also uses TCP, with `protocal` set to 1. Anything else uses HTTP to the
  // model's domain.
  if (!connection_) {
    if (ipModel_.protocol == 0) {
      connection_ = UploadTcpConnection::create();
    } else if (extMap_.isVideoPacket && extMap_.isWifiNetwork) {
      connection_ = UploadTcpConnection::create();
      connection_->protocal = 1;
    } else {
      connection_ = UploadHttpConnection::create(ipModel_.getDomain());
    }
    connection_->setDelegate(this);
  }
  setState(kUpSessionConnecting);
  // Holds a strong reference to this session for the length of `Connect`, whose callbacks run on
  // this object.
  auto keep = shared_from_this();
  // The IP is preferred when both it and the domain are set.
  connection_->Connect(ipModel_.ip.empty() ? ipModel_.domain : ipModel_.ip, ipModel_.port,
                       static_cast<double>(KSUploadUtil::connectTimeoutSecs()));
}

void UploadSession::cancel() {
  log_.traceFormat("[R:%d]Cancel", isRedirect_ ? 1 : 0);
  ksupLog(3, "[R:%d][self:%p]upSession Cancel. ipModel:%s", isRedirect_ ? 1 : 0, static_cast<void*>(this),
          ipModel_.description().c_str());
  // Detaching before `DisConnect` keeps the disconnect from reaching `notifyState`. Clearing
  // `delegate_` silences any later result. The redirect session is left running here.
  if (connection_) {
    connection_->isFinishLoading = true;
    connection_->clearDelegate();
    connection_->DisConnect();
  }
  delegate_ = nullptr;
  stopTimer();
  status_ = 0;
  setState(kUpSessionInit);
}

bool UploadSession::send(const platform::Data& data, int64_t tag) {
  // An active redirect session gets the data first. If it refuses, the data falls back to this
  // session's own connection.
  if (redirectSession_ && redirectSession_->isActive() && redirectSession_->send(data, tag)) return true;
  if (state_ != kUpSessionSuccess) return false;
  // A session marked successful whose connection has dropped turns to Error and refuses the send.
  if (!connection_ || !connection_->IsConnected()) {
    setState(kUpSessionError);
    return false;
  }
  ksupLog(3, "[R:%d]send ip:%s", isRedirect_ ? 1 : 0, ipModel_.ip.c_str());
  connection_->send(data);
  return true;
}

bool UploadSession::sendRaw(platform::ByteView data, int64_t tag) {
  if (redirectSession_ && redirectSession_->isActive() && redirectSession_->sendRaw(data, tag)) return true;
  if (state_ != kUpSessionSuccess) return false;
  if (!connection_ || !connection_->IsConnected()) {
    setState(kUpSessionError);
    return false;
  }
  ksupLog(3, "[R:%d]sendRaw ip:%s", isRedirect_ ? 1 : 0, ipModel_.ip.c_str());
  connection_->sendRaw(data);
  return true;
}

bool UploadSession::isOk() const {
  // While a redirect session is active, it answers the status queries in place of this session.
  if (redirectSession_ && redirectSession_->isActive()) return redirectSession_->isOk();
  return state_ == kUpSessionSuccess;
}

bool UploadSession::isConnected() const {
  if (redirectSession_ && redirectSession_->isActive()) return redirectSession_->isConnected();
  return state_ == kUpSessionConnected;
}

bool UploadSession::isError() const {
  if (redirectSession_ && redirectSession_->isActive()) return redirectSession_->isError();
  return state_ == kUpSessionError;
}

int UploadSession::inputStreamStatus() const {
  if (redirectSession_ && redirectSession_->isActive()) return redirectSession_->inputStreamStatus();
  // With no connection the status is -1.
  return connection_ ? connection_->inputStreamStatus() : -1;
}

void UploadSession::notifyState(UploadConnectionV2& c, int32_t oldState, int32_t newState, int32_t errCode,
                                const std::string& msg) {
  (void)oldState;
  auto keep = shared_from_this();
  const int r = isRedirect_ ? 1 : 0;
  // A new connection starts the handshake at once.
  if (newState == kUploadConnected) {
    setState(kUpSessionConnected);
    ksupLog(3, "[R:%d]Connected ok and getRemoteIPAddress:%s", r, c.domainIp.c_str());
    performHandshake();
  } else if (newState == kUploadNotConnected) {
    // The state is read before it is set to Error, because the earlier state decides how the drop
    // is reported.
    const int32_t preState = state_;
    setState(kUpSessionError);
    c.DisConnect();
    log_.traceFormat("[R:%d]Conn Disconnect errCode:%d preState:%d errorMsg:%s", r, errCode, preState, msg.c_str());
    ksupLog(2, "[R:%d]Connection Disconnect errCode:%d, preState:%d, msg:%s, model:%s", r, errCode, preState,
            msg.c_str(), ipModel_.description().c_str());
    // Unlisted codes count as a connect timeout. For example, 104 gives socket reset and 42 gives
    // connect timeout.
    int32_t result = kUpResultConnectTimeout;
    switch (errCode) {
      case 100: result = kUpResultOverflow; break;
      case 101: result = kUpResultUnderflow; break;
      case 104: result = kUpResultSocketReset; break;
      case 105: result = kUpResultSocketError; break;
      case 106: result = kUpResultHostNotReach; break;
      case 107: result = kUpResultNoMemory; break;
      case -1: result = kUpResultSendError; break;
      default: break;
    }
    // A drop after a successful handshake goes out as a session event. A drop before it is
    // reported as the result of the connect attempt.
    if (preState == kUpSessionSuccess) {
      if (delegate_) delegate_->upSessionEvent(*this, 0, result, errCode, msg);
    } else {
      sessionNotifyResult(result, std::nullopt, msg);
    }
  }
}

void UploadSession::performHandshake() {
  const int r = isRedirect_ ? 1 : 0;
  log_.traceFormat("[R:%d]performHandshake iptype:%d", r, ipModel_.ipType);
  ksupLog(3, "[R:%d]performHandshake iptype:%d", r, ipModel_.ipType);
  // The redirect flag given here must match the one used to decode the reply in
  // `processHandshakeResp`.
  auto packet = KSUploadHSPacket::getHandShakePacket(asksRedirect() ? 1 : 0);
  if (!packet) {
    sessionNotifyResult(kUpResultHandshakeFail, std::nullopt, "握手失败");
    return;
  }
  setState(kUpSessionHandshaking);
  // Any earlier timer is stopped first, so at most one handshake timer exists.
  stopTimer();
  // The timer captures a weak pointer. A session destroyed before the timer fires is not kept
  // alive, and the callback then does nothing.
  std::weak_ptr<UploadSession> weak = weak_from_this();
  timer_ = platform::Timer::scheduledSeconds(kHandshakeTimeoutSeconds, false, [weak] {
    if (auto self = weak.lock()) self->handshakeTimeout();
  });
  connection_->send(*packet);
}

void UploadSession::handshakeTimeout() {
  const int r = isRedirect_ ? 1 : 0;
  ksupLog(2, "[R:%d]handshakeTimeout ipmodel:%s", r, ipModel_.description().c_str());
  log_.traceFormat("[R:%d]handshakeTimeout ipmodel:%s", r, ipModel_.description().c_str());
  stopTimer();
  sessionNotifyResult(kUpResultHandshakeTimeout, std::nullopt, "握手超时");
}

void UploadSession::handshakeSendResult(int32_t state) {
  const int r = isRedirect_ ? 1 : 0;
  ksupLog(3, "[R:%d]handshakeSendResult state:%d", r, state);
  log_.traceFormat("[R:%d]handshakeSendResult state:%d", r, state);
  // Send state 4 is reported as a handshake timeout and state 3 as a handshake failure. Other
  // states leave the outcome to the reply or the timer.
  if (state == 4) {
    stopTimer();
    sessionNotifyResult(kUpResultHandshakeTimeout, std::nullopt, "握手超时");
  } else if (state == 3) {
    stopTimer();
    sessionNotifyResult(kUpResultHandshakeFail, std::nullopt, "握手失败");
  }
}

void UploadSession::notifySendResult(UploadConnectionV2& c, int32_t state, int64_t length) {
  (void)c;
  auto keep = shared_from_this();
  // While handshaking, send results belong to the handshake packet, so the delegate does not see
  // them.
  if (state_ == kUpSessionHandshaking) {
    handshakeSendResult(state);
  } else if (delegate_) {
    delegate_->upSessionSendResult(*this, state, length, 0);
  }
}

void UploadSession::notifyWrite(UploadConnectionV2& c, int64_t written, int64_t total) {
  (void)c;
  // Write counts during the handshake are dropped.
  if (state_ == kUpSessionHandshaking || !delegate_) return;
  auto keep = shared_from_this();
  delegate_->upSessionWriteNum(*this, written, total);
}

void UploadSession::notifyData(UploadConnectionV2& c, const platform::Data& data) {
  (void)c;
  auto keep = shared_from_this();
  ksupLog(3, "[R:%d]notify data", isRedirect_ ? 1 : 0);
  // Until the handshake succeeds, incoming data is consumed as the handshake reply and not
  // forwarded.
  if (processHandshakeResp(data)) return;
  if (delegate_) delegate_->upSessionData(*this, data);
}

bool UploadSession::processHandshakeResp(const platform::Data& data) {
  // Once the session is successful, every reply goes through to the delegate untouched.
  if (state_ == kUpSessionSuccess) return false;
  const int r = isRedirect_ ? 1 : 0;
  // Any reply stops the handshake timer, even one that fails to decode.
  stopTimer();
  const int32_t redirect = asksRedirect() ? 1 : 0;
  auto resp = std::dynamic_pointer_cast<KSUploadHandShakeResp>(decodeHandShakePacket(data, redirect));
  if (!resp) {
    // The reply bytes are outside input: only their length goes to the log.
    ksupLog(0, "[R:%d]handshake decode error ipmodel:%s data:%zu bytes", r, ipModel_.description().c_str(), data.size());
    log_.traceFormat("[R:%d]handshakeTimeout ipmodel:%s data:%zu bytes", r, ipModel_.description().c_str(), data.size());
    sessionNotifyResult(kUpResultHandshakePacketError, std::nullopt, "握手包解包失败");
    return true;
  }
  log_.traceFormat("[R:%d]handshake ok:%s", r, ipModel_.description().c_str());
  ksupLog(2, "[R:%d]Upload 握手成功! model:%s", r, ipModel_.description().c_str());
  setState(kUpSessionSuccess);
  UpSessionInfo info;
  bool any = false;
  // Only the first address in the redirect list is used.
  if (resp->ipList && !resp->ipList->empty()) {
    const KSUpIpInfo& first = resp->ipList->front();
    ksupLog(2, "[R:%d]redirect ip:%s", r, first.ip.c_str());
    log_.traceFormat("[R:%d]redirect ip:%s,port:%d", r, first.ip.c_str(), first.port);
    KSUpIpInfo target;
    target.ip = first.ip;
    // The record carries the port as a signed 16-bit number: ports above 32767 arrive negative.
    target.port = first.port < 0 ? first.port + 65536 : first.port;
    target.protocol = first.protocol != 0 ? 1 : 0;
    target.ipType = 2;
    target.ipValue = 2;
    target.carrierType = KSUploadUtil::carrierType();
    info.redirectIpInfo = target;
    any = true;
  }
  // A session that connected by domain passes back the IP that the connection resolved, when it
  // has one.
  if (ipModel_.ip.empty() && !ipModel_.domain.empty()) {
    ksupLog(2, "update ipmodel:%s", ipModel_.description().c_str());
    if (connection_ && !connection_->domainIp.empty()) {
      info.domainIp = connection_->domainIp;
      any = true;
    }
  }
  // The info is only attached when a redirect or a domain IP was filled in. Otherwise it is
  // `nullopt`.
  sessionNotifyResult(kUpResultSuccess, any ? std::optional<UpSessionInfo>(info) : std::nullopt, "");
  return true;
}

void UploadSession::sessionNotifyResult(int32_t result, const std::optional<UpSessionInfo>& info,
                                        const std::string& msg) {
  const int r = isRedirect_ ? 1 : 0;
  log_.traceFormat("[R:%d]result:%d models:%s", r, result, ipModel_.description().c_str());
  ksupLog(2, "[R:%d]upSession result:%d! ipModel:%s", r, result, ipModel_.description().c_str());
  // After `cancel` or destruction `delegate_` is null, so the result is dropped.
  if (delegate_) delegate_->upSessionResult(*this, result, info, msg);
}

void UploadSession::stopTimer() {
  // The timer is invalidated before the reference is released, so a pending fire cannot run after
  // the stop.
  if (timer_) timer_->invalidate();
  timer_.reset();
}

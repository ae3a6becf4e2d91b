#include "KynSDK/RequestMgr/RequestMgr.h"

#include <vector>

#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynData.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "KynSDK/Protocol/RequestUtil.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/HeartBeatMgr.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Reachability.h"

namespace {
std::mutex gRequestMgrInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<RequestMgr>> gRequestMgrInstanceHolder;
constinit std::shared_ptr<RequestMgr>& gRequestMgrInstance = *gRequestMgrInstanceHolder;

bool networkReachable() {
  return platform::Reachability::networkStatus() != platform::Reachability::Status::NotReachable;
}

// A packet an earlier layer opened (with a fresh wrapper) comes out the same as opening it again
// with `wrapper` when that holds the same keys, starts from the current B2 key and expects the
// mode the packet came in (or none): the opening is then taken, and `wrapper` is left as opening
// it would have left it. False: the packet is opened again.
bool takeOpening(KynData::Opened& opened, const std::shared_ptr<KynPacketWrapper>& wrapper) {
  if (!opened.downstream || !opened.wrapper) return false;
  if (!wrapper) return true;  // opened with a fresh wrapper all the same
  const KynPacketWrapper& done = *opened.wrapper;
  if (wrapper->useOldB2Key() || wrapper->gtkey_b2() != done.gtkey_b2() || wrapper->gtkey_st() != done.gtkey_st() ||
      wrapper->gtkey_b2_old() != done.gtkey_b2_old())
    return false;
  if (wrapper->expectedEnc() && *wrapper->expectedEnc() != done.enc()) return false;
  wrapper->setVersion(done.version());
  wrapper->setEnc(done.enc());
  wrapper->setFlag(done.flag());
  wrapper->setEncryptKey(done.encryptKey());
  wrapper->setUseOldB2Key(done.useOldB2Key());
  wrapper->setHasOpened(done.hasOpened());
  return true;
}

bool streamedFor(const Request& request, const KynData& data) {
  return data.isTlvMode() && data.type() == KynData::kTypePacket && request.canRecvTLV();
}

// The packet opened as the request's reply (with `opened`, a copy of its wrapper): what the
// opening learnt becomes the request's, and a head that announces units opens the stream they
// belong to (a whole reply closes any). The head's flags are written in the clear and the server
// streams only to a request that asked for units: for any other, the head is a whole reply.
void takeReply(Request& request, const KynPacketWrapper& opened, const KynData& data) {
  *request.wrapper() = opened;
  if (streamedFor(request, data)) {
    request.acceptStream(data.streamId(), opened);
  } else {
    request.closeStream();
  }
}
}  // namespace

std::shared_ptr<RequestMgr> RequestMgr::sharedInstance() {
  std::lock_guard lock(gRequestMgrInstanceMutex);
  if (!gRequestMgrInstance) gRequestMgrInstance = std::make_shared<RequestMgr>();
  return gRequestMgrInstance;
}

void RequestMgr::resetForTesting() {
  std::lock_guard lock(gRequestMgrInstanceMutex);
  gRequestMgrInstance.reset();
}

template <typename F>
void RequestMgr::forEachRequest(F&& f) {
  // A request may remove itself while being told: walk a copy.
  std::vector<std::shared_ptr<Request>> live;
  {
    std::lock_guard lock(queueLock_);
    for (auto& [seq, request] : dictRequest_) live.push_back(request);
  }
  for (auto& request : live) f(*request);
}

void RequestMgr::enqueueRequest(const std::shared_ptr<Request>& request) {
  if (!request) return;
  if (!networkReachable() && request->requireConnection()) {
    KYN_LOG(0, "Request:{}, No network connection available.", request->command());
    request->onRequestFail(Request::kNoNetwork);
    postNetReachableNotification(false);
    return;
  }
  if (isLogOuting()) {
    KYN_LOG(0, "Request:{}, isLogOuting.", request->command());
    request->onRequestFail(Request::kLoggingOut);
    return;
  }
  pendingRequestCount();
  std::map<int32_t, std::shared_ptr<Request>> cancelled;
  {
    std::lock_guard lock(queueLock_);
    // They leave the table at once and are cancelled once each: the next admission does not
    // find them again.
    if (dictRequest_.size() > kMaxLiveRequests) cancelled.swap(dictRequest_);
  }
  if (!cancelled.empty()) {
    KYN_LOG(2, "{} live requests: all cancelled", cancelled.size());
    for (auto& [seq, live] : cancelled) live->cancelOnce();
  }
  runRequest(request);
}

void RequestMgr::runRequest(const std::shared_ptr<Request>& request) {
  if (!networkReachable() && request->requireConnection()) {
    KYN_LOG(0, "Request:{}, No network connection available.", request->command());
    request->onRequestFail(Request::kNoNetwork);
    postNetReachableNotification(false);
    return;
  }
  // Logged before the table is taken: the request thread looks requests up in it as their
  // packets go out and come back. The request starts under it, so that a cancel that finds it
  // there reaches the request thread after the start.
  KYN_LOG(3, "Begin Run request = {}, seqNo = {}", request->command(), request->seqNo());
  std::lock_guard lock(queueLock_);
  dictRequest_[request->seqNo()] = request;
  request->start();
}

void RequestMgr::removeRequest(int32_t seqNo) {
  std::shared_ptr<Request> removed;  // logged and let go outside the lock
  {
    std::lock_guard lock(queueLock_);
    auto it = dictRequest_.find(seqNo);
    if (it == dictRequest_.end()) return;
    removed = std::move(it->second);
    dictRequest_.erase(it);
  }
  KYN_LOG(3, "Remove request = {}, seqNo = {}", removed->command(), seqNo);
}

void RequestMgr::removeAllRequests() {
  KYN_LOG(3, "Remove ALL request!");
  std::map<int32_t, std::shared_ptr<Request>> cancelled;
  {
    std::lock_guard lock(queueLock_);
    cancelled.swap(dictRequest_);
  }
  for (auto& [seq, request] : cancelled) request->cancelOnce();
}

void RequestMgr::cancelRequest(int32_t seqNo) {
  std::shared_ptr<Request> request;
  {
    std::lock_guard lock(queueLock_);
    auto it = dictRequest_.find(seqNo);
    if (it == dictRequest_.end()) return;
    request = std::move(it->second);
    dictRequest_.erase(it);
  }
  request->cancelOnce();
}

std::shared_ptr<Request> RequestMgr::requestFor(int32_t seqNo) {
  std::lock_guard lock(queueLock_);
  auto it = dictRequest_.find(seqNo);
  return it == dictRequest_.end() ? nullptr : it->second;
}

int32_t RequestMgr::pendingRequestCount() {
  std::lock_guard lock(queueLock_);
  for (auto& [seq, request] : dictRequest_) {
    KYN_LOG(3, "Pending request cmd = {}, seqNo = {}\n", request->command(), seq);
  }
  return static_cast<int32_t>(dictRequest_.size());
}

void RequestMgr::postNetReachableNotification(bool reachable) {
  KynSessionMgr::postNetReachableNotification(reachable);
}

void RequestMgr::Notify(const std::shared_ptr<KynData>& data) {
  if (!data || data->data().empty()) {
    KYN_LOG(0, "Invalid data.");
    return;
  }
  std::unique_ptr<HXP_PROTOCAL::HxpDownstream> down;
  std::shared_ptr<Request> request;
  // The keys of a packet no request is waiting for: whatever mode it came in. Read only for such a
  // packet (a request's reply opens with the request's own).
  std::shared_ptr<KynPacketWrapper> unmatched;
  auto unmatchedWrapper = [&unmatched] {
    if (!unmatched) unmatched = std::make_shared<KynPacketWrapper>();
    return unmatched;
  };
  // Opened already when the heartbeat manager looked whether it was its reply.
  KynData::Opened opened = data->takeOpened();
  // The number in the packet's head, before one found in its body takes its place.
  const int32_t headSeqNo = data->seqno();
  // Opens a packet no request's keys are asked for (logged and dropped when it does not open).
  auto openUnmatched = [&] {
    down = takeOpening(opened, unmatchedWrapper())
               ? std::move(opened.downstream)
               : RequestUtil::sharedInstance()->unpackPacket(data->data(), unmatchedWrapper());
    if (!down) KYN_LOG(0, "unPack data error!");
    return down != nullptr;
  };
  {
    std::lock_guard lock(queueLock_);
    if (data->seqno() < 1) {
      if (!openUnmatched()) return;
      data->setSeqno(down->Seq);
      auto it = dictRequest_.find(down->Seq);
      if (it != dictRequest_.end()) {
        request = it->second;
        // Found by the number in its body, which anyone who read the request's head can write: it
        // is that request's reply only when it opens with the request's own keys and in its own
        // mode, as by the head's number. Opened on a copy of the request's wrapper, kept once taken.
        auto trial = std::make_shared<KynPacketWrapper>(*request->wrapper());
        down = RequestUtil::sharedInstance()->unpackPacket(data->data(), trial);
        if (!down) {
          KYN_LOG(0, "packet for seqNo {} (by its body) not in its request's keys and mode: dropped", data->seqno());
          return;
        }
        // A refusal of the ticket is taken only by the head's number.
        if (RequestUtil::isReloginCode(down->KynCode)) {
          KYN_LOG(0, "relogin code {} for seqNo {} found by its body only: dropped", down->KynCode, data->seqno());
          return;
        }
        takeReply(*request, *trial, *data);
      }
    } else {
      auto it = dictRequest_.find(data->seqno());
      if (it != dictRequest_.end()) request = it->second;
      if (request) {
        // A request's reply must open with its own keys and in its own mode: opened on a copy of
        // its wrapper, so that a packet that does not open (or is not its reply) changes nothing.
        auto trial = std::make_shared<KynPacketWrapper>(*request->wrapper());
        down = takeOpening(opened, trial) ? std::move(opened.downstream)
                                          : RequestUtil::sharedInstance()->unpackPacket(data->data(), trial);
        if (!down && RequestUtil::ticketRefusal(data->data(), data->seqno())) {
          // The server no longer knows the ticket the request went out under: the request fails
          // with every other one under the ticket, each once, and the app is told once per ticket.
          Request::performOnRequestThread([request] { request->failNeedingRelogin(); });
          NotifyTicketRefused();
          return;
        }
        if (!down) {
          KYN_LOG(0, "unPack data error! seqNo {}: not in its request's keys and mode, dropped", data->seqno());
          return;
        }
        // The head's number is written in the clear: a reply that names its request in its
        // opened body names this one, or it is another request's reply moved under this number.
        // Under the account's key a body naming no request (a push's) is no request's reply either.
        if (down->Seq != request->seqNo() && (down->Seq != 0 || kynEncIsKeyed(trial->enc()))) {
          KYN_LOG(0, "reply under seqNo {} names seqNo {} in its body: dropped", data->seqno(), down->Seq);
          return;
        }
        takeReply(*request, *trial, *data);
      } else if (!openUnmatched()) {
        return;
      }
    }
  }
  KYN_LOG(2, "Recv data: command = {}, tlvmode = {}, seqNo = {}, data len = {}", down->ServiceCmd,
          data->isTlvMode() ? 1 : 0, data->seqno(), data->data().size());
  if (request) {
    // A request whose outcome is decided hears nothing more.
    if (request->isDecided()) return;
    request->setHxpDownStream(std::move(down));
    request->setIsTlvMode(streamedFor(*request, *data));
    Request::performOnRequestThread([request, data] {
      if (!request->isDecided()) request->onReceivedData(data);
    });
    return;
  }
  // No request took it: it was opened with `unmatched`.
  if (!kynEncIsKeyed(unmatchedWrapper()->enc()) && RequestUtil::isReloginCode(down->KynCode)) {
    // No key protects it, so anyone on the path can make one: it is the server's word only as the
    // answer to the heartbeat this client sent and still waits for (a ticket the server no longer
    // knows), found by the number in its head as the server writes it: the body's number would be
    // anyone's who read the heartbeat's head.
    if (headSeqNo >= 1 && down->Seq == headSeqNo && HeartBeatMgr::instance()->takeTicketRefusal(headSeqNo)) {
      NotifyTicketRefused();
    } else {
      KYN_LOG(0, "plain relogin code answering nothing this client waits for (seqNo {}): dropped", data->seqno());
    }
    return;
  }
  const std::string command = down->ServiceCmd;
  UnsolicitedHandler handler;
  {
    std::lock_guard lock(queueLock_);
    auto it = handlers_.find(command);
    if (it != handlers_.end()) handler = it->second;
  }
  if (command == "kyn.push") {
    KYN_LOG(2, "Received business push .");
  } else if (command == "kyn.logcontrol") {
    KYN_LOG(2, "Received log control push.");
  } else if (command == "kyn.logupload") {
    KYN_LOG(2, "Received log upload request from server.");
  } else {
    KYN_LOG(0, "Unrecognized packet: cmd = {}, seqNo = {}", command, data->seqno());
    return;
  }
  // The uin and the command are the packet's own word: only the account's key proves it came
  // from the server.
  if (!kynEncIsKeyed(unmatched->enc())) {
    KYN_LOG(0, "{} not enciphered under the account's key (mode {}, {} bytes): dropped", command, unmatched->enc(),
            data->data().size());
    return;
  }
  if ((command == "kyn.logcontrol" || command == "kyn.logupload") && down->BusiBuff.empty()) {
    KYN_LOG(0, "NULL data received!");
    return;
  }
  if (handler) handler(std::move(down));
}

void RequestMgr::NotifyTLV(const std::shared_ptr<KynData>& data) {
  if (!data || data->data().empty()) {
    KYN_LOG(0, "Invalid TLV data.");
    return;
  }
  auto request = requestFor(data->seqno());
  if (!request) {
    KYN_LOG(0, "Unrecognized tlv packet: seqNo = {}", data->seqno());
    return;
  }
  // Found by the number of the head it followed: it is part of the request's reply only when the
  // request took that head (opened with its own keys and in its own mode).
  if (!request->streamWrapper(data->streamId())) {
    KYN_LOG(0, "tlv packet No.{} for seqNo {} follows no head the request took: dropped", data->tlvIndex(),
            data->seqno());
    return;
  }
  Request::performOnRequestThread([request, data] {
    if (!request->isDecided()) request->onReceivedTLV(data);
  });
}

void RequestMgr::NotifySendResultState(int32_t state, int32_t length, int64_t tag) {
  auto request = requestFor(static_cast<int32_t>(tag));
  KYN_LOG(2, "request is {}, tag = {} result:{}", request ? request->command() : std::string("(null)"), tag, state);
  if (request) request->Notify(state, length, tag);
}

void RequestMgr::NotifyDisconnect() {
  KYN_LOG(2, "NotifyDisconnect 链接断掉");
  forEachRequest([](Request& r) { r.NotifyDisconnect(); });
}

void RequestMgr::NotifyOpenSessionError() {
  KYN_LOG(2, "NotifyOpenSessionError 创建session都失败了");
  forEachRequest([](Request& r) { r.NotifyOpenSessionError(); });
}

void RequestMgr::updateRequestTimer() {
  KYN_LOG(2, "更新请求超时时间");
  forEachRequest([](Request& r) { r.updateRequestTimer(); });
}

void RequestMgr::NotifyTicketRefused() {
  const KynLoginKeys keys = KynLoginKeys::current();
  if (!keys.b2 || keys.b2->empty()) return;
  if (RequestUtil::isRefusedTicket(keys.b2)) {
    KYN_LOG(2, "the server refused the account's ticket again");
    return;
  }
  // Remembered: handshakes go out without it from now on, so that a session opens for the login.
  RequestUtil::noteRefusedTicket(*keys.b2);
  KYN_LOG(0, "NotifyTicketRefused: the server no longer knows the account's ticket, the account logs in again");
  forEachRequest([](Request& r) {
    if (r.requireLogin()) r.failNeedingRelogin();
  });
  Request::postReloginEvent();
}

void RequestMgr::NotifyThreadException() {
  KYN_LOG(0, "NotifyThreadException");
  // Each live request's -808 is decided here, before the successor's hand-over can act on it.
  forEachRequest([](Request& r) { r.NotifyThreadException(); });
  // The thread that takes the failed one's place opens the sessions again before it runs anything
  // else: made now, so that the long connection comes back without waiting for a request.
  Request::threadForRequest();
}

void RequestMgr::NotifyLoginOut() {
  KYN_LOG(2, "NotifyLoginOut, clearAllSessionHashID");
  Request::performOnRequestThread([] { KynSessionMgr::instance()->clearAllSessionHashID(); });
}

bool RequestMgr::isLogOuting() const {
  std::lock_guard lock(queueLock_);
  return isLogOuting_;
}

void RequestMgr::setIsLogOuting(bool v) {
  std::lock_guard lock(queueLock_);
  isLogOuting_ = v;
}

void RequestMgr::setUnsolicitedHandler(const std::string& command, UnsolicitedHandler handler) {
  std::lock_guard lock(queueLock_);
  handlers_[command] = std::move(handler);
}

void RequestMgr::handleUnsolicited(const std::string& command,
                                   std::unique_ptr<HXP_PROTOCAL::HxpDownstream> downstream) {
  UnsolicitedHandler handler;
  {
    std::lock_guard lock(queueLock_);
    auto it = handlers_.find(command);
    if (it != handlers_.end()) handler = it->second;
  }
  if (handler) handler(std::move(downstream));
}

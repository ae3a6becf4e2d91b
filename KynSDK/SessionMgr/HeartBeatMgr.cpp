/*
 * Sends a heartbeat packet through the session manager on a repeating timer and matches each
 * heartbeat reply to the heartbeat it answers. performHeartBeat sends only for an account that
 * holds a B2 ticket. It records the packet's sequence number and mode, then starts a one-shot
 * reply timer whose expiry logs a time-out. processHeartbeatResp unpacks every packet it is given
 * and hands non-heartbeat packets back already opened. A heartbeat reply is matched first against
 * the bounded list of earlier unanswered heartbeats, then against the last one sent. awaitedSeqNo_
 * lasts only as long as the reply timer, while unansweredSeqNo_ outlives the time-out so that a
 * slow reply is still taken.
 */
#include "KynSDK/SessionMgr/HeartBeatMgr.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HxpKeys.h"
#include "Brio/uvo/UniAttribute.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/CHxpCompressCli.h"
#include "KynSDK/Protocol/KynData.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "KynSDK/Protocol/RequestUtil.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/SessionMgr/KynSessionRequestLayer.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Timer.h"

namespace {
std::mutex gHeartBeatMgrInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<HeartBeatMgr>> gHeartBeatMgrInstanceHolder;
// The reference is bound at static initialization, so instance() reads and assigns the held
// shared_ptr directly, with no dependence on initialization order.
constinit std::shared_ptr<HeartBeatMgr>& gHeartBeatMgrInstance = *gHeartBeatMgrInstanceHolder;
}  // namespace

std::shared_ptr<HeartBeatMgr> HeartBeatMgr::instance() {
  std::lock_guard lock(gHeartBeatMgrInstanceMutex);
  // Built lazily under the mutex, so concurrent first callers all receive the same object.
  if (!gHeartBeatMgrInstance) gHeartBeatMgrInstance = std::make_shared<HeartBeatMgr>();
  return gHeartBeatMgrInstance;
}

void HeartBeatMgr::resetForTesting() {
  std::shared_ptr<HeartBeatMgr> old;
  {
    std::lock_guard lock(gHeartBeatMgrInstanceMutex);
    // The pointer is moved out under the lock, so the next instance() builds a fresh object; stop
    // runs after the mutex is released.
    old = std::move(gHeartBeatMgrInstance);
  }
  if (old) old->stop();
}

HeartBeatMgr::HeartBeatMgr() = default;

HeartBeatMgr::~HeartBeatMgr() {
  stop();
}

int32_t HeartBeatMgr::interval() {
  auto parameters = DataStore::sharedInstance()->commonParm();
  const int32_t seconds = parameters ? parameters->heartbeatTime() : 0;
  // A missing parameter set reads as 0, and any value below 1 falls back: heartbeatTime 0 gives
  // 180, 30 gives 30.
  return seconds >= 1 ? seconds : kDefaultInterval;
}

int32_t HeartBeatMgr::replyTimeout() {
  auto parameters = DataStore::sharedInstance()->commonParm();
  const int32_t seconds = parameters ? parameters->heartbeatTimeout() : 0;
  // Same rule for the reply wait: -5 or a missing parameter set gives 60.
  return seconds >= 1 ? seconds : kDefaultTimeout;
}

// ---- timers ----

void HeartBeatMgr::start() {
  startTimer();
}

void HeartBeatMgr::stop() {
  stopReqTimer();
  stopTimer();
  // With both numbers and the earlier list cleared, a reply that arrives after stop matches
  // nothing and is dropped at the unanswered check.
  unansweredSeqNo_ = 0;
  earlierUnanswered_.clear();
}

void HeartBeatMgr::startTimer() {
  // The old timer is stopped first, so calling start again never leaves two repeating timers.
  stopTimer();
  std::weak_ptr<HeartBeatMgr> weak = weak_from_this();
  // interval() is read once per scheduling, so a changed heartbeatTime applies only from the next
  // start; the weak capture keeps the timer from holding the manager alive.
  timer_ = platform::Timer::scheduledSeconds(interval(), true, [weak] {
    if (auto self = weak.lock()) self->performHeartBeat();
  });
}

void HeartBeatMgr::stopTimer() {
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
}

void HeartBeatMgr::startReqTimer() {
  stopReqTimer();
  std::weak_ptr<HeartBeatMgr> weak = weak_from_this();
  reqTimer_ = platform::Timer::scheduledSeconds(replyTimeout(), false, [weak] {
    if (auto self = weak.lock()) self->heartbeatTimeout();
  });
}

void HeartBeatMgr::stopReqTimer() {
  // Zeroed even when no timer runs; after a time-out this is what keeps takeTicketRefusal from
  // matching that heartbeat.
  awaitedSeqNo_ = 0;
  if (reqTimer_) {
    reqTimer_->invalidate();
    reqTimer_.reset();
  }
}

// ---- sending ----

void HeartBeatMgr::performHeartBeat() {
  auto layer = KynSessionRequestLayer::current();
  if (!layer->curAccount()) {
    KYN_LOG(2, "performHeartBeat 当前没有登录帐号，不发心跳");
    return;
  }
  if (!layer->holdsB2()) {
    KYN_LOG(2, "performHeartBeat 帐号还没有B2票据（登录中），不发心跳");
    return;
  }
  KYN_LOG(2, "performHeartBeat request");
  auto packet = layer->createHeartbeatPacket();
  if (!packet || packet->data.empty()) {
    KYN_LOG(0, "心跳包打包失败");
    return;
  }
  // The log timing starts before the send is attempted.
  log_.start();
  if (KynSessionMgr::instance()->trySend(packet->data, packet->seqNo)) {
    // The previous unanswered heartbeat, even one whose wait timed out, moves to the earlier list
    // with its mode; a fifth entry pushes out the oldest.
    if (unansweredSeqNo_ != 0) {
      earlierUnanswered_.push_back(Earlier{unansweredSeqNo_, heartbeatEnc_});
      if (earlierUnanswered_.size() > kMaxEarlierHeartbeats) earlierUnanswered_.pop_front();
    }
    heartbeatEnc_ = packet->enc;
    // startReqTimer zeroes awaitedSeqNo_ through stopReqTimer, so the number has to be set after
    // it, as done next.
    startReqTimer();
    awaitedSeqNo_ = packet->seqNo;
    unansweredSeqNo_ = packet->seqNo;
  }
}

void HeartBeatMgr::heartbeatTimeout() {
  stopReqTimer();
  log_.timeout();
}

// ---- receiving ----

bool HeartBeatMgr::processHeartbeatResp(const std::shared_ptr<KynData>& data) {
  if (!data) return false;
  auto wrapper = std::make_shared<KynPacketWrapper>();
  // Fills the wrapper with the packet's mode; a null result means the packet could not be read.
  auto downstream = RequestUtil::sharedInstance()->unpackPacket(data->data(), wrapper);
  if (!downstream) {
    const auto& bytes = data->data();
    // A 2000-byte packet logs only its first 512 bytes.
    const size_t shown = std::min(bytes.size(), kLoggedBytes);
    KYN_LOG(0, "unPack data error! seqno {}, data len {}, data:{}", data->seqno(), bytes.size(),
            platform::hexString(platform::ByteView(bytes.data(), shown)));
    return false;
  }
  if (downstream->ServiceCmd != "kyn.heartbeat") {
    // Opened once: the request layer takes it from here.
    data->keepOpened(KynData::Opened{std::move(downstream), std::move(wrapper)});
    return false;
  }
  // The answer to the heartbeat sent last, named in its head (or, with no number there, in its
  // body) and in its body when that names one, taken once: a replay of an earlier reply, or of
  // this one, changes nothing.
  const int64_t bodySeqNo = downstream->Seq;
  // Head number 0 with body 42 gives 42; head 42 with body 43 gives 42, and the body check below
  // then rejects it.
  const int64_t named = data->seqno() != 0 ? data->seqno() : bodySeqNo;
  if (takeLateAnswer(named, bodySeqNo, *wrapper, downstream)) return true;
  // With 42 unanswered: head 42 and body 0 is taken; head 41 is dropped; head 42 with body 41 is
  // dropped. A replay after a taken reply meets unanswered 0 and is dropped.
  if (unansweredSeqNo_ == 0 || named != unansweredSeqNo_ || (bodySeqNo != 0 && bodySeqNo != unansweredSeqNo_)) {
    KYN_LOG(0,
            "heartbeat reply for seqNo {} (body {}) answers no heartbeat waiting for its reply (last sent {}): dropped",
            data->seqno(), bodySeqNo, unansweredSeqNo_);
    return true;
  }
  // Still returns true: the packet is consumed, only ignored.
  if (wrapper->enc() != heartbeatEnc_) {
    KYN_LOG(0, "heartbeat reply in mode {}, its request went out in mode {}: dropped", wrapper->enc(), heartbeatEnc_);
    return true;
  }
  KYN_LOG(2, "processHeartbeatResp");
  // Cleared before the work below, so a replay of this reply fails the check above.
  unansweredSeqNo_ = 0;
  stopReqTimer();
  log_.success();
  notifyHeartBeatOkEvent();
  // The OK event and log success happen in any mode; configuration and push wait for a keyed mode.
  if (!kynEncIsKeyed(wrapper->enc())) {
    KYN_LOG(0, "heartbeat reply not enciphered under the account's key: its configuration and push are ignored");
    return true;
  }
  processHeartbeatExtraData(downstream->Extra);
  if (!downstream->BusiBuff.empty()) KynSessionRequestLayer::current()->handlePush(std::move(downstream));
  return true;
}

bool HeartBeatMgr::takeLateAnswer(int64_t named, int64_t bodySeqNo, const KynPacketWrapper& wrapper,
                                  std::unique_ptr<HXP_PROTOCAL::HxpDownstream>& downstream) {
  auto earlier = std::find_if(earlierUnanswered_.begin(), earlierUnanswered_.end(),
                              [&](const Earlier& e) { return e.seqNo == named; });
  // False when no earlier entry matches or the body names a different number; the caller then
  // tries the latest heartbeat.
  if (earlier == earlierUnanswered_.end() || (bodySeqNo != 0 && bodySeqNo != earlier->seqNo)) return false;
  // Only a reply that opened under the account's key, in its heartbeat's own mode, is the server's.
  if (wrapper.enc() != earlier->enc || !kynEncIsKeyed(wrapper.enc())) {
    KYN_LOG(0, "late heartbeat reply for seqNo {} in mode {} (sent in mode {}): dropped", named, wrapper.enc(),
            earlier->enc);
    return true;
  }
  // Heard once: it answers neither that heartbeat's wait (long over) nor the newer one's.
  earlierUnanswered_.erase(earlier);
  KYN_LOG(2, "late heartbeat reply for seqNo {}: its push is taken", named);
  if (!downstream->BusiBuff.empty()) KynSessionRequestLayer::current()->handlePush(std::move(downstream));
  return true;
}

bool HeartBeatMgr::takeTicketRefusal(int64_t seqNo) {
  // 0 never matches, since awaitedSeqNo_ is 0 while no reply wait runs.
  if (seqNo == 0 || seqNo != awaitedSeqNo_) return false;
  KYN_LOG(0, "heartbeat seqNo {} answered with a relogin code", seqNo);
  // Unlike a normal reply, this needs the wait still running, and it also clears the unanswered
  // number, so a later reply to that heartbeat is dropped.
  unansweredSeqNo_ = 0;
  stopReqTimer();
  return true;
}

void HeartBeatMgr::notifyHeartBeatOkEvent() {
  // The delegate is held weakly: nothing happens when none is set or it has been released.
  if (auto d = delegate_.lock()) d->didHeartBeatEvent();
}

void HeartBeatMgr::processHeartbeatExtraData(const std::vector<char>& extra) {
  if (auto rsp = readConfiguration(extra)) processHBConfigRsp(*rsp);
}

std::optional<HXP_PROTOCAL::mobile_get_config_rsp> HeartBeatMgr::readConfiguration(const std::vector<char>& extra) {
  if (extra.empty()) return std::nullopt;
  try {
    uvo::UniAttribute<> attributes;
    attributes.decode(extra);
    HXP_PROTOCAL::mobile_get_config_rsp rsp;
    // A reply that carries no configuration (the server has none for this heartbeat) is the
    // usual case, not a decoding error.
    if (!attributes.containsKey(HxpKeys::kConfInfoRsp)) return std::nullopt;
    if (!attributes.containsKey(HxpKeys::kConfInfoRspLen)) {
      KYN_LOG(0, "heartbeat mobile_get_config_rsp: 待废弃的老逻辑!!!");
      // Without a length key, the value is decoded directly as the typed response.
      attributes.get(HxpKeys::kConfInfoRsp, rsp);
      return rsp;
    }
    int32_t length = 0;
    attributes.get(HxpKeys::kConfInfoRspLen, length);
    std::vector<char> bytes;
    attributes.get(HxpKeys::kConfInfoRsp, bytes);
    // A length of 0 or less means the bytes are used as read; if inflation fails they stay
    // compressed, and UnpackUvo's error is logged below when it fails.
    if (length > 0) uncompressConfBuffer(bytes, length);
    if (bytes.empty()) return std::nullopt;
    const int32_t ret = UnpackUvo(bytes.data(), static_cast<int32_t>(bytes.size()), rsp);
    if (ret < 0) {
      KYN_LOG(0, "UnpackUvo<HXP_PROTOCAL::mobile_get_config_rsp> error ret:{}", ret);
      return std::nullopt;
    }
    return rsp;
  } catch (const std::exception& e) {
    KYN_LOG(0, "processHeartbeatExtraData: decode HeartbeatExtraData error:{}", e.what());
    return std::nullopt;
  }
}

void HeartBeatMgr::uncompressConfBuffer(std::vector<char>& bytes, int32_t uncompressLen) {
  if (uncompressLen <= 0 || bytes.empty()) return;
  // The length comes from the peer: nothing larger than any packet body may be asked for.
  if (static_cast<uint32_t>(uncompressLen) > kKynMaxInflatedLength) {
    KYN_LOG(0, "Uncompress error : {}, uncompresslen {}", -1, uncompressLen);
    return;
  }
  std::vector<uint8_t> out;
  KYN::CHxpCompressCli compressor;
  const int ret = compressor.Uncompress(0xA, reinterpret_cast<const uint8_t*>(bytes.data()),
                                        static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(uncompressLen), out);
  // An empty result counts as a failure, leaving the input untouched.
  if (ret != 0 || out.empty()) {
    KYN_LOG(0, "Uncompress error : {}, uncompresslen {}", ret, out.size());
    return;
  }
  bytes.assign(out.begin(), out.end());
}

void HeartBeatMgr::processHBConfigRsp(const HXP_PROTOCAL::mobile_get_config_rsp& rsp) {
  platform::Value config = platform::Value::emptyDictionary();
  // An empty cookie keeps the stored one.
  if (!rsp.Cookie.empty()) {
    KYN_LOG(2, "recv config cookie:{}", rsp.Cookie);
    DataStore::sharedInstance()->setConfigCookie(rsp.Cookie);
  }
  for (const auto& [key, value] : rsp.Config) {
    KYN_LOG(2, "[config] key = {}", key);
    // Keys with empty values are logged but left out of the dictionary.
    if (value.empty()) continue;
    config.set(key, platform::Data(value.begin(), value.end()));
  }
  // Reported with result 0 even when every value was empty and the dictionary is empty.
  ConfigHandler::sharedInstance()->getConfigSuccess(0, config);
}

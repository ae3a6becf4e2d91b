#pragma once
// HeartBeatMgr: keeps the long connection alive and measured. Every heartbeat interval
// (heartbeatTime, 180 s when not set) it sends one "kyn.heartbeat" packet on the session
// manager's usable session and waits heartbeatTimeout (60 s when not set) for the reply, reporting
// the reply time ("kyn.internal.heartbeat", 0) or the time-out (-601). A reply may carry a push
// (handed to the push channel) and the server configuration (handed to the configuration
// handler).
//
// A heartbeat reply is taken only as the answer to the heartbeat sent last (its number in the
// reply's head, or in its body when the head has none, and in its body when the body names one),
// once, even after its time-out; any other is taken and dropped, except that the answer to an
// earlier heartbeat this client sent and has not heard answered (a late answer, after a newer
// heartbeat went out) still brings its push, once: it answers neither heartbeat, and its
// configuration is not taken. The push and the configuration are taken only from a reply in the
// heartbeat's own encryption mode when that mode is enciphered under the account's key; a
// heartbeat reply in another mode is taken and dropped.
//
// A process-wide object (instance()) driven by the session manager on its thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "Brio/hxp/HXP_PROTOCAL.h"
#include "KynSDK/Protocol/HeartbeatLog.h"

namespace platform {
class Timer;
}

class KynData;
class KynPacketWrapper;

// Told of every heartbeat reply (informal: nothing in the system registers one).
class HeartBeatDelegate {
 public:
  virtual ~HeartBeatDelegate() = default;
  virtual void didHeartBeatEvent() {}
};

class HeartBeatMgr : public std::enable_shared_from_this<HeartBeatMgr> {
 public:
  static constexpr int32_t kDefaultInterval = 180;
  static constexpr int32_t kDefaultTimeout = 60;
  // Bytes of an unreadable reply written to the log.
  static constexpr size_t kLoggedBytes = 512;

  static std::shared_ptr<HeartBeatMgr> instance();
  static void resetForTesting();

  HeartBeatMgr();
  ~HeartBeatMgr();
  HeartBeatMgr(const HeartBeatMgr&) = delete;
  HeartBeatMgr& operator=(const HeartBeatMgr&) = delete;

  // (Re)starts the repeating heartbeat timer.
  // Earlier heartbeats still waiting for their late answer's push.
  static constexpr size_t kMaxEarlierHeartbeats = 4;

  void start();
  void stop();
  void performHeartBeat();
  // YES when the packet was a heartbeat reply and has been taken.
  bool processHeartbeatResp(const std::shared_ptr<KynData>& data);
  // YES when seqNo is the heartbeat sent last and still waiting for its reply, whose wait then
  // ends: a plain relogin code answering it is the server's word on the account's ticket.
  bool takeTicketRefusal(int64_t seqNo);
  // YES when the reply names an earlier heartbeat still unanswered (taken then: its push, when it
  // opened under the account's key in that heartbeat's mode).
  bool takeLateAnswer(int64_t named, int64_t bodySeqNo, const KynPacketWrapper& wrapper,
                      std::unique_ptr<HXP_PROTOCAL::HxpDownstream>& downstream);

  std::shared_ptr<HeartBeatDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<HeartBeatDelegate> delegate) { delegate_ = std::move(delegate); }
  HeartbeatLog& log() { return log_; }

  // ---- steps ----
  void startTimer();
  void stopTimer();
  void startReqTimer();
  void stopReqTimer();
  void heartbeatTimeout();
  void processHeartbeatExtraData(const std::vector<char>& extra);
  // The configuration answer an extra-data set carries ("conf_info_rsp" typed, or bare bytes
  // inflated first when "conf_info_rsp_len" is above 0); none, logged, when there is none or it
  // cannot be read.
  static std::optional<HXP_PROTOCAL::mobile_get_config_rsp> readConfiguration(const std::vector<char>& extra);
  // Inflates the bytes in place into exactly the announced length (capped); unchanged on failure.
  static void uncompressConfBuffer(std::vector<char>& bytes, int32_t uncompressLen);
  void processHBConfigRsp(const HXP_PROTOCAL::mobile_get_config_rsp& rsp);
  void notifyHeartBeatOkEvent();

  static int32_t interval();
  static int32_t replyTimeout();
  const std::shared_ptr<platform::Timer>& timer() const { return timer_; }
  const std::shared_ptr<platform::Timer>& reqTimer() const { return reqTimer_; }

 private:
  std::shared_ptr<platform::Timer> timer_;
  std::shared_ptr<platform::Timer> reqTimer_;
  HeartbeatLog log_;
  std::weak_ptr<HeartBeatDelegate> delegate_;
  // The mode the last heartbeat went out under.
  uint8_t heartbeatEnc_ = 1;
  // The sequence number of the heartbeat waiting for its reply (0: none waits).
  int64_t awaitedSeqNo_ = 0;
  // The heartbeat sent last whose reply has not been taken, its time-out notwithstanding (0: none).
  int64_t unansweredSeqNo_ = 0;
  // Heartbeats sent before it and not heard answered (number and mode), the latest
  // kMaxEarlierHeartbeats: a late answer to one of them still brings its push.
  struct Earlier {
    int64_t seqNo;
    uint8_t enc;
  };
  std::deque<Earlier> earlierUnanswered_;
};

#pragma once
// KynSessionMgr: owns the long connection of the network service. It opens sessions in parallel
// on the candidate addresses of the foreground address strategy, keeps the ones that succeed
// ordered by priority (TCP 10 before HTTP 5), cancels the attempts a success makes pointless,
// follows server redirects, sends every packet on the first usable session, reopens when the
// network changes or an open session drops, and gives up (resetting the strategy) when no
// candidate is left. Its state (0 none, 1 opening, 2 available) is announced with
// kStateChangedNotification at every change.
//
// When a round ends without any session while requests wait, the next round starts after a
// back-off (kFirstRetryDelay, doubling up to kMaxRetryDelay) instead of at once; a success or a
// network change starts the back-off afresh.
//
// A process-wide object (instance()), running on the thread that created it (the
// "RequestThread"), where the sessions, the reachability watcher and the timers deliver.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/Protocol/SessionMgrLog.h"
#include "KynSDK/SessionMgr/KynSessionDelegate.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace platform {
class Timer;
}

class IPInfoModel;
class KynReachability;
class KynSession;
class RequestDataPacker;

class KynSessionMgr : public KynSessionDelegate,
                      public platform::ValueObject,
                      public std::enable_shared_from_this<KynSessionMgr> {
 public:
  static constexpr const char* kStateChangedNotification = "KYNKVODataUpdateMsgNotify";
  static constexpr const char* kNetReachableNotification = "kKynNetReachableNotify";
  enum State : int32_t { kStateNone = 0, kStateOpening = 1, kStateAvailable = 2 };
  static constexpr double kFirstRetryDelay = 2.0;
  static constexpr double kMaxRetryDelay = 64.0;

  // The manager, created on first use (its watcher starts on the calling thread's run loop).
  static std::shared_ptr<KynSessionMgr> instance();
  // Cancels every session and timer of the manager and forgets it.
  static void resetForTesting();
  // On a request thread that replaces one given up (which no longer runs): the manager's
  // sessions, timers and reachability watcher were served by the old thread's loop; they are
  // closed and opened again on the calling thread's loop, as after a reset. The heartbeat stops
  // until a session opens here. Nothing is made when there is no manager yet.
  static void takeOverOnCurrentThread();

  KynSessionMgr();
  ~KynSessionMgr() override;
  KynSessionMgr(const KynSessionMgr&) = delete;
  KynSessionMgr& operator=(const KynSessionMgr&) = delete;

  // ---- the facade and the request layer ----
  void start();
  void clear();
  void reset();
  int32_t state() const { return state_; }
  void send(const platform::Data& bytes, int64_t tag);
  void sendWithPacker(RequestDataPacker& packer, int64_t tag);
  bool trySend(const platform::Data& bytes, int64_t tag);
  void checkSession();
  bool hasValidSession() const;
  std::shared_ptr<KynSession> currentSession() const;
  static std::shared_ptr<KynSession> avaiableSession(const std::shared_ptr<KynSession>& session);
  // A fresh connection to the current session's address takes over when it opens.
  void renewCurSession();
  void redirectSession(const std::shared_ptr<KynSession>& session, const std::shared_ptr<IPInfoModel>& model);
  // A follower opened: it takes the place of the session it replaces, which closes its connection
  // after a grace time and is then let go (a chain of every session ever replaced would keep each
  // one's connection and buffers for as long as the account stays signed in).
  void retireReplacedSession(const std::shared_ptr<KynSession>& follower);
  // Replaced sessions still within their grace time.
  size_t retiredSessionCount() const { return retired_.size(); }
  void clearAllSessionHashID();
  // Posts kNetReachableNotification {"isReachable": reachable} on the main queue.
  static void postNetReachableNotification(bool reachable);
  bool isDBTest() const;

  // ---- steps ----
  void runSession();
  void runNextSession();
  void runSessionFail();
  void clearSession();
  void reInitSession();
  void insertSession(const std::shared_ptr<KynSession>& session);
  void cancelNotFinish();
  void cancelNotFinishHttp();
  void cancelOtherSession(const std::shared_ptr<KynSession>& session);
  void processSession(const std::shared_ptr<KynSession>& session, const KynSessionInfo& info);
  void processSessionSuccess(const std::shared_ptr<KynSession>& session, const KynSessionInfo& info);
  void processSessionError(const std::shared_ptr<KynSession>& session, int32_t result, const KynSessionInfo& info,
                           const std::optional<std::string>& msg);
  void reachabilityChanged();

  // ---- KynSessionDelegate ----
  void kynSessionResult(KynSession& session, int32_t result, const KynSessionInfo& info,
                        const std::optional<std::string>& msg) override;
  void kynSessionKynData(KynSession& session, const std::shared_ptr<KynData>& data) override;
  // The attempt heard only packets that do not open: the next candidates go out at once, the
  // attempt itself goes on (its address is failed only by its own result).
  void kynSessionStalled(KynSession& session) override;
  void kynSessionEvent(KynSession& session, int32_t event, int32_t code, const std::string& msg) override;
  void kynSessionSendResult(KynSession& session, int32_t state, int32_t length, int64_t tag) override;

  // ---- fields ----
  const std::vector<std::shared_ptr<KynSession>>& sessions() const { return sessions_; }
  SessionMgrLog& log() { return *log_; }
  const std::optional<std::string>& carrierType() const { return carrierType_; }
  void setCarrierType(std::optional<std::string> v) { carrierType_ = std::move(v); }
  const std::shared_ptr<KynReachability>& reach() const { return reach_; }
  // Rounds that ended without a session since the last success or network change.
  int32_t failedRounds() const { return failedRounds_; }
  // The delay before the next round, while one is scheduled.
  std::optional<double> pendingRetryDelay() const {
    return retryTimer_ ? std::optional<double>(retryDelay_) : std::nullopt;
  }

  std::string className() const override { return "KynSessionMgr"; }

 private:
  void setState(int32_t state);
  bool isReachable() const;
  std::shared_ptr<KynSession> sharedSession(KynSession& session) const;
  void removeSession(const KynSession* session);
  void scheduleRetry();
  void cancelRetry();
  void shutDown();

  void dropClosedRetiredSessions();
  void cancelRetiredSessions();

  std::vector<std::shared_ptr<KynSession>> sessions_;
  // Replaced sessions whose connections may still bring replies; kept until they close.
  std::vector<std::shared_ptr<KynSession>> retired_;
  int32_t state_ = kStateNone;
  std::shared_ptr<KynReachability> reach_;
  platform::NotificationCenter::ObserverToken reachObserver_;
  std::unique_ptr<SessionMgrLog> log_;
  std::optional<std::string> carrierType_;
  std::shared_ptr<platform::Timer> retryTimer_;
  double retryDelay_ = 0;
  int32_t failedRounds_ = 0;
  // Handshakes refused for the account's ticket since the last success.
  int32_t ticketRefusedRounds_ = 0;
};

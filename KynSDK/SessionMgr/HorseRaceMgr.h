#pragma once
// HorseRaceMgr: the background address race ("[后台跑马]"). While the app is in the background and
// the service is idle, it refreshes the remembered latest address of the current network: it
// rebuilds the background strategy's lists (without the remembered addresses), opens sessions on
// the candidates as the session manager would, and lets the first success of each transport store
// its address as the new latest address; each success cancels the other sessions of its
// transport. A race is due once per interval and network (updateLastIpInterval hours, 168 by
// default; noneTcpLastInterval, 6, while only HTTP has a latest address); the time of the last
// race that found an address is stored per network ("lastIpUpdateTime__<apn>" on a carrier
// network, "lastIpUpdateTime_<bssid>" on Wi-Fi).
//
// A process-wide object (instance()) on the thread that created it, where its sessions, its
// delayed checks and the reachability notifications deliver.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/SessionMgr/KynSessionDelegate.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {
class RunLoop;
class Timer;
}  // namespace platform

class KynSession;

class HorseRaceMgr : public KynSessionDelegate, public std::enable_shared_from_this<HorseRaceMgr> {
 public:
  static constexpr double kIdleCheckDelay = 5.0;

  static std::shared_ptr<HorseRaceMgr> instance();
  static void resetForTesting();
  // On a request thread that replaces one given up: the race's sessions and idle check were
  // served by the old thread's loop; they are dropped (the next move to the background races
  // again) and the application state is handled on the calling thread's loop from now on.
  static void takeOverOnCurrentThread();

  HorseRaceMgr();
  ~HorseRaceMgr() override;
  HorseRaceMgr(const HorseRaceMgr&) = delete;
  HorseRaceMgr& operator=(const HorseRaceMgr&) = delete;

  // The facade's application state: 1 entered the background, 0 the foreground. Marks the
  // runtime store and performs background / foreground on the race's thread.
  void setApplicationState(int32_t state);
  void background();
  void foreground();
  void bgApnChanged();

  // ---- the due test ----
  bool shouldRunSession();
  int32_t getCheckSeconds();
  bool isLastIpException();
  std::optional<std::string> lastUpdateTimeKey();
  bool isIdle();
  // Starts the race when idle (answers YES); otherwise checks again after kIdleCheckDelay.
  bool idleCheckToRun();

  // ---- the race ----
  void start();
  void stop();
  void runNextSession();
  void insertSession(const std::shared_ptr<KynSession>& session);
  void clearSession();
  void finishRunSession();
  void cancelCurrentSession(const std::shared_ptr<KynSession>& session);
  void cancelProtocolSession(int32_t protocol);
  void cancelNotFinish();
  void processSessionSuccess(const std::shared_ptr<KynSession>& session, const KynSessionInfo& info);
  void processSessionError(const std::shared_ptr<KynSession>& session, int32_t result,
                           const std::optional<std::string>& msg);
  // A reachability change (0 not reachable, 1 mobile, 2 Wi-Fi).
  void reachabilityChanged(int32_t status);

  // ---- KynSessionDelegate ----
  void kynSessionResult(KynSession& session, int32_t result, const KynSessionInfo& info,
                        const std::optional<std::string>& msg) override;
  void kynSessionKynData(KynSession& session, const std::shared_ptr<KynData>& data) override;
  // The attempt heard only packets that do not open: the next candidates go out at once, the
  // attempt itself goes on (its address is failed only by its own result).
  void kynSessionStalled(KynSession& session) override;
  void kynSessionEvent(KynSession& session, int32_t event, int32_t code, const std::string& msg) override;
  void kynSessionSendResult(KynSession& session, int32_t state, int32_t length, int64_t tag) override;

  const std::vector<std::shared_ptr<KynSession>>& sessions() const { return sessions_; }
  int32_t transCnt() const { return transCnt_; }
  void setTransCnt(int32_t v) { transCnt_ = v; }
  bool haveSucc() const { return haveSucc_; }
  bool idleCheckPending() const { return idleTimer_ != nullptr; }

 private:
  void cancelIdleCheck();
  void removeSession(const KynSession* session);

  std::vector<std::shared_ptr<KynSession>> sessions_;
  int32_t transCnt_ = 0;
  bool haveSucc_ = false;
  std::shared_ptr<platform::Timer> idleTimer_;
  // The request thread's loop (replaced when that thread is): read from any thread.
  mutable std::mutex loopMutex_;
  std::weak_ptr<platform::RunLoop> loop_;
  platform::NotificationCenter::ObserverToken reachObserver_;
};

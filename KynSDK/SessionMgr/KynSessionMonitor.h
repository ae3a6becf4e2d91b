#pragma once
// KynSessionMonitor: watches the session manager from outside and repairs two silent failures no
// single session notices:
// - a manager that claims to be available but has shown no sign of life for kIdleLimit seconds
//   while it holds no usable session or while kPendingLimit requests wait: the whole manager is
//   reset ("kyn.internal.sessionMonitor");
// - consecutive request time-outs on a session that looks healthy: after the threshold
//   (timeoutRetryThreshold, 5 when not set) the current session is renewed, and how the renewed
//   session fares is reported ("kyn.internal.timeoutreconnect": -10 three successes, -12 a
//   time-out before any success, -13 a time-out after one or two, -11 the renewal failed).
//
// A process-wide object (instance()) on the session manager's thread; its check runs every
// kCheckPeriod seconds once started.

#include <cstdint>
#include <memory>

#include "KynSDK/SessionMgr/KynSessionDelegate.h"

namespace platform {
class Timer;
}

class KynSessionMonitor : public KynSessionDelegate, public std::enable_shared_from_this<KynSessionMonitor> {
 public:
  static constexpr double kCheckPeriod = 60.0;
  static constexpr double kIdleLimit = 180.0;
  static constexpr int32_t kPendingLimit = 20;
  static constexpr int32_t kRenewedSuccesses = 3;
  static constexpr int32_t kDefaultTimeoutThreshold = 5;
  enum RenewState : int32_t { kRenewNone = 0, kRenewAsked = 1, kRenewWatching = 2 };

  static std::shared_ptr<KynSessionMonitor> instance();
  static void resetForTesting();

  KynSessionMonitor() = default;
  ~KynSessionMonitor() override;

  // Marks now as active and (re)starts the check timer.
  void start();
  void stop();
  void reset();
  void notifyActive();
  void monitorSession();
  void incReqTimeoutCnt();
  void clearReqTimeoutCnt();
  void renewSessionResult(bool ok);
  void reportTimeoutState(int32_t okCount);

  double activeTime() const { return activeTime_; }
  int32_t reqTimeoutCnt() const { return reqTimeoutCnt_; }
  int32_t renewSession() const { return renewSession_; }
  int32_t reqOkCnt() const { return reqOkCnt_; }
  const std::shared_ptr<platform::Timer>& mTimer() const { return mTimer_; }

 private:
  static double now();

  std::shared_ptr<platform::Timer> mTimer_;
  double activeTime_ = 0;
  int32_t reqTimeoutCnt_ = 0;
  int32_t renewSession_ = kRenewNone;
  int32_t reqOkCnt_ = 0;
};

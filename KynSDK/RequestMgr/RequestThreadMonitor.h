#pragma once
// RequestThreadMonitor: a watchdog of the request thread. Once started it asks, every 60 seconds,
// the request thread to run one small task, and looks 2 seconds later whether it ran. When it did
// not, the thread is taken as stuck: a statistics item tells of it, the thread is forgotten (the
// next request makes a new one) and every live request fails with -808. A successor that still
// waits for a stuck thread to return is not judged. Nothing in the service starts it.

#include <atomic>
#include <memory>
#include <mutex>

namespace platform {
class Timer;
}

class RequestThreadMonitor : public std::enable_shared_from_this<RequestThreadMonitor> {
 public:
  static constexpr double kCheckInterval = 60.0;
  static constexpr double kJudgeDelay = 2.0;

  static std::shared_ptr<RequestThreadMonitor> instance();
  static void resetForTesting();

  // Starts the checks on the calling thread's run loop.
  void start();
  void startTimer();
  void stopTimer();
  void checkThread();
  void changeValue();
  void judgeValue();

  bool isOk() const { return isOk_.load(); }
  bool isRunning() const;

  RequestThreadMonitor() = default;
  ~RequestThreadMonitor();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<platform::Timer> timer_;
  std::shared_ptr<platform::Timer> judgeTimer_;
  std::atomic<bool> isOk_{false};
};

#pragma once
// platform::Thread: a named thread that runs its own run loop until stopped.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/RunLoop.h"

namespace platform {

class Thread {
 public:
  explicit Thread(std::string name);
  // Stops the loop and joins (detaches when called from the thread itself).
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread; answers once its run loop exists.
  void start();
  // Stops the run loop after the task being run and joins the thread.
  void stop();
  bool isRunning() const;

  const std::string& name() const { return name_; }
  std::shared_ptr<RunLoop> runLoop() const;
  // Runs the task on this thread's loop.
  void perform(RunLoop::Task task);
  // Runs the task on this thread's loop and waits for it (runs inline on the thread itself).
  void performAndWait(const RunLoop::Task& task);
  bool isCurrent() const;

  // The calling thread's name: "main" for the main thread, the Thread's name, or "".
  static std::string currentName();
  static void setCurrentName(const std::string& name);
  static bool isMainThread() { return RunLoop::isMainThread(); }

 private:
  std::string name_;
  mutable std::mutex mutex_;
  std::thread thread_;
  std::shared_ptr<RunLoop> loop_;
  std::thread::id id_;
};

}  // namespace platform

#pragma once
// platform::DispatchQueue: the main queue (the main run loop), one global concurrent queue
// (a small pool of workers) and serial queues (each a named thread with its own run loop).

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Clock.h"

namespace platform {

class RunLoop;
class Thread;

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  using Task = std::function<void()>;
  enum class Kind { Main, Global, Serial };

  static std::shared_ptr<DispatchQueue> main();
  static std::shared_ptr<DispatchQueue> global();
  static std::shared_ptr<DispatchQueue> createSerial(std::string label);

  // The queue the calling code runs on: the main queue on the main thread, the serial queue whose
  // task is running, the global queue on its workers; nullptr elsewhere.
  static std::shared_ptr<DispatchQueue> current();
  static bool isMainQueue();
  // Tasks handed to the global or a serial queue with async() that have not finished yet, in the
  // whole process (a test driver waits for them before it moves a manual clock).
  static size_t backgroundTasksInFlight();

  void async(Task task);
  void after(Duration delay, Task task);
  void afterSeconds(double delay, Task task) { after(seconds(delay), std::move(task)); }
  // Runs the task on the queue and waits for it; runs inline when already on this queue.
  void sync(const Task& task);

  const std::string& label() const { return label_; }
  Kind kind() const { return kind_; }
  // The run loop that executes this queue's tasks (none for the global queue).
  std::shared_ptr<RunLoop> runLoop() const;

  ~DispatchQueue();
  DispatchQueue(Kind kind, std::string label);

 private:
  Kind kind_;
  std::string label_;
  std::unique_ptr<Thread> thread_;  // serial queues
  std::shared_ptr<RunLoop> mainLoop_;
};

// Runs the function once per flag, however many threads get there (dispatch_once).
using OnceFlag = std::once_flag;
template <typename F>
void dispatchOnce(OnceFlag& flag, F&& f) {
  std::call_once(flag, std::forward<F>(f));
}

}  // namespace platform

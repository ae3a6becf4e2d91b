#pragma once
// platform::OperationQueue: runs operations on worker threads, at most maxConcurrentOperationCount
// at a time, starting waiting ones by queue priority and then in the order added (a limit of 1 runs
// them one after another). Each running operation has a thread of its own with its own run loop;
// a thread whose operation ended with nothing left on its loop waits (parked on a condition
// variable, at most kWorkerIdleTimeout) to run the queue's next one. The main queue runs its
// operations one at a time as tasks of the main run loop. A suspended queue starts nothing new;
// cancelAllOperations cancels every operation still in the queue (queued ones then finish without
// running main()).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Operation.h"

namespace platform {

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
 public:
  // The limit when none was set: as many at once as are added, up to this many.
  static constexpr int kDefaultMaxConcurrentOperationCount = -1;
  static constexpr int kSystemLimit = 64;

  // How long a worker with nothing to do waits for the queue's next operation before it ends.
  static constexpr std::chrono::seconds kWorkerIdleTimeout{10};

  static std::shared_ptr<OperationQueue> create(std::string name = "");
  // The queue whose operations run on the main thread's run loop, one at a time (its limit stays 1).
  static std::shared_ptr<OperationQueue> mainQueue();
  // The queue whose operation is running on the calling thread; nullptr elsewhere.
  static std::shared_ptr<OperationQueue> currentQueue();

  // Adds an operation; false for one that is already in a queue or finished.
  bool addOperation(const std::shared_ptr<Operation>& operation);
  void addOperationWithBlock(std::function<void()> block);

  // The operations added and not yet finished (queued and running), in the order added.
  std::vector<std::shared_ptr<Operation>> operations() const;
  size_t operationCount() const;

  int maxConcurrentOperationCount() const;
  void setMaxConcurrentOperationCount(int count);
  bool isSuspended() const;
  void setSuspended(bool suspended);
  void cancelAllOperations();
  // Blocks until no operation is left (must not be called from one of this queue's operations).
  void waitUntilAllOperationsAreFinished();

  std::string name() const;
  void setName(std::string name);

  struct State;
  explicit OperationQueue(std::string name);
  ~OperationQueue();

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform

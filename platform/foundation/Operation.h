#pragma once
// platform::Operation: one unit of work for an OperationQueue. A plain operation overrides main(),
// which the queue runs on a worker thread of its own; an operation may run that thread's loop
// (RunLoop::current()) until its work is done. An asynchronous operation overrides start(),
// calls setExecuting(true), and calls finish() itself whenever its work ends (possibly later, on
// any thread); until then it keeps its place in the queue's concurrency limit.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class Operation : public std::enable_shared_from_this<Operation> {
 public:
  Operation() = default;
  virtual ~Operation() = default;
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  // Runs the operation. By default: a cancelled operation finishes at once; otherwise main()
  // runs between executing and finished.
  virtual void start();
  virtual void main() {}
  // Asks the operation to stop; main() and start() overrides check isCancelled().
  virtual void cancel();

  bool isCancelled() const;
  bool isExecuting() const;
  bool isFinished() const;

  // Runs once the operation has finished, on the thread that finished it.
  void setCompletionBlock(std::function<void()> block);
  // Blocks until the operation has finished (its completion block included).
  void waitUntilFinished();

  std::string name() const;
  void setName(std::string name);

  // The queue starts the waiting operation of the highest queue priority first (the earliest added
  // among equals). Thread priority (0 to 1) is a hint kept for the thread that runs the operation.
  enum QueuePriority : int { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };
  int queuePriority() const { return queuePriority_.load(); }
  void setQueuePriority(int priority) { queuePriority_ = priority; }
  double threadPriority() const { return threadPriority_.load(); }
  void setThreadPriority(double priority) { threadPriority_ = priority; }

 protected:
  void setExecuting(bool executing);
  // Marks the operation finished (once), runs the completion block and frees its place in the
  // queue.
  void finish();

 private:
  friend class OperationQueue;
  mutable std::mutex mutex_;
  std::condition_variable finishedCondition_;
  bool cancelled_ = false;
  bool executing_ = false;
  bool finished_ = false;
  bool completed_ = false;  // finished and completion block run
  bool enqueued_ = false;
  std::string name_;
  std::atomic<int> queuePriority_{Normal};
  std::atomic<double> threadPriority_{0.5};
  std::function<void()> completion_;
  std::function<void()> onFinished_;  // set by the queue
};

// An operation that runs blocks, in the order they were added.
class BlockOperation : public Operation {
 public:
  static std::shared_ptr<BlockOperation> create(std::function<void()> block);
  void addExecutionBlock(std::function<void()> block);
  void main() override;

 private:
  std::mutex blocksMutex_;
  std::vector<std::function<void()>> blocks_;
};

}  // namespace platform

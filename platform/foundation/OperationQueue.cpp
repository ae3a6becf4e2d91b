#include "platform/foundation/OperationQueue.h"

#include <algorithm>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace platform {

struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
  mutable std::mutex mutex;
  std::condition_variable idle;
  std::deque<std::shared_ptr<Operation>> pending;  // not started, in order
  std::vector<std::shared_ptr<Operation>> all;     // not finished, in the order added
  size_t running = 0;                              // started, not finished
  int max = kDefaultMaxConcurrentOperationCount;
  bool suspended = false;
  std::string name;
  std::weak_ptr<OperationQueue> owner;

  size_t limit() const { return max < 0 ? static_cast<size_t>(kSystemLimit) : static_cast<size_t>(max); }
  // Starts queued operations while the limit allows. finishing: the operation whose end made
  // room, when it ended on its own worker (which then takes the next operation itself).
  void startMore(std::unique_lock<std::mutex>& lock, Operation* finishing = nullptr);
  void finished(Operation* op);
  void spawn(std::shared_ptr<Operation> op);
};

namespace {
thread_local OperationQueue::State* tWorkerState = nullptr;
thread_local Operation* tWorkerOperation = nullptr;
thread_local std::shared_ptr<Operation> tHandoff;  // the next operation for this worker
thread_local std::weak_ptr<OperationQueue> tCurrentQueue;
}  // namespace

void OperationQueue::State::startMore(std::unique_lock<std::mutex>&, Operation* finishing) {
  while (!suspended && !pending.empty() && running < limit()) {
    // The highest queue priority first; among equals, the earliest added.
    auto chosen = pending.begin();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if ((*it)->queuePriority() > (*chosen)->queuePriority()) chosen = it;
    }
    auto next = std::move(*chosen);
    pending.erase(chosen);
    ++running;
    // A worker whose operation just finished takes the next one itself.
    if (finishing && tWorkerState == this && tWorkerOperation == finishing && !tHandoff) {
      tHandoff = std::move(next);
    } else {
      spawn(std::move(next));
    }
  }
}

void OperationQueue::State::finished(Operation* op) {
  std::unique_lock lock(mutex);
  auto it = std::find_if(all.begin(), all.end(), [op](const auto& o) { return o.get() == op; });
  if (it == all.end()) return;
  all.erase(it);
  --running;
  startMore(lock, op);
  if (all.empty()) idle.notify_all();
}

void OperationQueue::State::spawn(std::shared_ptr<Operation> first) {
  std::thread([self = shared_from_this(), op = std::move(first)]() mutable {
    Thread::setCurrentName(self->name.empty() ? "operation" : self->name);
    tWorkerState = self.get();
    tCurrentQueue = self->owner;
    while (op) {
      tWorkerOperation = op.get();
      bool threw = false;
      try {
        op->start();
      } catch (const std::exception& e) {
        TWYN_LOG_ERROR("operation threw: {}", e.what());
        threw = true;
      } catch (...) {
        TWYN_LOG_ERROR("operation threw");
        threw = true;
      }
      // An operation that threw, or is not (or no longer) doing work of its own, ends here; an
      // asynchronous one still executing keeps its place until it calls finish().
      if (!op->isFinished() && (threw || op->isCancelled() || !op->isExecuting())) op->finish();
      // Nothing runs this thread's loop until another operation does.
      RunLoop::parkCurrent();
      tWorkerOperation = nullptr;
      op = std::move(tHandoff);
      tHandoff.reset();
      if (op) {
        // Reuse this thread only when the last operation left nothing on its run loop.
        auto loop = RunLoop::current();
        if (loop->pendingTasks() != 0 || loop->timerCount() != 0) {
          self->spawn(std::move(op));
          break;
        }
      }
    }
    tWorkerState = nullptr;
    tCurrentQueue.reset();
  }).detach();
}

std::shared_ptr<OperationQueue> OperationQueue::create(std::string name) {
  auto queue = std::make_shared<OperationQueue>(std::move(name));
  queue->state_->owner = queue;
  return queue;
}

OperationQueue::OperationQueue(std::string name) : state_(std::make_shared<State>()) {
  state_->name = std::move(name);
}

OperationQueue::~OperationQueue() = default;

std::shared_ptr<OperationQueue> OperationQueue::currentQueue() {
  return tCurrentQueue.lock();
}

bool OperationQueue::addOperation(const std::shared_ptr<Operation>& operation) {
  if (!operation) return false;
  {
    std::lock_guard lock(operation->mutex_);
    if (operation->enqueued_ || operation->finished_) {
      TWYN_LOG_ERROR("operation already in a queue or finished; not added");
      return false;
    }
    operation->enqueued_ = true;
    std::weak_ptr<State> weak = state_;
    Operation* raw = operation.get();
    operation->onFinished_ = [weak, raw] {
      if (auto s = weak.lock()) s->finished(raw);
    };
  }
  std::unique_lock lock(state_->mutex);
  state_->pending.push_back(operation);
  state_->all.push_back(operation);
  state_->startMore(lock);
  return true;
}

void OperationQueue::addOperationWithBlock(std::function<void()> block) {
  addOperation(BlockOperation::create(std::move(block)));
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
  std::lock_guard lock(state_->mutex);
  return state_->all;
}

size_t OperationQueue::operationCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->all.size();
}

int OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->max;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
  std::unique_lock lock(state_->mutex);
  state_->max = count == 0 ? 0 : std::min(count, kSystemLimit);
  if (count < 0) state_->max = kDefaultMaxConcurrentOperationCount;
  state_->startMore(lock);
}

bool OperationQueue::isSuspended() const {
  std::lock_guard lock(state_->mutex);
  return state_->suspended;
}

void OperationQueue::setSuspended(bool suspended) {
  std::unique_lock lock(state_->mutex);
  state_->suspended = suspended;
  state_->startMore(lock);
}

void OperationQueue::cancelAllOperations() {
  std::vector<std::shared_ptr<Operation>> ops = operations();
  for (auto& op : ops) op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  RunLoop::ParkScope park;
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [this] { return state_->all.empty(); });
}

std::string OperationQueue::name() const {
  std::lock_guard lock(state_->mutex);
  return state_->name;
}

void OperationQueue::setName(std::string name) {
  std::lock_guard lock(state_->mutex);
  state_->name = std::move(name);
}

}  // namespace platform

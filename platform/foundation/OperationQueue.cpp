#include "platform/foundation/OperationQueue.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace platform {

struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
  mutable std::mutex mutex;
  std::condition_variable idle;
  std::condition_variable work;                    // wakes one parked worker
  std::deque<std::shared_ptr<Operation>> pending;  // not started, in order
  std::deque<std::shared_ptr<Operation>> ready;    // started, waiting for a parked worker to take them
  std::vector<std::shared_ptr<Operation>> all;     // not finished, in the order added
  size_t running = 0;                              // started, not finished
  size_t parked = 0;                               // workers waiting for work
  int max = kDefaultMaxConcurrentOperationCount;
  bool suspended = false;
  bool ownerGone = false;  // the queue was released: a parked worker that wakes leaves unless work is ready
  bool onMain = false;     // operations run on the main run loop
  std::string name;
  std::weak_ptr<OperationQueue> owner;

  size_t limit() const { return max < 0 ? static_cast<size_t>(kSystemLimit) : static_cast<size_t>(max); }
  // Starts queued operations while the limit allows. finishing: the operation whose end made
  // room, when it ended on its own worker (which then takes the next operation itself).
  void startMore(std::unique_lock<std::mutex>& lock, Operation* finishing = nullptr);
  void finished(Operation* op);
  void dispatch(std::shared_ptr<Operation> op);  // mutex held
  void spawn(std::shared_ptr<Operation> op);
  void postToMain(std::shared_ptr<Operation> op);
  static void runOperation(Operation& op);
  // The next operation for a worker that has finished one: its hand-off, or one made ready while
  // it waits (at most kWorkerIdleTimeout). Empty: the worker leaves.
  std::shared_ptr<Operation> nextForWorker();
  // A worker that will not wait for more work gives up its place among the parked ones.
  void leaveWorker();
};

namespace {
thread_local OperationQueue::State* tWorkerState = nullptr;
thread_local Operation* tWorkerOperation = nullptr;
thread_local std::shared_ptr<Operation> tHandoff;  // the next operation for this worker
thread_local std::weak_ptr<OperationQueue> tCurrentQueue;
// This worker counts as parked already: its operation ended on it with nothing handed over, so
// work added from then on waits for it instead of starting a thread.
thread_local bool tCountedParked = false;
}  // namespace

// Runs one operation on the calling thread; an operation that threw, or is not (or no longer)
// doing work of its own, ends here; an asynchronous one still executing keeps its place until it
// calls finish().
void OperationQueue::State::runOperation(Operation& op) {
  bool threw = false;
  try {
    op.start();
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("operation threw: {}", e.what());
    threw = true;
  } catch (...) {
    TWYN_LOG_ERROR("operation threw");
    threw = true;
  }
  if (!op.isFinished() && (threw || op.isCancelled() || !op.isExecuting())) op.finish();
}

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
    if (!onMain && finishing && tWorkerState == this && tWorkerOperation == finishing && !tHandoff) {
      tHandoff = std::move(next);
    } else {
      dispatch(std::move(next));
    }
  }
}

void OperationQueue::State::dispatch(std::shared_ptr<Operation> op) {
  if (onMain) {
    postToMain(std::move(op));
  } else if (parked > ready.size()) {
    // One wake-up for one parked worker.
    ready.push_back(std::move(op));
    work.notify_one();
  } else {
    spawn(std::move(op));
  }
}

void OperationQueue::State::finished(Operation* op) {
  std::unique_lock lock(mutex);
  auto it = std::find_if(all.begin(), all.end(), [op](const auto& o) { return o.get() == op; });
  if (it == all.end()) return;
  all.erase(it);
  --running;
  startMore(lock, op);
  if (!onMain && tWorkerState == this && tWorkerOperation == op && !tHandoff && !tCountedParked) {
    ++parked;
    tCountedParked = true;
  }
  if (all.empty()) idle.notify_all();
}

void OperationQueue::State::leaveWorker() {
  std::lock_guard lock(mutex);
  if (tCountedParked) --parked;
  tCountedParked = false;
  // Work made ready for this worker goes to fresh threads.
  while (ready.size() > parked) {
    auto op = std::move(ready.back());
    ready.pop_back();
    spawn(std::move(op));
  }
}

std::shared_ptr<Operation> OperationQueue::State::nextForWorker() {
  std::shared_ptr<Operation> op = std::move(tHandoff);
  tHandoff.reset();
  if (op) return op;
  std::unique_lock lock(mutex);
  if (!tCountedParked) ++parked;
  tCountedParked = false;
  work.wait_for(lock, kWorkerIdleTimeout, [this] { return !ready.empty() || ownerGone; });
  --parked;
  if (ready.empty()) return nullptr;
  op = std::move(ready.front());
  ready.pop_front();
  return op;
}

void OperationQueue::State::spawn(std::shared_ptr<Operation> first) {
  std::thread([self = shared_from_this(), op = std::move(first)]() mutable {
    Thread::setCurrentName(self->name.empty() ? "operation" : self->name);
    tWorkerState = self.get();
    tCurrentQueue = self->owner;
    while (op) {
      tWorkerOperation = op.get();
      runOperation(*op);
      // Nothing runs this thread's loop until another operation does.
      RunLoop::parkCurrent();
      tWorkerOperation = nullptr;
      op.reset();
      // A worker is kept only while the last operation left nothing on its run loop; otherwise
      // its next operation goes to a fresh thread and this one ends.
      auto loop = RunLoop::current();
      if (loop->pendingTasks() != 0 || loop->timerCount() != 0) {
        if (auto next = std::move(tHandoff)) self->spawn(std::move(next));
        tHandoff.reset();
        self->leaveWorker();
        break;
      }
      op = self->nextForWorker();
    }
    tWorkerState = nullptr;
    tCurrentQueue.reset();
  }).detach();
}

void OperationQueue::State::postToMain(std::shared_ptr<Operation> op) {
  RunLoop::main()->post([self = shared_from_this(), op = std::move(op)] {
    auto* outerState = tWorkerState;
    auto* outerOperation = tWorkerOperation;
    auto outerQueue = std::exchange(tCurrentQueue, self->owner);
    tWorkerState = self.get();
    tWorkerOperation = op.get();
    runOperation(*op);
    tWorkerState = outerState;
    tWorkerOperation = outerOperation;
    tCurrentQueue = std::move(outerQueue);
  });
}

std::shared_ptr<OperationQueue> OperationQueue::create(std::string name) {
  auto queue = std::make_shared<OperationQueue>(std::move(name));
  queue->state_->owner = queue;
  return queue;
}

OperationQueue::OperationQueue(std::string name) : state_(std::make_shared<State>()) {
  state_->name = std::move(name);
}

OperationQueue::~OperationQueue() {
  // Operations still queued go on running; workers left idle leave at their time-out. They are
  // not woken here: a queue released while the process ends must not start threads ending then.
  std::lock_guard lock(state_->mutex);
  state_->ownerGone = true;
}

std::shared_ptr<OperationQueue> OperationQueue::mainQueue() {
  static const std::shared_ptr<OperationQueue> queue = [] {
    auto q = create("main");
    q->state_->onMain = true;
    q->state_->max = 1;
    return q;
  }();
  return queue;
}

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
  if (state_->onMain) return;  // the main queue runs one operation at a time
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

#include "platform/foundation/DispatchQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <thread>
#include <vector>

#include "platform/foundation/AllocatorSettings.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Timer.h"

#include "platform/foundation/Immortal.h"

namespace platform {

namespace {
thread_local std::weak_ptr<DispatchQueue> tCurrentQueue;
thread_local bool tOnGlobalWorker = false;

// Sets the current queue while a task runs.
class QueueScope {
 public:
  explicit QueueScope(std::weak_ptr<DispatchQueue> q) : saved_(tCurrentQueue) { tCurrentQueue = std::move(q); }
  ~QueueScope() { tCurrentQueue = saved_; }

 private:
  std::weak_ptr<DispatchQueue> saved_;
};

// The workers of the global concurrent queue, and a thread whose loop holds its delayed tasks.
class GlobalPool {
 public:
  static GlobalPool& instance() {
    static GlobalPool* pool = new GlobalPool();  // lives for the process: workers never join
    return *pool;
  }

  void submit(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      if (idle_ == 0 && workers_.size() < maxWorkers_) spawn();
    }
    cv_.notify_one();
  }

  Thread& timerThread() { return timerThread_; }

 private:
  GlobalPool() : timerThread_("dispatch.timers") {
    // Buffers the workers free go back to the system (the settings are made at start-up).
    (void)AllocatorSettings::applied();
    unsigned hw = std::thread::hardware_concurrency();
    maxWorkers_ = std::max(4u, hw * 2);
    timerThread_.start();
  }

  void spawn() {
    workers_.emplace_back([this] {
      tOnGlobalWorker = true;
      Thread::setCurrentName("dispatch.global");
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock lock(mutex_);
          idle_++;
          cv_.wait(lock, [&] { return !tasks_.empty(); });
          idle_--;
          task = std::move(tasks_.front());
          tasks_.pop_front();
        }
        task();
        RunLoop::parkCurrent();  // a loop the task ran is not run while the worker waits
      }
    });
    workers_.back().detach();
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> workers_;
  size_t idle_ = 0;
  size_t maxWorkers_;
  Thread timerThread_;
};

std::mutex gMainQueueMutex;
// Never destroyed: threads may still use it while the process exits.
constinit Immortal<std::shared_ptr<DispatchQueue>> gMainQueueHolder;
constinit std::shared_ptr<DispatchQueue>& gMainQueue = *gMainQueueHolder;
}  // namespace

DispatchQueue::DispatchQueue(Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {
  if (kind_ == Kind::Serial) {
    thread_ = std::make_unique<Thread>(label_);
    thread_->start();
  } else if (kind_ == Kind::Main) {
    mainLoop_ = RunLoop::main();
  }
}

DispatchQueue::~DispatchQueue() {
  if (thread_) thread_->stop();
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
  auto loop = RunLoop::main();
  std::lock_guard lock(gMainQueueMutex);
  // A reset main loop (tests) gets a fresh main queue.
  if (!gMainQueue || gMainQueue->mainLoop_ != loop)
    gMainQueue = std::make_shared<DispatchQueue>(Kind::Main, "com.apple.main-thread");
  return gMainQueue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global() {
  static Immortal<std::shared_ptr<DispatchQueue>> queue(std::make_shared<DispatchQueue>(Kind::Global, "global"));
  return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(std::string label) {
  return std::make_shared<DispatchQueue>(Kind::Serial, std::move(label));
}

std::shared_ptr<DispatchQueue> DispatchQueue::current() {
  if (auto q = tCurrentQueue.lock()) return q;
  if (RunLoop::isMainThread()) return main();
  if (tOnGlobalWorker) return global();
  return nullptr;
}

bool DispatchQueue::isMainQueue() {
  auto q = current();
  return q && q->kind() == Kind::Main;
}

std::shared_ptr<RunLoop> DispatchQueue::runLoop() const {
  if (kind_ == Kind::Main) return mainLoop_;
  if (kind_ == Kind::Serial) return thread_->runLoop();
  return nullptr;
}

namespace {
std::atomic<size_t> gDispatchBackgroundInFlight{0};
// Counts one background task from its submission until the last copy of its wrapper is gone (run
// or dropped with its queue). The decrement releases and the count is read with acquire, so a
// thread that sees the count drop also sees everything the finished task did.
struct DispatchInFlightToken {
  DispatchInFlightToken() { gDispatchBackgroundInFlight.fetch_add(1, std::memory_order_relaxed); }
  ~DispatchInFlightToken() { gDispatchBackgroundInFlight.fetch_sub(1, std::memory_order_release); }
  DispatchInFlightToken(const DispatchInFlightToken&) = delete;
  DispatchInFlightToken& operator=(const DispatchInFlightToken&) = delete;
};
}  // namespace

size_t DispatchQueue::backgroundTasksInFlight() {
  return gDispatchBackgroundInFlight.load(std::memory_order_acquire);
}

void DispatchQueue::async(Task task) {
  std::weak_ptr<DispatchQueue> self = weak_from_this();
  if (kind_ == Kind::Main) {
    runLoop()->post([self, task = std::move(task)] {
      QueueScope scope(self);
      task();
    });
    return;
  }
  auto token = std::make_shared<DispatchInFlightToken>();
  auto wrapped = [self, task = std::move(task), token = std::move(token)]() mutable {
    {
      QueueScope scope(self);
      task();
    }
    // What the task captured goes before the task counts as finished.
    task = nullptr;
    token.reset();
  };
  if (kind_ == Kind::Global) {
    GlobalPool::instance().submit(std::move(wrapped));
  } else {
    runLoop()->post(std::move(wrapped));
  }
}

void DispatchQueue::after(Duration delay, Task task) {
  auto self = shared_from_this();
  if (kind_ == Kind::Global) {
    GlobalPool::instance().timerThread().runLoop()->postAfter(delay, [self, task = std::move(task)]() mutable {
      self->async(std::move(task));
    });
    return;
  }
  std::weak_ptr<DispatchQueue> weak = self;
  runLoop()->postAfter(delay, [weak, task = std::move(task)] {
    QueueScope scope(weak);
    task();
  });
}

void DispatchQueue::sync(const Task& task) {
  auto cur = tCurrentQueue.lock();
  bool onThis = cur.get() == this || (kind_ == Kind::Main && RunLoop::isMainThread());
  if (onThis || (kind_ == Kind::Serial && thread_->isCurrent())) {
    task();
    return;
  }
  if (kind_ == Kind::Global) {
    QueueScope scope(weak_from_this());
    task();
    return;
  }
  std::promise<void> done;
  auto future = done.get_future();
  async([&] {
    task();
    done.set_value();
  });
  RunLoop::ParkScope park;
  future.get();
}

}  // namespace platform

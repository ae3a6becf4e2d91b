/*
 * Exercises OperationQueue through its public calls: concurrency limits, suspension, priority
 * order, cancellation, asynchronous operations, per-operation run loops, worker reuse and the main
 * queue. Each test adds block or subclassed operations whose bodies record into atomics or
 * mutex-guarded vectors, then waits with waitUntilAllOperationsAreFinished or by running the main
 * loop before checking what was recorded. Gate holds operations partway through their run so
 * counts can be read while they execute, and waitFor spins until another thread makes a condition
 * true. The thread_local tRanFirst shows whether a later operation ran on the same worker thread
 * as an earlier one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

using namespace platform;

namespace {

// A gate the test opens; operations wait at it.
class Gate {
 public:
  // Blocks until open() has been called. The predicate form absorbs spurious wakeups and returns
  // at once if the gate is already open, so an open that comes before any wait is not lost.
  void wait() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return open_; });
  }
  void open() {
    std::lock_guard lock(m_);
    // The flag is set under the mutex before notifying, so a waiter checking the predicate cannot
    // miss it, and notify_all releases every held operation together.
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Busy-waits with yield and has no timeout, so a condition that never becomes true hangs the test.
void waitFor(const std::function<bool()>& condition) {
  while (!condition()) std::this_thread::yield();
}

// Finishes later, from a thread of its own, when told to.
class AsyncOperation : public Operation {
 public:
  // The operation marks itself executing and returns while a detached thread does the finishing,
  // so the queue still counts it as running after start() returns; its slot is held until finish()
  // is called.
  void start() override {
    setExecuting(true);
    started = true;
    // The detached thread captures a shared_ptr to the operation, which keeps it alive even if
    // every other owner lets go. shared_from_this needs the object to be owned by a shared_ptr,
    // which make_shared provides.
    std::thread([self = std::static_pointer_cast<AsyncOperation>(shared_from_this())] {
      self->gate.wait();
      self->finish();
    }).detach();
  }
  // Set inside start() so the test can wait until the queue has really started the operation.
  std::atomic<bool> started{false};
  Gate gate;
};

}  // namespace

TEST(OperationQueue, NeverRunsMoreThanTheLimit) {
  auto queue = OperationQueue::create("limited");
  queue->setMaxConcurrentOperationCount(2);
  std::atomic<int> active{0}, maxSeen{0}, done{0};
  Gate gate;
  for (int i = 0; i < 6; ++i) {
    queue->addOperationWithBlock([&] {
      // Tracks the peak number of bodies running at once. The compare_exchange loop raises maxSeen
      // to now only when now is larger, and retries if another thread changed it. For example,
      // seen=1 and now=2 swaps in 2, while now=1 leaves it alone.
      int now = ++active;
      int seen = maxSeen;
      while (now > seen && !maxSeen.compare_exchange_weak(seen, now)) {
      }
      // Every body waits at the gate, so the two admitted operations stay active and the peak is
      // reached before any of them finishes.
      gate.wait();
      --active;
      ++done;
    });
  }
  // With two held and active, the other four are still waiting, so operationCount counts both
  // running and waiting operations: 6.
  waitFor([&] { return active == 2; });
  EXPECT_EQ(queue->operationCount(), 6u);
  gate.open();
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(done, 6);
  EXPECT_EQ(maxSeen, 2);
  EXPECT_EQ(queue->operationCount(), 0u);

  // A limit of one runs operations one at a time in the order added.
  queue->setMaxConcurrentOperationCount(1);
  std::vector<int> order;
  std::mutex m;
  for (int i = 0; i < 20; ++i) {
    // Captures i by value so each block records its own index. order is guarded by m because
    // successive operations may run on different threads.
    queue->addOperationWithBlock([&, i] {
      std::lock_guard lock(m);
      order.push_back(i);
    });
  }
  queue->waitUntilAllOperationsAreFinished();
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

TEST(OperationQueue, SuspendListAndResume) {
  auto queue = OperationQueue::create();
  // Suspending before adding keeps every operation waiting, so the list can be inspected while
  // nothing has started.
  queue->setSuspended(true);
  std::atomic<int> ran{0};
  auto a = BlockOperation::create([&] { ++ran; });
  auto b = BlockOperation::create([&] { ++ran; });
  a->setName("a");
  EXPECT_TRUE(queue->addOperation(a));
  EXPECT_TRUE(queue->addOperation(b));
  EXPECT_FALSE(queue->addOperation(a));  // already queued
  // operations() lists them in the order they were added.
  EXPECT_EQ(queue->operations(), (std::vector<std::shared_ptr<Operation>>{a, b}));
  EXPECT_FALSE(a->isExecuting());
  EXPECT_EQ(ran, 0);
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(a->isFinished());
  EXPECT_FALSE(queue->addOperation(a));  // finished
}

// Waiting operations start by queue priority, the earliest added first among equals.
TEST(OperationQueue, HigherQueuePriorityStartsFirst) {
  auto queue = OperationQueue::create();
  queue->setMaxConcurrentOperationCount(1);
  queue->setSuspended(true);
  std::mutex m;
  std::vector<std::string> order;
  // Builds a block operation that appends its name under the mutex and carries the given queue
  // priority.
  auto make = [&](std::string name, int priority) {
    auto op = BlockOperation::create([&, name] {
      std::lock_guard lock(m);
      order.push_back(name);
    });
    op->setQueuePriority(priority);
    return op;
  };
  // A new operation starts at Normal priority.
  EXPECT_EQ(BlockOperation::create([] {})->queuePriority(), Operation::Normal);
  for (auto op : {make("normal1", Operation::Normal), make("low", Operation::Low), make("high1", Operation::High),
                  make("normal2", Operation::Normal), make("high2", Operation::High)}) {
    queue->addOperation(op);
  }
  // All five were added while suspended, so on resume a limit of one makes the queue choose by
  // priority alone: High in adding order, then Normal, then Low.
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(order, (std::vector<std::string>{"high1", "high2", "normal1", "normal2", "low"}));
}

TEST(OperationQueue, CancelAllStopsQueuedOperationsAndTellsTheRunningOne) {
  auto queue = OperationQueue::create();
  queue->setMaxConcurrentOperationCount(1);
  std::atomic<bool> running{false}, sawCancel{false};
  std::atomic<int> mains{0}, completions{0};
  // first has two execution blocks: the main one signals that it is running, and the added one
  // spins until it is cancelled.
  auto first = BlockOperation::create([&] {
    running = true;
    ++mains;
  });
  // The first operation runs until it is cancelled.
  first->addExecutionBlock([&] {
    while (!first->isCancelled()) std::this_thread::yield();
    sawCancel = true;
  });
  first->setCompletionBlock([&] { ++completions; });
  queue->addOperation(first);
  std::vector<std::shared_ptr<BlockOperation>> queued;
  for (int i = 0; i < 5; ++i) {
    auto op = BlockOperation::create([&] { ++mains; });
    op->setCompletionBlock([&] { ++completions; });
    queued.push_back(op);
    queue->addOperation(op);
  }
  waitFor([&] { return running.load(); });
  // Cancelling only once first is running shows both effects. first keeps executing until its
  // block sees isCancelled, while the five waiting operations never run their blocks.
  queue->cancelAllOperations();
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(mains, 1);  // only the first ran its blocks
  // Completion blocks run for all six, including the five cancelled before they started.
  EXPECT_EQ(completions, 6);
  for (auto& op : queued) {
    EXPECT_TRUE(op->isCancelled());
    EXPECT_TRUE(op->isFinished());
  }
  // A thrown exception ends that operation only.
  std::atomic<bool> after{false};
  // With a limit of one, the block after the throwing one runs on the same queue, so its flag
  // shows the queue carried on.
  queue->addOperationWithBlock([] { throw std::runtime_error("boom"); });
  queue->addOperationWithBlock([&] { after = true; });
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(after);
}

TEST(OperationQueue, OperationsRunTheirOwnLoopOnTheirOwnThread) {
  auto queue = OperationQueue::create("upload");
  std::shared_ptr<RunLoop> opLoop;
  std::atomic<bool> ready{false};
  bool gotTask = false, timerFired = false, sawQueue = false;
  std::string threadName;
  auto op = BlockOperation::create([&] {
    auto loop = RunLoop::current();
    // These run inside the operation. It has a loop of its own, not the main one, the queue is
    // current, and the worker thread carries the queue's name.
    sawQueue = OperationQueue::currentQueue() == queue;
    threadName = Thread::currentName();
    EXPECT_NE(loop, RunLoop::main());
    opLoop = loop;
    ready = true;
    loop->postAfter(std::chrono::milliseconds(1), [&] { timerFired = true; });
    // The operation stays here until both the 1 ms timer and a task posted from the test's thread
    // have run. This shows its loop serves timers and cross-thread posts while the operation
    // executes.
    loop->runUntil([&] { return gotTask && timerFired; });
  });
  queue->addOperation(op);
  // opLoop is assigned before the atomic ready is set, so once this wait ends the test thread can
  // use it.
  waitFor([&] { return ready.load(); });
  opLoop->post([&] { gotTask = true; });  // from the test's thread, as a result arrives
  op->waitUntilFinished();
  EXPECT_TRUE(gotTask);
  EXPECT_TRUE(timerFired);
  EXPECT_TRUE(sawQueue);
  EXPECT_EQ(threadName, "upload");
  // No queue is current on the test's own thread.
  EXPECT_EQ(OperationQueue::currentQueue(), nullptr);
}

TEST(OperationQueue, AsynchronousOperationsHoldTheirPlaceUntilTheyFinish) {
  auto queue = OperationQueue::create();
  queue->setMaxConcurrentOperationCount(1);
  // With a limit of one, the asynchronous operation takes the only slot.
  auto async = std::make_shared<AsyncOperation>();
  std::atomic<bool> nextRan{false};
  queue->addOperation(async);
  queue->addOperationWithBlock([&] { nextRan = true; });
  waitFor([&] { return async->started.load(); });
  EXPECT_TRUE(async->isExecuting());
  // After start() returns, the operation is still executing and still counted, and the next block
  // has not run because the slot stays taken.
  EXPECT_EQ(queue->operationCount(), 2u);
  EXPECT_FALSE(nextRan);
  // Opening the gate lets the detached thread call finish(), which frees the slot for the waiting
  // block.
  async->gate.open();
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(async->isFinished());
  EXPECT_TRUE(nextRan);
}

// Marks the thread that ran an operation (thread ids of ended threads are reused; this is not).
thread_local bool tRanFirst = false;

TEST(OperationQueue, AFinishedWorkerRunsTheNextOperationInsteadOfANewThread) {
  auto queue = OperationQueue::create("kept");
  queue->setMaxConcurrentOperationCount(1);
  bool sameThread = false;
  // The flag is thread_local, so it is set only on whichever worker runs this block.
  queue->addOperationWithBlock([] { tRanFirst = true; });
  queue->waitUntilAllOperationsAreFinished();
  // Added after the queue ran dry: the parked worker takes it.
  queue->addOperationWithBlock([&] { sameThread = tRanFirst; });
  queue->waitUntilAllOperationsAreFinished();
  // The second block saw the flag, so it ran on the first block's worker. The test thread's own
  // copy was never set.
  EXPECT_TRUE(sameThread);
  EXPECT_FALSE(tRanFirst);  // not the test's thread
}

TEST(OperationQueue, AWorkerLeavingWorkOnItsLoopIsNotReused) {
  auto queue = OperationQueue::create("dirty");
  queue->setMaxConcurrentOperationCount(1);
  bool sameThread = true;
  bool leftoverRan = false;
  queue->addOperationWithBlock([&] {
    tRanFirst = true;
    // Leaves a task on the worker's loop that the operation does not wait for.
    RunLoop::current()->post([&] { leftoverRan = true; });
  });
  queue->waitUntilAllOperationsAreFinished();
  queue->addOperationWithBlock([&] { sameThread = tRanFirst; });
  queue->waitUntilAllOperationsAreFinished();
  // A worker with leftover work on its loop is not given the next operation: that operation sees
  // tRanFirst false, and the leftover task never runs.
  EXPECT_FALSE(sameThread);
  EXPECT_FALSE(leftoverRan);
}

TEST(OperationQueue, MainQueueRunsOperationsInOrderOnTheMainLoop) {
  auto queue = OperationQueue::mainQueue();
  // mainQueue() returns one shared queue, and its concurrency stays at one whatever limit is asked
  // for.
  EXPECT_EQ(queue, OperationQueue::mainQueue());
  queue->setMaxConcurrentOperationCount(4);
  EXPECT_EQ(queue->maxConcurrentOperationCount(), 1);
  std::vector<int> order;
  bool onMain = true, sawQueue = true;
  for (int i = 0; i < 3; ++i) {
    queue->addOperationWithBlock([&, i] {
      onMain = onMain && RunLoop::isMainThread();
      // order needs no lock because every block runs on the main loop's thread.
      sawQueue = sawQueue && OperationQueue::currentQueue() == queue;
      order.push_back(i);
    });
  }
  // Added from another thread, it still runs on the main loop.
  std::thread([&] { queue->addOperationWithBlock([&] { order.push_back(3); }); }).join();
  EXPECT_TRUE(order.empty());  // nothing runs until the main loop does
  // Running the main loop drains the queue in the order added, and runUntil's true result confirms
  // all four ran.
  ASSERT_TRUE(RunLoop::main()->runUntil([&] { return order.size() == 4; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(sawQueue);
  EXPECT_EQ(OperationQueue::currentQueue(), nullptr);
  EXPECT_EQ(queue->operationCount(), 0u);
}

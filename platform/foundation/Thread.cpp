/*
 * Runs a RunLoop on a std::thread of its own. start() launches the thread, receives its loop
 * through a promise and blocks until a first posted task has run. stop() stops the loop and joins.
 * The mutex guards thread_, loop_ and id_, and tasks reach the thread through perform or,
 * blocking, performAndWait.
 */
#include "platform/foundation/Thread.h"

#include <condition_variable>
#include <future>
#include <pthread.h>

namespace platform {

namespace {
thread_local std::string tThreadName;
}

Thread::Thread(std::string name) : name_(std::move(name)) {}

Thread::~Thread() { stop(); }

void Thread::start() {
  std::lock_guard lock(mutex_);
  // A second start() while running does nothing.
  if (thread_.joinable()) return;
  std::promise<std::shared_ptr<RunLoop>> ready;
  auto future = ready.get_future();
  // The lambda refers to start()'s locals; start() blocks on both futures, so they outlive every
  // use.
  thread_ = std::thread([this, &ready] {
    setCurrentName(name_);
    ready.set_value(RunLoop::current());
    RunLoop::current()->run();
  });
  loop_ = future.get();
  id_ = thread_.get_id();
  // Answer only once the loop runs, so a manual clock advanced right away sees its timers.
  std::promise<void> running;
  loop_->post([&running] { running.set_value(); });
  running.get_future().get();
}

void Thread::stop() {
  std::thread t;
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    // No thread (never started or already stopped): nothing to do.
    if (!thread_.joinable()) return;
    t = std::move(thread_);
    loop = loop_;
  }
  // The loop is stopped and the thread joined after the lock is released, so tasks still running
  // there can call runLoop() or isCurrent() without blocking on mutex_.
  if (loop) loop->stop();
  // A thread cannot join itself, as join would throw, so a stop() from one of its own tasks
  // detaches instead.
  if (t.get_id() == std::this_thread::get_id()) {
    t.detach();
  } else {
    t.join();
  }
}

bool Thread::isRunning() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable();
}

std::shared_ptr<RunLoop> Thread::runLoop() const {
  std::lock_guard lock(mutex_);
  return loop_;
}

void Thread::perform(RunLoop::Task task) {
  if (auto loop = runLoop()) loop->post(std::move(task));
}

bool Thread::isCurrent() const {
  std::lock_guard lock(mutex_);
  return id_ == std::this_thread::get_id();
}

void Thread::performAndWait(const RunLoop::Task& task) {
  // On the thread itself, waiting would block the very loop that must run the task, so it runs
  // inline.
  if (isCurrent()) {
    task();
    return;
  }
  auto loop = runLoop();
  // Without a loop the task is dropped and the call returns at once.
  if (!loop) return;
  std::promise<void> done;
  auto future = done.get_future();
  loop->post([&] {
    task();
    done.set_value();
  });
  RunLoop::ParkScope park;
  future.get();
}

std::string Thread::currentName() {
  if (!tThreadName.empty()) return tThreadName;
  if (RunLoop::isMainThread()) return "main";
  return "";
}

void Thread::setCurrentName(const std::string& name) {
  tThreadName = name;
  // The kernel keeps at most 15 characters.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace platform

/*
 * Keeps an operation's state flags under one mutex; cancel and setExecuting have no effect once
 * finished is set. finish() acts only once. It runs the completion block, then wakes
 * waitUntilFinished callers, then runs the queue's hook. BlockOperation's main() runs a snapshot
 * of its blocks.
 */
#include "platform/foundation/Operation.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

void Operation::start() {
  if (isCancelled()) {
    finish();
    return;
  }
  setExecuting(true);
  main();
  finish();
}

void Operation::cancel() {
  std::lock_guard lock(mutex_);
  if (!finished_) cancelled_ = true;
}

bool Operation::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool Operation::isExecuting() const {
  std::lock_guard lock(mutex_);
  return executing_;
}

bool Operation::isFinished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

void Operation::setCompletionBlock(std::function<void()> block) {
  std::lock_guard lock(mutex_);
  completion_ = std::move(block);
}

void Operation::waitUntilFinished() {
  RunLoop::ParkScope park;
  std::unique_lock lock(mutex_);
  // It waits on completed_, not finished_, so a waiter returns only after the completion block has
  // run.
  finishedCondition_.wait(lock, [this] { return completed_; });
}

std::string Operation::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

void Operation::setName(std::string name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

void Operation::setExecuting(bool executing) {
  std::lock_guard lock(mutex_);
  if (!finished_) executing_ = executing;
}

void Operation::finish() {
  std::function<void()> completion, hook;
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    executing_ = false;
    // Both blocks are moved out under the lock and called after it is released, so they can query
    // this operation without deadlocking.
    completion = std::move(completion_);
    hook = std::move(onFinished_);
  }
  if (completion) {
    try {
      completion();
    } catch (const std::exception& e) {
      TWYN_LOG_ERROR("operation completion block threw: {}", e.what());
    }
  }
  {
    std::lock_guard lock(mutex_);
    completed_ = true;
  }
  finishedCondition_.notify_all();
  // The hook runs last, after waiters are woken, so the queue frees the place only for a fully
  // completed operation.
  if (hook) hook();
}

std::shared_ptr<BlockOperation> BlockOperation::create(std::function<void()> block) {
  auto op = std::make_shared<BlockOperation>();
  op->addExecutionBlock(std::move(block));
  return op;
}

void BlockOperation::addExecutionBlock(std::function<void()> block) {
  std::lock_guard lock(blocksMutex_);
  if (block) blocks_.push_back(std::move(block));
}

void BlockOperation::main() {
  std::vector<std::function<void()>> blocks;
  {
    std::lock_guard lock(blocksMutex_);
    // The blocks are copied so they run without blocksMutex_ held; a block added during main() is
    // not run by this call.
    blocks = blocks_;
  }
  for (auto& b : blocks) b();
}

}  // namespace platform

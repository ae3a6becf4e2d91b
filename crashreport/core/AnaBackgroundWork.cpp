/*
 * Counts tasks sent to the global queue. async raises gPending before queueing and lowers it once
 * the task has run. waitForIdle sleeps on gIdle until the count is back at zero.
 */
#include "crashreport/core/AnaBackgroundWork.h"

#include <condition_variable>
#include <mutex>

#include "platform/foundation/DispatchQueue.h"

namespace {
std::mutex gMutex;
std::condition_variable gIdle;
int gPending = 0;

void begin() {
  std::lock_guard lock(gMutex);
  ++gPending;
}

void end() {
  std::lock_guard lock(gMutex);
  // Only the task that brings the count to zero wakes the waiters, which recheck gPending under
  // the lock.
  if (--gPending == 0) gIdle.notify_all();
}
}  // namespace

void AnaBackgroundWork::async(std::function<void()> task) {
  begin();
  platform::DispatchQueue::global()->async([task = std::move(task)] {
    task();
    end();
  });
}

void AnaBackgroundWork::after(platform::Duration delay, std::function<void()> task) {
  // Counted from the moment it is due, not while it waits.
  platform::DispatchQueue::global()->after(delay, [task = std::move(task)]() mutable { async(std::move(task)); });
}

bool AnaBackgroundWork::waitForIdle(platform::Duration limit) {
  std::unique_lock lock(gMutex);
  return gIdle.wait_for(lock, limit, [] { return gPending == 0; });
}

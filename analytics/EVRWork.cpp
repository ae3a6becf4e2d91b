/*
 * Keeps one process-wide count of SDK tasks that are queued or running. async raises it before
 * handing the task to the queue, the wrapper lowers it once the task ends, and waitUntilIdle
 * sleeps on the condition variable until it reaches zero.
 */
#include "analytics/EVRWork.h"

#include <condition_variable>
#include <exception>
#include <mutex>

#include "analytics/EVRLog.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"

namespace {
// Never destroyed: the SDK's queue threads end their last tasks here while the process exits.
constinit platform::Immortal<std::mutex> gMutexHolder;
std::mutex& gMutex = *gMutexHolder;
platform::Immortal<std::condition_variable> gIdleHolder;
std::condition_variable& gIdle = *gIdleHolder;
size_t gPending = 0;

void finished() {
  std::lock_guard lock(gMutex);
  if (--gPending == 0) gIdle.notify_all();
}
}  // namespace

void EVRWork::async(const std::shared_ptr<platform::DispatchQueue>& queue, std::function<void()> task) {
  {
    // Counting before queuing means a task queued by a running task is already pending when the
    // outer one finishes, so the count never touches zero between them.
    std::lock_guard lock(gMutex);
    ++gPending;
  }
  queue->async([task = std::move(task)] {
    // Exceptions are logged and swallowed so finished() always runs; otherwise the count would
    // stay above zero and every wait would last its full limit.
    try {
      task();
    } catch (const std::exception& e) {
      EVR_LOG_ERROR("Caught {}{}", "std::exception", e.what());
    } catch (...) {
      EVR_LOG_ERROR("Caught {}{}", "unknown exception", "");
    }
    finished();
  });
}

bool EVRWork::waitUntilIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(gMutex);
  // The predicate rules out spurious wakeups; false means the limit passed with work still
  // pending.
  return gIdle.wait_for(lock, limit, [] { return gPending == 0; });
}

size_t EVRWork::pending() {
  std::lock_guard lock(gMutex);
  return gPending;
}

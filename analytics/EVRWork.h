#pragma once
// EVRWork: every task the analytics SDK puts on its serial queues goes through here, so the SDK
// knows when all of its queues have run dry (tests wait for that, and so does a reset).

#include <chrono>
#include <functional>
#include <memory>

namespace platform {
class DispatchQueue;
}

class EVRWork {
 public:
  // Queues the task, counting it as pending until it has run.
  static void async(const std::shared_ptr<platform::DispatchQueue>& queue, std::function<void()> task);
  // Waits until no task of the SDK is queued or running (at most `limit` of real time); answers
  // whether that happened. Work that a task queues before it ends counts as pending at once.
  static bool waitUntilIdle(std::chrono::milliseconds limit = std::chrono::seconds(20));
  static size_t pending();
};

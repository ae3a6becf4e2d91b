#pragma once
// Replacing the request thread in a test the way the service does when an exception escapes one of
// its tasks: the thread is given up, and its successor takes the service over before it runs
// anything else.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include "KynSDK/RequestMgr/Request.h"
#include "platform/foundation/RunLoop.h"

namespace kyntest {

// Runs the main loop until the condition holds; the condition is polled, so it may depend on
// other threads. False when it did not hold within the limit.
inline bool pumpMainUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto loop = platform::RunLoop::main();
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    loop->runOnce(std::chrono::milliseconds(2));
  }
  return true;
}

// Waits until the request thread that replaced the one running the given loop has run a task of
// its own: it has taken the service over by then.
inline bool successorHasTakenOver(const std::shared_ptr<platform::RunLoop>& given) {
  if (!pumpMainUntil([&] { return Request::threadForRequest() != given; })) return false;
  auto ran = std::make_shared<std::atomic<bool>>(false);
  Request::performOnRequestThread([ran] { *ran = true; });
  return pumpMainUntil([&] { return ran->load(); });
}

// Throws from a task on the request thread and waits until its successor has taken over.
inline bool handOverRequestThread() {
  const auto given = Request::threadForRequest();
  Request::performOnRequestThread([] { throw std::runtime_error("request thread given up"); });
  return successorHasTakenOver(given);
}

}  // namespace kyntest

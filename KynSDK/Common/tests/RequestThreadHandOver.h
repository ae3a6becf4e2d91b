#pragma once
// Replacing the request thread in a test the way the service does when an exception escapes one of
// its tasks: the thread is given up, and its successor takes the service over before it runs
// anything else.

#include <atomic>
#include <memory>
#include <stdexcept>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/RequestMgr/Request.h"
#include "platform/foundation/RunLoop.h"

namespace kyntest {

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

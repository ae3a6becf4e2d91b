#pragma once
// Helpers shared by the network service's tests: a fixture that leaves the shared logger closed
// after each test, reading back what the logger wrote, and running the main loop until a
// condition holds.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "KynSDK/Logger/KynStatisticsReportManager.h"
#include "KynSDK/Logger/LogReport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

namespace kyntest {

// Runs the main loop until the condition holds (real time: socket events, other threads). The
// condition is polled, so it may depend on other threads. False when it did not hold in time.
inline bool pumpMainUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto loop = platform::RunLoop::main();
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    loop->runOnce(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace kyntest

class KynTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Nothing of the service may act on the main loop once the test's folder is gone.
    LogReport::resetForTesting();
    KynReportMgr::resetForTesting();
    KynStatisticsReportManager::resetForTesting();
    KynLogger::resetForTesting();
  }

  // Everything logged so far, as the day file holds it after a flush.
  static std::string loggedText() {
    auto logger = KynLogger::instance();
    // Let the batches already handed over finish first: a flush rewrites a batch it interrupts.
    KynLogger::sharedQueue()->waitUntilAllOperationsAreFinished();
    logger->flush();
    KynLogger::sharedQueue()->waitUntilAllOperationsAreFinished();
    auto bytes = platform::FileManager::contentsAtPath(logger->logFile());
    return bytes ? platform::stringFromData(*bytes) : std::string();
  }
};

#pragma once
// Helpers shared by the network service's tests: a fixture that leaves the shared logger closed
// after each test, and reading back what the logger wrote.

#include <gtest/gtest.h>

#include <string>

#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "KynSDK/Logger/KynStatisticsReportManager.h"
#include "KynSDK/Logger/LogReport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"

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

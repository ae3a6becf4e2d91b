#pragma once
// The crash-report tests' fixture: a clean SDK (every singleton forgotten, background work
// waited for) before and after each test, and a crash-report devserver on loopback configured as
// the SDK's upload address.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "crashreport/core/AnalyticsInterface.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "devserver/crashreport/CrashReportServer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

// Collects the SDK's log lines while alive.
class LogCapture {
 public:
  LogCapture() {
    platform::setLogSink([this](platform::LogLevel, const platform::LogSite&, std::string_view message) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(message);
    });
  }
  ~LogCapture() { platform::setLogSink(nullptr); }
  bool contains(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class CrashReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AnalyticsInterface::resetForTesting();
    server = std::make_unique<CrashReportServer>();
    ASSERT_TRUE(server->start());
    AnalyticsSettings::setDefaultUploadURL(server->uploadURL());
  }
  void TearDown() override {
    AnalyticsInterface::resetForTesting();
    server.reset();
  }

  // Runs the main loop until the condition holds (at most limit of real time). The condition may
  // be changed by other threads, so it is checked between short waits.
  static bool pumpUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto loop = platform::RunLoop::main();
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop->runOnce(std::chrono::milliseconds(2));
    }
    return true;
  }

  std::unique_ptr<CrashReportServer> server;
};

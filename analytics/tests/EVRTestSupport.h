#pragma once
// Shared by the analytics tests: a fixture that starts every test with a clean SDK (and leaves it
// idle), a crash reporter that records what it is asked, a log capture, and a statistics server.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analytics/EVR.h"
#include "analytics/EVRConfig.h"
#include "analytics/EVRCrashReporter.h"
#include "analytics/EVRStore.h"
#include "analytics/EVRWork.h"
#include "devserver/MStatServer.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIDevice.h"

namespace evrtest {

class FakeCrashReporter : public EVRCrashReporter {
 public:
  std::optional<platform::Data> pending;
  bool parses = true;
  int enabled = 0;
  int purged = 0;

  bool hasPendingCrashReport() override { return pending.has_value(); }
  std::optional<platform::Data> loadPendingCrashReport(std::string* error) override {
    if (!pending && error) *error = "no report";
    return pending;
  }
  std::optional<std::string> crashLogText(const platform::Data& report) override {
    if (!parses) return std::nullopt;
    return "crash log: " + platform::stringFromData(report);
  }
  bool purgePendingCrashReport() override {
    ++purged;
    pending.reset();
    return true;
  }
  bool enableCrashReporter(std::string*) override {
    ++enabled;
    return true;
  }
};

// Collects the platform log's lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    platform::setLogSink([this](platform::LogLevel, const platform::LogSite&, std::string_view message) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(message);
    });
  }
  ~LogCapture() { platform::setLogSink(nullptr); }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  size_t count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& line : lines_) n += line.find(text) != std::string::npos;
    return n;
  }
  bool contains(const std::string& text) const { return count(text) > 0; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class EVRTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EVR::resetForTesting();
    crashReporter = std::make_shared<FakeCrashReporter>();
    EVRCrashReporter::setSharedReporter(crashReporter);
    platform::Calendar::setDefaultTimeZone("UTC");
    platform::Screen::resetForTesting();
    platform::UIDevice::resetForTesting();
    // Unless a test says otherwise: on a cellular network, so smart reporting stays out of the way.
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
  }
  void TearDown() override {
    ASSERT_TRUE(EVRWork::waitUntilIdle());
    EVR::resetForTesting();
    if (server) server->stop();
  }

  // Starts the statistics server and points the SDK at it.
  MStatServer& startServer() {
    server = std::make_unique<MStatServer>();
    EXPECT_TRUE(server->start());
    EVRConfig::getInstance().setStatReportURL(server->baseURL() + MStatServer::kPath);
    return *server;
  }

  static bool idle() { return EVRWork::waitUntilIdle(); }
  static uint32_t stored() { return EVRStore::getInstance()->getStoredEventsNum(); }

  // Every stored event, decoded, in the order it was stored.
  static std::vector<platform::Value> storedEvents() {
    std::vector<platform::Value> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(EVRStore::getInstance()->databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, "select content from events order by event_id", -1, &s, nullptr);
      while (s && sqlite3_step(s) == SQLITE_ROW) {
        auto event = platform::Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        out.push_back(event.value_or(platform::Value()));
      }
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
  }
  // The event types ("et") of the stored events, in order.
  static std::vector<int64_t> storedTypes() {
    std::vector<int64_t> types;
    for (const auto& e : storedEvents()) types.push_back(e["et"].int64Value());
    return types;
  }

  std::shared_ptr<FakeCrashReporter> crashReporter;
  std::unique_ptr<MStatServer> server;
};

}  // namespace evrtest

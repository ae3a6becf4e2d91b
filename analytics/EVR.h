#pragma once
// EVR: the public face of the analytics SDK. Every operation is a class operation callable from
// any thread, over one facade instance that holds the SDK's task queue "CorvaneAnalysis" and the
// current and last page. The facade keeps sessions, times page views and custom events, turns
// errors, exceptions and crash reports into error events, follows the app's life cycle and passes
// every event through one reporting path to the report-strategy routing.

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/EVRAppMonitorStat.h"
#include "analytics/EVREvent.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace platform {
class DispatchQueue;
}

class EVR : public std::enable_shared_from_this<EVR> {
 public:
  static constexpr const char* kSdkVersion = "1.2.1";
  static constexpr size_t kMaxPendingEvents = 128;
  // User default of the last periodic send (strategy 5), seconds since 1970.
  static constexpr const char* kDataSentTimestampKey = "EVR_SDK_DATA_SENT_TS";

  // --- Start
  static void startWithAppkey(const std::optional<std::string>& appkey);
  // Refuses (false, statistics off) when the expected version is above the SDK's.
  static bool startWithAppkeyCheckedSdkVersion(const std::optional<std::string>& appkey,
                                               const std::string& checkedSdkVersion);

  // --- Pages
  static void trackPageViewBegin(const std::string& page);
  static void trackPageViewEnd(const std::string& page);
  static void trackDirectPageViewBegin(const std::string& page);
  static void trackDirectPageViewEnd(const std::string& page);

  // --- Custom events (args: an array or null; props: a dictionary or null)
  static void trackCustomEvent(const std::optional<std::string>& eventId, const platform::Value& args);
  static void trackCustomKeyValueEvent(const std::optional<std::string>& eventId, const platform::Value& props);
  static void trackCustomEventBegin(const std::optional<std::string>& eventId, const platform::Value& args);
  static void trackCustomEventEnd(const std::optional<std::string>& eventId, const platform::Value& args);
  static void trackCustomKeyValueEventBegin(const std::optional<std::string>& eventId, const platform::Value& props);
  static void trackCustomKeyValueEventEnd(const std::optional<std::string>& eventId, const platform::Value& props);

  // --- Errors, accounts, monitored calls, game users
  static void trackError(const std::optional<std::string>& error);
  static void trackException(std::exception_ptr exception);
  static void reportLumo(const std::string& lumo);
  static void reportAppMonitorStat(const std::shared_ptr<EVRAppMonitorStat>& stat);
  static void trackGameUser(const std::optional<std::string>& uid, const std::optional<std::string>& world,
                            const std::optional<std::string>& level);

  // --- Sessions and stored events
  static void startNewSession();
  static void stopSession();
  static void commitCachedStats(int64_t count);

  static std::shared_ptr<EVR> getInstance();
  // Whether the facade instance exists (it is never made by this call).
  static bool hasInstance();

  // The session check: a new session after sessionTimeoutSecs of absence (with timeout), at local
  // midnight, or when none has begun. Answers the session id.
  static uint32_t checkSession(bool withTimeout);
  // The one reporting path of every event.
  static void reportEvent(const EVREventPtr& event);

  // Waits until the SDK's queues have run dry, then forgets every object and setting (tests).
  static void resetForTesting();

  std::shared_ptr<platform::DispatchQueue> getTaskQueue() const { return queue_; }
  std::optional<std::string> currentPage() const;
  void setCurrentPage(std::optional<std::string> page);
  std::optional<std::string> lastPage() const;
  void setLastPage(std::optional<std::string> page);

  void handleCrashReport();
  void onWillApplicationResignActive();
  void onWillApplicationEnterBackground();
  void onDidApplicationBecomeActive();
  void onWillApplicationEnterForeground();
  void onWillApplicationWillTerminate();

  // Routes one event by the report strategy (runs on the task queue).
  void routeEvent(const EVREventPtr& event);

  EVR();
  ~EVR();

 private:
  static void dispatchEvent(const EVREventPtr& event);
  static void reportAccountEvent(bool forced);
  static void onNewSession();
  static uint32_t newSessionId();
  static void trackTimedBegin(const std::optional<std::string>& eventId, const std::string& key);
  static void trackTimedEnd(const std::optional<std::string>& eventId, const std::string& key,
                            const platform::Value& args, const platform::Value& props);
  void setUp();
  void sendNow(const EVREventPtr& event);
  void handOffCrashReport();

  std::shared_ptr<platform::DispatchQueue> queue_;
  mutable std::mutex pageMutex_;
  std::optional<std::string> currentPage_;
  std::optional<std::string> lastPage_;
  std::vector<platform::NotificationCenter::ObserverToken> observers_;
};

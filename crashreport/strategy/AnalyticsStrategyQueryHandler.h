#pragma once
// AnalyticsStrategyQueryHandler: asks the server for the common strategy (command 200, reply
// 300) and refreshes it periodically; a reply drives the modules (checkAndEnable, then their
// history upload).

#include <memory>
#include <mutex>

#include "crashreport/mix/NSMixPackage.h"
#include "crashreport/network/AnalyticsNetwokHandler.h"

namespace platform {
class Timer;
}

class AnalyticsStrategyQueryHandler : public AnalyticsNetwokHandler {
 public:
  static constexpr const char* kHandlerKey = "AnalyticsStrategyQueryHandler";

  // The one instance; registers the class with the handler queue when made.
  static std::shared_ptr<AnalyticsStrategyQueryHandler> sharedInstance();
  static void resetForTesting();

  void startStrategyQuery();
  // Restarts the repeating refresh on the calling thread's loop: queryInterval hours, or 6 hours
  // when that is less than one hour.
  void startRefreshStrategyTask();
  void cleanStrategyQuery();
  // The refresh period in seconds for a query interval in hours.
  static double refreshPeriod(int32_t queryInterval);

  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  void failWithResponse(const std::optional<AnalyticsError>& error) override;
  bool processStrategy(const std::shared_ptr<NSResponsePackage>& response);
  bool processMixStrategy(const std::shared_ptr<NSMixPackage>& package);
  std::string className() const override { return "AnalyticsStrategyQueryHandler"; }

  std::shared_ptr<platform::Timer> refreshTimer() const;

 private:
  mutable std::mutex timerMutex_;
  std::shared_ptr<platform::Timer> refreshTimer_;
};

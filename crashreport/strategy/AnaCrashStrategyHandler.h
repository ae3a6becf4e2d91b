/*
 * Declares the network handler for the crash strategy query. The shared instance starts the query,
 * and the reply or failure comes back through finishWithResponse or failWithResponse. The static
 * processStrategy and processMixStrategy take a reply into use without needing an instance.
 */
#pragma once
// AnaCrashStrategyHandler: asks the server for the crash strategy (command 202, reply 302).

#include <memory>

#include "crashreport/mix/NSMixPackage.h"
#include "crashreport/network/AnalyticsNetwokHandler.h"

class AnaCrashStrategyHandler : public AnalyticsNetwokHandler {
 public:
  static constexpr const char* kHandlerKey = "AnaCrashStrategyHandler";

  static std::shared_ptr<AnaCrashStrategyHandler> sharedInstance();
  static void resetForTesting();

  void startStrategyQuery();
  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  void failWithResponse(const std::optional<AnalyticsError>& error) override;
  static bool processStrategy(const std::shared_ptr<NSResponsePackage>& response);
  static bool processMixStrategy(const std::shared_ptr<NSMixPackage>& package);
  std::string className() const override { return "AnaCrashStrategyHandler"; }
};

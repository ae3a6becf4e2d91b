#pragma once
// AnaMixStrategyQueryHandler: asks for mixed strategies (command 204) on behalf of registered
// modules; command 204 serves the modules with keys 2 and 1 together.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "crashreport/core/AnalyticsModule.h"
#include "crashreport/mix/NSMixPackage.h"
#include "crashreport/network/AnalyticsNetwokHandler.h"

class AnaMixStrategyQueryHandler : public AnalyticsNetwokHandler {
 public:
  static constexpr const char* kHandlerKey = "AnaMixStrategyQueryHandler";

  static std::shared_ptr<AnaMixStrategyQueryHandler> sharedInstance();
  static void resetForTesting();

  bool registModule(const std::shared_ptr<AnalyticsModule>& module);
  bool removeModule(const std::shared_ptr<AnalyticsModule>& module);
  int32_t getMixQueryKey(int32_t moduleKey) const;
  bool supportMixStrategyQuery(int32_t moduleKey) const;
  bool executeQuery(int32_t moduleKey);

  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  void failWithResponse(const std::optional<AnalyticsError>& error) override;
  std::string className() const override { return "AnaMixStrategyQueryHandler"; }

 private:
  mutable std::mutex mutex_;
  std::map<int32_t, std::shared_ptr<AnalyticsModule>> modules_;
  // Query command and the module keys it serves.
  std::vector<std::pair<int32_t, std::vector<int32_t>>> queries_{{204, {2, 1}}};
};

#pragma once
// AnalyticsCrashModule: the SDK's crash module (key 3). Switches crash capture on or off as the
// common strategy asks, keeps the crash strategy, and after each strategy reply starts the
// user-info upload and then the crash upload or the crash strategy query.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "crashreport/core/AnalyticsModule.h"

class AnaCrashStrategy;

class AnalyticsCrashModule : public AnalyticsModule {
 public:
  static constexpr int32_t kModuleKey = 3;

  // Made on first use; registers the crash strategy (reply 302, stored type 203) and its
  // processor.
  static std::shared_ptr<AnalyticsCrashModule> sharedInstance();
  static void resetForTesting();

  AnalyticsCrashModule();

  int32_t moduleKey() const override { return kModuleKey; }
  bool isEnabled() const override;
  bool checkAndEnable() override;
  bool uploadModuleHistoryData() override;
  void setUploadUrl(const std::optional<std::string>& url) override;
  std::optional<std::string> uploadUrl() const override;

  bool needStrategy();
  bool queryStrategy();
  std::shared_ptr<AnaCrashStrategy> getCurrDBStrategy();
  bool fetchCrashStrategyFormDB();

  bool userEnabled() const;
  void setUserEnabled(bool on);
  std::shared_ptr<AnaCrashStrategy> strategy() const;
  void setStrategy(std::shared_ptr<AnaCrashStrategy> strategy);

 private:
  mutable std::recursive_mutex mutex_;
  bool userEnabled_ = false;
  std::optional<std::string> uploadUrl_;
  std::shared_ptr<AnaCrashStrategy> strategy_;
  bool enabled_ = false;
};

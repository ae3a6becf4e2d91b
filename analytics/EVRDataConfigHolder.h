#pragma once
// EVRDataConfigHolder: the newest online configuration of each type. Made when the SDK starts,
// from what the event store kept; replies of the server replace a configuration only with a higher
// version, apply it to EVRConfig and store it.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "analytics/EVRDataConfig.h"
#include "platform/foundation/Value.h"

class EVRDataConfigHolder {
 public:
  // Makes the holder once (loading and applying every stored configuration), then calls the
  // callback; later calls only call it.
  static std::shared_ptr<EVRDataConfigHolder> initSingleton(const std::function<void()>& completion);
  // The holder, or none before initSingleton.
  static std::shared_ptr<EVRDataConfigHolder> getInstance();
  static void resetForTesting();

  // Writes "cfg" for the session-environment event: {"1": {"v": n} or {}, "2": ...}.
  static void encode(platform::Value& json);

  std::optional<EVRDataConfig> getConfig(uint32_t type) const;
  // Applies one configuration to the settings (type 1) or the app properties (type 2).
  void setConfig(const EVRDataConfig& config);
  void updateConfig(const platform::Value& dictionary, uint32_t type);
  // Entry for a decoded upload reply: its "cfg" object, when there is one.
  void updateOnlineConfig(const platform::Value& reply);
  platform::Value getAppProperty(const std::string& key) const;
  platform::Value appProperties() const;

 private:
  mutable std::mutex mutex_;
  std::optional<EVRDataConfig> sdkCfg_;
  std::optional<EVRDataConfig> appCfg_;
  platform::Value appProperties_ = platform::Value::emptyDictionary();
};

/*
 * Provides the one settings instance, resets it to its defaults for tests, and looks up app
 * properties from the online configuration.
 */
#include "analytics/EVRConfig.h"

#include "analytics/EVRDataConfigHolder.h"
#include "platform/foundation/Immortal.h"

EVRConfig& EVRConfig::getInstance() {
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<EVRConfig> configHolder;
  EVRConfig& config = *configHolder;
  return config;
}

void EVRConfig::resetForTesting() {
  EVRConfig& c = getInstance();
  // A freshly built EVRConfig supplies the defaults. It holds a mutex and atomics, so it cannot be
  // assigned whole, and the reset copies its initial values field by field.
  EVRConfig defaults;
  {
    // The string fields are guarded by the mutex, so they are copied under it; the atomic fields
    // below need no lock.
    std::lock_guard lock(c.mutex_);
    c.appkey_ = defaults.appkey_;
    c.customerAppVersion_ = defaults.customerAppVersion_;
    c.customerUserID_ = defaults.customerUserID_;
    c.lumo_ = defaults.lumo_;
    c.channel_ = defaults.channel_;
    c.statReportURL_ = defaults.statReportURL_;
    c.rc4Key_ = defaults.rc4Key_;
  }
  c.statEnable_ = defaults.statEnable_.load();
  c.debugEnable_ = defaults.debugEnable_.load();
  c.reportStrategy_ = defaults.reportStrategy_.load();
  c.smartReporting_ = defaults.smartReporting_.load();
  c.sessionTimeoutSecs_ = defaults.sessionTimeoutSecs_.load();
  c.maxLoadEventCount_ = defaults.maxLoadEventCount_.load();
  c.maxSendRetryCount_ = defaults.maxSendRetryCount_.load();
  c.minBatchReportCount_ = defaults.minBatchReportCount_.load();
  c.maxStoreEventCount_ = defaults.maxStoreEventCount_.load();
  c.sendPeriodMinutes_ = defaults.sendPeriodMinutes_.load();
  c.maxParallelTimingEvents_ = defaults.maxParallelTimingEvents_.load();
  c.maxSessionStatReportCount_ = defaults.maxSessionStatReportCount_.load();
  c.autoExceptionCaught_ = defaults.autoExceptionCaught_.load();
  c.maxReportEventLength_ = defaults.maxReportEventLength_.load();
}

platform::Value EVRConfig::getCustomProperty(const std::string& key, const platform::Value& defaultValue) const {
  auto holder = EVRDataConfigHolder::getInstance();
  // Until the online configuration holder exists, every key answers the default.
  if (!holder) return defaultValue;
  const platform::Value* found = holder->appProperties().find(platform::Value(key));
  // A key absent from the app properties also yields the default.
  return found ? *found : defaultValue;
}

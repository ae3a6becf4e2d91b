#pragma once
// EVRConfig: the analytics SDK's settings. The app fills them before start; the server may change
// the report strategy and switch statistics off through the online configuration of its replies.
// Settings are read from every queue of the SDK, so each one is read and written atomically.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class EVRConfig {
 public:
  // The key both sides of the upload encipher with, unless the app sets another.
  static constexpr const char* kDefaultRC4Key = "9be48a20f17cd6e5b3a0c9d2e4176f8b";
  // Where uploads go when no statReportURL is set.
  static constexpr const char* kDefaultReportURL = "http://127.0.0.1:8086/mstat/report";

  static EVRConfig& getInstance();
  // Back to the defaults (tests).
  static void resetForTesting();

  std::optional<std::string> appkey() const { return get(appkey_); }
  void setAppkey(std::optional<std::string> v) { set(appkey_, std::move(v)); }
  std::optional<std::string> customerAppVersion() const { return get(customerAppVersion_); }
  void setCustomerAppVersion(std::optional<std::string> v) { set(customerAppVersion_, std::move(v)); }
  std::optional<std::string> customerUserID() const { return get(customerUserID_); }
  void setCustomerUserID(std::optional<std::string> v) { set(customerUserID_, std::move(v)); }
  std::optional<std::string> lumo() const { return get(lumo_); }
  void setLumo(std::optional<std::string> v) { set(lumo_, std::move(v)); }
  std::optional<std::string> channel() const { return get(channel_); }
  void setChannel(std::optional<std::string> v) { set(channel_, std::move(v)); }
  std::optional<std::string> statReportURL() const { return get(statReportURL_); }
  void setStatReportURL(std::optional<std::string> v) { set(statReportURL_, std::move(v)); }
  // The upload cipher's key: its characters are the key bytes.
  std::string rc4Key() const { return get(rc4Key_).value_or(""); }
  void setRc4Key(std::string v) { set(rc4Key_, std::move(v)); }

  bool statEnable() const { return statEnable_; }
  void setStatEnable(bool v) { statEnable_ = v; }
  bool debugEnable() const { return debugEnable_; }
  void setDebugEnable(bool v) { debugEnable_ = v; }
  int32_t reportStrategy() const { return reportStrategy_; }
  void setReportStrategy(int32_t v) { reportStrategy_ = v; }
  bool smartReporting() const { return smartReporting_; }
  void setSmartReporting(bool v) { smartReporting_ = v; }
  uint32_t sessionTimeoutSecs() const { return sessionTimeoutSecs_; }
  void setSessionTimeoutSecs(uint32_t v) { sessionTimeoutSecs_ = v; }
  uint32_t maxLoadEventCount() const { return maxLoadEventCount_; }
  void setMaxLoadEventCount(uint32_t v) { maxLoadEventCount_ = v; }
  uint32_t maxSendRetryCount() const { return maxSendRetryCount_; }
  void setMaxSendRetryCount(uint32_t v) { maxSendRetryCount_ = v; }
  uint32_t minBatchReportCount() const { return minBatchReportCount_; }
  void setMinBatchReportCount(uint32_t v) { minBatchReportCount_ = v; }
  uint32_t maxStoreEventCount() const { return maxStoreEventCount_; }
  void setMaxStoreEventCount(uint32_t v) { maxStoreEventCount_ = v; }
  uint32_t sendPeriodMinutes() const { return sendPeriodMinutes_; }
  void setSendPeriodMinutes(uint32_t v) { sendPeriodMinutes_ = v; }
  uint32_t maxParallelTimingEvents() const { return maxParallelTimingEvents_; }
  void setMaxParallelTimingEvents(uint32_t v) { maxParallelTimingEvents_ = v; }
  int32_t maxSessionStatReportCount() const { return maxSessionStatReportCount_; }
  void setMaxSessionStatReportCount(int32_t v) { maxSessionStatReportCount_ = v; }
  bool autoExceptionCaught() const { return autoExceptionCaught_; }
  void setAutoExceptionCaught(bool v) { autoExceptionCaught_ = v; }
  uint32_t maxReportEventLength() const { return maxReportEventLength_; }
  void setMaxReportEventLength(uint32_t v) { maxReportEventLength_ = v; }

  // The value of the key in the app properties of the online configuration, else the default.
  platform::Value getCustomProperty(const std::string& key, const platform::Value& defaultValue) const;

 private:
  std::optional<std::string> get(const std::optional<std::string>& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }
  void set(std::optional<std::string>& field, std::optional<std::string> v) {
    std::lock_guard lock(mutex_);
    field = std::move(v);
  }

  mutable std::mutex mutex_;
  std::optional<std::string> appkey_;
  std::optional<std::string> customerAppVersion_;
  std::optional<std::string> customerUserID_;
  std::optional<std::string> lumo_;
  std::optional<std::string> channel_ = std::string("appstore");
  std::optional<std::string> statReportURL_;
  std::optional<std::string> rc4Key_ = std::string(kDefaultRC4Key);

  std::atomic<bool> statEnable_{true};
  std::atomic<bool> debugEnable_{false};
  std::atomic<int32_t> reportStrategy_{3};
  std::atomic<bool> smartReporting_{true};
  std::atomic<uint32_t> sessionTimeoutSecs_{30};
  std::atomic<uint32_t> maxLoadEventCount_{30};
  std::atomic<uint32_t> maxSendRetryCount_{3};
  std::atomic<uint32_t> minBatchReportCount_{30};
  std::atomic<uint32_t> maxStoreEventCount_{1024};
  std::atomic<uint32_t> sendPeriodMinutes_{1440};
  std::atomic<uint32_t> maxParallelTimingEvents_{1024};
  std::atomic<int32_t> maxSessionStatReportCount_{-1};
  std::atomic<bool> autoExceptionCaught_{true};
  std::atomic<uint32_t> maxReportEventLength_{4096};
};

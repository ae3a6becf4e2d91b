#pragma once
// EVRAppMonitorStat: one monitored call, filled in by the app and reported through
// EVR::reportAppMonitorStat. A stat without an interface name is refused.

#include <cstdint>
#include <optional>
#include <string>

class EVRAppMonitorStat {
 public:
  const std::optional<std::string>& interface() const { return interface_; }
  void setInterface(std::optional<std::string> v) { interface_ = std::move(v); }
  uint64_t consumedMilliseconds() const { return consumedMilliseconds_; }
  void setConsumedMilliseconds(uint64_t v) { consumedMilliseconds_ = v; }
  uint32_t requestPackageSize() const { return requestPackageSize_; }
  void setRequestPackageSize(uint32_t v) { requestPackageSize_ = v; }
  uint32_t responsePackageSize() const { return responsePackageSize_; }
  void setResponsePackageSize(uint32_t v) { responsePackageSize_ = v; }
  int32_t returnCode() const { return returnCode_; }
  void setReturnCode(int32_t v) { returnCode_ = v; }
  int32_t resultType() const { return resultType_; }
  void setResultType(int32_t v) { resultType_ = v; }
  // Sampling rate; 0 means 1 (the encoding writes 1 back).
  uint32_t sampling() const { return sampling_; }
  void setSampling(uint32_t v) { sampling_ = v; }

 private:
  std::optional<std::string> interface_;
  uint64_t consumedMilliseconds_ = 0;
  uint32_t requestPackageSize_ = 0;
  uint32_t responsePackageSize_ = 0;
  int32_t returnCode_ = 0;
  int32_t resultType_ = 0;
  uint32_t sampling_ = 0;
};

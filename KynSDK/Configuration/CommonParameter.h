#pragma once
// CommonParameter: the network service's server-tunable parameters, 22 signed 32-bit integers.
// Setters store the value unchanged. Getters are plain, or give a value for an unset field (0 or
// less); most of the latter also write that value back into the object (in memory only).
// Encoding and copying read every field through its getter. Fields are atomic: the configuration
// handler changes them in place while other threads read them. Archivable.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/foundation/Coding.h"

class CommonParameter : public platform::Coding {
 public:
  static constexpr const char* kClassName = "CommonParameter";

  enum Field {
    kConnectionCount,
    kConnectTimeout,
    kSendTimeout,
    kRecvTimeout,
    kHeartbeatTime,
    kRequestTimeout,
    kMaxPacketSize,
    kMaxLogFileSize,
    kLogCacheTime,
    kAccReportCount,
    kAccReportSamples,
    kAccReportInterval,
    kDNSTimeout,
    kHeartbeatTimeout,
    kHandshakeTimeout,
    kTimeoutRetryThreshold,
    kUpdateLastIpInterval,
    kNoneTcpLastInterval,
    kReportSessoinFailSamples,
    kTestSpeedConnTimeout,
    kTestSpeedReqTimeout,
    kOpenSessionTimeCost,
    kFieldCount
  };

  CommonParameter() = default;
  CommonParameter(const CommonParameter& other);
  CommonParameter& operator=(const CommonParameter&) = delete;
  // Decodes every key as an int; a DNSTimeout below 1 becomes 20.
  explicit CommonParameter(platform::KeyedUnarchiver& coder);

  // The coding key (the property's name) of a field.
  static const char* keyOf(Field field);
  // The field's value through its getter.
  int32_t value(Field field) const;
  void setValue(Field field, int32_t v) { fields_[field].store(v, std::memory_order_relaxed); }
  // The stored value, without the getter's rule.
  int32_t rawValue(Field field) const { return fields_[field].load(std::memory_order_relaxed); }

#define KYN_COMMON_PARAMETER(getter, setter, field) \
  int32_t getter() const {                          \
    return value(field);                            \
  }                                                 \
  void setter(int32_t v) {                          \
    setValue(field, v);                             \
  }
  KYN_COMMON_PARAMETER(connectionCount, setConnectionCount, kConnectionCount)
  KYN_COMMON_PARAMETER(connectTimeout, setConnectTimeout, kConnectTimeout)
  KYN_COMMON_PARAMETER(sendTimeout, setSendTimeout, kSendTimeout)
  KYN_COMMON_PARAMETER(recvTimeout, setRecvTimeout, kRecvTimeout)
  KYN_COMMON_PARAMETER(heartbeatTime, setHeartbeatTime, kHeartbeatTime)
  KYN_COMMON_PARAMETER(requestTimeout, setRequestTimeout, kRequestTimeout)
  KYN_COMMON_PARAMETER(maxPacketSize, setMaxPacketSize, kMaxPacketSize)
  KYN_COMMON_PARAMETER(maxLogFileSize, setMaxLogFileSize, kMaxLogFileSize)
  KYN_COMMON_PARAMETER(logCacheTime, setLogCacheTime, kLogCacheTime)
  KYN_COMMON_PARAMETER(accReportCount, setAccReportCount, kAccReportCount)
  KYN_COMMON_PARAMETER(accReportSamples, setAccReportSamples, kAccReportSamples)
  KYN_COMMON_PARAMETER(accReportInterval, setAccReportInterval, kAccReportInterval)
  KYN_COMMON_PARAMETER(DNSTimeout, setDNSTimeout, kDNSTimeout)
  KYN_COMMON_PARAMETER(heartbeatTimeout, setHeartbeatTimeout, kHeartbeatTimeout)
  KYN_COMMON_PARAMETER(handshakeTimeout, setHandshakeTimeout, kHandshakeTimeout)
  KYN_COMMON_PARAMETER(timeoutRetryThreshold, setTimeoutRetryThreshold, kTimeoutRetryThreshold)
  KYN_COMMON_PARAMETER(updateLastIpInterval, setUpdateLastIpInterval, kUpdateLastIpInterval)
  KYN_COMMON_PARAMETER(noneTcpLastInterval, setNoneTcpLastInterval, kNoneTcpLastInterval)
  KYN_COMMON_PARAMETER(reportSessoinFailSamples, setReportSessoinFailSamples, kReportSessoinFailSamples)
  KYN_COMMON_PARAMETER(testSpeedConnTimeout, setTestSpeedConnTimeout, kTestSpeedConnTimeout)
  KYN_COMMON_PARAMETER(testSpeedReqTimeout, setTestSpeedReqTimeout, kTestSpeedReqTimeout)
  KYN_COMMON_PARAMETER(openSessionTimeCost, setOpenSessionTimeCost, kOpenSessionTimeCost)
#undef KYN_COMMON_PARAMETER

  std::shared_ptr<CommonParameter> copy() const {
    return std::make_shared<CommonParameter>(*this);
  }

  std::string className() const override {
    return kClassName;
  }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

 private:
  mutable std::array<std::atomic<int32_t>, kFieldCount> fields_{};
};

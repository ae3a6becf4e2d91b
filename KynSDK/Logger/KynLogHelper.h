#pragma once
// KynLogHelper: describes the outcome of opening a session as a statistics record
// ("kyn.internal.opensession", or ".nr" when the network is not reachable) with a diagnostic
// trace. Result codes: background code × 10 + address code, negated for a failure.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "KynSDK/Logger/IpAddrInfo.h"

class KynLogHelper {
 public:
  static constexpr const char* kOpenSessionFailEvent = "OpenSessionFailEvent";
  // The public web host asked whether the network is reachable.
  static constexpr const char* kProbeHost = "www.example.com";

  static std::shared_ptr<KynLogHelper> instance();
  static void resetForTesting();

  void beginOpenSession();
  void tryAddr(const std::string& addr, int32_t port, int32_t protocol, int32_t source);
  void openSessionSuccess(const std::string& trace);
  void openSessionFail(const std::string& trace);
  void reportOpenSession(int32_t code, const std::string& trace);
  void reportNotReachable(int32_t code, const std::string& trace);
  bool isNetReachable();
  std::string appendTraceInfo(const std::string& trace);
  void notifyFailEvent();

  int32_t getSuccessCode();
  int32_t getFailCode() { return -getSuccessCode(); }
  int32_t ipCode();
  int32_t backgroundCode();
  int32_t portCode();
  int32_t protocolCode();
  int32_t networkCode();
  std::string carrierName();
  std::string getWiFiInfo();

  std::shared_ptr<IpAddrInfo> lastOkIpInfo();
  std::shared_ptr<IpAddrInfo> curIpInfo();
  int32_t failCnt();
  double startTime();

 private:
  std::recursive_mutex mutex_;
  int32_t curApn_ = 0;
  double startTime_ = 0;
  std::shared_ptr<IpAddrInfo> lastOkIpInfo_;
  std::shared_ptr<IpAddrInfo> curIpInfo_;
  int32_t failCnt_ = 0;
};

#pragma once
// The login server lists: four sets (mobile and Wi-Fi, each for binary and HTTP transport), the
// set in use chosen by the device's network state and the current transport, and a fixed host
// that the app can pin (host type 20). Owned by the shared platform information.
//
// The engine asks getRemortHost on a request's first attempt; on every retry it first switches
// the transport and then asks getNextRemortHost, so retries alternate between binary and HTTP and
// move on in the list.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "KynSDK/extern/OrvoSDK/Server/ServerHostEntry.h"
#include "KynSDK/extern/OrvoSDK/Server/TryServerSet.h"

class RemortServerList {
 public:
  static constexpr uint16_t kFixedHostTimeout = 5;

  // The fixed host's starting value and the four sets, logged.
  RemortServerList();

  bool getRemortHost(std::string& host, uint16_t& port, uint16_t& timeout);
  bool getNextRemortHost(std::string& host, uint16_t& port, uint16_t& timeout);
  // Hands a confirmed address to the set of the last host type (true with no host type chosen).
  bool setNowIp(const std::string& nowHost, uint16_t nowPort, const std::string& nextHost, uint16_t nextPort);
  bool resetTryOrder();
  // Pins a host: false when it is missing or does not fit a host field.
  bool setHostType(int32_t hostType, const std::string& host, uint16_t port);
  // Binary to HTTP and back.
  bool switchNetworkType();
  // Replaces every connect time-out answered (0: no override).
  void setHostTimeout(uint16_t seconds) { wHostTimeOut_ = seconds; }

  int32_t wHostType() const { return wHostType_; }
  void setWHostType(int32_t hostType) { wHostType_ = hostType; }
  int32_t wNetworkType() const { return wNetworkType_; }
  uint16_t wHostTimeOut() const { return wHostTimeOut_; }
  ServerHostEntry stDefaultHost() const;

  const std::shared_ptr<TryServerSet>& stServerSetFor3G() const { return stServerSetFor3G_; }
  const std::shared_ptr<TryServerSet>& stServerSetForWifi() const { return stServerSetForWifi_; }
  const std::shared_ptr<TryServerSet>& stServerSetFor3GHttp() const { return stServerSetFor3GHttp_; }
  const std::shared_ptr<TryServerSet>& stServerSetForWifiHttp() const { return stServerSetForWifiHttp_; }

 private:
  const std::shared_ptr<TryServerSet>& mobileSet() const;
  const std::shared_ptr<TryServerSet>& wifiSet() const;
  bool fixedHost(std::string& host, uint16_t& port, uint16_t& timeout) const;
  void applyTimeoutOverride(bool found, uint16_t& timeout) const;

  std::atomic<int32_t> wHostType_{0};
  std::atomic<int32_t> wNetworkType_{0};
  mutable std::mutex hostMutex_;
  ServerHostEntry stDefaultHost_;
  std::atomic<uint16_t> wHostTimeOut_{0};
  std::shared_ptr<TryServerSet> stServerSetFor3G_;
  std::shared_ptr<TryServerSet> stServerSetForWifi_;
  std::shared_ptr<TryServerSet> stServerSetFor3GHttp_;
  std::shared_ptr<TryServerSet> stServerSetForWifiHttp_;
};

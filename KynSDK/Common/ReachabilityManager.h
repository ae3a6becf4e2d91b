#pragma once
// ReachabilityManager: the network service's own watcher of the network state (0 not reachable,
// 1 Wi-Fi, 2 mobile network) and of the SIM's carrier type. Its status changes only when the
// platform reports a change, on the run loop that started the notifier; each change is posted as
// kReachabilityChangedNotification with the manager as object.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace platform {
class Reachability;
}

class ReachabilityManager : public platform::ValueObject, public std::enable_shared_from_this<ReachabilityManager> {
 public:
  static constexpr const char* kReachabilityChangedNotification = "kReachabilityChangedNotification";
  // The service's domain name that the manager watches (deployment data).
  static constexpr const char* kHostName = "kyn.twynhome.example";

  // The platform's reachability flag bits.
  enum Flags : uint32_t {
    kReachable = 0x2,
    kConnectionRequired = 0x4,
    kConnectionOnTraffic = 0x8,
    kInterventionRequired = 0x10,
    kConnectionOnDemand = 0x20,
    kIsWWAN = 0x40000,
  };

  // The manager; on first use it is created and its notifier started on the calling thread.
  static std::shared_ptr<ReachabilityManager> sharedInstance();
  static void resetForTesting();

  bool startNotifier();
  void stopNotifier();
  static int32_t networkStatusForFlags(uint32_t flags);
  void reachabilityChanged(uint32_t flags);
  bool isThroughWifi() const { return networkStatus() == 1; }

  // 0 unknown or outside China, 1 China Mobile, 2 China Unicom, 3 China Telecom, 4 China Tietong.
  static int32_t GetCarrierType();
  // The type for a mobile country code and network code.
  static int32_t carrierTypeFor(int32_t countryCode, int32_t networkCode);

  int32_t networkStatus() const { return networkStatus_.load(); }
  void setNetworkStatus(int32_t v) { networkStatus_ = v; }
  int32_t networkStatusPrev() const { return networkStatusPrev_.load(); }
  void setNetworkStatusPrev(int32_t v) { networkStatusPrev_ = v; }

  std::string className() const override { return "ReachabilityManager"; }

  ReachabilityManager();
  ~ReachabilityManager() override;

 private:
  std::shared_ptr<platform::Reachability> reachabilityRef_;
  platform::NotificationCenter::ObserverToken observer_;
  std::atomic<int32_t> networkStatus_{0};
  std::atomic<int32_t> networkStatusPrev_{0};
};

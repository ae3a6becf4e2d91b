#pragma once
// KynReachability: the network service's own reachability watcher, in the service's status values
// (0 not reachable, 1 through the mobile network, 2 through Wi-Fi). A started watcher posts
// kChangedNotification with itself as the object, on the run loop that started it, whenever the
// device's network changes.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace platform {
class Reachability;
}

class KynReachability : public platform::ValueObject, public std::enable_shared_from_this<KynReachability> {
 public:
  static constexpr const char* kChangedNotification = "KynNetworkReachabilityChangedNotification";
  enum Status : int32_t { kNotReachable = 0, kReachableViaWWAN = 1, kReachableViaWiFi = 2 };

  static std::shared_ptr<KynReachability> reachabilityForInternetConnection();
  static std::shared_ptr<KynReachability> reachabilityWithHostName(const std::string& host);

  int32_t currentReachabilityStatus() const;
  bool startNotifier();
  void stopNotifier();

  std::string className() const override { return "KynReachability"; }

  explicit KynReachability(std::shared_ptr<platform::Reachability> watched);
  ~KynReachability() override;

 private:
  std::shared_ptr<platform::Reachability> watched_;
  platform::NotificationCenter::ObserverToken observer_;
};

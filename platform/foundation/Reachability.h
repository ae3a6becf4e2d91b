#pragma once
// platform::Reachability: the device's network state and watchers of it. The state (not
// reachable, Wi-Fi, cellular) and the Wi-Fi access point's BSSID are settable by the host and by
// tests; a desktop host starts on Wi-Fi without a BSSID. A watcher whose notifier is started
// posts kChangedNotification, with itself as the object, through the default NotificationCenter
// on the run loop that started it, whenever the state changes.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

class RunLoop;

class Reachability : public ValueObject, public std::enable_shared_from_this<Reachability> {
 public:
  enum class Status { NotReachable, ReachableViaWiFi, ReachableViaWWAN };
  static constexpr const char* kChangedNotification = "kNetworkReachabilityChangedNotification";

  // The device's state.
  static Status networkStatus();
  static void setNetworkStatus(Status status);
  static std::optional<std::string> wifiBSSID();
  static void setWifiBSSID(std::optional<std::string> bssid);
  static void resetForTesting();

  // Watchers: of any connection, of the local Wi-Fi only (reachable only via Wi-Fi), of a host
  // (the device's state; hosts are not probed).
  static std::shared_ptr<Reachability> reachabilityForInternetConnection();
  static std::shared_ptr<Reachability> reachabilityForLocalWiFi();
  static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& host);

  Status currentReachabilityStatus() const;
  // Starts posting changes on the calling thread's run loop; true once started.
  bool startNotifier();
  void stopNotifier();

  std::string className() const override { return "Reachability"; }

  enum class Kind { Internet, LocalWiFi, Host };
  Reachability(Kind kind, std::string host);
  ~Reachability() override;

 private:
  void notifyChange();
  Kind kind_;
  std::string host_;
  mutable std::mutex mutex_;
  std::weak_ptr<RunLoop> loop_;
  bool notifying_ = false;
};

}  // namespace platform

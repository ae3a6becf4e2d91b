/*
 * Wraps a platform reachability watcher so that its status comes out in the service's own values
 * and its change notification is posted again under this class's name, with the wrapper as the
 * object. The factories build it around a platform watcher. startNotifier registers the observer
 * that does the reposting, then starts the watcher. stopNotifier, which the destructor also runs,
 * stops the watcher and drops the observer token.
 */
#include "KynSDK/SessionMgr/KynReachability.h"

#include "platform/foundation/Reachability.h"

std::shared_ptr<KynReachability> KynReachability::reachabilityForInternetConnection() {
  return std::make_shared<KynReachability>(platform::Reachability::reachabilityForInternetConnection());
}

std::shared_ptr<KynReachability> KynReachability::reachabilityWithHostName(const std::string& host) {
  return std::make_shared<KynReachability>(platform::Reachability::reachabilityWithHostName(host));
}

KynReachability::KynReachability(std::shared_ptr<platform::Reachability> watched) : watched_(std::move(watched)) {}

KynReachability::~KynReachability() {
  stopNotifier();
}

int32_t KynReachability::currentReachabilityStatus() const {
  switch (watched_->currentReachabilityStatus()) {
    case platform::Reachability::Status::ReachableViaWiFi:
      return kReachableViaWiFi;
    case platform::Reachability::Status::ReachableViaWWAN:
      return kReachableViaWWAN;
    // Every other platform status maps to kNotReachable (0).
    default:
      return kNotReachable;
  }
}

bool KynReachability::startNotifier() {
  // Repeated starts keep the one observer, so each change is reposted once.
  if (!observer_) {
    // Being weak, the observer does not keep the wrapper alive. It is empty unless the wrapper is
    // owned by a shared_ptr, and then nothing is reposted.
    std::weak_ptr<KynReachability> weak = weak_from_this();
    observer_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        platform::Reachability::kChangedNotification,
        platform::Value(std::static_pointer_cast<platform::ValueObject>(watched_)),
        [weak](const platform::Notification&) {
          auto self = weak.lock();
          if (!self) return;
          platform::NotificationCenter::defaultCenter().postNotificationName(
              kChangedNotification, platform::Value(std::static_pointer_cast<platform::ValueObject>(self)));
        });
  }
  return watched_->startNotifier();
}

void KynReachability::stopNotifier() {
  watched_->stopNotifier();
  observer_.reset();
}

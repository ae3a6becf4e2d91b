/*
 * Keeps one process-wide manager that watches the platform's reachability for the service host and
 * turns each change into a network status: 0 not reachable, 1 Wi-Fi, 2 mobile. sharedInstance
 * creates the manager under a mutex and starts its notifier. The notifier observes the platform's
 * change notification for its own watcher and maps the platform status to flag bits with flagsOf,
 * then to a status with networkStatusForFlags. It then reposts the change with the manager as
 * object. The carrier type is worked out from the SIM's country and network codes.
 */
#include "KynSDK/Common/ReachabilityManager.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/Carrier.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Reachability.h"

namespace {
// Guards both creation in sharedInstance and removal in resetForTesting.
std::mutex gReachabilityManagerInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<ReachabilityManager>> gReachabilityManagerInstanceHolder;
// An alias into the immortal holder, so the rest of the file uses it as a plain shared pointer.
constinit std::shared_ptr<ReachabilityManager>& gReachabilityManagerInstance = *gReachabilityManagerInstanceHolder;

// Turns the platform's three statuses into the flag bits, so networkStatusForFlags alone decides
// the status. For example, ReachableViaWWAN gives 0x2|0x40000, which maps to status 2.
uint32_t flagsOf(platform::Reachability::Status status) {
  switch (status) {
    case platform::Reachability::Status::NotReachable:
      return 0;
    case platform::Reachability::Status::ReachableViaWiFi:
      return ReachabilityManager::kReachable;
    case platform::Reachability::Status::ReachableViaWWAN:
      return ReachabilityManager::kReachable | ReachabilityManager::kIsWWAN;
  }
  // Reached only for a value outside the enumerators, which is treated as not reachable.
  return 0;
}
}  // namespace

// startNotifier runs after make_shared has given the manager an owner, because weak_from_this
// inside it would be empty otherwise. It also runs before the pointer is handed out.
std::shared_ptr<ReachabilityManager> ReachabilityManager::sharedInstance() {
  std::lock_guard lock(gReachabilityManagerInstanceMutex);
  if (!gReachabilityManagerInstance) {
    gReachabilityManagerInstance = std::make_shared<ReachabilityManager>();
    gReachabilityManagerInstance->startNotifier();
  }
  return gReachabilityManagerInstance;
}

// The instance is moved out under the lock, but stopped outside it. The next sharedInstance builds
// a fresh manager, and anyone still holding the old one keeps an object that gets no more changes.
void ReachabilityManager::resetForTesting() {
  std::shared_ptr<ReachabilityManager> old;
  {
    std::lock_guard lock(gReachabilityManagerInstanceMutex);
    old = std::move(gReachabilityManagerInstance);
  }
  if (old) old->stopNotifier();
}

ReachabilityManager::ReachabilityManager()
    : reachabilityRef_(platform::Reachability::reachabilityWithHostName(kHostName)) {}

ReachabilityManager::~ReachabilityManager() = default;

// Returns false when the platform gave no watcher for the host name. The observer is added before
// the platform notifier starts, so the first change cannot arrive unobserved.
bool ReachabilityManager::startNotifier() {
  if (!reachabilityRef_) return false;
  std::weak_ptr<ReachabilityManager> weak = weak_from_this();
  std::weak_ptr<platform::Reachability> watcher = reachabilityRef_;
  observer_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      platform::Reachability::kChangedNotification,
      platform::Value(std::static_pointer_cast<platform::ValueObject>(reachabilityRef_)),
      [weak, watcher](const platform::Notification&) {
        auto self = weak.lock();
        auto reachability = watcher.lock();
        // Both are weak, so the observer keeps neither the manager nor the watcher alive. A change
        // that arrives after either is gone is dropped.
        if (self && reachability) self->reachabilityChanged(flagsOf(reachability->currentReachabilityStatus()));
      });
  // The observer stays registered even if the platform notifier fails to start.
  return reachabilityRef_->startNotifier();
}

void ReachabilityManager::stopNotifier() {
  // The token is dropped before the platform notifier stops.
  observer_.reset();
  if (reachabilityRef_) reachabilityRef_->stopNotifier();
}

int32_t ReachabilityManager::networkStatusForFlags(uint32_t flags) {
  // Without kReachable the status is 0, whatever else is set.
  if (!(flags & kReachable)) return 0;
  int32_t status = 0;
  if (!(flags & kConnectionRequired)) status = 1;
  // For example, Reachable|ConnectionRequired gives 0, and adding OnTraffic makes it 1. Adding
  // InterventionRequired as well drops it back to 0.
  if ((flags & (kConnectionOnTraffic | kConnectionOnDemand)) && !(flags & kInterventionRequired)) status = 1;
  // Mobile wins over everything else once reachable. Reachable|ConnectionRequired|IsWWAN gives 2.
  if (flags & kIsWWAN) status = 2;
  return status;
}

void ReachabilityManager::reachabilityChanged(uint32_t flags) {
  // The previous status is taken before the overwrite, so after a change from mobile to Wi-Fi,
  // prev is 2 and current is 1.
  networkStatusPrev_ = networkStatus_.load();
  networkStatus_ = networkStatusForFlags(flags);
  platform::NotificationCenter::defaultCenter().postNotificationName(
      kReachabilityChangedNotification,
      platform::Value(std::static_pointer_cast<platform::ValueObject>(shared_from_this())));
}

// A missing country code becomes 0 and a missing network code becomes -1, and both yield type 0.
// atoi turns "01" into 1.
int32_t ReachabilityManager::GetCarrierType() {
  auto country = platform::Carrier::mobileCountryCode();
  auto network = platform::Carrier::mobileNetworkCode();
  return carrierTypeFor(country ? std::atoi(country->c_str()) : 0, network ? std::atoi(network->c_str()) : -1);
}

int32_t ReachabilityManager::carrierTypeFor(int32_t countryCode, int32_t networkCode) {
  // Only country 460 can give a non-zero type; any network code not listed below also gives 0.
  if (countryCode != 460) return 0;
  switch (networkCode) {
    case 0:
    case 2:
    case 7:
      return 1;
    case 1:
    case 6:
      return 2;
    case 3:
    case 5:
      return 3;
    case 20:
      return 4;
    default:
      return 0;
  }
}

/*
 * Keeps one process-wide device state (status, BSSID and weak references to started watchers)
 * behind its own mutex, and turns each change of status into a notification per watcher.
 * setNetworkStatus updates the state, prunes dead watchers and collects the live ones under the
 * device lock, then calls notifyChange on each outside it. notifyChange posts a task to the run
 * loop that startNotifier recorded, and the task checks again that the watcher is still notifying
 * before it posts through the default NotificationCenter. A watcher is registered only by
 * startNotifier and removed by stopNotifier, by expiry or by resetForTesting.
 */
#include "platform/foundation/Reachability.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/Immortal.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

// watchers holds weak references, so a watcher its owner drops without stopNotifier is not kept
// alive; expired entries are pruned on each change of status and on each stopNotifier.
struct DeviceState {
  std::mutex mutex;
  Reachability::Status status = Reachability::Status::ReachableViaWiFi;
  std::optional<std::string> bssid;
  std::vector<std::weak_ptr<Reachability>> watchers;
};

DeviceState& device() {
  static Immortal<DeviceState> s;
  return *s;
}

}  // namespace

Reachability::Status Reachability::networkStatus() {
  std::lock_guard lock(device().mutex);
  return device().status;
}

void Reachability::setNetworkStatus(Status status) {
  std::vector<std::shared_ptr<Reachability>> watchers;
  {
    std::lock_guard lock(device().mutex);
    // An unchanged status returns before pruning and posts nothing.
    if (device().status == status) return;
    device().status = status;
    auto& list = device().watchers;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
    for (auto& w : list) {
      if (auto r = w.lock()) watchers.push_back(std::move(r));
    }
  }
  // Called after the device lock is released; the shared pointers keep each watcher alive through
  // its call.
  for (auto& r : watchers) r->notifyChange();
}

std::optional<std::string> Reachability::wifiBSSID() {
  std::lock_guard lock(device().mutex);
  return device().bssid;
}

void Reachability::setWifiBSSID(std::optional<std::string> bssid) {
  std::lock_guard lock(device().mutex);
  device().bssid = std::move(bssid);
}

void Reachability::resetForTesting() {
  std::lock_guard lock(device().mutex);
  device().status = Status::ReachableViaWiFi;
  device().bssid.reset();
  device().watchers.clear();
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
  return std::make_shared<Reachability>(Kind::Internet, "");
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
  return std::make_shared<Reachability>(Kind::LocalWiFi, "");
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& host) {
  return std::make_shared<Reachability>(Kind::Host, host);
}

Reachability::Reachability(Kind kind, std::string host) : kind_(kind), host_(std::move(host)) {}

Reachability::~Reachability() = default;

Reachability::Status Reachability::currentReachabilityStatus() const {
  Status s = networkStatus();
  // A local Wi-Fi watcher reports a cellular status as NotReachable; Internet and Host watchers
  // return the device status unchanged.
  if (kind_ == Kind::LocalWiFi && s != Status::ReachableViaWiFi) return Status::NotReachable;
  return s;
}

bool Reachability::startNotifier() {
  {
    std::lock_guard lock(mutex_);
    // Recorded on every call, so a second start moves notifications to the caller's run loop
    // without registering the watcher twice.
    loop_ = RunLoop::current();
    if (notifying_) return true;
    notifying_ = true;
  }
  std::lock_guard lock(device().mutex);
  device().watchers.push_back(weak_from_this());
  return true;
}

void Reachability::stopNotifier() {
  {
    std::lock_guard lock(mutex_);
    notifying_ = false;
  }
  std::lock_guard lock(device().mutex);
  auto& list = device().watchers;
  // One sweep drops this watcher and any expired entries.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const auto& w) {
                              auto r = w.lock();
                              return !r || r.get() == this;
                            }),
             list.end());
}

void Reachability::notifyChange() {
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    // notifying_ is checked here and again in the posted task, because stopNotifier may run after
    // the post.
    if (!notifying_) return;
    loop = loop_.lock();
  }
  if (!loop) return;
  // The task holds only a weak reference, so a queued notification neither keeps the watcher alive
  // nor fires after it is gone.
  std::weak_ptr<Reachability> weak = weak_from_this();
  loop->post([weak] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->mutex_);
      if (!self->notifying_) return;
    }
    Value info = Value::emptyDictionary();
    // The status is read when the task runs, not when it changed, so queued notifications carry
    // the latest state; the integer follows the enum order (NotReachable 0, ReachableViaWiFi 1,
    // ReachableViaWWAN 2).
    info.set("status", static_cast<int32_t>(self->currentReachabilityStatus()));
    NotificationCenter::defaultCenter().postNotificationName(kChangedNotification,
                                                             Value(std::static_pointer_cast<ValueObject>(self)), info);
  });
}

}  // namespace platform

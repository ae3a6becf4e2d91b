/*
 * Holds the process-wide name cache. `getIPbyDNS` answers from `dnsIPDict_`; on a miss it marks
 * the key with "" and queues a `KynDNSRequest` whose completion comes back to
 * `didDNSResolveFinish` on the asking thread's run loop. That call stores a valid address, or
 * stamps the key in `failedAt_` so a later question retries only after `kRetryDelay`. `untaken_`
 * keeps weak references to requests not yet finished so their hand-back can be moved to another
 * run loop. Cache state is guarded by the recursive `lock_`, and the singleton pointer by its own
 * mutex.
 */
#include "KynSDK/DNSMgr/KynDNSMgr.h"

#include <fmt/format.h>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/DNSMgr/KynDNSRequest.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

namespace {
std::mutex gKynDNSMgrInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<KynDNSMgr>> gKynDNSMgrInstanceHolder;
// A reference into the never-destroyed holder, so the rest of the file uses it as a plain
// `shared_ptr`.
constinit std::shared_ptr<KynDNSMgr>& gKynDNSMgrInstance = *gKynDNSMgrInstanceHolder;
}  // namespace

// Creates the manager on first use; the mutex makes concurrent first calls share one instance.
std::shared_ptr<KynDNSMgr> KynDNSMgr::sharedInstance() {
  std::lock_guard lock(gKynDNSMgrInstanceMutex);
  if (!gKynDNSMgrInstance) gKynDNSMgrInstance = std::make_shared<KynDNSMgr>();
  return gKynDNSMgrInstance;
}

// Moves the instance out under the mutex and cancels its queued resolutions outside it; the next
// `sharedInstance` call builds a fresh manager.
void KynDNSMgr::resetForTesting() {
  std::shared_ptr<KynDNSMgr> old;
  {
    std::lock_guard lock(gKynDNSMgrInstanceMutex);
    old = std::move(gKynDNSMgrInstance);
  }
  if (old) old->opQueue_->cancelAllOperations();
}

// Collects strong references to unfinished requests under `lock_`, then moves each one's callback
// to the current run loop after releasing the lock. Does nothing when no manager exists yet.
void KynDNSMgr::takeOverOnCurrentThread() {
  std::shared_ptr<KynDNSMgr> manager;
  {
    std::lock_guard lock(gKynDNSMgrInstanceMutex);
    manager = gKynDNSMgrInstance;
  }
  if (!manager) return;
  std::vector<std::shared_ptr<KynDNSRequest>> untaken;
  {
    std::lock_guard guard(manager->lock_);
    for (const auto& weak : manager->untaken_)
      if (auto request = weak.lock()) untaken.push_back(std::move(request));
  }
  auto loop = platform::RunLoop::current();
  for (const auto& request : untaken) request->moveCallBackThread(loop);
}

KynDNSMgr::KynDNSMgr() : opQueue_(platform::OperationQueue::create("KynDNSMgr")) {
  opQueue_->setMaxConcurrentOperationCount(kMaxConcurrentResolutions);
}

KynDNSMgr::~KynDNSMgr() = default;

// For example, host "host.test" on apn 4 with BSSID "b1" gives "4_b1_host.test"; with no or an
// empty BSSID it gives "4_nil_host.test".
std::string KynDNSMgr::makeKey(const std::string& host, int32_t apn, const std::optional<std::string>& bssid) {
  if (bssid && !bssid->empty()) return fmt::format("{}_{}_{}", apn, *bssid, host);
  return fmt::format("{}_nil_{}", apn, host);
}

std::string KynDNSMgr::prefixOfwifiEmptyBssid() {
  return fmt::format("{}_nil_", 4);
}

// An entry holding an address is returned at once. An entry holding "" is either in flight (no
// failure time) or failed: for a failure at t=10 s, a question at t=50 s gets none (40 < 60),
// while one at t=75 s resolves again. A missing key or a due retry starts a new resolution, unless
// the network is unreachable.
std::optional<std::string> KynDNSMgr::getIPbyDNS(const std::optional<std::string>& host, int32_t apn,
                                                 const std::optional<std::string>& bssid) {
  if (!host) return std::nullopt;
  const std::string key = makeKey(*host, apn, bssid);
  {
    std::lock_guard guard(lock_);
    auto found = dnsIPDict_.find(key);
    if (found != dnsIPDict_.end()) {
      if (!found->second.empty()) return found->second;
      auto failed = failedAt_.find(key);
      const bool retryDue =
          failed != failedAt_.end() && platform::Clock::now() - failed->second >= platform::seconds(kRetryDelay);
      if (!retryDue) return std::nullopt;
      KYN_LOG(2, "dns of domain {} failed before, resolving again", *host);
    }
  }
  if (platform::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() ==
      platform::Reachability::Status::NotReachable) {
    KYN_LOG(2, "当前没有网络，不解析dns, domain {}", *host);
    // The failure time stays untouched here, so the next question while reachable retries at once.
    return std::nullopt;
  }
  auto request = std::make_shared<KynDNSRequest>(*host);
  {
    std::lock_guard guard(lock_);
    // Marking the key "" before queuing makes later questions see it as in flight instead of
    // starting a duplicate. Erasing the failure time keeps it from looking failed.
    dnsIPDict_[key] = "";
    failedAt_.erase(key);
    // Expired entries are pruned on each new request, so `untaken_` does not grow without bound.
    std::erase_if(untaken_, [](const std::weak_ptr<KynDNSRequest>& weak) { return weak.expired(); });
    untaken_.push_back(request);
  }
  request->setCallBackThread(platform::RunLoop::current());
  request->setApn(apn);
  request->setBssid(bssid);
  std::weak_ptr<KynDNSMgr> weak = weak_from_this();
  // Captures the manager weakly, so a result arriving after `resetForTesting` is dropped.
  request->setCompletion([weak](const std::shared_ptr<KynDNSRequest>& done) {
    if (auto self = weak.lock()) self->didDNSResolveFinish(done);
  });
  opQueue_->addOperation(request);
  // Even a newly queued resolution returns none; the address answers only a later question.
  return std::nullopt;
}

void KynDNSMgr::didDNSResolveFinish(const std::shared_ptr<KynDNSRequest>& request) {
  if (!request) return;
  std::lock_guard guard(lock_);
  // Removes this request and any expired ones from `untaken_`.
  std::erase_if(untaken_, [&](const std::weak_ptr<KynDNSRequest>& weak) {
    auto held = weak.lock();
    return !held || held == request;
  });
  const auto& ip = request->ip();
  if (request->apn() == 4) {
    KYN_LOG(2, "didDNSResolveFinish domain {}, ip {}, for apn[{}, {}]", request->domain(), ip.value_or("(null)"),
            getApnName(request->apn()), request->bssid().value_or("(null)"));
  } else {
    KYN_LOG(2, "didDNSResolveFinish domain {}, ip {}, for apn[{}]", request->domain(), ip.value_or("(null)"),
            getApnName(request->apn()));
  }
  const std::string key = makeKey(request->domain(), request->apn(), request->bssid());
  if (isValidIpAddress(ip)) {
    dnsIPDict_[key] = *ip;
    failedAt_.erase(key);
  } else {
    // Nothing is recorded when the key was removed meanwhile (by `reset` or `apnChange`) or
    // already holds an address from `update`.
    auto found = dnsIPDict_.find(key);
    // The question stays marked as unanswered until the retry delay has passed.
    if (found != dnsIPDict_.end() && found->second.empty()) failedAt_[key] = platform::Clock::now();
  }
}

void KynDNSMgr::update(const std::string& ip, const std::string& domain, int32_t apn,
                       const std::optional<std::string>& bssid) {
  std::lock_guard guard(lock_);
  if (apn == 4) {
    KYN_LOG(2, "update domain {}, ip {}, for apn[{}, {}]", domain, ip, getApnName(apn), bssid.value_or("(null)"));
  } else {
    KYN_LOG(2, "update domain {}, ip {}, for apn[{}]", domain, ip, getApnName(apn));
  }
  // Logs before the check, so invalid addresses are still logged but never stored.
  if (!isValidIpAddress(ip)) return;
  const std::string key = makeKey(domain, apn, bssid);
  dnsIPDict_[key] = ip;
  failedAt_.erase(key);
}

void KynDNSMgr::reset() {
  std::lock_guard guard(lock_);
  dnsIPDict_.clear();
  failedAt_.clear();
}

// Removes every Wi-Fi key without a BSSID ("4_nil_...") and every unanswered key, with their
// failure times. Failed names are then resolved at the next question, with no delay.
void KynDNSMgr::apnChange() {
  std::lock_guard guard(lock_);
  const std::string prefix = prefixOfwifiEmptyBssid();
  for (auto it = dnsIPDict_.begin(); it != dnsIPDict_.end();) {
    if (it->first.rfind(prefix, 0) == 0 || it->second.empty()) {
      failedAt_.erase(it->first);
      it = dnsIPDict_.erase(it);
    } else {
      ++it;
    }
  }
}

std::map<std::string, std::string> KynDNSMgr::dnsIPDict() const {
  std::lock_guard guard(lock_);
  return dnsIPDict_;
}

// Matches any key ending in "_" plus the host, so every apn and BSSID is searched. An empty
// address is rejected first, so unanswered "" entries never match.
bool KynDNSMgr::isResolvedAddressOf(const std::string& host, const std::string& ip) const {
  if (ip.empty()) return false;
  const std::string suffix = "_" + host;
  std::lock_guard guard(lock_);
  for (const auto& [key, value] : dnsIPDict_) {
    if (value == ip && key.size() >= suffix.size() &&
        key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  }
  return false;
}

#pragma once
// KynDNSMgr: the long connection's cache of resolved host names, per network. A question is
// answered from the cache or not at all: an unanswered question (with the network reachable)
// marks the name as being resolved and starts one background resolution (KynDNSRequest, at most
// two at a time), whose dotted quad answers the next question. Keys are "<apn>_<bssid>_<host>",
// or "<apn>_nil_<host>" without a BSSID, so every Wi-Fi access point has its own answers.
//
// A name whose resolution failed is asked again once kRetryDelay has passed on the same network
// (and at once after a network change), so one failure never pins the name.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"

namespace platform {
class OperationQueue;
}

class KynDNSRequest;

class KynDNSMgr : public std::enable_shared_from_this<KynDNSMgr> {
 public:
  static constexpr int kMaxConcurrentResolutions = 2;
  // Seconds after a failed resolution before the name is resolved again on the same network.
  static constexpr double kRetryDelay = 60.0;

  static std::shared_ptr<KynDNSMgr> sharedInstance();
  // Forgets the manager (resolutions under way deliver to nobody).
  static void resetForTesting();
  // The asking thread was replaced (the request thread's hand-over; its loop never runs again):
  // the resolutions whose results have not been taken hand them back on the calling thread's
  // loop, those already waiting on the given-up loop included, so every question asked before is
  // answered here.
  static void takeOverOnCurrentThread();

  static std::string makeKey(const std::string& host, int32_t apn, const std::optional<std::string>& bssid);
  // "4_nil_": the key prefix of Wi-Fi answers without a BSSID.
  static std::string prefixOfwifiEmptyBssid();

  // The cached dotted quad for the name on the network, or none (see above).
  std::optional<std::string> getIPbyDNS(const std::optional<std::string>& host, int32_t apn,
                                        const std::optional<std::string>& bssid);
  // A resolution's result, on the asking thread: stored when it is a dotted quad.
  void didDNSResolveFinish(const std::shared_ptr<KynDNSRequest>& request);
  // The address a connection really used for the name: stored when it is a dotted quad.
  void update(const std::string& ip, const std::string& domain, int32_t apn, const std::optional<std::string>& bssid);
  // Empties the cache.
  void reset();
  // Drops the Wi-Fi answers without a BSSID and every question still unanswered.
  void apnChange();

  // A copy of the cache (key to dotted quad, "" while unanswered).
  std::map<std::string, std::string> dnsIPDict() const;
  // Whether the cache holds this address as the answer for the name on any network.
  bool isResolvedAddressOf(const std::string& host, const std::string& ip) const;
  const std::shared_ptr<platform::OperationQueue>& opQueue() const { return opQueue_; }

  KynDNSMgr();
  ~KynDNSMgr();

 private:
  mutable std::recursive_mutex lock_;
  std::map<std::string, std::string> dnsIPDict_;
  // Keys whose last resolution failed, with the time it failed.
  std::map<std::string, platform::MonoTime> failedAt_;
  // Resolutions whose results have not been taken yet (their queue or their hand-back's task
  // keeps them alive until then).
  std::vector<std::weak_ptr<KynDNSRequest>> untaken_;
  std::shared_ptr<platform::OperationQueue> opQueue_;
};

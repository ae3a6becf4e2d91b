#include "KynSDK/DNSMgr/KynDNSRequest.h"

#include <condition_variable>
#include <exception>
#include <mutex>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynBDHost.h"
#include "KynSDK/Protocol/SessionLog.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/NumberCast.h"

namespace {

std::mutex gResolverMutex;
KynDNSRequest::Resolver gResolver;

std::optional<std::string> resolve(const std::string& name) {
  KynDNSRequest::Resolver resolver;
  {
    std::lock_guard lock(gResolverMutex);
    resolver = gResolver;
  }
  if (resolver) return resolver(name);
  return KynBDHost::addressForHostname(name);
}

// Signals the waiting worker when the delivery task has run, or has been dropped unrun (its
// run loop went away).
struct Delivery {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
};

struct DeliveryGuard {
  std::shared_ptr<Delivery> delivery;
  ~DeliveryGuard() {
    std::lock_guard lock(delivery->mutex);
    delivery->done = true;
    delivery->cv.notify_all();
  }
};

}  // namespace

void KynDNSRequest::setResolver(Resolver resolver) {
  std::lock_guard lock(gResolverMutex);
  gResolver = std::move(resolver);
}

KynDNSRequest::KynDNSRequest(std::string domain) : domain_(std::move(domain)) {}

void KynDNSRequest::main() {
  if (isCancelled()) return;
  try {
    ip_ = getIPbyDNS();
  } catch (const std::exception& e) {
    KYN_LOG(0, "request:({}) recv exception:{}, domain = {}", static_cast<const void*>(this), e.what(), domain_);
    // Handed back as a failed resolution, so the name is asked again after the retry delay.
    ip_.reset();
  }
  deliver();
}

void KynDNSRequest::deliver() {
  auto loop = callBackThread_.lock();
  if (!loop || !completion_) return;
  auto delivery = std::make_shared<Delivery>();
  auto guard = std::make_shared<DeliveryGuard>(DeliveryGuard{delivery});
  auto self = std::static_pointer_cast<KynDNSRequest>(shared_from_this());
  Completion completion = completion_;
  loop->post([guard, self, completion]() mutable {
    completion(self);
    guard.reset();
  });
  guard.reset();
  loop.reset();
  std::unique_lock lock(delivery->mutex);
  delivery->cv.wait(lock, [&] { return delivery->done; });
}

std::optional<std::string> KynDNSRequest::getIPbyDNS() {
  if (domain_.empty()) return std::nullopt;
  const auto begin = platform::Clock::now();
  KYN_LOG(2, "begin addressForHostname");
  std::optional<std::string> address = resolve(domain_);
  KYN_LOG(2, "finish addressForHostname");
  if (apn_ == 4) {
    KYN_LOG(2, "DNSRequest getIPbyDNS, resolved ip = {}, domain = {}, for apn[{}, {}]", address.value_or("(null)"),
            domain_, getApnName(apn_), bssid_.value_or("(null)"));
  } else {
    KYN_LOG(2, "DNSRequest getIPbyDNS, resolved ip = {}, domain = {}, for apn[{}]", address.value_or("(null)"), domain_,
            getApnName(apn_));
  }
  const auto costMs = platform::saturatingCast<int32_t>(platform::toSeconds(platform::Clock::now() - begin) * 1000.0);
  reportDnsLog(address, costMs);
  if (address && isValidIpAddress(address)) return address;
  return std::nullopt;
}

void KynDNSRequest::reportDnsLog(const std::optional<std::string>& ip, int32_t costMs) const {
  const bool valid = isValidIpAddress(ip);
  const std::string detail = fmt::format("apn:{}, bssid:{}, domain:{}", apn_, bssid_.value_or(""), domain_);
  SessionLog::report("kyn.internal.dnsresolve", valid ? 0 : -606, costMs, ip, 0, detail);
}

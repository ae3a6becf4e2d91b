/*
 * Resolves one domain name on an operation queue's worker and hands the request back to its
 * completion on the run loop recorded as its callback thread. main() runs getIPbyDNS(), which
 * looks the name up through the process-wide resolver and files a statistics item, and then runs
 * deliver(). deliver() posts a numbered hand-back to that loop. takeHandBack() accepts only the
 * latest number, and only once, before calling the completion. moveCallBackThread() can repost to
 * another loop at any time. callBackThread_, handBack_ and taken_ are shared across threads under
 * deliveryMutex_.
 */
#include "KynSDK/DNSMgr/KynDNSRequest.h"

#include <exception>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynBDHost.h"
#include "KynSDK/Protocol/SessionLog.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/NumberCast.h"

namespace {

// Guards gResolver; an empty gResolver means KynBDHost answers every lookup.
std::mutex gResolverMutex;
KynDNSRequest::Resolver gResolver;

std::optional<std::string> resolve(const std::string& name) {
  // The resolver is copied under the lock and called outside it, so a slow lookup blocks neither
  // setResolver nor other lookups; a resolver set during a lookup only affects later ones.
  KynDNSRequest::Resolver resolver;
  {
    std::lock_guard lock(gResolverMutex);
    resolver = gResolver;
  }
  if (resolver) return resolver(name);
  return KynBDHost::addressForHostname(name);
}

}  // namespace

// Passing an empty function restores the KynBDHost lookup.
void KynDNSRequest::setResolver(Resolver resolver) {
  std::lock_guard lock(gResolverMutex);
  gResolver = std::move(resolver);
}

KynDNSRequest::KynDNSRequest(std::string domain) : domain_(std::move(domain)) {}

void KynDNSRequest::main() {
  // A request cancelled before it starts neither resolves nor delivers, so its completion never
  // runs.
  if (isCancelled()) return;
  try {
    ip_ = getIPbyDNS();
  } catch (const std::exception& e) {
    KYN_LOG(0, "request:({}) recv exception:{}, domain = {}", static_cast<const void*>(this), e.what(), domain_);
    // Handed back as a failed resolution, so the name is asked again after the retry delay.
    ip_.reset();
  }
  // Delivery happens on failure too, with ip_ empty.
  deliver();
}

std::shared_ptr<platform::RunLoop> KynDNSRequest::callBackThread() const {
  std::lock_guard lock(deliveryMutex_);
  return callBackThread_.lock();
}

void KynDNSRequest::setCallBackThread(const std::shared_ptr<platform::RunLoop>& loop) {
  std::lock_guard lock(deliveryMutex_);
  callBackThread_ = loop;
}

void KynDNSRequest::deliver() {
  // Without a completion nothing is posted and handBack_ stays 0, so moveCallBackThread posts
  // nothing either.
  if (!completion_) return;
  std::shared_ptr<platform::RunLoop> loop;  // let go after the lock: it may be the loop's last owner
  std::lock_guard lock(deliveryMutex_);
  // If the loop has expired nothing is posted and the request still finishes; the result is then
  // never taken.
  loop = callBackThread_.lock();
  if (loop) postHandBackLocked(loop);
}

void KynDNSRequest::postHandBackLocked(const std::shared_ptr<platform::RunLoop>& loop) {
  // The first hand-back is number 1 and a move after it posts number 2; only the highest number
  // may hand over.
  const uint64_t number = ++handBack_;
  // The posted task holds a strong reference, so the request stays alive until that task runs.
  auto self = std::static_pointer_cast<KynDNSRequest>(shared_from_this());
  loop->post([self, number] { self->takeHandBack(number); });
}

// Example: deliver posts #1 to loop A, and a move to loop B posts #2. When A runs #1 it finds 1 !=
// 2 and does nothing; B runs #2 and sets taken_. If A had run #1 before the move, taken_ would be
// set and the move would post nothing.
void KynDNSRequest::takeHandBack(uint64_t number) {
  {
    std::lock_guard lock(deliveryMutex_);
    // A hand-back that another one replaced since does nothing.
    if (number != handBack_ || taken_) return;
    taken_ = true;
  }
  // The completion runs after the non-recursive mutex is released, so it may call callBackThread()
  // or moveCallBackThread() without deadlocking.
  completion_(std::static_pointer_cast<KynDNSRequest>(shared_from_this()));
}

void KynDNSRequest::moveCallBackThread(const std::shared_ptr<platform::RunLoop>& loop) {
  // A null loop is ignored and the old loop is kept.
  if (!loop) return;
  std::lock_guard lock(deliveryMutex_);
  callBackThread_ = loop;
  // A hand-back the old loop has not run is replaced by one here.
  if (handBack_ != 0 && !taken_) postHandBackLocked(loop);
}

std::optional<std::string> KynDNSRequest::getIPbyDNS() {
  // No lookup and no statistics item for an empty name.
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
  // Elapsed seconds times 1000, clamped to int32; for example, 0.25 s gives 250.
  const auto costMs = platform::saturatingCast<int32_t>(platform::toSeconds(platform::Clock::now() - begin) * 1000.0);
  // The raw answer is reported even when it is rejected below; an answer of "::1" is filed with
  // -606.
  reportDnsLog(address, costMs);
  // Only an answer that isValidIpAddress accepts becomes ip_; an IPv6 answer such as "::1" yields
  // none.
  if (address && isValidIpAddress(address)) return address;
  return std::nullopt;
}

void KynDNSRequest::reportDnsLog(const std::optional<std::string>& ip, int32_t costMs) const {
  const bool valid = isValidIpAddress(ip);
  // For example, "apn:1, bssid:, domain:svc.example" when there is no bssid.
  const std::string detail = fmt::format("apn:{}, bssid:{}, domain:{}", apn_, bssid_.value_or(""), domain_);
  SessionLog::report("kyn.internal.dnsresolve", valid ? 0 : -606, costMs, ip, 0, detail);
}

#pragma once
// KynDNSRequest: one background resolution of a host name for the DNS cache (KynDNSMgr), run as
// an operation on the manager's queue. It looks the name up with the platform's resolver, files
// a "kyn.internal.dnsresolve" statistics item, posts itself back to the manager on the run loop
// of the thread that asked, and finishes: the worker does not wait for the result to be taken
// (the asking loop may be busy, or gone). When the asking thread's work moves to another thread
// (the request thread is replaced), moveCallBackThread() hands the result back there instead, a
// hand-back already waiting on the old loop included. The result is taken at most once.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Operation.h"

namespace platform {
class RunLoop;
}

class KynDNSRequest : public platform::Operation {
 public:
  // How the request hands its result back (the manager's didDNSResolveFinish by default).
  using Completion = std::function<void(const std::shared_ptr<KynDNSRequest>&)>;

  // initWithDomain:
  explicit KynDNSRequest(std::string domain);

  void main() override;
  // The same as cancel.
  void clearDelegatesAndCancel() { cancel(); }
  bool isConcurrent() const { return true; }

  // The resolution itself: the first resolved address when it is a dotted quad, else none (an
  // empty name resolves to none without asking). Files the statistics item.
  std::optional<std::string> getIPbyDNS();
  // One "kyn.internal.dnsresolve" item: 0 for a dotted quad, -606 otherwise.
  void reportDnsLog(const std::optional<std::string>& ip, int32_t costMs) const;

  const std::string& domain() const { return domain_; }
  void setDomain(std::string v) { domain_ = std::move(v); }
  int32_t apn() const { return apn_; }
  void setApn(int32_t v) { apn_ = v; }
  const std::optional<std::string>& bssid() const { return bssid_; }
  void setBssid(std::optional<std::string> v) { bssid_ = std::move(v); }
  const std::optional<std::string>& ip() const { return ip_; }
  void setIp(std::optional<std::string> v) { ip_ = std::move(v); }
  std::shared_ptr<platform::RunLoop> callBackThread() const;
  // Before the request is queued.
  void setCallBackThread(const std::shared_ptr<platform::RunLoop>& loop);
  void setCompletion(Completion completion) { completion_ = std::move(completion); }
  // From any thread, while the request may run: the result is handed back on this loop from now
  // on, and a hand-back posted to the old loop and not yet taken is posted here again.
  void moveCallBackThread(const std::shared_ptr<platform::RunLoop>& loop);

  // Resolves names for every request (the platform resolver by default); tests fix the answers.
  using Resolver = std::function<std::optional<std::string>(const std::string& name)>;
  static void setResolver(Resolver resolver);

 private:
  void deliver();
  // Posts a hand-back of the result to the loop; it replaces the one posted before, if any.
  // Called with deliveryMutex_ held.
  void postHandBackLocked(const std::shared_ptr<platform::RunLoop>& loop);
  // The hand-back's task: hands the result over unless another hand-back replaced this one or the
  // result was taken already.
  void takeHandBack(uint64_t number);

  std::string domain_;
  int32_t apn_ = 0;
  std::optional<std::string> bssid_;
  std::optional<std::string> ip_;
  Completion completion_;

  mutable std::mutex deliveryMutex_;  // callBackThread_, handBack_ and taken_
  std::weak_ptr<platform::RunLoop> callBackThread_;
  uint64_t handBack_ = 0;  // the number of the latest hand-back posted (0: none yet)
  bool taken_ = false;     // the result has been handed over
};

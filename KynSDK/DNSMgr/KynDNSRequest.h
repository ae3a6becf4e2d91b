#pragma once
// KynDNSRequest: one background resolution of a host name for the DNS cache (KynDNSMgr), run as
// an operation on the manager's queue. It looks the name up with the platform's resolver, files
// a "kyn.internal.dnsresolve" statistics item, and hands itself back to the manager on the run
// loop of the thread that asked, waiting until the manager has taken the result (or that loop is
// gone). Whatever happens, the operation finishes.

#include <cstdint>
#include <functional>
#include <memory>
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
  std::shared_ptr<platform::RunLoop> callBackThread() const { return callBackThread_.lock(); }
  void setCallBackThread(const std::shared_ptr<platform::RunLoop>& loop) { callBackThread_ = loop; }
  void setCompletion(Completion completion) { completion_ = std::move(completion); }

  // Resolves names for every request (the platform resolver by default); tests fix the answers.
  using Resolver = std::function<std::optional<std::string>(const std::string& name)>;
  static void setResolver(Resolver resolver);

 private:
  void deliver();

  std::string domain_;
  int32_t apn_ = 0;
  std::optional<std::string> bssid_;
  std::optional<std::string> ip_;
  std::weak_ptr<platform::RunLoop> callBackThread_;
  Completion completion_;
};

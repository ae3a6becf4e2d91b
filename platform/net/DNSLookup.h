#pragma once
// platform::DNSLookup: host name look-ups. start() resolves on the network I/O thread and calls the
// completion on the asking thread's run loop; the synchronous forms block the caller.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/NetError.h"

namespace platform {

class RunLoop;

class DNSLookup : public std::enable_shared_from_this<DNSLookup> {
 public:
  // Numeric addresses in the resolver's order (IPv4 and IPv6), or an error (HostNotFound...).
  using Completion = std::function<void(const std::vector<std::string>& addresses, const NetError& error)>;

  static std::shared_ptr<DNSLookup> start(const std::string& host, Completion completion);
  // The completion is not called after cancel.
  void cancel();
  const std::string& host() const { return host_; }

  // Every address of the name as numeric text, in the resolver's order; absent when the name does
  // not resolve. An address literal answers itself.
  static std::optional<std::vector<std::string>> addressesForHostname(const std::string& name);
  // The names of a numeric address; absent when it does not parse or has no name.
  static std::optional<std::vector<std::string>> hostnamesForAddress(const std::string& address);

  DNSLookup(std::string host, Completion completion, std::weak_ptr<RunLoop> loop);

 private:
  std::string host_;
  Completion completion_;
  std::weak_ptr<RunLoop> loop_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace platform

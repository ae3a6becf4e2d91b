/*
 * Resolves host names to numeric address text, asynchronously through an asio resolver on the
 * shared I/O context or synchronously with getaddrinfo. start() builds a lookup holding the
 * completion and the caller's run loop, and every outcome, including early answers for empty or
 * sandboxed names, goes through one finish step that posts the result to that loop. cancelled_ is
 * checked before posting and again on the loop, so cancel() from either side stops the completion.
 */
#include "platform/net/DNSLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>

#include "platform/foundation/NetworkSandbox.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/internal/IoService.h"

namespace platform {

namespace {

// Appends the address unless already present, keeping first-seen order.
void addUnique(std::vector<std::string>& list, std::string address) {
  if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(std::move(address));
}

}  // namespace

DNSLookup::DNSLookup(std::string host, Completion completion, std::weak_ptr<RunLoop> loop)
    : host_(std::move(host)), completion_(std::move(completion)), loop_(std::move(loop)) {}

std::shared_ptr<DNSLookup> DNSLookup::start(const std::string& host, Completion completion) {
  auto lookup = std::make_shared<DNSLookup>(host, std::move(completion), RunLoop::current());
  // Each capture holds the lookup alive until the posted call runs; the completion is moved out
  // before it runs, so it runs at most once.
  auto finish = [lookup](std::vector<std::string> addresses, NetError error) {
    auto loop = lookup->loop_.lock();
    if (!loop || lookup->cancelled_.load()) return;
    loop->post([lookup, addresses = std::move(addresses), error = std::move(error)] {
      if (lookup->cancelled_.load() || !lookup->completion_) return;
      auto completion = std::move(lookup->completion_);
      completion(addresses, error);
    });
  };
  if (host.empty()) {
    finish({}, NetError::socket(NetErrorKind::BadArgument, "Empty host name"));
    return lookup;
  }
  // Even early answers go through finish, so the completion is never called from inside start().
  if (NetworkSandbox::routesToLoopback(host.c_str())) {
    finish({NetworkSandbox::kLoopbackAddress}, {});
    return lookup;
  }
  if (NetworkSandbox::neverResolves(host.c_str())) {
    finish({}, NetError::fromSystem(asio::error::host_not_found));
    return lookup;
  }
  auto resolver = std::make_shared<asio::ip::tcp::resolver>(IoService::context());
  // The resolver is captured in its own handler so it lives until that handler runs.
  asio::post(IoService::context(), [resolver, lookup, finish] {
    resolver->async_resolve(
        lookup->host_, "",
        [resolver, finish](const std::error_code& ec, asio::ip::tcp::resolver::results_type results) {
          if (ec) {
            finish({}, NetError::fromSystem(ec));
            return;
          }
          std::vector<std::string> addresses;
          for (const auto& entry : results) addUnique(addresses, entry.endpoint().address().to_string());
          // A successful lookup with no entries is reported as host not found.
          if (addresses.empty()) {
            finish({}, NetError::fromSystem(asio::error::host_not_found));
          } else {
            finish(std::move(addresses), {});
          }
        });
  });
  return lookup;
}

void DNSLookup::cancel() {
  cancelled_ = true;
}

std::optional<std::vector<std::string>> DNSLookup::addressesForHostname(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (NetworkSandbox::routesToLoopback(name.c_str())) {
    return std::vector<std::string>{NetworkSandbox::kLoopbackAddress};
  }
  if (NetworkSandbox::neverResolves(name.c_str())) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // Any failure, including an entry without an address or one getnameinfo cannot print, makes the
  // whole answer absent; the list is freed on both paths.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;
  std::vector<std::string> out;
  bool ok = true;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (!ai->ai_addr || ai->ai_addrlen == 0) {
      ok = false;
      break;
    }
    char text[NI_MAXHOST];
    if (getnameinfo(ai->ai_addr, ai->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) {
      ok = false;
      break;
    }
    addUnique(out, text);
  }
  freeaddrinfo(list);
  if (!ok) return std::nullopt;
  return out;
}

std::optional<std::vector<std::string>> DNSLookup::hostnamesForAddress(const std::string& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICHOST makes getaddrinfo only parse the text, with no name lookup, so a host name
  // answers absent.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* list = nullptr;
  if (address.empty() || getaddrinfo(address.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;
  std::vector<std::string> out;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    char name[NI_MAXHOST];
    // NI_NAMEREQD makes getnameinfo fail rather than print the number when no name exists; such
    // entries are skipped, and only an empty result answers absent.
    if (getnameinfo(ai->ai_addr, ai->ai_addrlen, name, sizeof name, nullptr, 0, NI_NAMEREQD) == 0) addUnique(out, name);
  }
  freeaddrinfo(list);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace platform

/*
 * Holds the process-wide loopback-only switch and sorts host strings against it. Numeric addresses
 * are never redirected. While the switch is on, any other nonempty host is either sent to loopback
 * or, when it is under the invalid domain, refused. routesToLoopback and neverResolves therefore
 * never both answer true for one host.
 */
#include "platform/foundation/NetworkSandbox.h"

#include <arpa/inet.h>

#include <atomic>
#include <string>
#include <string_view>

namespace platform {

namespace {
std::atomic<bool> gNetworkSandboxLoopbackOnly{false};
}  // namespace

void NetworkSandbox::setLoopbackOnly(bool on) {
  gNetworkSandboxLoopbackOnly = on;
}

bool NetworkSandbox::loopbackOnly() {
  return gNetworkSandboxLoopbackOnly.load();
}

namespace {
bool networkSandboxIsInvalidName(const char* host) {
  std::string name(host);
  while (!name.empty() && name.back() == '.') name.pop_back();
  // Trailing dots are dropped and ASCII case is folded first, so "Foo.INVALID." matches like
  // "foo.invalid".
  for (auto& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  constexpr std::string_view kInvalid = ".invalid";
  return name == "invalid" ||
         (name.size() > kInvalid.size() && name.compare(name.size() - kInvalid.size(), kInvalid.size(), kInvalid) == 0);
}
}  // namespace

bool NetworkSandbox::routesToLoopback(const char* host) {
  if (!loopbackOnly() || !host || !*host || isAddressLiteral(host)) return false;
  return !networkSandboxIsInvalidName(host);
}

bool NetworkSandbox::neverResolves(const char* host) {
  if (!loopbackOnly() || !host || !*host || isAddressLiteral(host)) return false;
  return networkSandboxIsInvalidName(host);
}

bool NetworkSandbox::isAddressLiteral(const char* host) {
  if (!host || !*host) return false;
  std::string text(host);
  // One pair of brackets is stripped, so "[::1]" is tested as "::1".
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  unsigned char buffer[16];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

}  // namespace platform

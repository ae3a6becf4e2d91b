#pragma once
// platform::NetworkSandbox: where this process's host names lead. On a phone the maker's servers
// are reached by name; here their stand-ins run on loopback, and the app host and the test
// executables turn on loopback-only so that no name lookup or URL load leaves the machine: every
// host name resolves to 127.0.0.1 and every URL load to a named host connects there (the request
// keeps its name and port). Numeric addresses are left as they are, and names under ".invalid"
// never resolve (as everywhere). Off by default.

namespace platform {

class NetworkSandbox {
 public:
  static constexpr const char* kLoopbackAddress = "127.0.0.1";

  static void setLoopbackOnly(bool on);
  static bool loopbackOnly();
  // Whether a lookup or load of `host` is sent to loopback instead of the system's resolver.
  static bool routesToLoopback(const char* host);
  // Whether `host` is a name under ".invalid" while loopback-only is on: it is not found, without
  // asking the system's resolver.
  static bool neverResolves(const char* host);
  // Whether `host` is a numeric IPv4 or IPv6 address (brackets allowed) rather than a name.
  static bool isAddressLiteral(const char* host);
};

}  // namespace platform

/*
 * Reports host facts and network interfaces. Each can be replaced by an override that a host or
 * test sets. Host facts come from uname, os-release and the DMI product name. They are read on the
 * first call that finds no override and are kept for the process. Interfaces are enumerated afresh
 * with getifaddrs on every call that finds no override. One mutex guards both overrides.
 */
#include "platform/foundation/Device.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

#include "platform/foundation/Immortal.h"

namespace platform {

namespace {

std::mutex gMutex;
// Never destroyed: threads may still use it while the process exits.
constinit Immortal<std::optional<DeviceFacts>> gFactsOverrideHolder;
constinit std::optional<DeviceFacts>& gFactsOverride = *gFactsOverrideHolder;
// Never destroyed: threads may still use it while the process exits.
constinit Immortal<std::optional<std::vector<NetworkInterface>>> gInterfacesOverrideHolder;
constinit std::optional<std::vector<NetworkInterface>>& gInterfacesOverride = *gInterfacesOverrideHolder;

// Strips trailing newlines, carriage returns and spaces, but only leading spaces. Tabs stay at
// either end.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : s.substr(start);
}

// A missing or unreadable file leaves the line empty, so the result is an empty string.
std::string firstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return trim(line);
}

// A value of /etc/os-release ("NAME", "VERSION_ID"), unquoted.
std::string osRelease(const std::string& key) {
  // The first file that has the key wins. An empty result means neither file has it.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      // This is a prefix test on "KEY=", so "NAME" does not match a line such as
      // "PRETTY_NAME=...".
      if (line.rfind(key + "=", 0) != 0) continue;
      std::string v = trim(line.substr(key.size() + 1));
      // Only one matching pair of quotes is removed: VERSION_ID="12" gives 12, while a value with
      // mismatched quotes is kept as written.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
      }
      return v;
    }
  }
  return {};
}

DeviceFacts readHost() {
  DeviceFacts f;
  struct utsname u {};
  if (::uname(&u) == 0) {
    f.machine = u.machine;
    f.systemName = u.sysname;
    f.systemVersion = u.release;
    f.name = u.nodename;
  }
  // os-release values replace the uname ones only when present, so the kernel name and release
  // remain the fallback.
  if (auto name = osRelease("NAME"); !name.empty()) f.systemName = name;
  if (auto version = osRelease("VERSION_ID"); !version.empty()) f.systemVersion = version;
  f.model = firstLine("/sys/devices/virtual/dmi/id/product_name");
  // Without a readable DMI product name, the model falls back to the machine architecture from
  // uname.
  if (f.model.empty()) f.model = f.machine;
  return f;
}

std::vector<NetworkInterface> readInterfaces() {
  std::vector<NetworkInterface> out;
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  // getifaddrs yields one entry per address, so entries are merged by interface name with a linear
  // search. An interface gets created on its first entry.
  auto entryFor = [&](const char* name) -> NetworkInterface& {
    for (auto& i : out) {
      if (i.name == name) return i;
    }
    NetworkInterface i;
    i.name = name;
    out.push_back(std::move(i));
    return out.back();
  };
  for (struct ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    NetworkInterface& i = entryFor(a->ifa_name);
    // Each entry of an interface overwrites its flags, so the last entry's flags are kept.
    i.flags = a->ifa_flags;
    // An entry without an address still registers the interface and its flags.
    if (!a->ifa_addr) continue;
    int family = a->ifa_addr->sa_family;
    if (family == AF_INET) {
      auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
      const uint8_t* p = reinterpret_cast<const uint8_t*>(&sin->sin_addr);
      // Each address keeps its printable form and its raw bytes in network order: 4 for IPv4, 16
      // for IPv6.
      i.addresses.push_back({AF_INET, text, Data(p, p + 4)});
    } else if (family == AF_INET6) {
      auto* sin6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      char text[INET6_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof text);
      const uint8_t* p = reinterpret_cast<const uint8_t*>(&sin6->sin6_addr);
      i.addresses.push_back({AF_INET6, text, Data(p, p + 16)});
    } else if (family == AF_PACKET) {
      auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
      // The hardware length is clamped to the size of sll_addr, so a larger sll_halen cannot read
      // past it.
      size_t n = std::min<size_t>(ll->sll_halen, sizeof ll->sll_addr);
      i.linkAddress.assign(ll->sll_addr, ll->sll_addr + n);
      i.index = static_cast<decltype(i.index)>(ll->sll_ifindex);
    }
  }
  ::freeifaddrs(list);
  // The link-layer entry carries the index; an interface without one asks the kernel (a socket
  // each, so only then).
  for (auto& i : out) {
    // if_nametoindex returns 0 when the name is unknown, so the index can still end up 0.
    if (i.index == 0) i.index = ::if_nametoindex(i.name.c_str());
  }
  return out;
}

}  // namespace

bool NetworkInterface::isUp() const {
  return (flags & IFF_UP) != 0;
}
bool NetworkInterface::isLoopback() const {
  return (flags & IFF_LOOPBACK) != 0;
}

std::string NetworkInterface::linkAddressText() const {
  std::string out;
  for (size_t k = 0; k < linkAddress.size(); ++k) {
    if (k) out += ':';
    // Bytes are not zero-padded: 0x0a then 0x1b print as "a:1b".
    out += fmt::format("{:x}", linkAddress[k]);
  }
  return out;
}

// An override is checked first. Otherwise the host is read once, under gMutex, on the first call,
// and later changes to the host are not seen.
DeviceFacts Device::facts() {
  std::lock_guard lock(gMutex);
  if (gFactsOverride) return *gFactsOverride;
  static const Immortal<DeviceFacts> host(readHost());
  return *host;
}

std::vector<NetworkInterface> Device::interfaces() {
  {
    std::lock_guard lock(gMutex);
    if (gInterfacesOverride) return *gInterfacesOverride;
  }
  return readInterfaces();
}

// Passing nullopt drops the override, and later calls fall back to the host readings.
void Device::setFacts(std::optional<DeviceFacts> facts) {
  std::lock_guard lock(gMutex);
  gFactsOverride = std::move(facts);
}

void Device::setInterfaces(std::optional<std::vector<NetworkInterface>> interfaces) {
  std::lock_guard lock(gMutex);
  gInterfacesOverride = std::move(interfaces);
}

void Device::resetForTesting() {
  std::lock_guard lock(gMutex);
  gFactsOverride.reset();
  gInterfacesOverride.reset();
}

}  // namespace platform

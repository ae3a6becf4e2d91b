#pragma once
// One login server endpoint: a host name or dotted address, a TCP port and a connect time-out.
// An entry with an empty host or port 0 is empty. Hosts fit a 32-byte field with its terminator,
// so a host text has at most 31 bytes (kMaxHostLength).

#include <cstdint>
#include <string>

struct ServerHostEntry {
  static constexpr size_t kHostFieldSize = 32;
  static constexpr size_t kMaxHostLength = kHostFieldSize - 1;

  std::string acHostName;
  uint16_t wPort = 0;
  uint16_t wTimeout = 0;

  bool isEmpty() const { return acHostName.empty() || wPort == 0; }
  void clear() { *this = ServerHostEntry{}; }
  // True when the text fits the host field.
  static bool fitsHostField(const std::string& host) { return host.size() <= kMaxHostLength; }

  bool operator==(const ServerHostEntry&) const = default;
};

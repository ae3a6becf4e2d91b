#pragma once
// THIpInfo: a server address of the app's upload server lists.

#include <cstdint>
#include <string>

class THIpInfo {
 public:
  std::string ip;
  int32_t port = 0;
  bool operator==(const THIpInfo&) const = default;
};

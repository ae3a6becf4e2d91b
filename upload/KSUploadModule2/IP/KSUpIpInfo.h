#pragma once
// One candidate upload address: ip (dotted IPv4, or empty to connect by domain), port, protocol
// (0 TCP frames, 1 HTTP), carrier and address type (1 carrier optimum, 2 redirect target, 4 domain,
// 5 backup).

#include <string>

struct KSUpIpInfo {
  std::string ip;
  int port = 0;
  std::string carrierName;
  int carrierType = 0;
  int protocol = 0;
  int ipType = 0;
  int ipValue = 0;
  int ipStatus = 0;
  std::string domain;

  const std::string& getDomain() const { return domain; }
  // Same ip, port, protocol and ipType.
  bool sameCandidate(const KSUpIpInfo& other) const {
    return ip == other.ip && port == other.port && protocol == other.protocol && ipType == other.ipType;
  }
  // Equality of records: carrier, ip, port and protocol; two missing ips are not equal.
  bool equals(const KSUpIpInfo& other) const {
    return !ip.empty() && carrierType == other.carrierType && ip == other.ip && port == other.port &&
           protocol == other.protocol;
  }
  // The declared fields, last declared first ("domain:... ip:... ").
  std::string description() const;
};


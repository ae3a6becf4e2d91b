#pragma once
// IpAddrInfo: the address an opening session is trying.

#include <cstdint>
#include <string>

class IpAddrInfo {
 public:
  IpAddrInfo(std::string addr, int32_t port, int32_t protocol, int32_t source, int32_t apn)
      : addr_(std::move(addr)), port_(port), protocol_(protocol), source_(source), apn_(apn) {}

  const std::string& addr() const { return addr_; }
  int32_t port() const { return port_; }
  // 0 TCP, 1 HTTP.
  int32_t protocol() const { return protocol_; }
  // 0 unknown, 1 address list, 2 redirect, 3 latest, 4 DNS, 5 backup, 6 CDN.
  int32_t source() const { return source_; }
  int32_t apn() const { return apn_; }
  // Absolute time (seconds since the reference date) of the last success.
  double succTime() const { return succTime_; }
  void updateSuccTime();

  // "ip:%@, port:%d, protocol:%d, source:%d, apn:%d time:%.4f".
  std::string description() const;

 private:
  std::string addr_;
  int32_t port_;
  int32_t protocol_;
  int32_t source_;
  int32_t apn_;
  double succTime_ = 0;
};

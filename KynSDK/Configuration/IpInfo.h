#pragma once
// IpInfo: one server address of the network service's address lists. Two addresses are equal
// when their apn codes and their address texts are equal. Archivable.
//
// apn: 0 unknown, 1 China Mobile, 2 China Unicom, 3 China Telecom, 4 Wi-Fi.
// cookie (the address source): 1 IpList, 4 DNS, 5 Backup, 6 CDN.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Coding.h"

class IpInfo : public platform::Coding {
 public:
  static constexpr const char* kClassName = "IpInfo";

  IpInfo() = default;
  IpInfo(int32_t apn, std::string ip, int32_t port, std::string remark, int32_t cookie)
      : apn_(apn), ip_(std::move(ip)), port_(port), remark_(std::move(remark)), cookie_(cookie) {}
  explicit IpInfo(platform::KeyedUnarchiver& coder);

  int32_t apn() const { return apn_; }
  void setApn(int32_t v) { apn_ = v; }
  const std::string& ip() const { return ip_; }
  void setIp(std::string v) { ip_ = std::move(v); }
  int32_t port() const { return port_; }
  void setPort(int32_t v) { port_ = v; }
  const std::string& remark() const { return remark_; }
  void setRemark(std::string v) { remark_ = std::move(v); }
  int32_t cookie() const { return cookie_; }
  void setCookie(int32_t v) { cookie_ = v; }

  // "cmcc" 1, "unicom" 2, "cmct" 3, "apn_wifi" 4, anything else 0.
  static int32_t covertToApn(const std::string& text);

  bool isEqual(const IpInfo& other) const { return apn_ == other.apn_ && ip_ == other.ip_; }
  // "ip:%@ port:%d apn:%d".
  std::string description() const;
  std::shared_ptr<IpInfo> copy() const { return std::make_shared<IpInfo>(*this); }

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

 private:
  int32_t apn_ = 0;
  std::string ip_;
  int32_t port_ = 0;
  std::string remark_;
  int32_t cookie_ = 0;
};

using IpInfoList = std::vector<std::shared_ptr<IpInfo>>;

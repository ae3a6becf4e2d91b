#pragma once
// IPInfoModel: one candidate server address of the long connection: address (a dotted quad, or a
// host name until it is resolved), port, the host name it belongs to, the networks it may be
// tried on (bit 1 << apn for the apn codes 0..4), the transport (0 TCP, 1 HTTP), where it came
// from (its type) and, while it is in use, the network it is tried on and its status.
//
// Archived (as the remembered latest address of a network) with "version", "ip", "port",
// "domain", "apnBitmap", "protocol", "type" and "apnInfo"; apnUse and status are never stored
// and read back as -1 and 0.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/Configuration/LatestIpModel.h"

class IPInfoModel : public LatestIpModel, public std::enable_shared_from_this<IPInfoModel> {
 public:
  static constexpr const char* kClassName = "IPInfoModel";
  static constexpr int32_t kVersion = 1;

  enum Protocol : int32_t { kProtocolTCP = 0, kProtocolHTTP = 1 };
  enum Type : int32_t {
    kTypeUnknow = 0,
    kTypeOptimum = 1,
    kTypeRedirect = 2,
    kTypeLatest = 3,
    kTypeDNS = 4,
    kTypeBackup = 5,
    kTypeCDN = 6,
    kTypeDEV = 999,
  };
  enum Status : int32_t { kStatusInit = 0, kStatusConnecting = 1, kStatusSuccess = 2, kStatusFail = 3 };

  // The service's host name and its CDN host name (deployment data; tests point them elsewhere).
  static std::string serviceDomain();
  static void setServiceDomain(std::string domain);
  static std::string cdnDomain();
  static void setCdnDomain(std::string domain);
  static void resetDomainsForTesting();

  // initWithIP:port:protocol:type: version 1, apnUse -1, no networks, status 0; the domain is the
  // CDN domain for a CDN address, the service domain for a dotted quad, else the address itself.
  IPInfoModel(std::string ip, int32_t port, int32_t protocol, int32_t type);
  static std::shared_ptr<IPInfoModel> create(std::string ip, int32_t port, int32_t protocol, int32_t type) {
    return std::make_shared<IPInfoModel>(std::move(ip), port, protocol, type);
  }
  explicit IPInfoModel(platform::KeyedUnarchiver& coder);
  IPInfoModel(const IPInfoModel& other);
  IPInfoModel& operator=(const IPInfoModel&) = delete;
  // copyWithZone: every field.
  std::shared_ptr<IPInfoModel> copy() const { return std::make_shared<IPInfoModel>(*this); }

  // Registers the class with the keyed unarchiver (also done once at start-up).
  static void registerClass();

  // ---- networks ----
  // Adds the apn code's bit; a code outside 0..4 is logged and changes nothing.
  void setSupportAPN(int32_t apn);
  void setSupportAPNWith(const std::vector<int32_t>& apns);
  bool checkSupportAPN(int32_t apn) const;

  // apnUse -1, status 0.
  void reset();
  // A redirect target: takes apnUse and apnInfo of the record it was redirected from and may be
  // tried on the given network too.
  void copyInfoWhenRedirect(const IPInfoModel& from, int32_t apn);
  // The domain, or the CDN domain (CDN addresses) / the service domain (others) when it is empty.
  std::string getDomain() const;

  // One diagnostic line (ends with a line feed).
  std::string detail() const;
  std::string description() const;

  static const char* descProtocol(int32_t protocol);
  static const char* descIPStatus(int32_t status);
  // nullptr for a type outside the table.
  static const char* descIPType(int32_t type);

  // ---- fields ----
  int32_t version() const { return version_; }
  void setVersion(int32_t v) { version_ = v; }
  const std::string& ip() const { return ip_; }
  void setIp(std::string v) { ip_ = std::move(v); }
  int32_t port() const { return port_; }
  void setPort(int32_t v) { port_ = v; }
  const std::string& domain() const { return domain_; }
  void setDomain(std::string v) { domain_ = std::move(v); }
  int32_t apnBitmap() const { return apnBitmap_; }
  void setApnBitmap(int32_t v) { apnBitmap_ = v; }
  int32_t protocol() const override { return protocol_; }
  void setProtocol(int32_t v) { protocol_ = v; }
  int32_t type() const { return type_; }
  void setType(int32_t v) { type_ = v; }
  int32_t apnUse() const override { return apnUse_; }
  void setApnUse(int32_t v) { apnUse_ = v; }
  std::optional<std::string> apnInfo() const override { return apnInfo_; }
  void setApnInfo(std::optional<std::string> v) { apnInfo_ = std::move(v); }
  int32_t status() const { return status_; }
  void setStatus(int32_t v) { status_ = v; }

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

 private:
  int32_t version_ = kVersion;
  std::string ip_;
  int32_t port_ = 0;
  std::string domain_;
  int32_t apnBitmap_ = 0;
  int32_t protocol_ = kProtocolTCP;
  int32_t type_ = kTypeUnknow;
  int32_t apnUse_ = -1;
  std::optional<std::string> apnInfo_;
  int32_t status_ = kStatusInit;
};

using IPInfoModelList = std::vector<std::shared_ptr<IPInfoModel>>;

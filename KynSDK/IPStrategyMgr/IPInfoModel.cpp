/*
 * Keeps the service and CDN host names process-wide behind one mutex and implements IPInfoModel's
 * construction, archiving, network bitmap and diagnostic text. A new record copies one of those
 * names into its domain when it is made, while getDomain falls back to them only when the stored
 * domain is empty. The archive holds the fields only for a positive version, and decoding always
 * resets apnUse to -1 and the status to initial, so a record read back is never in use.
 */
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"

#include <fmt/format.h>

#include <mutex>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynBDHost.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace {

std::mutex gDomainMutex;
// Both names start at their constants; each getter returns a copy taken under gDomainMutex, so a
// later setter call never changes a string a caller already holds.
std::string gServiceDomain = KynBDHost::kServiceDomain;
std::string gCdnDomain = IpInfoMgr::kCdnHostName;

// Archived latest addresses are readable from the first load of the cache table on.
const bool kRegistered = [] {
  // Runs during static initialisation; the once flag in registerClass makes any later explicit
  // call a no-op.
  IPInfoModel::registerClass();
  return true;
}();

}  // namespace

std::string IPInfoModel::serviceDomain() {
  std::lock_guard lock(gDomainMutex);
  return gServiceDomain;
}

void IPInfoModel::setServiceDomain(std::string domain) {
  std::lock_guard lock(gDomainMutex);
  gServiceDomain = std::move(domain);
}

std::string IPInfoModel::cdnDomain() {
  std::lock_guard lock(gDomainMutex);
  return gCdnDomain;
}

void IPInfoModel::setCdnDomain(std::string domain) {
  std::lock_guard lock(gDomainMutex);
  gCdnDomain = std::move(domain);
}

void IPInfoModel::resetDomainsForTesting() {
  std::lock_guard lock(gDomainMutex);
  gServiceDomain = KynBDHost::kServiceDomain;
  gCdnDomain = IpInfoMgr::kCdnHostName;
}

void IPInfoModel::registerClass() {
  static std::once_flag once;
  std::call_once(once, [] { platform::registerCodingClass<IPInfoModel>(kClassName); });
}

IPInfoModel::IPInfoModel(std::string ip, int32_t port, int32_t protocol, int32_t type)
    : ip_(std::move(ip)), port_(port), protocol_(protocol), type_(type) {
  if (type_ == kTypeCDN) {
    domain_ = cdnDomain();
  } else if (isValidIpAddress(ip_)) {
    domain_ = serviceDomain();
  } else {
    domain_ = ip_;
  }
}

IPInfoModel::IPInfoModel(platform::KeyedUnarchiver& coder) {
  version_ = coder.decodeInt32ForKey("version");
  // A record archived with version 0 or less keeps only its version; every other field stays at
  // its default, matching encodeWithCoder, which writes nothing more for it.
  if (version_ > 0) {
    // A missing string reads as empty, while a missing apnInfo stays none.
    ip_ = coder.decodeStringForKey("ip").value_or("");
    port_ = coder.decodeInt32ForKey("port");
    domain_ = coder.decodeStringForKey("domain").value_or("");
    apnBitmap_ = coder.decodeInt32ForKey("apnBitmap");
    protocol_ = coder.decodeInt32ForKey("protocol");
    type_ = coder.decodeInt32ForKey("type");
    apnInfo_ = coder.decodeStringForKey("apnInfo");
  }
  // apnUse and status are never archived, so they are set here whatever the archive holds.
  apnUse_ = -1;
  status_ = kStatusInit;
}

// Copies every field, the LatestIpModel part included, but starts a fresh enable_shared_from_this
// so the copy is tied to its own owner, not the source's.
IPInfoModel::IPInfoModel(const IPInfoModel& other)
    : LatestIpModel(other),
      std::enable_shared_from_this<IPInfoModel>(),
      version_(other.version_),
      ip_(other.ip_),
      port_(other.port_),
      domain_(other.domain_),
      apnBitmap_(other.apnBitmap_),
      protocol_(other.protocol_),
      type_(other.type_),
      apnUse_(other.apnUse_),
      apnInfo_(other.apnInfo_),
      status_(other.status_) {}

void IPInfoModel::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeInt32(version_, "version");
  if (version_ <= 0) return;
  coder.encodeString(ip_, "ip");
  coder.encodeInt32(port_, "port");
  coder.encodeString(domain_, "domain");
  coder.encodeInt32(apnBitmap_, "apnBitmap");
  coder.encodeInt32(protocol_, "protocol");
  coder.encodeInt32(type_, "type");
  // apnInfo is written only when present; its absence decodes back as none.
  if (apnInfo_) coder.encodeString(*apnInfo_, "apnInfo");
}

void IPInfoModel::setSupportAPN(int32_t apn) {
  // Codes 0..4 map to bits 1..16, so apn 2 sets 0x4.
  if (apn < 0 || apn > 4) {
    KYN_LOG(0, "client undefine apn value ({})", apn);
    return;
  }
  // Only adds bits; setApnBitmap is the one shown way to clear them.
  apnBitmap_ |= 1 << apn;
}

void IPInfoModel::setSupportAPNWith(const std::vector<int32_t>& apns) {
  for (int32_t apn : apns) setSupportAPN(apn);
}

bool IPInfoModel::checkSupportAPN(int32_t apn) const {
  // Codes outside 0..4, such as the unused apnUse of -1, answer false.
  if (apn < 0 || apn > 4) return false;
  return (apnBitmap_ & (1 << apn)) != 0;
}

void IPInfoModel::reset() {
  apnUse_ = -1;
  status_ = kStatusInit;
}

void IPInfoModel::copyInfoWhenRedirect(const IPInfoModel& from, int32_t apn) {
  // apnInfo is copied even when the source has none, clearing this record's own.
  apnUse_ = from.apnUse_;
  apnInfo_ = from.apnInfo_;
  // An apn outside 0..4 is only logged here; apnUse and apnInfo above are still taken over.
  setSupportAPN(apn);
}

std::string IPInfoModel::getDomain() const {
  if (!domain_.empty()) return domain_;
  // The stored domain can be empty after decoding a record without one or after setDomain with an
  // empty string.
  return type_ == kTypeCDN ? cdnDomain() : serviceDomain();
}

const char* IPInfoModel::descProtocol(int32_t protocol) {
  switch (protocol) {
    case kProtocolTCP:
      return "TCP";
    case kProtocolHTTP:
      return "HTTP";
    default:
      return nullptr;
  }
}

const char* IPInfoModel::descIPStatus(int32_t status) {
  switch (status) {
    case kStatusInit:
      return "初始";
    case kStatusConnecting:
      return "连接中";
    case kStatusSuccess:
      return "成功";
    case kStatusFail:
      return "失败";
    default:
      return nullptr;
  }
}

const char* IPInfoModel::descIPType(int32_t type) {
  switch (type) {
    case kTypeUnknow:
      return "Unknow";
    case kTypeOptimum:
      return "Optimum";
    case kTypeRedirect:
      return "Redirect";
    case kTypeLatest:
      return "Latest";
    case kTypeDNS:
      return "DNS";
    case kTypeBackup:
      return "Backup";
    case kTypeCDN:
      return "CDN";
    case kTypeDEV:
      return "DEV";
    default:
      return nullptr;
  }
}

namespace {
// Used for the type column, so an unknown type prints as blank.
const char* orEmpty(const char* text) {
  return text ? text : "";
}
// Used for protocol and status, so an unknown value prints as "(null)".
const char* orNull(const char* text) {
  return text ? text : "(null)";
}
}  // namespace

// Padded columns (ip 18, port 5, type 8, domain 18) keep the lines of several records aligned when
// they are logged together.
std::string IPInfoModel::detail() const {
  return fmt::format(
      "<IPInfoModel:{}> [ip]:{:<18} [port]:{:<5} [protocol]:{} [type]:{:<8} [domain]:{:<18} [status]:{}\t "
      "[apnUse]:{}\n",
      static_cast<const void*>(this), ip_, port_, orNull(descProtocol(protocol_)), orEmpty(descIPType(type_)), domain_,
      orNull(descIPStatus(status_)), getApnName(apnUse_));
}

// Prints protocol, type and status as raw numbers, a missing apnInfo as "(null)", and ends with a
// comma and a space.
std::string IPInfoModel::description() const {
  return fmt::format(
      "<IPInfoModel: {}>, version : {}, ip : {}, port : {}, domain : {}, protocol : {}, type : {}, apnUse : {}, "
      "apnInfo : {}, status : {}, ",
      static_cast<const void*>(this), version_, ip_, port_, domain_, protocol_, type_, apnUse_,
      apnInfo_.value_or("(null)"), status_);
}

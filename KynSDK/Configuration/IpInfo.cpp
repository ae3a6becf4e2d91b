/*
 * Builds, archives and prints one server address.
 */
#include "KynSDK/Configuration/IpInfo.h"

#include <fmt/format.h>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

// The keys must match encodeWithCoder; a missing string decodes as empty text.
IpInfo::IpInfo(platform::KeyedUnarchiver& coder)
    : apn_(coder.decodeInt32ForKey("apn")),
      ip_(coder.decodeStringForKey("ip").value_or("")),
      port_(coder.decodeInt32ForKey("port")),
      remark_(coder.decodeStringForKey("remark").value_or("")),
      cookie_(coder.decodeInt32ForKey("cookie")) {}

// Exact, case-sensitive match; "CMCC" gives 0.
int32_t IpInfo::covertToApn(const std::string& text) {
  if (text == "cmcc") return 1;
  if (text == "unicom") return 2;
  if (text == "cmct") return 3;
  if (text == "apn_wifi") return 4;
  return 0;
}

std::string IpInfo::description() const {
  return fmt::format("ip:{} port:{} apn:{}", ip_, port_, apn_);
}

void IpInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeInt32(apn_, "apn");
  coder.encodeString(ip_, "ip");
  coder.encodeInt32(port_, "port");
  coder.encodeString(remark_, "remark");
  coder.encodeInt32(cookie_, "cookie");
}

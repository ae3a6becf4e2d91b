/*
 * Equality and read-time validation for two of the outer structures.
 */
#include "Brio/hxp/HXP_PROTOCAL.h"

#include <algorithm>

namespace HXP_PROTOCAL {

bool HxpClientIpInfo::operator==(const HxpClientIpInfo& other) const {
  // All 16 IPv6 bytes are compared, including those past ClientIpv6Len.
  return IpType == other.IpType && ClientPort == other.ClientPort && ClientIpv4 == other.ClientIpv4 &&
         ClientIpv6Len == other.ClientIpv6Len && std::equal(ClientIpv6, ClientIpv6 + 16, other.ClientIpv6);
}

void HxpBusiControl::validate() const {
  // Tag 1 in the message is OriginLength's field tag.
  if (OriginLength < 0 || OriginLength > kMaxInflatedLength) {
    throw tarn::BrioDecodeInvalidValue(
        tarn::brioFormat("invalid origin length, tag: %d, size: %lld", 1, static_cast<long long>(OriginLength)));
  }
}

}  // namespace HXP_PROTOCAL

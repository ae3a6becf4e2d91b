/*
 * Stamps an address with the time of its last success and formats it for logs, with the time to
 * four decimals.
 */
#include "KynSDK/Logger/IpAddrInfo.h"

#include <fmt/format.h>

#include "platform/foundation/Clock.h"

void IpAddrInfo::updateSuccTime() {
  succTime_ = platform::Clock::timeIntervalSinceReferenceDate();
}

std::string IpAddrInfo::description() const {
  return fmt::format("ip:{}, port:{}, protocol:{}, source:{}, apn:{} time:{:.4f}", addr_, port_, protocol_, source_,
                     apn_, succTime_);
}

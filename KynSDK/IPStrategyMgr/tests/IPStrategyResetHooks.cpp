// The address strategies, the DNS cache and their hooks start every test fresh.

#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/DNSMgr/KynDNSRequest.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "platform/testing/TestSupport.h"

namespace {
const bool kIPStrategyResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    IPStrategyMgr::resetForTesting();
    KynDNSMgr::resetForTesting();
    KynDNSRequest::setResolver([](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    IPInfoModel::resetDomainsForTesting();
  });
  return true;
}();
}  // namespace

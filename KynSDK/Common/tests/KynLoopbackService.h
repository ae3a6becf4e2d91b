#pragma once
// The network service pointed at a long-connection devserver on loopback: for the tests and the
// benchmarks that talk to the service through its facade.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfo.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "devserver/kyn/KynDevServer.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Reachability.h"

namespace kyntest {

// Starts a long-connection devserver on loopback (TCP only) and points the network service at it:
// the account SDK's login servers are not used (the login bridge's greeting is refused at once),
// the facade has the app's facts and these device facts, account `uin`'s B2 ticket is known to the
// server and is the service's, the service's names resolve to loopback and the one built-in
// address is loopback, all on the server's TCP port. Null when the server does not start.
inline std::unique_ptr<KynDevServer> startLoopbackService(const std::string& deviceInfo, uint64_t uin) {
  OrvoSdkSettings::ServerTable table;
  for (auto& row : table) row = ServerHostEntry{"127.0.0.1", 9, 1};
  OrvoSdkSettings::setServerTable(table);
  OrvoSdkSettings::setDefaultFixedHost(ServerHostEntry{"127.0.0.1", 9, 1});

  KynDevServer::Options options;
  options.httpPorts = {};
  auto server = std::make_unique<KynDevServer>("kyn", options);
  if (!server->start()) return nullptr;

  auto facade = KynSdkHelper::sharedInstance();
  facade->setAppInfo(1000005, "Twynhome", "1.0", "V1_IPH_TWHM_1.0", "1.0");
  facade->setDeviceInfo(deviceInfo);

  KynLoginKeys keys;
  keys.b2 = platform::dataFromString("B2-TICKET-10001");
  keys.b2Key = platform::Data(16, 0x42);
  keys.a2 = platform::dataFromString("A2-TICKET");
  server->accounts().addB2(*keys.b2, *keys.b2Key, uin);
  KynLoginKeys::setProvider([keys] { return keys; });
  DataStore::setCurrentUinProvider([uin] { return uin; });

  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  const int32_t apn = IpInfoMgr::getApn();
  const auto bssid = fetchWifiBSSID();
  KynDNSMgr::sharedInstance()->update("127.0.0.1", IPInfoModel::serviceDomain(), apn, bssid);
  KynDNSMgr::sharedInstance()->update("127.0.0.1", IPInfoModel::cdnDomain(), apn, bssid);
  auto cache = CacheTable::sharedInstance();
  std::vector<int32_t> ports{server->port()};
  cache->setPortList(ports);
  cache->setCDNPortList(ports);
  cache->setInstalledIpList(IpInfoList{std::make_shared<IpInfo>(apn, "127.0.0.1", 0, "", 5)});
  Request::performOnRequestThread([] { IPStrategyMgr::sharedInstance()->reset(); });
  return server;
}

}  // namespace kyntest

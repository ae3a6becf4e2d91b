#pragma once
// The app library's login service against a started devserver world on loopback: the account
// SDK's servers, the network service's names and ports all lead to the world; then, if asked, the
// world's test account logs in. For the tests of the app library and of the features above it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <chrono>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/IpInfo.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/DNSMgr/KynDNSRequest.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Login/SNSLoginServiceDelegate.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/RunLoop.h"

namespace snstest {

// Points the clients at `world` and makes the login service (app 1000005, "twynapp").
inline std::shared_ptr<SNSLoginService> loginServiceForWorld(DevWorld& world) {
  const std::string host = world.host();
  const uint16_t loginPort = world.loginServer()->port();
  OrvoSdkSettings::ServerTable table;
  for (auto& row : table) row = ServerHostEntry{host, loginPort, 10};
  OrvoSdkSettings::setServerTable(table);
  OrvoSdkSettings::setDefaultFixedHost(ServerHostEntry{host, loginPort, 10});
  OrvoSdkSettings::setLoginHttpPort(world.loginServer()->httpPort());
  OrvoSdkSettings::setTranPort(loginPort);

  auto service = SNSLoginService::initServiceWithAppid(1000005, "twynapp", "V1_IPH_TWHM_1.0", "1.0", 2);
  KynDNSRequest::setResolver([host](const std::string&) -> std::optional<std::string> { return host; });
  std::vector<int32_t> ports;
  for (uint16_t port : world.kynServer()->tcpPorts()) ports.push_back(port);
  auto cache = CacheTable::sharedInstance();
  cache->setPortList(ports);
  cache->setCDNPortList(ports);
  const int32_t apn = IpInfoMgr::getApn();
  cache->setInstalledIpList(IpInfoList{std::make_shared<IpInfo>(apn, host, 0, "", 5)});
  KynDNSMgr::sharedInstance()->update(host, IPInfoModel::serviceDomain(), apn, fetchWifiBSSID());
  KynDNSMgr::sharedInstance()->update(host, IPInfoModel::cdnDomain(), apn, fetchWifiBSSID());
  // The address lists belong to the request thread, where the service's set-up (its test
  // address and the session reset) is already working on them: rebuilt there, after that.
  Request::performOnRequestThread([] { IPStrategyMgr::sharedInstance()->reset(); });
  return service;
}

// Runs the main loop in short slices (threads of the upload SDK meet some conditions without
// waking it) until `done` holds or 20 seconds pass.
inline bool pumpMainLoop(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (platform::RunLoop::main()->runUntil(done, std::chrono::milliseconds(5))) return true;
  }
  return done();
}

// Logs the world's test account in; answers whether it succeeded.
inline bool logInWorldTestAccount(SNSLoginService& service) {
  bool done = false, ok = false;
  auto login = std::make_shared<SNSLoginServiceDelegate>();
  login->serviceDidLoginSuccess = [&](SNSLoginService&) { done = ok = true; };
  login->serviceDidLoginErrorWithErrorType = [&](SNSLoginService&, int32_t, const std::string&) { done = true; };
  service.loginWithUserAccount(std::to_string(OrvoLoginServer::kTestUin), OrvoLoginServer::kTestPassword, login);
  return pumpMainLoop([&] { return done; }) && ok;
}

}  // namespace snstest

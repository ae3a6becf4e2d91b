#pragma once
// The request framework against the devserver on loopback: the long-connection server with the
// CGI backend behind it, an account (10001) whose B2 ticket it knows, the network service's facade
// pointed at it, and the dispatcher using KYNLoader. Plus a delegate that records the answers.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfo.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "SNSLib/Request/KYNLoader.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/tests/RequestAnswers.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/kyn/KynDevServer.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

namespace cgitest {

constexpr uint64_t kUin = 10001;

using snstest::Answers;

class CgiLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrvoSdkSettings::ServerTable table;
    for (auto& row : table) row = ServerHostEntry{"127.0.0.1", 9, 1};
    OrvoSdkSettings::setServerTable(table);
    OrvoSdkSettings::setDefaultFixedHost(ServerHostEntry{"127.0.0.1", 9, 1});

    KynDevServer::Options options;
    options.httpPorts = {};
    server = std::make_unique<KynDevServer>("kyn", options);
    ASSERT_TRUE(server->start());
    backend = std::make_unique<CgiBackend>();
    backend->installIn(*server);

    facade = KynSdkHelper::sharedInstance();
    facade->setAppInfo(1000005, "Twynhome", "1.0", "V1_IPH_TWHM_1.0", "1.0");
    facade->setDeviceInfo("model=x86_64");
    KynLoginKeys keys;
    keys.b2 = platform::dataFromString("B2-TICKET-10001");
    keys.b2Key = platform::Data(16, 0x42);
    keys.a2 = platform::dataFromString("A2-TICKET");
    server->accounts().addB2(*keys.b2, *keys.b2Key, kUin);
    KynLoginKeys::setProvider([keys] { return keys; });
    DataStore::setCurrentUinProvider([] { return kUin; });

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

    ASSERT_TRUE(SNSRequestService::setRequestServiceLoaderClassName("KYNLoader"));
    service = SNSRequestService::sharedService();
    answers = std::make_shared<Answers>();
  }

  void TearDown() override {
    Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
    Request::resetForTesting();
    server->stop();
    platform::RunLoop::main()->drain();
  }

  bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    return platform::RunLoop::main()->runUntil(done, limit);
  }
  bool waitForAnswers(size_t n) {
    return pump([&] { return answers->got.size() >= n; });
  }
  // The commands the server received business requests under (service commands left out).
  std::vector<std::string> businessCommands() const {
    std::vector<std::string> out;
    for (const auto& r : server->requests()) {
      if (r.command().rfind("twyn.", 0) == 0) out.push_back(r.command());
    }
    return out;
  }

  std::unique_ptr<KynDevServer> server;
  std::unique_ptr<CgiBackend> backend;
  std::shared_ptr<KynSdkHelper> facade;
  std::shared_ptr<SNSRequestService> service;
  std::shared_ptr<Answers> answers;
};

}  // namespace cgitest

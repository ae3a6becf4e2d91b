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
#include "KynSDK/Common/tests/KynLoopbackService.h"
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
    server = kyntest::startLoopbackService("model=x86_64", kUin);
    ASSERT_TRUE(server);
    backend = std::make_unique<CgiBackend>();
    backend->installIn(*server);
    facade = KynSdkHelper::sharedInstance();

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

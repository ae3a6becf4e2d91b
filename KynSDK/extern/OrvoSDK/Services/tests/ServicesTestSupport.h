#pragma once
// Support for the account services' tests: a login server with the services installed, an
// account logged in through the protocol engine (its tickets filed like the facade files them),
// and helpers to read packets.

#include <gtest/gtest.h>

#include <memory>

#include "KynSDK/extern/OrvoSDK/tests/LoginTestSupport.h"
#include "devserver/orvo/OrvoTranServices.h"
#include "platform/foundation/Reachability.h"

namespace svctest {

using namespace orvotest;

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    services = OrvoTranServices::install(*server);
    facade = std::make_shared<TestLoginFacade>();
  }
  void TearDown() override { facade.reset(); }

  // Logs the test account in and files its tickets (ST, TGT, D2 for kAppid).
  void logIn() {
    ASSERT_EQ(facade->loginWithPasswd("10001", OrvoLoginServer::kTestPassword, OrvoLoginServer::kTestUin), 0);
    ASSERT_TRUE(facade->delegate->waitForCalls(1));
    ASSERT_EQ(facade->delegate->last().name, "success");
    facade->takeTickets(OrvoLoginServer::kTestUin);
    facade->engine->disconnect();
    server->clearRequests();
  }

  LoginServerScope server;
  std::shared_ptr<OrvoTranServices> services;
  std::shared_ptr<TestLoginFacade> facade;
};

// A u16 big-endian at an offset.
inline uint16_t be16(const platform::Data& d, size_t at) {
  return static_cast<uint16_t>(d.at(at) << 8 | d.at(at + 1));
}

}  // namespace svctest

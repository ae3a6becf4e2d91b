// A password login against the devserver's login server, from request to tickets.

#include <gtest/gtest.h>

#include "KynSDK/extern/OrvoSDK/tests/LoginTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"

namespace {

using namespace orvotest;

// Every test gets a fresh login server, started before the facade, with the network reported as
// WiFi.
class LoginFlow : public ::testing::Test {
 protected:
  void SetUp() override { platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi); }
  LoginServerScope server;
};

TEST_F(LoginFlow, PasswordLoginFilesTheTicketsUnderTheAppid) {
  TestLoginFacade facade;
  // The server must see one request whose password matched and whose block 144 it could open.
  ASSERT_EQ(facade.loginWithPasswd("10001", OrvoLoginServer::kTestPassword, OrvoLoginServer::kTestUin), 0);
  ASSERT_TRUE(facade.delegate->waitForCalls(1));
  EXPECT_EQ(facade.delegate->last().name, "success");

  auto requests = server->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].passwordMatched);
  EXPECT_TRUE(requests[0].block144Opened);

  platform::Data st = resultTicket(*facade.engine, 0x114);
  ASSERT_FALSE(st.empty());
  // The key the server keeps for the issued 0x114 ticket must equal the 0x10e key the engine
  // filed. The 0x10a and 0x143 tickets must also be present.
  EXPECT_EQ(server->ticketKey(st), resultTicket(*facade.engine, 0x10e));
  EXPECT_FALSE(resultTicket(*facade.engine, 0x10a).empty());
  EXPECT_FALSE(resultTicket(*facade.engine, 0x143).empty());
  EXPECT_EQ(facade.engine->nowFunction(), 0);
  ASSERT_EQ(facade.delegate->steps.size(), 1u);
  EXPECT_EQ(facade.delegate->steps[0].wRst, 0);
}

}  // namespace

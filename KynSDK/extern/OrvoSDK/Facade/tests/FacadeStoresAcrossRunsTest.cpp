// The stores are written off the main thread: what a login stored is still there in the next run
// of the app, when the process leaves right after the login (the main loop's next task after the
// one that took the reply exits). Each run is its own process (this test program, started again on one
// home folder).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/testing/ChildTest.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace facadetest;

constexpr const char* kRunsHomeVar = "TWYN_ORVO_RUNS_HOME";
constexpr const char* kRunsOutVar = "TWYN_ORVO_RUNS_OUT";
const std::string kRunsAccount = std::to_string(OrvoLoginServer::kTestUin);

// Run 1: a password login, remembered; the process leaves at the main loop's next task after the
// success is told.
TEST(FacadeStoresAcrossRunsChild, DISABLED_LogInAndLeave) {
  const char* home = std::getenv(kRunsHomeVar);
  ASSERT_TRUE(home);
  ASSERT_TRUE(platform::Sandbox::setRoot(home));
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  Servers servers;
  auto delegate = std::make_shared<RecordingDelegate>();
  // Once the reply that told of the success has been taken (its tickets handed to the store).
  delegate->onReport = [](const Report& r) {
    const int status = r.name == "success" ? 0 : 3;
    platform::DispatchQueue::main()->async([status] { std::exit(status); });
  };
  auto sdk = OrvoSdk::initWithBasicInfo("1.0.0.0", 1, delegate);
  ASSERT_TRUE(waitForPing(*sdk));
  ASSERT_EQ(sdk->loginWithPasswd(kRunsAccount, kAppid, platform::Value(OrvoLoginServer::kTestPassword), kBitmap, 1), 0);
  delegate->waitFor(1);
  FAIL() << "the login was not told";
}

// Run 2: the tickets of the account that the store holds, by name.
TEST(FacadeStoresAcrossRunsChild, DISABLED_ReadTickets) {
  const char* home = std::getenv(kRunsHomeVar);
  const char* out = std::getenv(kRunsOutVar);
  ASSERT_TRUE(home && out);
  ASSERT_TRUE(platform::Sandbox::setRoot(home));
  auto info = orvo_platform_info_acquire();
  std::ofstream file(out);
  auto set = info->sigDictionary().find(kRunsAccount);
  if (set != info->sigDictionary().end()) {
    for (const char* name : {"TGT", "ST", "D2"}) {
      auto sig = set->second->sigByAppid(kAppid, name);
      if (sig && !sig->sig().empty()) file << name << " ";
    }
  }
  file << "\n";
  orvo_platform_info_release(info);
}

TEST(FacadeStoresAcrossRuns, TicketsOfALoginRightBeforeTheProcessLeavesAreThereInTheNextRun) {
  const std::string home = (platform::testing::tempDir() / "home").string();
  const std::string out = (platform::testing::tempDir() / "tickets.txt").string();
  const std::vector<std::string> env{std::string(kRunsHomeVar) + "=" + home, std::string(kRunsOutVar) + "=" + out};
  {
    platform::testing::ChildTest run("FacadeStoresAcrossRunsChild.DISABLED_LogInAndLeave", env);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(platform::testing::ChildTest::passed(run.wait())) << "the first run did not log in";
  }
  platform::testing::ChildTest run("FacadeStoresAcrossRunsChild.DISABLED_ReadTickets", env);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(platform::testing::ChildTest::passed(run.wait()));
  EXPECT_EQ(platform::testing::firstLineOf(out), "TGT ST D2 ");
}

}  // namespace

// The stores are written off the main thread: what a login stored (its tickets, the keychain item,
// the last login's record) is still there in the next run of the app, when the process leaves right
// after the login (the main loop's next task after the one that took the reply exits). Each run is
// its own process (this test program, started again on one home folder).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FailingSecureItemStore.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/NetworkEnd.h"
#include "platform/testing/ChildTest.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace facadetest;

constexpr const char* kRunsHomeVar = "TWYN_ORVO_RUNS_HOME";
constexpr const char* kRunsOutVar = "TWYN_ORVO_RUNS_OUT";
// Set: the keychain starts refusing writes once the SDK is up, before the login stores anything.
constexpr const char* kRunsRefusingVar = "TWYN_ORVO_RUNS_KEYCHAIN_REFUSES";
const std::string kRunsAccount = std::to_string(OrvoLoginServer::kTestUin);

// Run 1: a password login, remembered; the process leaves at the main loop's next task after the
// success is told. With kRunsRefusingVar, the keychain (a stand-in kept in memory, gone with the
// process) refuses the login's writes.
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
    // As the app leaves: its network threads stopped first (they use statics the exit destroys).
    platform::DispatchQueue::main()->async([status] {
      platform::stopNetworkForExit();
      std::exit(status);
    });
  };
  std::shared_ptr<platform::FailingSecureItemStore> keychain;
  if (std::getenv(kRunsRefusingVar)) {
    keychain = std::make_shared<platform::FailingSecureItemStore>();
    platform::SecureItemStore::setShared(keychain);
  }
  auto sdk = OrvoSdk::initWithBasicInfo("1.0.0.0", 1, delegate);
  ASSERT_TRUE(waitForPing(*sdk));
  if (keychain) keychain->setRefusesWrites(true);
  ASSERT_EQ(sdk->loginWithPasswd(kRunsAccount, kAppid, platform::Value(OrvoLoginServer::kTestPassword), kBitmap, 1), 0);
  // The report is taken inside this wait; the exit it posts runs at the main loop's next turn, so
  // the loop keeps turning (a wait that returned first would leave the exit to the test's teardown).
  delegate->waitFor(1);
  pumpUntil([] { return false; });
  FAIL() << "the login was not told";
}

// Run 2: the tickets of the account that the store holds, by name, then what the keychain item and
// the configuration hold of the login: "key" for the TGTGT key, "ksid", "last" for the last login's
// time.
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
  if (auto key = info->tgtgtKeyFromKeyChain(); key && !key->empty()) file << "key ";
  if (auto ksid = info->ksidFromKeyChain(); ksid && !ksid->empty()) file << "ksid ";
  if (info->lastLoginTime() != 0) file << "last ";
  file << "\n";
  orvo_platform_info_release(info);
}

// The second run reads with the real keychain of the home folder: after a refusal, the values are
// in the fallback file, and the tickets stored under the TGTGT key are read with it.
TEST(FacadeStoresAcrossRuns, WhatALoginRightBeforeTheProcessLeavesStoredIsThereInTheNextRun) {
  for (bool refusing : {false, true}) {
    SCOPED_TRACE(refusing ? "the keychain refuses the login's writes" : "the keychain takes them");
    const std::string name = refusing ? "refusing" : "taking";
    const std::string home = (platform::testing::tempDir() / ("home-" + name)).string();
    const std::string out = (platform::testing::tempDir() / ("stored-" + name + ".txt")).string();
    std::vector<std::string> env{std::string(kRunsHomeVar) + "=" + home, std::string(kRunsOutVar) + "=" + out};
    if (refusing) env.push_back(std::string(kRunsRefusingVar) + "=1");
    {
      platform::testing::ChildTest run("FacadeStoresAcrossRunsChild.DISABLED_LogInAndLeave", env);
      ASSERT_TRUE(run.started());
      ASSERT_TRUE(platform::testing::ChildTest::passed(run.wait())) << "the first run did not log in";
    }
    platform::testing::ChildTest run("FacadeStoresAcrossRunsChild.DISABLED_ReadTickets", env);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(platform::testing::ChildTest::passed(run.wait()));
    EXPECT_EQ(platform::testing::firstLineOf(out), "TGT ST D2 key ksid last ");
  }
}

}  // namespace

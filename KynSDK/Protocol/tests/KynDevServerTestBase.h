#pragma once
// The packet tests' peer: the long-connection devserver on loopback, an account (10001) whose ST
// ticket it knows, the app and device facts in the store, and the account's keys installed.

#include <gtest/gtest.h>

#include <memory>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/Protocol/tests/KynProtocolTestSupport.h"
#include "devserver/kyn/KynDevServer.h"

class KynDevServerTestBase : public KynTest {
 protected:
  static constexpr uint64_t kUin = 10001;

  // Starts the server on the options' ports and sets up the account; a test's SetUp calls it
  // under ASSERT_NO_FATAL_FAILURE.
  void startWithAccount(const KynDevServer::Options& options = KynDevServer::Options()) {
    server = std::make_unique<KynDevServer>("kyn", options);
    ASSERT_TRUE(server->start());
    auto store = DataStore::sharedInstance();
    store->setAppInfo(std::make_shared<AppInfo>(1000005, "Twynhome", "1.0", "V1_IPH_TWHM_1.0"));
    store->setDeviceInfo("model=x86_64");
    keys.st = platform::dataFromString("ST-TICKET-10001");
    keys.stKey = kyntest::key(0x30);
    keys.a2 = platform::dataFromString("A2-TICKET");
    server->accounts().addST(*keys.st, *keys.stKey, kUin);
    kyntest::installKeys(keys);
  }
  void TearDown() override {
    server->stop();
    KynTest::TearDown();
  }

  std::unique_ptr<KynDevServer> server;
  KynLoginKeys keys;
};

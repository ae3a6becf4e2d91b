// Held replies over the long-connection server's HTTP front: each POST waits for its own held
// reply, released in the reverse order; a dropped one ends its exchange without a response.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Protocol/RequestDataPacker.h"
#include "KynSDK/Protocol/tests/KynLoopbackClient.h"
#include "KynSDK/Protocol/tests/KynProtocolTestSupport.h"
#include "devserver/kyn/KynDevServer.h"

namespace {

using kyntest::LoopbackClient;

class KynDevServerHeldHttpTest : public KynTest {
 protected:
  static constexpr uint64_t kUin = 10001;

  void SetUp() override {
    server = std::make_unique<KynDevServer>("kyn");
    ASSERT_TRUE(server->start());
    server->setBusinessHandler([](const KynDevRequest& request) {
      return KynDevReply::with(platform::dataFromString("reply to " + platform::stringFromData(request.body)));
    });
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
  platform::Data request(const std::string& text, int64_t seqNo) {
    RequestDataPacker packer;
    packer.setCommand("twyn.chat");
    packer.setEnc(kKynEncST);
    packer.setSeqNo(seqNo);
    packer.setUin(kUin);
    EXPECT_TRUE(packer.doPack(platform::dataFromString(text)));
    return packer.generateRequestData().value_or(platform::Data());
  }

  std::unique_ptr<KynDevServer> server;
  KynLoginKeys keys;
};

TEST_F(KynDevServerHeldHttpTest, EachExchangeWaitsForItsOwnReleaseAndADropEndsOne) {
  auto& held = server->heldReplies();
  held.hold("twyn.chat", 3);
  const uint16_t port = server->httpPorts().front();
  std::atomic<bool> firstDone{false};
  std::optional<platform::Data> first, second, third;
  std::thread a([&] {
    first = LoopbackClient::post(port, request("first", 1));
    firstDone = true;
  });
  ASSERT_TRUE(held.waitForHeld(1, std::chrono::seconds(10)));
  std::thread b([&] { second = LoopbackClient::post(port, request("second", 2)); });
  ASSERT_TRUE(held.waitForHeld(2, std::chrono::seconds(10)));
  const auto waiting = held.held();
  EXPECT_EQ(waiting[0].seqNo, 1u);
  EXPECT_EQ(waiting[1].seqNo, 2u);

  ASSERT_TRUE(held.release(waiting[1].id));
  b.join();
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->empty());
  EXPECT_FALSE(firstDone);  // still waiting for its own reply
  ASSERT_TRUE(held.release(waiting[0].id));
  a.join();
  ASSERT_TRUE(first);
  EXPECT_NE(*first, *second);

  std::thread c([&] { third = LoopbackClient::post(port, request("third", 3)); });
  ASSERT_TRUE(held.waitForHeld(1, std::chrono::seconds(10)));
  ASSERT_TRUE(held.drop(held.held().front().id));
  c.join();
  EXPECT_FALSE(third);
}

}  // namespace

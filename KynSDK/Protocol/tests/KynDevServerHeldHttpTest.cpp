// Held replies over the long-connection server's HTTP front: each POST waits for its own held
// reply, released in the reverse order; a dropped one ends its exchange without a response.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KynSDK/Protocol/RequestDataPacker.h"
#include "KynSDK/Protocol/tests/KynDevServerTestBase.h"
#include "KynSDK/Protocol/tests/KynLoopbackClient.h"

namespace {

using kyntest::LoopbackClient;

class KynDevServerHeldHttpTest : public KynDevServerTestBase {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startWithAccount());
    // Each reply echoes its request body after "reply to ", so replies to different requests
    // differ, which the check that first and second differ relies on.
    server->setBusinessHandler([](const KynDevRequest& request) {
      return KynDevReply::with(platform::dataFromString("reply to " + platform::stringFromData(request.body)));
    });
  }
  // Each exchange is an ST-enciphered twyn.chat packet with its own sequence number, which the
  // held list reports back.
  platform::Data request(const std::string& text, int64_t seqNo) {
    RequestDataPacker packer;
    packer.setCommand("twyn.chat");
    packer.setEnc(kKynEncST);
    packer.setSeqNo(seqNo);
    packer.setUin(kUin);
    EXPECT_TRUE(packer.doPack(platform::dataFromString(text)));
    return packer.generateRequestData().value_or(platform::Data());
  }
};

TEST_F(KynDevServerHeldHttpTest, EachExchangeWaitsForItsOwnReleaseAndADropEndsOne) {
  auto& held = server->heldReplies();
  // The hold is set before any exchange starts, so each POST blocks in the server until its reply
  // is released or dropped.
  held.hold("twyn.chat", 3);
  const uint16_t port = server->httpPorts().front();
  std::atomic<bool> firstDone{false};
  std::optional<platform::Data> first, second, third;
  std::thread a([&] {
    first = LoopbackClient::post(port, request("first", 1));
    firstDone = true;
  });
  // Waiting for the first hold before starting thread b fixes the held list's order as sequence 1,
  // then 2.
  ASSERT_TRUE(held.waitForHeld(1, std::chrono::seconds(10)));
  std::thread b([&] { second = LoopbackClient::post(port, request("second", 2)); });
  ASSERT_TRUE(held.waitForHeld(2, std::chrono::seconds(10)));
  const auto waiting = held.held();
  EXPECT_EQ(waiting[0].seqNo, 1u);
  EXPECT_EQ(waiting[1].seqNo, 2u);

  // The later exchange is released first, which shows that replies go to their own requests rather
  // than in arrival order.
  ASSERT_TRUE(held.release(waiting[1].id));
  b.join();
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->empty());
  // firstDone is atomic because thread a writes it and this thread reads it.
  EXPECT_FALSE(firstDone);  // still waiting for its own reply
  ASSERT_TRUE(held.release(waiting[0].id));
  a.join();
  ASSERT_TRUE(first);
  EXPECT_NE(*first, *second);

  std::thread c([&] { third = LoopbackClient::post(port, request("third", 3)); });
  ASSERT_TRUE(held.waitForHeld(1, std::chrono::seconds(10)));
  // A dropped reply leaves the POST without a response header, so post's header read fails and it
  // returns nothing.
  ASSERT_TRUE(held.drop(held.held().front().id));
  c.join();
  EXPECT_FALSE(third);
}

}  // namespace

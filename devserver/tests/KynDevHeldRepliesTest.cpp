// The held replies' own rules: which commands a hold takes, how many, the room kept for them, and
// a release whose connection is gone. (Releasing through a real client: the facade's tests.)

#include <gtest/gtest.h>

#include <thread>

#include "devserver/kyn/KynDevHeldReplies.h"
#include "devserver/kyn/KynDevRequest.h"
#include "devserver/kyn/KynDevSession.h"

namespace {

KynDevRequest request(const std::string& command, KynDevRequest::Transport transport = KynDevRequest::Transport::Tcp,
                      uint64_t uin = 0) {
  KynDevRequest r;
  r.transport = transport;
  r.upstream.ServiceCmd = command;
  r.accountUin = uin;
  return r;
}

std::vector<platform::Data> frames() {
  return {platform::dataFromString("reply")};
}

class KynDevHeldRepliesTest : public ::testing::Test {
 protected:
  bool offer(const std::string& command, KynDevRequest::Transport transport = KynDevRequest::Transport::Tcp,
             uint64_t uin = 0) {
    auto f = frames();
    const bool taken = held.offer(request(command, transport, uin), session, f) != 0;
    EXPECT_EQ(f.empty(), taken);  // the frames go with the held reply, or stay to be sent now
    return taken;
  }
  std::shared_ptr<KynDevSession> session =
      std::make_shared<KynDevSession>(1, KynDevRequest::Transport::Tcp, 0, nullptr);
  KynDevHeldReplies held;
};

TEST_F(KynDevHeldRepliesTest, AHoldTakesItsCountOfItsCommandOnly) {
  EXPECT_FALSE(offer("twyn.chat"));  // nothing held before a hold
  held.hold("twyn.chat", 2);
  EXPECT_FALSE(offer("twyn.other"));
  EXPECT_TRUE(offer("twyn.chat"));
  EXPECT_TRUE(offer("twyn.chat"));
  EXPECT_FALSE(offer("twyn.chat"));  // the two are taken
  EXPECT_EQ(held.held().size(), 2u);
}

TEST_F(KynDevHeldRepliesTest, AHoldForOneAccountTakesThatAccountsRepliesOnly) {
  const auto tcp = KynDevRequest::Transport::Tcp;
  held.hold("twyn.share", 1, 10001);
  EXPECT_FALSE(offer("twyn.share", tcp, 10002));  // the partner's reply to the same command goes out
  EXPECT_FALSE(offer("twyn.other", tcp, 10001));
  EXPECT_TRUE(offer("twyn.share", tcp, 10001));
  EXPECT_FALSE(offer("twyn.share", tcp, 10001));  // its one is taken
  held.hold("twyn.share", 1);                     // a hold for any account takes any
  held.hold("*", -1, 10002);                      // and one account's every business reply
  EXPECT_TRUE(offer("twyn.share", tcp, 10001));
  EXPECT_TRUE(offer("twyn.other", tcp, 10002));
  EXPECT_FALSE(offer("twyn.other", tcp, 10001));
  EXPECT_FALSE(offer("kyn.heartbeat", tcp, 10002));
  EXPECT_EQ(held.held().size(), 3u);
  EXPECT_EQ(held.held().back().uin, 10002u);
}

TEST_F(KynDevHeldRepliesTest, AnyBusinessCommandLeavesTheServiceCommandsAlone) {
  held.hold("*");
  EXPECT_TRUE(offer("twyn.a"));
  EXPECT_TRUE(offer("twyn.b"));
  EXPECT_FALSE(offer("kyn.heartbeat"));
  held.stopHolding();
  EXPECT_FALSE(offer("twyn.c"));
  EXPECT_EQ(held.dropAll(), 2u);
}

TEST_F(KynDevHeldRepliesTest, RoomIsBoundedAndAGoneConnectionCannotBeReleasedTo) {
  held.hold("*");
  for (size_t i = 0; i < KynDevHeldReplies::kMaxHeld; ++i) ASSERT_TRUE(offer("twyn.a"));
  EXPECT_FALSE(offer("twyn.a"));
  EXPECT_EQ(held.refusedForRoom(), 1u);
  const auto first = held.held().front().id;
  // The session has no connection: the release fails, and the reply is gone either way.
  EXPECT_FALSE(held.release(first));
  EXPECT_FALSE(held.drop(first));
  EXPECT_EQ(held.held().size(), KynDevHeldReplies::kMaxHeld - 1);
}

TEST_F(KynDevHeldRepliesTest, AnHttpExchangeWaitsForItsReleaseOrDrop) {
  held.hold("twyn.chat");
  auto exchange = [&] {
    auto f = frames();
    return held.offer(request("twyn.chat", KynDevRequest::Transport::Http), session, f);
  };
  const uint64_t first = exchange();
  const uint64_t second = exchange();
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  std::vector<platform::Data> firstGot, secondGot;
  std::thread a([&] { firstGot = held.awaitExchange(first); });
  std::thread b([&] { secondGot = held.awaitExchange(second); });
  EXPECT_TRUE(held.drop(second));
  b.join();
  EXPECT_TRUE(secondGot.empty());  // the exchange's response is dropped
  EXPECT_TRUE(held.release(first));
  a.join();
  EXPECT_EQ(firstGot, frames());

  // A stopping server lets a waiting exchange go.
  const uint64_t third = exchange();
  std::vector<platform::Data> thirdGot = frames();
  std::thread c([&] { thirdGot = held.awaitExchange(third); });
  held.finishAll();
  c.join();
  EXPECT_TRUE(thirdGot.empty());
  EXPECT_EQ(exchange(), 0u);  // and holds no more

  // An exchange waits a bounded time only (here a short one).
  held.hold("twyn.chat", 1);
  const uint64_t fourth = exchange();
  EXPECT_TRUE(held.awaitExchange(fourth, std::chrono::milliseconds(1)).empty());
  EXPECT_TRUE(held.held().empty());
}

}  // namespace

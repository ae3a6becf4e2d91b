// The held replies' own rules: which commands a hold takes, how many, the room kept for them, and
// a release whose connection is gone. (Releasing through a real client: the facade's tests.)

#include <gtest/gtest.h>

#include "devserver/kyn/KynDevHeldReplies.h"
#include "devserver/kyn/KynDevRequest.h"
#include "devserver/kyn/KynDevSession.h"

namespace {

KynDevRequest request(const std::string& command, KynDevRequest::Transport transport = KynDevRequest::Transport::Tcp) {
  KynDevRequest r;
  r.transport = transport;
  r.upstream.ServiceCmd = command;
  return r;
}

std::vector<platform::Data> frames() {
  return {platform::dataFromString("reply")};
}

class KynDevHeldRepliesTest : public ::testing::Test {
 protected:
  bool offer(const std::string& command, KynDevRequest::Transport transport = KynDevRequest::Transport::Tcp) {
    auto f = frames();
    const bool taken = held.offer(request(command, transport), session, f);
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
  EXPECT_FALSE(offer("twyn.chat", KynDevRequest::Transport::Http));  // HTTP is answered at once
  EXPECT_TRUE(offer("twyn.chat"));
  EXPECT_FALSE(offer("twyn.chat"));  // the two are taken
  EXPECT_EQ(held.held().size(), 2u);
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

}  // namespace

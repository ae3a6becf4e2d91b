// Someone on the path records the server's genuine answer to one heartbeat and writes it again
// while a later heartbeat waits: it is not the later heartbeat's answer (its wait goes on, nothing
// is reported) and the configuration it carried is not taken a second time. A genuine answer that
// comes late (a newer heartbeat went out meanwhile) still brings its push, once.

#include <gtest/gtest.h>

#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Protocol/tests/KynProtocolTestSupport.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"

namespace {

using HeartBeatReplayForm = KynDevServer::HeartbeatConfig::Form;

class HeartBeatReplayTest : public kyntest::SessionFixture {
 protected:
  size_t successReports() {
    size_t n = 0;
    for (const auto& r : reportsOf("kyn.internal.heartbeat")) n += r.ret == 0;
    return n;
  }
  static KynDevServer::HeartbeatConfig config(const std::string& cookie) {
    return KynDevServer::HeartbeatConfig{
        {{"AppSetting", platform::dataFromString(cookie)}}, cookie, HeartBeatReplayForm::Compressed};
  }
  uint64_t heldHeartbeat() {
    // The session runs on this thread's loop: pumped, not waited for.
    EXPECT_TRUE(pump([&] { return !server->heldReplies().held().empty(); }));
    auto held = server->heldReplies().held();
    return held.empty() ? 0 : held.back().id;
  }
};

TEST_F(HeartBeatReplayTest, AnEarlierHeartbeatsAnswerWrittenAgainIsNotTheAnswerToTheOneAwaited) {
  // The first heartbeat (it goes out as the connection opens): its genuine answer is recorded.
  server->setHeartbeatConfig(config("first"));
  server->heldReplies().hold("kyn.heartbeat", 1);
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  auto m = KynSessionMgr::instance();
  m->start();
  const uint64_t first = heldHeartbeat();
  ASSERT_NE(first, 0u);
  std::vector<platform::Data> recorded;
  ASSERT_TRUE(server->heldReplies().edit(first, [&](std::vector<platform::Data>& frames) { recorded = frames; }));
  ASSERT_TRUE(server->heldReplies().release(first));
  ASSERT_TRUE(pump([&] { return successReports() == 1 && DataStore::sharedInstance()->configCookie() == "first"; }));
  // A later configuration has been taken since.
  DataStore::sharedInstance()->setConfigCookie("later");

  // The next heartbeat waits for its answer; the recorded one comes first.
  server->setHeartbeatConfig(config("second"));
  server->heldReplies().hold("kyn.heartbeat", 1);
  HeartBeatMgr::instance()->performHeartBeat();
  const uint64_t second = heldHeartbeat();
  ASSERT_NE(second, 0u);
  platform::Data replay;
  for (const auto& frame : recorded) platform::append(replay, frame);
  ASSERT_TRUE(server->heldReplies().writeAhead(second, replay));
  settle(std::chrono::milliseconds(200));
  EXPECT_EQ(successReports(), 1u) << "the replay was reported as the awaited heartbeat's answer";
  EXPECT_TRUE(HeartBeatMgr::instance()->reqTimer()) << "the replay stopped the awaited heartbeat's wait";
  EXPECT_EQ(DataStore::sharedInstance()->configCookie(), "later") << "the replay's configuration was taken again";

  // The server's own answer is taken.
  ASSERT_TRUE(server->heldReplies().release(second));
  ASSERT_TRUE(pump([&] { return DataStore::sharedInstance()->configCookie() == "second"; }));
  EXPECT_EQ(successReports(), 2u);
}

TEST_F(HeartBeatReplayTest, ALateAnswersPushIsDeliveredOnceAndItAnswersNeitherHeartbeat) {
  PUSHAPI::Push push;
  push.Uid = kyntest::chars("uid10001");
  push.PushTime = 11;
  server->queueHeartbeatPush(kyntest::FakeRequestLayer::kUin, push);
  server->setHeartbeatConfig(config("late"));
  server->heldReplies().hold("kyn.heartbeat", 2);
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  KynSessionMgr::instance()->start();
  const uint64_t first = heldHeartbeat();
  ASSERT_NE(first, 0u);
  std::vector<platform::Data> recorded;
  ASSERT_TRUE(server->heldReplies().edit(first, [&](std::vector<platform::Data>& frames) { recorded = frames; }));
  // A newer heartbeat goes out before the first one is answered.
  server->setHeartbeatConfig(config("newer"));
  HeartBeatMgr::instance()->performHeartBeat();
  ASSERT_TRUE(pump([&] { return server->heldReplies().held().size() == 2; }));
  const uint64_t second = server->heldReplies().held().back().id;
  DataStore::sharedInstance()->setConfigCookie("before");

  // The first heartbeat's answer comes late: its push is taken, nothing else.
  ASSERT_TRUE(server->heldReplies().release(first));
  ASSERT_TRUE(pump([&] { return layer->pushes.size() == 1; }));
  EXPECT_EQ(layer->pushes[0]->ServiceCmd, "kyn.heartbeat");
  EXPECT_FALSE(layer->pushes[0]->BusiBuff.empty());
  EXPECT_EQ(successReports(), 0u) << "a late answer answered the newer heartbeat";
  EXPECT_TRUE(HeartBeatMgr::instance()->reqTimer()) << "a late answer ended the newer heartbeat's wait";
  EXPECT_EQ(DataStore::sharedInstance()->configCookie(), "before");

  // Written again, it brings nothing.
  platform::Data replay;
  for (const auto& frame : recorded) platform::append(replay, frame);
  ASSERT_TRUE(server->heldReplies().writeAhead(second, replay));
  settle(std::chrono::milliseconds(200));
  EXPECT_EQ(layer->pushes.size(), 1u) << "the late answer's push was delivered twice";

  // The newer heartbeat's own answer is its answer.
  ASSERT_TRUE(server->heldReplies().release(second));
  ASSERT_TRUE(pump([&] { return successReports() == 1; }));
  EXPECT_EQ(DataStore::sharedInstance()->configCookie(), "newer");
  EXPECT_EQ(layer->pushes.size(), 1u);
}

}  // namespace

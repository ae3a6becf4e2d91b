// The heartbeat against the devserver: its interval and reply time-out, the reports, the
// configuration and push it carries, and what it leaves to the request layer.

#include <gtest/gtest.h>

#include <functional>

#include "Brio/hxp/HxpKeys.h"
#include "Brio/uvo/UniAttribute.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Protocol/tests/KynProtocolTestSupport.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"

namespace {

using kyntest::SessionFixture;
using Form = KynDevServer::HeartbeatConfig::Form;

// Keeps every configuration the config handler delivers, in order, so a test can count them or
// read the latest with back().
struct ConfigRecorder : KynConfigDelegate {
  void didGetConfigSuccess(const platform::Value& config) override { configs.push_back(config); }
  std::vector<platform::Value> configs;
};

// Each test gets the session fixture plus a fresh recorder set as the config handler's delegate,
// so configurations can be checked next to reports, pushes and the stored cookie.
class HeartBeatMgrTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // Set before any connection opens, so the configuration carried by the very first heartbeat
    // reply is already recorded.
    ConfigHandler::sharedInstance()->setCfgDelegate(configs);
  }

  // Opens the long connection on the first TCP port; the first heartbeat goes out at once.
  std::shared_ptr<KynSessionMgr> open() {
    // One loopback candidate on the dev server's first TCP port and an empty second list, so the
    // manager opens against that listener.
    useCandidates({{"127.0.0.1", tcp(0)}}, {});
    auto m = KynSessionMgr::instance();
    m->start();
    // EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function returning a
    // value; on failure the caller still gets the manager and fails on its own later checks.
    EXPECT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
    return m;
  }

  size_t heartbeats() const { return requestsOf("kyn.heartbeat"); }
  // Counts kyn.internal.heartbeat reports with the given ret: 0 marks a reply taken, and the
  // silence test looks for -601 once the reply timer expires.
  size_t heartbeatReports(int32_t ret) {
    size_t n = 0;
    for (const auto& r : reportsOf("kyn.internal.heartbeat")) n += r.ret == ret;
    return n;
  }

  std::shared_ptr<ConfigRecorder> configs = std::make_shared<ConfigRecorder>();
};

// Zero and negative settings fall back to a 180 s interval and a 60 s reply time-out, positive
// ones are used as given; start() must build a repeating timer of that interval on every pass.
TEST_F(HeartBeatMgrTest, IntervalAndReplyTimeoutFallBackToTheirDefaults) {
  struct Case {
    int32_t time, timeout, interval, replyTimeout;
  };
  auto parameters = DataStore::sharedInstance()->commonParm();
  // E.g. Case{-5, -1}: both fall back, so interval() is 180 and replyTimeout() is 60; Case{240,
  // 45} keeps 240 and 45.
  for (const auto& c : {Case{0, 0, 180, 60}, Case{-5, -1, 180, 60}, Case{240, 45, 240, 45}}) {
    parameters->setHeartbeatTime(c.time);
    parameters->setHeartbeatTimeout(c.timeout);
    EXPECT_EQ(HeartBeatMgr::interval(), c.interval) << c.time;
    EXPECT_EQ(HeartBeatMgr::replyTimeout(), c.replyTimeout) << c.timeout;
    auto heartbeat = HeartBeatMgr::instance();
    // start() runs again on each pass and the timer is read after it, so a restart has to replace
    // the earlier timer with one of the new interval.
    heartbeat->start();
    ASSERT_TRUE(heartbeat->timer());
    EXPECT_EQ(heartbeat->timer()->interval(), platform::seconds(c.interval));
    EXPECT_TRUE(heartbeat->timer()->repeats());
  }
}

TEST_F(HeartBeatMgrTest, EveryIntervalAHeartbeatGoesOutAndItsReplyIsReported) {
  // Time stands still until advanceSeconds, so each heartbeat's due moment can be hit to the
  // second.
  platform::ManualClockScope clock;
  auto m = open();
  // Waits for the report of the heartbeat sent as the connection opened before counting sends.
  ASSERT_TRUE(pump([&] { return heartbeatReports(0) == 1; }));
  EXPECT_EQ(heartbeats(), 1u) << "one at once when the connection opened";
  // A taken reply stops the reply timer.
  EXPECT_FALSE(HeartBeatMgr::instance()->reqTimer());
  // Each round: 179 s bring no new heartbeat, the 180th second sends one and its reply is
  // reported; for n = 2 that is 1 heartbeat after 179 s and 2 reports after 180 s.
  for (size_t n = 2; n <= 4; ++n) {
    clock->advanceSeconds(179);
    // A short real-time slice lets an early send show up before the count is checked.
    settle(std::chrono::milliseconds(20));
    EXPECT_EQ(heartbeats(), n - 1);
    clock->advanceSeconds(1);
    ASSERT_TRUE(pump([&] { return heartbeatReports(0) == n; }));
  }
  // The fixture's layer recorded none of these replies.
  EXPECT_TRUE(layer->notified.empty()) << "heartbeat replies stay with the heartbeat";
  // Configured to another interval, from the next start on.
  DataStore::sharedInstance()->commonParm()->setHeartbeatTime(30);
  // The new interval only takes effect once start() builds a new timer; the fifth reply comes 30 s
  // later, long before the old 180 s.
  HeartBeatMgr::instance()->start();
  clock->advanceSeconds(30);
  ASSERT_TRUE(pump([&] { return heartbeatReports(0) == 5; }));
}

TEST_F(HeartBeatMgrTest, ASilentServerGivesATimeoutReportAndNothingElse) {
  platform::ManualClockScope clock;
  // The server never answers kyn.heartbeat, so only the reply timer can end the wait.
  server->misbehaveOn("kyn.heartbeat", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::Silence), -1);
  auto m = open();
  ASSERT_TRUE(pump([&] { return heartbeats() == 1; }));
  ASSERT_TRUE(HeartBeatMgr::instance()->reqTimer());
  // The reply time-out here is the 60 s default: 59 s bring no -601 report, the 60th second brings
  // exactly one.
  clock->advanceSeconds(59);
  EXPECT_EQ(heartbeatReports(-601), 0u);
  clock->advanceSeconds(1);
  EXPECT_EQ(heartbeatReports(-601), 1u);
  EXPECT_EQ(m->state(), KynSessionMgr::kStateAvailable) << "the session is the monitor's business";
  EXPECT_EQ(m->sessions().size(), 1u);
}

TEST_F(HeartBeatMgrTest, WithoutAnAccountTheTimerFiresAndNothingIsSent) {
  platform::ManualClockScope clock;
  // With no logged-in account the layer is never asked to make a heartbeat.
  layer->account.reset();
  open();
  // Three full 180 s intervals pass; the timer keeps running while every send is skipped.
  clock->advanceSeconds(180 * 3);
  settle(std::chrono::milliseconds(50));
  EXPECT_EQ(heartbeats(), 0u);
  EXPECT_EQ(layer->heartbeatsMade, 0);
  ASSERT_TRUE(HeartBeatMgr::instance()->timer());
}

TEST_F(HeartBeatMgrTest, TheReplyCarriesConfigurationAndAPush) {
  // An old cookie, so the first case's change to cookie-1 is visible.
  DataStore::sharedInstance()->setConfigCookie("old-cookie");
  PUSHAPI::Push push;
  push.Uid = kyntest::chars("uid10001");
  push.PushTime = 9;
  // Queued before opening, so it rides the first reply; the count of one at the end shows later
  // replies carried no push.
  server->queueHeartbeatPush(kyntest::FakeRequestLayer::kUin, push);
  struct Case {
    Form form;
    std::string cookie;
    std::string expectedCookie;
  };
  // Three encodings of the same configuration; the Typed case brings an empty cookie, which must
  // leave cookie-2 from the case before in place.
  const std::vector<Case> cases{
      {Form::Compressed, "cookie-1", "cookie-1"}, {Form::Bytes, "cookie-2", "cookie-2"}, {Form::Typed, "", "cookie-2"}};
  // The service's own settings ride along: the heartbeat interval becomes 240 seconds.
  uvo::UniAttribute<> settings;
  // Encoded below and sent as KYNSettting; taking it must change the stored heartbeat time to 240.
  settings.put("HeartbeatTime", std::string("240"));
  std::vector<char> encodedSettings;
  settings.encode(encodedSettings);
  auto configure = [&](const Case& c) {
    // AppSetting has a value and Empty has none; the recorded configuration must keep the first
    // and drop the second.
    server->setHeartbeatConfig(
        KynDevServer::HeartbeatConfig{{{"AppSetting", platform::dataFromString("on")},
                                       {"Empty", platform::Data()},
                                       {"KYNSettting", platform::Data(encodedSettings.begin(), encodedSettings.end())}},
                                      c.cookie,
                                      c.form});
  };
  // The first heartbeat goes out as the connection opens: its configuration is set before.
  configure(cases[0]);
  open();
  size_t replies = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.form));
    // The first case is answered by the heartbeat sent on opening; later cases reconfigure the
    // server, clear the recorder and trigger a heartbeat by hand.
    if (replies > 0) {
      configure(c);
      configs->configs.clear();
      HeartBeatMgr::instance()->performHeartBeat();
    }
    ++replies;
    // Report and delegate call need not arrive together, so the pump waits for both.
    ASSERT_TRUE(pump([&] { return heartbeatReports(0) == replies && !configs->configs.empty(); }));
    const auto& config = configs->configs.back();
    EXPECT_EQ(config["AppSetting"].data(), platform::dataFromString("on"));
    EXPECT_FALSE(config.contains("Empty"));
    EXPECT_EQ(DataStore::sharedInstance()->configCookie(), c.expectedCookie);
  }
  // Only the stored parameter changes; the running timer picks up 240 s after the next start().
  EXPECT_EQ(DataStore::sharedInstance()->commonParm()->heartbeatTime(), 240);
  HeartBeatMgr::instance()->start();
  EXPECT_EQ(HeartBeatMgr::instance()->timer()->interval(), platform::seconds(240));
  ASSERT_EQ(layer->pushes.size(), 1u) << "the queued push rode the first reply";
  EXPECT_EQ(layer->pushes[0]->ServiceCmd, "kyn.heartbeat");
  EXPECT_FALSE(layer->pushes[0]->BusiBuff.empty());
}

TEST_F(HeartBeatMgrTest, AReplyInAWeakerModeIsDroppedAndOtherPacketsGoOn) {
  // A forged cookie: if the dropped reply were taken anyway, the cookie check below would catch
  // it.
  server->setHeartbeatConfig(
      KynDevServer::HeartbeatConfig{{{"AppSetting", platform::dataFromString("on")}}, "forged", Form::Compressed});
  // Heartbeat replies come back under no encryption instead of the mode the heartbeat went out in.
  server->misbehaveOn("kyn.heartbeat", KynDevMisbehaviour::otherMode(kKynEncNone));
  auto m = open();
  ASSERT_TRUE(pump([&] { return heartbeats() == 1; }));
  // Gives the reply time to arrive and be dropped; no report, configuration, cookie or layer
  // notification may follow.
  settle(std::chrono::milliseconds(200));
  EXPECT_EQ(heartbeatReports(0), 0u);
  EXPECT_TRUE(configs->configs.empty());
  EXPECT_NE(DataStore::sharedInstance()->configCookie(), "forged");
  EXPECT_TRUE(layer->notified.empty());
  // A business reply is not a heartbeat reply: it goes on to the request layer unchanged.
  auto packet = layer->business("twyn.echo", "hello");
  m->send(packet.data, packet.seqNo);
  ASSERT_TRUE(pump([&] { return layer->notified.size() == 1; }));
  // false means the packet was not taken as a heartbeat reply.
  EXPECT_FALSE(HeartBeatMgr::instance()->processHeartbeatResp(layer->notified[0]));
  // Bytes that are no packet at all are logged and handed on.
  auto junk = KynData::dataWithBytes(platform::Data(600, 0x55), 3, true, KynData::kTypePacket, 0);
  EXPECT_FALSE(HeartBeatMgr::instance()->processHeartbeatResp(junk));
}

// Someone on the path writes a genuine heartbeat reply again: ahead of the next heartbeat's reply
// (as it was, or with that heartbeat's number in its head), or right behind itself. Only the
// answer to the heartbeat sent last is taken, once: a replay delivers no push, applies no
// configuration, reports nothing and leaves the reply timer running.
TEST_F(HeartBeatMgrTest, AReplayedHeartbeatReplyChangesNothing) {
  PUSHAPI::Push push;
  push.Uid = kyntest::chars("uid10001");
  push.PushTime = 9;
  server->queueHeartbeatPush(kyntest::FakeRequestLayer::kUin, push);
  server->setHeartbeatConfig(
      KynDevServer::HeartbeatConfig{{{"AppSetting", platform::dataFromString("on")}}, "cookie-1", Form::Compressed});
  // Lets the test hold server replies, read or change their frames and write bytes ahead of them.
  auto& held = server->heldReplies();
  // Holds the next heartbeat's reply at the server, and answers it with a copy of its frames.
  auto holdNext = [&](const std::function<void()>& send) {
    held.hold("kyn.heartbeat", 1);
    send();
    EXPECT_TRUE(pump([&] { return !held.held().empty(); }));
    std::pair<KynDevHeldReplies::Held, platform::Data> got;
    if (held.held().empty()) return got;
    got.first = held.held().front();
    // edit is used here only to read the frames, which are appended to the copy.
    held.edit(got.first.id, [&](std::vector<platform::Data>& frames) {
      for (const auto& frame : frames) platform::append(got.second, frame);
    });
    return got;
  };
  auto [first, firstReply] = holdNext([&] { open(); });
  ASSERT_NE(first.id, 0u);
  ASSERT_TRUE(held.release(first.id));
  ASSERT_TRUE(pump([&] { return heartbeatReports(0) == 1 && layer->pushes.size() == 1 && !configs->configs.empty(); }));
  settle();
  // The first heartbeat is fully answered before the second goes out.
  ASSERT_FALSE(HeartBeatMgr::instance()->reqTimer());
  // A new cookie and an empty recorder, so any configuration taken from a replay would show.
  DataStore::sharedInstance()->setConfigCookie("later");
  configs->configs.clear();

  server->queueHeartbeatPush(kyntest::FakeRequestLayer::kUin, push);
  auto [second, secondReply] = holdNext([] { HeartBeatMgr::instance()->performHeartBeat(); });
  ASSERT_NE(second.id, 0u);
  // Different sequence numbers show the second heartbeat is a new request.
  ASSERT_NE(second.seqNo, first.seqNo);
  platform::Data renumbered = firstReply;
  // Finds the sequence number in the reply head: past the fixed part, the ticket (its length a
  // big-endian 16-bit field) and 4 more bytes; the next 4 bytes get the second's seqNo.
  const size_t at =
      KynPacketHead::kFixedLength + getUint16BE(renumbered.data() + KynPacketHead::kTicketLengthOffset) + 4;
  ASSERT_GE(renumbered.size(), at + 4);
  putUint32BE(second.seqNo, renumbered.data() + at);
  // Each replay is written ahead of the second's held reply; afterwards every observed value must
  // equal its state before the replay.
  for (const auto& [name, bytes] : {std::pair{"the first reply as it was", firstReply},
                                    std::pair{"the first reply under the second's number", renumbered}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(held.writeAhead(second.id, bytes));
    settle(std::chrono::milliseconds(200));
    EXPECT_EQ(layer->pushes.size(), 1u);
    EXPECT_EQ(heartbeatReports(0), 1u);
    EXPECT_TRUE(configs->configs.empty());
    EXPECT_EQ(DataStore::sharedInstance()->configCookie(), "later");
    EXPECT_TRUE(HeartBeatMgr::instance()->reqTimer()) << "the second heartbeat still waits for its reply";
  }
  EXPECT_TRUE(layer->notified.empty()) << "heartbeat replies stay with the heartbeat";

  // The second heartbeat's own reply, and a copy of it right behind.
  ASSERT_TRUE(held.edit(second.id, [&](std::vector<platform::Data>& frames) { frames.push_back(secondReply); }));
  ASSERT_TRUE(held.release(second.id));
  ASSERT_TRUE(pump([&] { return heartbeatReports(0) == 2 && !configs->configs.empty(); }));
  settle(std::chrono::milliseconds(200));
  // Checked again after settling: the duplicate added no report, push or configuration.
  EXPECT_EQ(heartbeatReports(0), 2u);
  EXPECT_EQ(layer->pushes.size(), 2u);
  EXPECT_EQ(configs->configs.size(), 1u);
  EXPECT_FALSE(HeartBeatMgr::instance()->reqTimer());
}

// Each bad payload goes through the extra-data path and straight to the inflater; none may produce
// a configuration or change the input bytes.
TEST_F(HeartBeatMgrTest, ConfigurationThatDoesNotInflateOrDecodeIsIgnored) {
  auto heartbeat = HeartBeatMgr::instance();
  struct Case {
    const char* name;
    int32_t length;
    std::vector<char> bytes;
  };
  for (const auto& c : {Case{"not zlib", 100, kyntest::chars("garbage bytes")},
                        Case{"beyond the cap", static_cast<int32_t>(kKynMaxInflatedLength + 1), kyntest::chars("x")},
                        Case{"not a structure", 0, std::vector<char>(5, '\x7f')}}) {
    SCOPED_TRACE(c.name);
    uvo::UniAttribute<> extra;
    extra.put(HxpKeys::kConfInfoRspLen, c.length);
    extra.put(HxpKeys::kConfInfoRsp, c.bytes);
    std::vector<char> encoded;
    extra.encode(encoded);
    heartbeat->processHeartbeatExtraData(encoded);
    std::vector<char> bytes = c.bytes;
    // Works in place on a copy; an unchanged copy shows a failure leaves the buffer as it was.
    heartbeat->uncompressConfBuffer(bytes, c.length);
    EXPECT_EQ(bytes, c.bytes) << "left unchanged";
  }
  // Three bytes that are no attribute set at all.
  heartbeat->processHeartbeatExtraData(kyntest::chars("\x01\x02\x03"));
  // Any delegate call posted to the main loop runs before the check.
  platform::RunLoop::main()->drain();
  EXPECT_TRUE(configs->configs.empty());
}

}  // namespace

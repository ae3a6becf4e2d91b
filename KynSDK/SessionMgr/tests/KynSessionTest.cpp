// One session against the long-connection devserver: handshake outcomes, redirects, drops and
// what goes up to the delegate.

#include <gtest/gtest.h>

#include <algorithm>

#include "KynSDK/Connection/KynConnectionV2.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/Protocol/tests/KynProtocolTestSupport.h"
#include "KynSDK/SessionMgr/KynSession.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"
#include "platform/foundation/Clock.h"

namespace {

using kyntest::SessionFixture;

// Recorder collects every delegate callback into public vectors so a test can pump the loop and
// then check counts, order and arguments; the vectors have no lock and are read between pumps.
struct Recorder : KynSessionDelegate {
  // One kynSessionResult call; the tests read result 0 as success and check codes 1, 8, 10 and 11
  // for connect time-out, bad address, missing handshake packet and handshake time-out.
  struct Result {
    int32_t result;
    KynSessionInfo info;
    std::optional<std::string> msg;
  };
  void kynSessionResult(KynSession&, int32_t result, const KynSessionInfo& info,
                        const std::optional<std::string>& msg) override {
    results.push_back({result, info, msg});
  }
  // Tests wait on the size of data_ to know that a reply reached the delegate.
  void kynSessionKynData(KynSession&, const std::shared_ptr<KynData>& data) override { data_.push_back(data); }
  // Only the event and its code are kept; the message string is dropped.
  void kynSessionEvent(KynSession&, int32_t event, int32_t code, const std::string&) override {
    events.push_back({event, code});
  }
  // Keeps state and tag (the packet's seqNo here) and drops the length; the tests expect state 2
  // after a TCP send and state 3 for a packet a cancel dropped.
  void kynSessionSendResult(KynSession&, int32_t state, int32_t, int64_t tag) override {
    sendResults.push_back({state, tag});
  }
  std::vector<Result> results;
  std::vector<std::shared_ptr<KynData>> data_;
  std::vector<std::pair<int32_t, int32_t>> events;
  std::vector<std::pair<int32_t, int64_t>> sendResults;
};

// Fixture that opens one session per call against the devserver and hands its callbacks to
// whichever Recorder is current at that moment.
class KynSessionTest : public SessionFixture {
 protected:
  // Builds an optimum-type model with APN use 1 and starts it without waiting, so a failure found
  // at once can already be in the recorder when this returns. Replace recorder before calling,
  // since the session is created with the recorder held at this moment.
  std::shared_ptr<KynSession> open(const std::string& ip, uint16_t port, int32_t protocol) {
    model = IPInfoModel::create(ip, port, protocol, IPInfoModel::kTypeOptimum);
    model->setApnUse(1);
    auto session = KynSession::create(model, recorder);
    session->run();
    return session;
  }
  // Pumps for at most the default 10 seconds; callers ASSERT the return before reading results[0],
  // which would not exist on a time-out.
  bool waitResult() {
    return pump([&] { return !recorder->results.empty(); });
  }

  // Loops assign a fresh Recorder before each open so that callbacks from earlier sessions land in
  // the old one and cannot satisfy waitResult.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::shared_ptr<IPInfoModel> model;
};

// Runs TCP first, then HTTP, each on port 0 of its kind; the checks after the loop cover what both
// rounds left behind, so one connect and one handshake report per round.
TEST_F(KynSessionTest, HandshakeOverTcpAndHttp) {
  for (int32_t protocol : {IPInfoModel::kProtocolTCP, IPInfoModel::kProtocolHTTP}) {
    SCOPED_TRACE(protocol);
    recorder = std::make_shared<Recorder>();
    // The comparison with 0 takes the TCP branch, so kProtocolTCP is 0 as written here.
    const uint16_t port = protocol == 0 ? tcp(0) : http(0);
    auto session = open("127.0.0.1", port, protocol);
    // The test expects a TCP session to rank 10 and an HTTP session 5.
    EXPECT_EQ(session->priority(), protocol == 0 ? 10 : 5);
    ASSERT_TRUE(waitResult());
    EXPECT_EQ(recorder->results[0].result, 0);
    EXPECT_EQ(recorder->results[0].info.remoteIpAddress, "127.0.0.1");
    EXPECT_FALSE(recorder->results[0].info.redirectIpInfo);
    EXPECT_EQ(session->state(), KynSession::kStateSuccess);
    EXPECT_TRUE(session->isOk());
    // requestsOf counts everything the server saw on that port, so exactly one handshake means the
    // session sent no second one.
    EXPECT_EQ(requestsOf("kyn.handshake", port), 1u);
    // Business packets go out and their replies come up.
    auto packet = layer->business("twyn.echo", "ping");
    EXPECT_TRUE(session->send(packet.data, packet.seqNo));
    ASSERT_TRUE(pump([&] { return !recorder->data_.empty(); }));
    // Only over TCP is a send result of state 2 with the packet's seqNo required.
    if (protocol == 0) {
      EXPECT_EQ(recorder->sendResults.front(), (std::pair<int32_t, int64_t>{2, packet.seqNo}));
    }
  }
  // redirectWishes stores !isRedirect, so true, true means neither session was opened as a
  // redirect and both asked for one.
  EXPECT_EQ(layer->redirectWishes, (std::vector<bool>{true, true}));
  auto connects = reportsOf("kyn.internal.connect");
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[0].ret, 0);
  EXPECT_EQ(connects[0].serverip, "127.0.0.1");
  // connects[0] is the TCP round's report because that round runs first.
  EXPECT_EQ(connects[0].port, tcp(0));
  auto handshakes = reportsOf("kyn.internal.handshake");
  ASSERT_EQ(handshakes.size(), 2u);
  EXPECT_EQ(handshakes[1].ret, 0);
}

// With port 0 the result (8) is already recorded when open returns, without any pumping, and no
// connection object exists.
TEST_F(KynSessionTest, AnAddressWithoutPortFailsAtOnce) {
  auto session = open("127.0.0.1", 0, 0);
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_EQ(recorder->results[0].result, 8);
  EXPECT_EQ(recorder->results[0].msg, "ip length = 0 ort port <= 0");
  EXPECT_FALSE(session->connection());
  EXPECT_TRUE(session->isError());
  // Known codes map to text; per the case of 12, an unknown code comes back as its decimal number.
  EXPECT_EQ(KynSession::descSessionResult(8), "addr有误");
  EXPECT_EQ(KynSession::descSessionResult(12), "12");
}

// The manual clock is held, so the 11 cases show the handshake timer: 29 seconds give no result
// and the 30th ends the handshake. The case without a handshake packet fails at once without the
// timer.
TEST_F(KynSessionTest, HandshakeFailures) {
  platform::ManualClockScope clock;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int32_t result;
    std::optional<std::string> msg;
  };
  const std::vector<Case> cases{
      {"silent server",
       [&] { server->misbehaveOn("kyn.handshake", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::Silence)); }, 11,
       "握手超时"},
      // A reply that does not open is anyone's to write: dropped, and the handshake waits on.
      {"unreadable reply",
       [&] {
         // The reply comes, but the session cannot open it; per the expected result, only the
         // timer ends the handshake.
         server->misbehaveOn("kyn.handshake", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::HugeOriginLength));
       },
       11, "握手超时"},
      {"reply in another mode", [&] { server->misbehaveOn("kyn.handshake", KynDevMisbehaviour::otherMode(kKynEncB2)); },
       11, "握手超时"},
      {"no handshake packet", [&] { layer->makeHandshake = false; }, 10, "握手包错误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts clean: new recorder, no misbehaviour, handshake packets made again, then
    // the case's own arrangement.
    recorder = std::make_shared<Recorder>();
    server->clearMisbehaviour();
    layer->makeHandshake = true;
    c.arrange();
    // requestsOf counts across cases, so the wait below compares with the count taken before this
    // session.
    const size_t handshakesBefore = requestsOf("kyn.handshake");
    auto session = open("127.0.0.1", tcp(0), 0);
    if (c.result == 11) {
      // Waiting until the server has this session's handshake makes the clock advance land after
      // the timer started.
      ASSERT_TRUE(pump([&] { return requestsOf("kyn.handshake") > handshakesBefore; }));
      // settle runs on real time, unlike the manual clock, so a reply the server sends has time to
      // arrive and be dropped.
      settle(std::chrono::milliseconds(100));  // a reply, if the server sends one, has come
      ASSERT_EQ(session->state(), KynSession::kStateHandshaking);
      clock->advanceSeconds(29);
      EXPECT_TRUE(recorder->results.empty());
      clock->advanceSeconds(1);
    }
    ASSERT_TRUE(waitResult());
    EXPECT_EQ(recorder->results[0].result, c.result);
    EXPECT_EQ(recorder->results[0].msg, c.msg);
    EXPECT_EQ(session->state(), KynSession::kStateError);
    server->requests();
  }
  // Each handshake that timed out is reported, and nothing else.
  auto handshakes = reportsOf("kyn.internal.handshake");
  // Only the three cases that timed out file a handshake report, each with ret -601; the case
  // without a handshake packet files none.
  ASSERT_EQ(handshakes.size(), static_cast<size_t>(std::count_if(cases.begin(), cases.end(),
                                                                 [](const Case& c) { return c.result == 11; })));
  for (const auto& report : handshakes) EXPECT_EQ(report.ret, -601);
}

// A reply under another command goes up as data, does not end the handshake, and the 30-second
// timer still fires result 11.
TEST_F(KynSessionTest, AReplyOfAnotherCommandGoesUpAndTheTimerRuns) {
  platform::ManualClockScope clock;
  server->setHandler("kyn.handshake", [](const KynDevRequest&) {
    KynDevReply reply;
    reply.command = "kyn.heartbeat";
    return reply;
  });
  auto session = open("127.0.0.1", tcp(0), 0);
  ASSERT_TRUE(pump([&] { return !recorder->data_.empty(); }));
  EXPECT_EQ(session->state(), KynSession::kStateHandshaking);
  EXPECT_TRUE(recorder->results.empty());
  clock->advanceSeconds(30);
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_EQ(recorder->results[0].result, 11);
}

// The carrier is expected only when the handshake's mode is keyed; a redirect is expected to a
// listed address or from a keyed reply, but not in development mode nor as a TCP redirect when
// only HTTP is allowed.
TEST_F(KynSessionTest, CarrierOnlyFromAKeyedReplyAndRedirectsOutsideTheListsOnlyFromAKeyedReply) {
  // The test expects "5", the last slash-separated field of this string, as the carrier.
  server->setClientInfo("1.2.3.4/80/x/y/5");
  struct Case {
    const char* name;
    uint8_t enc;
    const char* to;  // the redirect's address (127.0.0.1 is one of the configured addresses)
    bool devMode;
    bool onlyHttp;
    bool redirected;
  };
  for (const auto& c : {Case{"plain handshake, listed address", kKynEncNone, "127.0.0.1", false, false, true},
                        Case{"plain handshake, unlisted address", kKynEncNone, "10.7.7.7", false, false, false},
                        Case{"zero-key handshake, unlisted address", kKynEncWellKnownZeroKey, "10.7.7.7", false,
                             false, false},
                        Case{"enciphered handshake", kKynEncB2, "127.0.0.1", false, false, true},
                        Case{"enciphered handshake, unlisted address", kKynEncB2, "10.7.7.7", false, false, true},
                        Case{"development address", kKynEncB2, "127.0.0.1", true, false, false},
                        Case{"HTTP only, TCP redirect", kKynEncB2, "127.0.0.1", false, true, false}}) {
    SCOPED_TRACE(c.name);
    // Redirect to the case's address on the second TCP port; the final 3 is the APN that
    // checkSupportAPN(3) later accepts.
    server->setRedirect(KynDevServer::Redirect{c.to, tcp(1), false, 3});
    // The strategy singleton is rebuilt per case so the development mode and HTTP-only setting of
    // one case do not carry into the next.
    IPStrategyMgr::resetForTesting();
    auto strategy = IPStrategyMgr::sharedInstance();
    strategy->setDevModeIP(c.devMode, c.devMode ? std::optional<std::string>("10.9.9.9") : std::nullopt);
    strategy->setOnlyHTTP(c.onlyHttp);
    layer->handshakeEnc = c.enc;
    recorder = std::make_shared<Recorder>();
    auto session = open("127.0.0.1", tcp(0), 0);
    ASSERT_TRUE(waitResult());
    const auto& r = recorder->results[0];
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.info.clientInfoCarrier.has_value(), kynEncIsKeyed(c.enc));
    if (r.info.clientInfoCarrier) {
      EXPECT_EQ(r.info.clientInfoCarrier, "5");
    }
    EXPECT_EQ(r.info.redirectIpInfo != nullptr, c.redirected);
    if (r.info.redirectIpInfo) {
      const auto& to = *r.info.redirectIpInfo;
      EXPECT_EQ(to.ip(), c.to);
      EXPECT_EQ(to.port(), tcp(1));
      // The redirect model takes protocol 0, the redirect type and APN use 1, the same APN use the
      // parent model was given in open.
      EXPECT_EQ(to.protocol(), 0);
      EXPECT_EQ(to.type(), IPInfoModel::kTypeRedirect);
      EXPECT_EQ(to.apnUse(), 1);
      EXPECT_TRUE(to.checkSupportAPN(3));
    }
  }
}

// Someone on the path writes an earlier session's genuine handshake reply (under the account's
// key, with the redirect the server gave then) to a new session whose handshake waits for its
// reply. Only the answer to the session's own handshake is taken: the replay is dropped and the
// server's reply, without a redirect, is the one heard.
TEST_F(KynSessionTest, AnEarlierSessionsHandshakeReplyWrittenAgainIsNotTheAnswer) {
  // The handshake goes out under B2, the account's keyed mode, so the first reply may carry an
  // unlisted redirect.
  layer->handshakeEnc = kKynEncB2;
  auto& held = server->heldReplies();
  // Holds the next handshake reply at the server, opens a session and waits until the reply is
  // held; with a non-null reply it copies the held frames into it. The session returned is still
  // handshaking.
  auto openHeld = [&](platform::Data* reply) {
    held.hold("kyn.handshake", 1);
    recorder = std::make_shared<Recorder>();
    auto session = open("127.0.0.1", tcp(0), 0);
    EXPECT_TRUE(pump([&] { return !held.held().empty(); }));
    if (!held.held().empty() && reply) {
      held.edit(held.held().front().id, [&](std::vector<platform::Data>& frames) {
        for (const auto& frame : frames) platform::append(*reply, frame);
      });
    }
    return session;
  };
  server->setRedirect(KynDevServer::Redirect{"10.7.7.7", tcp(1), false, 3});
  platform::Data earlier;
  auto first = openHeld(&earlier);
  ASSERT_FALSE(earlier.empty());
  ASSERT_EQ(held.releaseAll(), 1u);
  ASSERT_TRUE(waitResult());
  ASSERT_TRUE(recorder->results[0].info.redirectIpInfo) << "the earlier reply carries a redirect";

  // The second session's genuine reply has no redirect, so a redirect in its result would show the
  // replay was taken.
  server->setRedirect(std::nullopt);
  auto second = openHeld(nullptr);
  ASSERT_EQ(held.held().size(), 1u);
  // writeAhead puts the first session's frames on the connection before the held reply.
  ASSERT_TRUE(held.writeAhead(held.held().front().id, earlier));
  // 200 ms of real time lets the replay arrive and be handled while the genuine reply is still
  // held.
  settle(std::chrono::milliseconds(200));
  EXPECT_TRUE(recorder->results.empty()) << "the replay answered the handshake";
  EXPECT_EQ(second->state(), KynSession::kStateHandshaking);
  ASSERT_EQ(held.releaseAll(), 1u);
  ASSERT_TRUE(waitResult());
  EXPECT_EQ(recorder->results[0].result, 0);
  EXPECT_FALSE(recorder->results[0].info.redirectIpInfo);
  // One result only: the replay produced none of its own.
  EXPECT_EQ(recorder->results.size(), 1u);
}

// Someone on the path writes, ahead of the server's handshake reply (on the TCP connection, or in
// the HTTP exchange's body), a packet under the handshake's number that does not open in its mode
// (under a key nobody holds, or in the clear): a packet that does not open changes nothing, and the
// server's reply behind it opens the session.
TEST_F(KynSessionTest, APacketThatDoesNotOpenLeavesTheHandshakeWaitingForItsReply) {
  // Two forged packets times two protocols give four rounds, each with its own session and held
  // reply.
  layer->handshakeEnc = kKynEncB2;
  auto& held = server->heldReplies();
  const std::pair<const char*, uint8_t> forged[] = {{"mode 1 under another key", kKynEncB2},
                                                    {"a plain packet", kKynEncNone}};
  for (int32_t protocol : {0, 1}) {
    for (const auto& [name, enc] : forged) {
      SCOPED_TRACE(std::string(name) + (protocol ? " over HTTP" : " over TCP"));
      held.hold("kyn.handshake", 1);
      recorder = std::make_shared<Recorder>();
      auto session = open("127.0.0.1", protocol ? http(0) : tcp(0), protocol);
      ASSERT_TRUE(pump([&] { return !held.held().empty(); }));
      const auto waiting = held.held().front();
      auto down = kyntest::downstream("kyn.handshake", "");
      // The forged packet carries the waiting handshake's number, so only its failure to open sets
      // it apart.
      down.Seq = static_cast<int32_t>(waiting.seqNo);
      const platform::Data packet =
          kyntest::reply(enc, enc == kKynEncNone ? platform::Data() : kyntest::key(0x77), 0, down, 3, waiting.seqNo);
      // Over HTTP the forgery becomes the first frame of the held reply's body, so it is checked
      // only after release; over TCP it is written ahead and the session must still be
      // handshaking.
      if (protocol) {
        ASSERT_TRUE(held.edit(waiting.id, [&](std::vector<platform::Data>& frames) {
          frames.insert(frames.begin(), packet);
        }));
      } else {
        ASSERT_TRUE(held.writeAhead(waiting.id, packet));
        settle(std::chrono::milliseconds(200));
        EXPECT_TRUE(recorder->results.empty()) << "the handshake ended with " << recorder->results.front().result;
        EXPECT_EQ(session->state(), KynSession::kStateHandshaking);
      }
      ASSERT_EQ(held.releaseAll(), 1u);
      ASSERT_TRUE(waitResult());
      // Settling after the first result lets a second one arrive, but the first must be success.
      settle(std::chrono::milliseconds(100));
      EXPECT_EQ(recorder->results.front().result, 0);
      // Cancel so the session does not reach into the next round.
      session->cancel();
    }
  }
}

// Three outcomes: a reset after success is an event with no second result and later sends refused;
// an address that never answers is result 1 after the connect time-out; a refused port is a
// nonzero result.
TEST_F(KynSessionTest, ADropAfterSuccessIsAnEventAndADropWhileConnectingAResult) {
  platform::ManualClockScope clock;
  auto session = open("127.0.0.1", tcp(0), 0);
  ASSERT_TRUE(waitResult());
  server->misbehaveOn("twyn.drop", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset));
  auto packet = layer->business("twyn.drop", "x");
  ASSERT_TRUE(session->send(packet.data, packet.seqNo));
  ASSERT_TRUE(pump([&] { return !recorder->events.empty(); }));
  EXPECT_EQ(recorder->events[0], (std::pair<int32_t, int32_t>{0, KynConnectionV2::kErrorConnectionReset}));
  EXPECT_EQ(recorder->results.size(), 1u) << "no second result";
  EXPECT_EQ(session->state(), KynSession::kStateError);
  EXPECT_FALSE(session->send(packet.data, packet.seqNo));

  // An address that never answers: the connect time-out (103) is result 1.
  recorder = std::make_shared<Recorder>();
  auto silent = open("10.255.255.1", 9, 0);
  EXPECT_EQ(silent->state(), KynSession::kStateConnecting);
  // Advancing the manual clock by kConnectTimeout fires the connect timer of the never-answering
  // address.
  clock->advanceSeconds(KynSession::kConnectTimeout);
  ASSERT_TRUE(waitResult());
  EXPECT_EQ(recorder->results[0].result, 1);
  auto connects = reportsOf("kyn.internal.connect");
  ASSERT_EQ(connects.size(), 2u);
  // The expected ret is -500 - 10 - 1 = -511; index 1 because the first session's connect filed
  // report 0.
  EXPECT_EQ(connects[1].ret, -500 - 10 * 1 - 1);

  // A refused port fails at once with the connection's code turned into a result.
  recorder = std::make_shared<Recorder>();
  // The second TCP port refuses from here on, so the connect fails without the timer.
  server->tcpListener(1).setRefusing(true);
  auto refused = open("127.0.0.1", tcp(1), 0);
  ASSERT_TRUE(waitResult());
  EXPECT_NE(recorder->results[0].result, 0);
  EXPECT_TRUE(refused->isError());
}

// After its own connection drops, the parent stays usable while it holds a follower: isOk is true,
// isError false, and its sends are expected on the follower's port only.
TEST_F(KynSessionTest, ARedirectSessionTakesTheTrafficEvenFromAFailedParent) {
  auto parent = open("127.0.0.1", tcp(0), 0);
  ASSERT_TRUE(waitResult());
  auto followerRecorder = std::make_shared<Recorder>();
  auto follower =
      KynSession::create(IPInfoModel::create("127.0.0.1", tcp(1), 0, IPInfoModel::kTypeRedirect), followerRecorder);
  // The follower is marked as a redirect, so its handshake does not ask for one (redirectWishes
  // ends with false).
  follower->setIsRedirect(true);
  parent->setRedirectSession(follower);
  follower->run();
  ASSERT_TRUE(pump([&] { return !followerRecorder->results.empty(); }));
  EXPECT_EQ(layer->redirectWishes.back(), false);
  // The parent's connection drops; the follower carries on.
  server->misbehaveOn("twyn.drop", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset));
  auto drop = layer->business("twyn.drop", "x");
  // Sends straight on the parent's connection, not through the session, so the reset hits that
  // connection alone.
  parent->connection()->send(drop.data, static_cast<int32_t>(drop.seqNo));
  ASSERT_TRUE(pump([&] { return !recorder->events.empty(); }));
  EXPECT_EQ(parent->state(), KynSession::kStateError);
  EXPECT_TRUE(parent->isOk());
  EXPECT_FALSE(parent->isError());
  EXPECT_TRUE(parent->isContainOfSession(follower.get()));
  auto packet = layer->business("twyn.echo", "via follower");
  EXPECT_TRUE(parent->send(packet.data, packet.seqNo));
  // Waiting on the total means a reply on the wrong session also ends the pump; the next lines
  // check which one got it.
  ASSERT_TRUE(pump([&] { return recorder->data_.size() + followerRecorder->data_.size() == 1; }));
  EXPECT_EQ(followerRecorder->data_.size(), 1u);
  EXPECT_EQ(requestsOf("twyn.echo", tcp(1)), 1u);
  EXPECT_EQ(requestsOf("twyn.echo", tcp(0)), 0u);
}

// The first packer carrying a nonzero sessionID fixes sessionHashId and keeps Xua; later packers
// lose Xua and DeviceInfo, unless forced, and clearing the id sets the hash back to 0.
TEST_F(KynSessionTest, APackerWhoseSessionIdWasSentGoesWithoutTheLongIdentifier) {
  auto session = open("127.0.0.1", tcp(0), 0);
  ASSERT_TRUE(waitResult());
  // Each packer is built alike (command, B2, uin) and packed once before the session sees it.
  auto packer = [] {
    auto p = std::make_unique<RequestDataPacker>();
    p->setCommand("twyn.echo");
    p->setEnc(kKynEncB2);
    p->setUin(kyntest::FakeRequestLayer::kUin);
    EXPECT_TRUE(p->doPack(platform::dataFromString("body")));
    return p;
  };
  auto first = packer();
  ASSERT_NE(first->upStream().sessionID, 0u);
  ASSERT_TRUE(session->sendWithPacker(*first, 1));
  EXPECT_EQ(session->sessionHashId(), first->upStream().sessionID);
  EXPECT_FALSE(first->upStream().Xua.empty());
  auto second = packer();
  ASSERT_TRUE(session->sendWithPacker(*second, 2));
  EXPECT_TRUE(second->upStream().Xua.empty());
  EXPECT_TRUE(second->upStream().DeviceInfo.empty());
  auto forced = packer();
  forced->setForceAddLongIndetifier(true);
  forced->setShouldClearSessionID(true);
  ASSERT_TRUE(session->sendWithPacker(*forced, 3));
  EXPECT_FALSE(forced->upStream().Xua.empty());
  EXPECT_EQ(session->sessionHashId(), 0u);
  ASSERT_TRUE(pump([&] { return recorder->data_.size() == 3; }));
  // An HTTP session never leaves it out.
  auto httpSession = KynSession::create(IPInfoModel::create("127.0.0.1", http(0), 1, 1), recorder);
  auto again = packer();
  httpSession->operatePacker(*again);
  httpSession->operatePacker(*again);
  EXPECT_FALSE(again->upStream().Xua.empty());
}

// Cancelling during the handshake cancels the follower too and silences both recorders; then a
// packet held over HTTP comes back as a send result of state 3 only.
TEST_F(KynSessionTest, ACancelledSessionReportsItsDroppedPacketsAndNothingMore) {
  server->misbehaveOn("kyn.handshake", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::Silence));
  auto session = open("127.0.0.1", tcp(0), 0);
  ASSERT_TRUE(pump([&] { return session->state() == KynSession::kStateHandshaking; }));
  auto followerRecorder = std::make_shared<Recorder>();
  auto follower =
      KynSession::create(IPInfoModel::create("127.0.0.1", tcp(1), 0, IPInfoModel::kTypeRedirect), followerRecorder);
  // Unlike the previous test the follower is not marked as a redirect.
  session->setRedirectSession(follower);
  follower->run();
  session->cancel();
  EXPECT_EQ(session->state(), KynSession::kStateCancelled);
  EXPECT_EQ(follower->state(), KynSession::kStateCancelled) << "its follower ends with it";
  // settle lets any late callback arrive before the empty checks.
  settle();
  EXPECT_TRUE(recorder->results.empty());
  EXPECT_TRUE(recorder->sendResults.empty());
  EXPECT_TRUE(followerRecorder->results.empty());

  // A packet still with the connection (over HTTP, until its reply) is reported dropped, so that
  // the layer above can send it again elsewhere; the drop is neither a result nor an event.
  server->clearMisbehaviour();
  recorder = std::make_shared<Recorder>();
  auto carrying = open("127.0.0.1", http(0), IPInfoModel::kProtocolHTTP);
  ASSERT_TRUE(waitResult());
  server->misbehaveOn("twyn.held", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::Silence));
  auto packet = layer->business("twyn.held", "x");
  ASSERT_TRUE(carrying->send(packet.data, packet.seqNo));
  // Waiting until the server has the request makes sure the packet is in flight when the cancel
  // comes.
  ASSERT_TRUE(pump([&] { return requestsOf("twyn.held") == 1; }));
  carrying->cancel();
  settle();
  EXPECT_EQ(recorder->sendResults, (std::vector<std::pair<int32_t, int64_t>>{{3, packet.seqNo}}));
  EXPECT_EQ(recorder->results.size(), 1u) << "only the handshake's";
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_TRUE(recorder->data_.empty());
}

}  // namespace

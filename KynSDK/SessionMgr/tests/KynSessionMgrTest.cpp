// The session manager against the devserver: racing candidates, the cancel rules, redirects,
// drops, network changes, giving up with its back-off, and the state it announces.

#include <gtest/gtest.h>

#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/SessionMgr/KynSession.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"
#include "devserver/Fault.h"
#include "devserver/HttpServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using kyntest::SessionFixture;

// Fixture over SessionFixture; its two helpers render sessions as "protocol:port:state" strings,
// so one EXPECT_EQ on a vector checks the count, the order and every state of the manager's list
// at once.
class KynSessionMgrTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // Runs after the base SetUp, so whatever account the base fixture set up is cleared before any
    // test body runs; a test that needs heartbeats has to set the account again itself.
    layer->account.reset();  // no heartbeats unless a test wants them
  }

  // Always the process-wide instance, which the registered reset hook clears through
  // KynSessionMgr::resetForTesting.
  std::shared_ptr<KynSessionMgr> manager() { return KynSessionMgr::instance(); }

  // One string per session in the manager's own order: protocol text from
  // IPInfoModel::descProtocol, the candidate's port and the state text from KynSession::descState.
  static std::vector<std::string> listed(const KynSessionMgr& m) {
    std::vector<std::string> out;
    for (const auto& s : m.sessions()) {
      out.push_back(fmt::format("{}:{}:{}", IPInfoModel::descProtocol(s->ipModel()->protocol()), s->ipModel()->port(),
                                KynSession::descState(s->state())));
    }
    return out;
  }

  // Builds an expected row in the same format as listed, so protocol and state must be passed as
  // the exact text those two desc functions produce.
  std::string row(const char* protocol, uint16_t port, const char* state) {
    return fmt::format("{}:{}:{}", protocol, port, state);
  }
};

TEST_F(KynSessionMgrTest, HttpFirstCancelsOnlyHttpThenTcpCancelsTheRestAndCarriesTheTraffic) {
  // Both TCP listeners answer 300 ms late, so an HTTP attempt is the first to open and the TCP
  // attempts are still running when it does.
  server->tcpListener(0).failAllConnections(Fault::delayBy(std::chrono::milliseconds(300)));
  server->tcpListener(1).failAllConnections(Fault::delayBy(std::chrono::milliseconds(300)));
  // Two TCP and two HTTP candidates, which start four attempts at once.
  useCandidates({{"127.0.0.1", tcp(0)}, {"127.0.0.1", tcp(1)}}, {{"127.0.0.1", http(0)}, {"127.0.0.1", http(1)}});
  std::vector<int32_t> states;
  // Records the manager's state on each change notification; the observer handle is kept for the
  // whole test so the recording lasts until the end.
  auto observer = platform::NotificationCenter::defaultCenter().addObserverForName(
      KynSessionMgr::kStateChangedNotification, platform::Value(),
      [&](const platform::Notification& n) { states.push_back(n.object.objectAs<KynSessionMgr>()->state()); });
  auto m = manager();
  m->start();
  EXPECT_EQ(m->state(), KynSessionMgr::kStateOpening);
  ASSERT_EQ(m->sessions().size(), 4u);
  ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
  // An HTTP session opened: the other HTTP attempt is cancelled, the TCP attempts go on.
  ASSERT_EQ(m->sessions().size(), 3u);
  // The two unfinished TCP attempts, at priority 10, sit in front of the opened HTTP session,
  // which is last in the list.
  EXPECT_EQ(m->sessions()[0]->priority(), 10);
  EXPECT_EQ(m->sessions()[1]->priority(), 10);
  EXPECT_TRUE(m->sessions()[2]->isOk());
  auto& httpList = IPStrategyMgr::sharedInstance()->httpListMgr();
  int abandoned = 0;
  // Counts HTTP records still at kStatusInit: the attempt cancelled by its HTTP sibling is never
  // reported with a result, while the winner's record carries its outcome.
  for (const auto& record : httpList.ipList()) abandoned += record->status() == IPInfoModel::kStatusInit;
  EXPECT_EQ(abandoned, 1) << "the cancelled attempt is reported with 0";

  // Waits for TCP to win: the other TCP attempt is cancelled, leaving the TCP session in front and
  // the already open HTTP session behind it.
  ASSERT_TRUE(pump([&] { return m->sessions().size() == 2; }));
  EXPECT_TRUE(m->sessions()[0]->isOk());
  EXPECT_EQ(m->sessions()[0]->priority(), 10);
  EXPECT_TRUE(m->sessions()[1]->isOk());
  EXPECT_EQ(m->currentSession(), m->sessions()[0]);
  EXPECT_EQ(layer->timerUpdates, 2);
  // Exactly two notifications, one for the move to opening at start and one for the move to
  // available; the later TCP win does not announce another change.
  EXPECT_EQ(states, (std::vector<int32_t>{1, 2}));

  // With both kinds open, business traffic must travel over TCP, which the devserver's last
  // recorded request shows.
  auto packet = layer->business("twyn.echo", "which way");
  m->send(packet.data, packet.seqNo);
  ASSERT_TRUE(pump([&] { return !layer->notified.empty(); }));
  EXPECT_EQ(server->requests().back().transport, KynDevRequest::Transport::Tcp);
  EXPECT_EQ(server->requests().back().command(), "twyn.echo");
}

TEST_F(KynSessionMgrTest, ATcpSuccessCancelsEveryOtherAttempt) {
  // All attempts but tcp(0) are held back for 300 ms, so tcp(0) is the first to open and the other
  // three are still running when it does.
  server->httpListener(0).failAllConnections(Fault::delayBy(std::chrono::milliseconds(300)));
  server->httpListener(1).failAllConnections(Fault::delayBy(std::chrono::milliseconds(300)));
  server->tcpListener(1).failAllConnections(Fault::delayBy(std::chrono::milliseconds(300)));
  useCandidates({{"127.0.0.1", tcp(0)}, {"127.0.0.1", tcp(1)}}, {{"127.0.0.1", http(0)}, {"127.0.0.1", http(1)}});
  auto m = manager();
  m->runSession();
  ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
  // Only the winner is left, and it is the only row.
  EXPECT_EQ(listed(*m), std::vector<std::string>{row("TCP", tcp(0), "成功")});
  auto s = IPStrategyMgr::sharedInstance();
  // Every HTTP record stays at kStatusInit, since cancelled attempts report no result.
  for (const auto& record : s->httpListMgr().ipList()) EXPECT_EQ(record->status(), IPInfoModel::kStatusInit);
  // The list now starts with the new latest address, then the two attempts.
  ASSERT_EQ(s->tcpListMgr().ipList().size(), 3u);
  EXPECT_EQ(s->tcpListMgr().ipList()[0]->type(), IPInfoModel::kTypeLatest);
  EXPECT_EQ(s->tcpListMgr().ipList()[1]->status(), IPInfoModel::kStatusSuccess);
  EXPECT_EQ(s->tcpListMgr().ipList()[2]->status(), IPInfoModel::kStatusInit);
  // A success resets the TCP list's try count to zero.
  EXPECT_EQ(s->tcpListMgr().tryNum(), 0);
  // The address that worked is this network's latest address now.
  auto latest = CacheTable::sharedInstance()->getLatestAvailableIp(0, 1, std::nullopt);
  ASSERT_TRUE(latest);
  EXPECT_EQ(std::dynamic_pointer_cast<IPInfoModel>(latest)->port(), tcp(0));
  // Waits past the 300 ms delay, by which time the held-back attempts would have finished had they
  // not been cancelled; the list staying at one shows they add nothing.
  settle(std::chrono::milliseconds(400));
  EXPECT_EQ(m->sessions().size(), 1u) << "cancelled attempts report nothing";
}

TEST_F(KynSessionMgrTest, NoCandidateGivesUpAndRetriesAfterABackOffWhileRequestsWait) {
  // Time on the manual clock moves only through clock->advanceSeconds, so each retry below fires
  // exactly when the test advances past its delay.
  platform::ManualClockScope clock;
  server->tcpListener(0).setRefusing(true);
  // The stored candidate is what the strategy rebuilds from once the empty candidate set gives
  // nothing to try.
  storeCandidates({tcp(0)});
  auto m = manager();
  useCandidates({}, {});
  m->runSession();
  EXPECT_EQ(m->state(), KynSessionMgr::kStateNone);
  // With no waiting requests a failed round schedules no retry, so pendingRetryDelay stays empty.
  EXPECT_EQ(m->pendingRetryDelay(), std::nullopt) << "nothing waits: no new round";
  EXPECT_FALSE(IPStrategyMgr::sharedInstance()->tcpListMgr().ipList().empty()) << "the strategy starts afresh";

  // Requests wait: every failed round waits longer before the next, up to the cap.
  layer->pending = 2;
  std::vector<double> delays;
  for (int round = 0; round < 7; ++round) {
    if (round == 0) {
      m->runSession();
    } else {
      // Stopping 0.5 s short of the scheduled delay must leave the manager idle; the remaining 0.5
      // s must start the next round.
      clock->advanceSeconds(*m->pendingRetryDelay() - 0.5);
      EXPECT_EQ(m->state(), KynSessionMgr::kStateNone) << "not before its time";
      clock->advanceSeconds(0.5);
      EXPECT_EQ(m->state(), KynSessionMgr::kStateOpening);
    }
    // A round is over when the manager is back to none and has set the delay for the next round.
    ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateNone && m->pendingRetryDelay(); }));
    delays.push_back(*m->pendingRetryDelay());
  }
  // The delay doubles from 4 s on each failed round (4, 8, 16, 32) and then stays at the cap of 64
  // s for every later round.
  EXPECT_EQ(delays, (std::vector<double>{4, 8, 16, 32, 64, 64, 64}));
  // While the network is there, the waiting requests are not failed, however many rounds fail.
  EXPECT_EQ(layer->openErrors, 0);

  // A success starts the back-off afresh.
  server->tcpListener(0).setRefusing(false);
  // Advancing by the last scheduled delay of 64 s starts a round that now reaches tcp(0) and
  // opens.
  clock->advanceSeconds(64);
  ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
  EXPECT_EQ(m->failedRounds(), 0);

  // Without network the waiting requests are failed.
  kyntest::useNoNetwork();
  // With no network, one call of runSessionFail fails the waiting requests and the request layer
  // gets one open error.
  m->runSessionFail();
  EXPECT_EQ(layer->openErrors, 1);
}

TEST_F(KynSessionMgrTest, ARedirectFollowsAndItsFailureKeepsTheParent) {
  layer->handshakeEnc = kKynEncB2;
  // Runs once with the redirect target accepting and once with it refusing; resetForTesting at the
  // top gives the second pass a fresh manager.
  for (bool reachable : {true, false}) {
    SCOPED_TRACE(reachable);
    KynSessionMgr::resetForTesting();
    server->tcpListener(1).setRefusing(!reachable);
    // Makes the devserver send the client to tcp(1) after the handshake on tcp(0).
    server->setRedirect(KynDevServer::Redirect{"127.0.0.1", tcp(1), false, 1});
    useCandidates({{"127.0.0.1", tcp(0)}}, {});
    auto m = manager();
    m->runSession();
    ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
    auto parent = m->sessions().at(0);
    const auto follower = parent->redirectSession();
    ASSERT_TRUE(follower);
    // Waits until the follower has reached success or any later state, so both the opened and the
    // failed outcome end the wait.
    ASSERT_TRUE(pump([&] { return follower->state() >= KynSession::kStateSuccess; }));
    EXPECT_EQ(m->sessions().size(), 1u);
    // An opened follower takes its parent's place; a failed one stays under the parent.
    EXPECT_EQ(m->sessions().at(0), reachable ? follower : parent);
    EXPECT_EQ(parent->isRetired(), reachable);
    EXPECT_TRUE(m->sessions().at(0)->isOk());
    const auto current = m->currentSession();
    EXPECT_EQ(current, reachable ? follower : parent);
    auto packet = layer->business("twyn.echo", "where");
    const size_t before = layer->notified.size();
    m->send(packet.data, packet.seqNo);
    ASSERT_TRUE(pump([&] { return layer->notified.size() > before; }));
    // The devserver records the port the request arrived on, which tells which session carried it:
    // tcp(1) for the follower, tcp(0) for the parent.
    EXPECT_EQ(server->requests().back().localPort, reachable ? tcp(1) : tcp(0));
  }
}

TEST_F(KynSessionMgrTest, ARenewalClosesTheConnectionItReplaces) {
  platform::ManualClockScope clock;
  layer->handshakeEnc = kKynEncB2;  // the devserver then knows whose connections they are
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  auto m = manager();
  m->runSession();
  ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
  // Before any renewal the account has exactly one connection on the devserver.
  ASSERT_EQ(server->openSessions(kyntest::FakeRequestLayer::kUin), 1u);
  // Weak so the test does not itself keep the session from the previous round alive; in round 1 it
  // is empty and expired() is trivially true.
  std::weak_ptr<KynSession> replacedEarlier;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    auto before = m->currentSession();
    // Each renewal makes a follower of the current session; the wait ends once a different session
    // is current.
    m->renewCurSession();
    ASSERT_TRUE(pump([&] {
      auto current = m->currentSession();
      return current && current != before;
    }));
    EXPECT_TRUE(before->isRetired());
    // The follower takes the replaced session's place: no chain of every session ever replaced,
    // and a session replaced a round ago is let go with its connection.
    ASSERT_EQ(m->sessions().size(), 1u);
    EXPECT_EQ(m->sessions().at(0), m->currentSession());
    // The new current session has no follower of its own, so renewals do not build a chain.
    EXPECT_FALSE(m->sessions().at(0)->redirectSession());
    EXPECT_TRUE(replacedEarlier.expired());
    // Only the session replaced in this round is kept as retired; the one from the round before is
    // gone, as expired() shows.
    EXPECT_EQ(m->retiredSessionCount(), 1u);
    replacedEarlier = before;
    // Drops the test's own strong reference so the manager alone decides when this session is
    // freed, which the next round's expired() check depends on.
    before.reset();
    // Once the replies to what went out on it have had their time, the account holds one
    // connection, not one more per renewal.
    clock->advanceSeconds(KynSession::kRetireGraceSeconds);
    EXPECT_TRUE(pump([&] { return server->openSessions(kyntest::FakeRequestLayer::kUin) == 1; }))
        << server->openSessions(kyntest::FakeRequestLayer::kUin) << " connections";
    ASSERT_EQ(m->sessions().size(), 1u);
    auto packet = layer->business("twyn.echo", "renewed");
    const size_t answered = layer->notified.size();
    // Each renewed session must still carry business traffic and get its reply.
    m->send(packet.data, packet.seqNo);
    ASSERT_TRUE(pump([&] { return layer->notified.size() > answered; }));
  }
}

TEST_F(KynSessionMgrTest, AHandshakeUnderATicketTheServerNoLongerKnowsIsAnsweredAndAsksForTheLogin) {
  // The account's B2 ticket is from before the server restarted.
  KynLoginKeys stale;
  // A B2 ticket and key that the devserver does not know, next to an A2 ticket.
  stale.b2 = platform::dataFromString("B2-FROM-BEFORE-THE-RESTART");
  stale.b2Key = platform::Data(16, 0x42);
  stale.a2 = platform::dataFromString("A2-TICKET");
  // The provider returns a copy of these stale keys on every call, so each handshake tries the
  // same stale ticket.
  KynLoginKeys::setProvider([stale] { return stale; });
  layer->handshakeEnc = kKynEncB2;
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  auto m = manager();
  m->runSession();
  // Answered at once (not left to the handshake's time-out), and the request layer is told.
  ASSERT_TRUE(pump(
      [&] {
        // Read under the layer's mutex, since this counter is written from the manager's callbacks
        // while the test polls it.
        std::lock_guard lock(layer->mutex);
        return layer->ticketRefusals > 0;
      },
      std::chrono::seconds(5)));
  // The race starts over at once (the real request layer then handshakes in the clear).
  EXPECT_TRUE(pump(
      [&] {
        std::lock_guard lock(layer->mutex);
        return layer->redirectWishes.size() >= 2;  // one a handshake made
      },
      std::chrono::seconds(5)));
}

TEST_F(KynSessionMgrTest, LosingTheNetworkClearsAndRegainingStartsOver) {
  storeCandidates({tcp(0)});
  std::vector<bool> reachable;
  // Records the isReachable flag of each reachability notification, in order.
  auto observer = platform::NotificationCenter::defaultCenter().addObserverForName(
      KynSessionMgr::kNetReachableNotification, platform::Value(),
      [&](const platform::Notification& n) { reachable.push_back(n.userInfo["isReachable"].boolValue()); });
  auto m = manager();
  m->start();
  ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
  kyntest::useNoNetwork();
  // Losing the network gives one unreachable notification, clears every session, returns the
  // manager to none and tells the request layer of one disconnect.
  ASSERT_TRUE(pump([&] { return reachable.size() == 1; }));
  EXPECT_EQ(reachable, std::vector<bool>{false});
  EXPECT_EQ(m->state(), KynSessionMgr::kStateNone);
  EXPECT_TRUE(m->sessions().empty());
  EXPECT_EQ(layer->disconnects, 1);
  kyntest::useCarrier(1);
  // A carrier network is reachable again and the manager reopens from the stored candidate.
  ASSERT_TRUE(pump([&] { return reachable.size() == 2 && m->state() == KynSessionMgr::kStateAvailable; }));
  EXPECT_EQ(reachable, (std::vector<bool>{false, true}));
  // Another network: the strategy rebuilds for it and the manager opens again.
  for (const auto& name : {IPInfoModel::serviceDomain(), IPInfoModel::cdnDomain()})
    KynDNSMgr::sharedInstance()->update("127.0.0.1", name, 4, std::string("aa:bb:cc:00:11:22"));
  kyntest::useWifi("aa:bb:cc:00:11:22");
  ASSERT_TRUE(pump([&] { return reachable.size() == 3 && m->state() == KynSessionMgr::kStateAvailable; }));
  EXPECT_EQ(IPStrategyMgr::sharedInstance()->currentAPN(), 4);
  EXPECT_EQ(IPStrategyMgr::sharedInstance()->bssid(), "aa:bb:cc:00:11:22");
}

TEST_F(KynSessionMgrTest, DropsAreJudgedByPriority) {
  // TCP is held back 200 ms, so HTTP opens first and both are open by the time the wait ends.
  server->tcpListener(0).failAllConnections(Fault::delayBy(std::chrono::milliseconds(200)));
  useCandidates({{"127.0.0.1", tcp(0)}}, {{"127.0.0.1", http(0)}});
  auto m = manager();
  m->runSession();
  ASSERT_TRUE(pump([&] { return m->sessions().size() == 2 && m->sessions()[0]->isOk() && m->sessions()[1]->isOk(); }));
  // As in the race above, the TCP session sits in front of the HTTP one.
  auto tcpSession = m->sessions()[0];
  auto httpSession = m->sessions()[1];
  // An HTTP drop while TCP is open changes nothing.
  m->kynSessionEvent(*httpSession, KynSession::kEventDisconnect, 104, "drop");
  EXPECT_EQ(m->sessions().size(), 2u);
  EXPECT_EQ(m->state(), KynSessionMgr::kStateAvailable);
  // The TCP connection drops with only HTTP around: everything starts over.
  server->tcpListener(0).clearFaults();
  server->misbehaveOn("twyn.drop", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset));
  auto packet = layer->business("twyn.drop", "x");
  m->send(packet.data, packet.seqNo);
  ASSERT_TRUE(pump([&] { return layer->disconnects == 1; }));
  // The list may be empty or hold new attempts; either way its first entry is no longer the
  // dropped TCP session.
  EXPECT_NE(m->sessions().empty() ? nullptr : m->sessions()[0], tcpSession);
  ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
}

TEST_F(KynSessionMgrTest, CheckSessionClearsOnlyFailedSessionsAndTheNextSendOpens) {
  auto m = manager();
  // An attempt that errors as soon as it runs; its empty delegate keeps the manager from hearing
  // of the failure.
  auto failed = KynSession::create(IPInfoModel::create("127.0.0.1", 0, 0, 1), std::weak_ptr<KynSessionDelegate>());
  failed->run();
  ASSERT_TRUE(failed->isError());
  m->insertSession(failed);
  EXPECT_FALSE(m->hasValidSession());
  // checkSession finds only the failed session, removes it and leaves the manager at none.
  m->checkSession();
  EXPECT_TRUE(m->sessions().empty());
  EXPECT_EQ(m->state(), KynSessionMgr::kStateNone);
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  auto packet = layer->business("twyn.echo", "x");
  m->send(packet.data, packet.seqNo);
  // The send itself starts a round, so the state is opening as soon as send returns.
  EXPECT_EQ(m->state(), KynSessionMgr::kStateOpening);
  ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
  // Once a session is open, trySend accepts the same packet.
  EXPECT_TRUE(m->trySend(packet.data, packet.seqNo));
}

TEST_F(KynSessionMgrTest, ADroppedHttpPacketOnAnOpenHttpSessionStartsOver) {
  useCandidates({}, {{"127.0.0.1", http(0)}});
  auto m = manager();
  m->runSession();
  ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
  auto httpSession = m->sessions().at(0);
  // Reports a failed send with tag 77 on the only session, which is open and HTTP.
  m->kynSessionSendResult(*httpSession, 3, 0, 77);
  EXPECT_NE(m->sessions().empty() ? nullptr : m->sessions()[0], httpSession);
  // The failure reaches the request layer once with its tag, the session is dropped and one
  // disconnect is reported.
  ASSERT_EQ(layer->sendResults.size(), 1u);
  EXPECT_EQ(layer->sendResults[0].tag, 77);
  EXPECT_EQ(layer->disconnects, 1);
}

TEST_F(KynSessionMgrTest, ReceivedPacketsAndUnitsGoToTheRequestLayer) {
  // For this command the devserver answers with two units.
  server->setHandler("twyn.stream", [](const KynDevRequest&) {
    KynDevReply r;
    r.units = {platform::dataFromString("one"), platform::dataFromString("two")};
    return r;
  });
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  auto m = manager();
  m->runSession();
  ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
  auto packet = layer->business("twyn.stream", "x");
  RequestDataPacker packer;
  packer.setCommand("twyn.stream");
  packer.setEnc(kKynEncB2);
  packer.setSeqNo(900);
  // Asks for a streamed reply, which the handler above answers with two units.
  packer.setFlag(kKynFlagStreamedReply);
  ASSERT_TRUE(packer.doPack(platform::dataFromString("x")));
  m->sendWithPacker(packer, 900);
  ASSERT_TRUE(pump([&] { return layer->units.size() == 2; }));
  // Both units reach the request layer, along with one notification for the reply.
  ASSERT_EQ(layer->notified.size(), 1u);
  EXPECT_EQ(layer->units[1]->type(), KynData::kTypeUnit);
  // The packer's upstream header must carry the hash ID of the session that sent it.
  EXPECT_EQ(m->sessions()[0]->sessionHashId(), packer.upStream().sessionID);
}

}  // namespace

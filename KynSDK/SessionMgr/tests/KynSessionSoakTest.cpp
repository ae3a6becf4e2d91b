// A day of the long connection on the manual clock: heartbeats every interval, dropped
// connections, silent heartbeats and network changes. It ends with one live session, no
// connection or timer left behind and the session layer's memory where it started.

#include <gtest/gtest.h>

#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/SessionMgr/KynSession.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"
#include "devserver/HttpServer.h"
#include "devserver/TcpServer.h"
#include "platform/foundation/Clock.h"

namespace {

using kyntest::SessionFixture;

class KynSessionSoakTest : public SessionFixture {
 protected:
  // Counts open connections on listeners 0 and 1 of both kinds; listeners at other indices are not
  // counted.
  size_t liveServerConnections() {
    size_t n = 0;
    for (size_t i = 0; i < 2; ++i) {
      n += server->tcpListener(i).activeConnections();
      n += server->httpListener(i).activeConnections();
    }
    return n;
  }
  // A heartbeat report with return code 0 counts as one reply.
  size_t heartbeatReplies() {
    size_t n = 0;
    for (const auto& r : reportsOf("kyn.internal.heartbeat")) n += r.ret == 0;
    return n;
  }
};

TEST_F(KynSessionSoakTest, ADayOfHeartbeatsDropsAndNetworkChanges) {
  platform::ManualClockScope clock;
  layer->handshakeEnc = kKynEncB2;
  auto m = KynSessionMgr::instance();
  m->start();
  // Opening sends a heartbeat at once, so the first reply marks the connection as fully up.
  ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable && heartbeatReplies() == 1; }));
  ASSERT_TRUE(pump([&] { return liveServerConnections() == 1; }));
  auto strategy = IPStrategyMgr::sharedInstance();
  // Baselines for the checks after the loop: timers, strategy records and DNS entries must be back
  // at these numbers.
  const size_t timersAtStart = platform::RunLoop::main()->timerCount();
  const size_t tcpRecords = strategy->tcpListMgr().ipList().size();
  const size_t httpRecords = strategy->httpListMgr().ipList().size();
  const size_t dnsEntries = KynDNSMgr::sharedInstance()->dnsIPDict().size();

  int drops = 0, silences = 0, networkChanges = 0;
  // 480 steps of 180 s each. The drop branch is checked first, so steps 200 and 400 are drops, not
  // silences: 12 drops, 2 silences (steps 100 and 300) and 4 network changes (steps 61, 181, 301,
  // 421).
  const int steps = 24 * 3600 / 180;
  for (int step = 1; step <= steps; ++step) {
    SCOPED_TRACE(step);
    if (step % 40 == 0) {
      // The server drops the connection; the manager opens anew (with its immediate heartbeat).
      server->misbehaveOn("twyn.drop", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset));
      const int disconnects = layer->disconnects;
      const size_t replies = heartbeatReplies();
      auto packet = layer->business("twyn.drop", "x");
      m->send(packet.data, packet.seqNo);
      // The drop must be seen by the request layer, the manager must reopen, and the new session's
      // immediate heartbeat must be answered.
      ASSERT_TRUE(pump([&] {
        return layer->disconnects > disconnects && m->state() == KynSessionMgr::kStateAvailable &&
               heartbeatReplies() > replies;
      }));
      ++drops;
    } else if (step % 100 == 0) {
      // A heartbeat the server never answers: reported when its reply time is over.
      server->misbehaveOn("kyn.heartbeat", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::Silence));
      const size_t sent = requestsOf("kyn.heartbeat");
      HeartBeatMgr::instance()->performHeartBeat();
      ASSERT_TRUE(pump([&] { return requestsOf("kyn.heartbeat") > sent; }));
      // Sixty seconds pass with the unanswered heartbeat, which is then reported with -601.
      clock->advanceSeconds(60);
      // Back in step with the heartbeat timer (whose next firing answers in real time).
      const size_t replies = heartbeatReplies();
      clock->advanceSeconds(120);
      ASSERT_TRUE(pump([&] { return heartbeatReplies() > replies; }));
      ++silences;
    } else if (step % 120 == 61) {
      // Losing the network must bring the manager back to none before the carrier network returns.
      kyntest::useNoNetwork();
      ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateNone; }));
      const size_t replies = heartbeatReplies();
      kyntest::useCarrier(1);
      ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable && heartbeatReplies() > replies; }));
      ++networkChanges;
    }
    const size_t replies = heartbeatReplies();
    clock->advanceSeconds(180);
    // Every regular 180 s step must end with the manager available and one more heartbeat
    // answered.
    ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable && heartbeatReplies() > replies; }))
        << "state " << m->state();
  }

  EXPECT_EQ(drops, 12);
  EXPECT_EQ(networkChanges, 4);
  // Each drop and each network loss tells the request layer of exactly one disconnect.
  EXPECT_EQ(layer->disconnects, drops + networkChanges);
  size_t timeouts = 0;
  for (const auto& r : reportsOf("kyn.internal.heartbeat")) timeouts += r.ret == -601;
  EXPECT_EQ(timeouts, static_cast<size_t>(silences));
  // At least one reply per step, plus one for each reopening after a drop or a network change.
  EXPECT_GE(heartbeatReplies(), static_cast<size_t>(steps + drops + networkChanges));

  // One live session, nothing left behind.
  ASSERT_EQ(m->sessions().size(), 1u);
  EXPECT_TRUE(m->sessions()[0]->isOk());
  EXPECT_EQ(m->state(), KynSessionMgr::kStateAvailable);
  EXPECT_TRUE(pump([&] { return liveServerConnections() == 1; })) << liveServerConnections();
  EXPECT_LE(platform::RunLoop::main()->timerCount(), timersAtStart);
  EXPECT_EQ(strategy->tcpListMgr().ipList().size(), tcpRecords);
  EXPECT_EQ(strategy->httpListMgr().ipList().size(), httpRecords);
  EXPECT_EQ(KynDNSMgr::sharedInstance()->dnsIPDict().size(), dnsEntries);
  EXPECT_LE(m->log().trace().size(), SessionMgrLog::kMaxDiaryLength);
  EXPECT_LE(m->sessions()[0]->log().trace().size(), 4096u);
  // The twyn.drop packets leave no reply notification behind in the request layer.
  EXPECT_TRUE(layer->notified.empty());
  EXPECT_EQ(KynSessionMonitor::instance()->renewSession(), KynSessionMonitor::kRenewNone);
}

}  // namespace

// The session health monitor: the 60-second check of a quiet manager and the renewal after
// consecutive request time-outs, with their reports.

#include <gtest/gtest.h>

#include <set>

#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/SessionMgr/KynSession.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"
#include "devserver/Fault.h"
#include "platform/foundation/Clock.h"

namespace {

using kyntest::SessionFixture;

// Fixture that opens a manager on one TCP candidate and reads back the monitor's reports as plain
// values.
class KynSessionMonitorTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    layer->account.reset();  // heartbeat replies would count as signs of life
  }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros return void and cannot be used in
  // a function that returns a value; a failed open is recorded and the test goes on.
  std::shared_ptr<KynSessionMgr> open() {
    useCandidates({{"127.0.0.1", tcp(0)}}, {});
    auto m = KynSessionMgr::instance();
    m->start();
    EXPECT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
    return m;
  }

  // The detail text of each session monitor report, in order, or an empty string where a report
  // has none.
  std::vector<std::string> monitorReasons() {
    std::vector<std::string> out;
    for (const auto& r : reportsOf("kyn.internal.sessionMonitor")) out.push_back(r.detail.value_or(""));
    return out;
  }
  // The return code and detail of each time-out reconnect report, in order.
  std::vector<std::pair<int32_t, std::string>> reconnects() {
    std::vector<std::pair<int32_t, std::string>> out;
    for (const auto& r : reportsOf("kyn.internal.timeoutreconnect")) out.push_back({r.ret, r.detail.value_or("")});
    return out;
  }
};

TEST_F(KynSessionMonitorTest, AQuietManagerIsResetOnlyWhenItCannotWork) {
  platform::ManualClockScope clock;
  auto m = open();
  auto monitor = KynSessionMonitor::instance();
  // Opening the manager has started the monitor's timer.
  ASSERT_TRUE(monitor->mTimer());
  // With a valid session and 19 waiting requests, ten quiet minutes change nothing.
  layer->pending = 19;
  // Ten minutes cover ten checks, and none acts while a valid session exists and 19 requests wait.
  clock->advanceSeconds(600);
  EXPECT_TRUE(monitorReasons().empty());
  auto first = m->sessions().at(0);
  // In the background the check never acts.
  layer->pending = 20;
  // 20 waiting requests, but the app is in the background, so ten more minutes of checks do
  // nothing.
  DataStore::sharedInstance()->setIsAppBackground(true);
  clock->advanceSeconds(600);
  EXPECT_TRUE(monitorReasons().empty());
  DataStore::sharedInstance()->setIsAppBackground(false);
  // Back in the foreground, the first check with 20 waiting requests resets the manager, giving
  // exactly one report.
  clock->advanceSeconds(60);
  ASSERT_EQ(monitorReasons(), std::vector<std::string>{"Pending too many request need reset"});
  EXPECT_NE(m->sessions().empty() ? nullptr : m->sessions()[0], first) << "the manager started over";
  ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
  EXPECT_GT(monitor->activeTime(), 0);
}

TEST_F(KynSessionMonitorTest, ASilentlyLostSessionIsFoundByTheCheck) {
  platform::ManualClockScope clock;
  auto m = open();
  // The connection dies without the manager hearing of it.
  auto session = m->sessions().at(0);
  // With the delegate detached, the session's failure is never reported to the manager, which
  // stays available with no valid session.
  session->setDelegate(std::weak_ptr<KynSessionDelegate>());
  server->misbehaveOn("twyn.drop", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset));
  auto packet = layer->business("twyn.drop", "x");
  m->send(packet.data, packet.seqNo);
  ASSERT_TRUE(pump([&] { return session->isError(); }));
  EXPECT_EQ(m->state(), KynSessionMgr::kStateAvailable);
  EXPECT_FALSE(m->hasValidSession());
  // 179 seconds in, the check has not acted yet.
  clock->advanceSeconds(179);
  EXPECT_TRUE(monitorReasons().empty()) << "quiet for less than 180 seconds";
  // The check at 180 seconds (the clock stops there: the new attempts need real time).
  clock->advanceSeconds(1);
  EXPECT_EQ(monitorReasons(),
            std::vector<std::string>{"KynSessionMgr state = SMS_AVAILABLE, but hasValidSession = NO"});
  ASSERT_TRUE(pump([&] { return m->state() == KynSessionMgr::kStateAvailable; }));
  EXPECT_TRUE(m->hasValidSession());
}

TEST_F(KynSessionMonitorTest, AManagerThatIsNotAvailableIsNeverReset) {
  platform::ManualClockScope clock;
  // The handshake never gets an answer; the -1 passed here is what keeps the silence going.
  server->misbehaveOn("kyn.handshake", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::Silence), -1);
  auto m = KynSessionMgr::instance();
  m->start();
  layer->pending = 50;
  // Handshakes never answer: the manager goes between opening and nothing, and no check acts.
  std::set<int32_t> seen;
  // Forty steps of 30 s make 20 minutes; each short pump gives real-time work a moment to run
  // before the state is sampled.
  for (int i = 0; i < 40; ++i) {
    pump([&] { return false; }, std::chrono::milliseconds(5));
    seen.insert(m->state());
    clock->advanceSeconds(30);
  }
  // Only none and opening are ever seen, with 50 waiting requests, and no check reports anything.
  EXPECT_EQ(seen, (std::set<int32_t>{0, 1}));
  EXPECT_TRUE(monitorReasons().empty());
}

TEST_F(KynSessionMonitorTest, ConsecutiveTimeoutsRenewTheSessionByTheThreshold) {
  auto m = open();
  auto monitor = KynSessionMonitor::instance();
  struct Case {
    int32_t configured;
    int32_t renewAfter;
  };
  // A threshold of 0 or -2 falls back to 5 time-outs; 1 and 3 are used as given. For {1, 1} the
  // inner loop does not run at all.
  for (const auto& c : {Case{0, 5}, Case{-2, 5}, Case{1, 1}, Case{3, 3}}) {
    SCOPED_TRACE(c.configured);
    DataStore::sharedInstance()->commonParm()->setTimeoutRetryThreshold(c.configured);
    monitor->clearReqTimeoutCnt();
    auto parent = m->currentSession();
    for (int32_t i = 1; i < c.renewAfter; ++i) monitor->incReqTimeoutCnt();
    // One short of the threshold: no renewal, and the count holds every time-out so far.
    EXPECT_EQ(monitor->renewSession(), KynSessionMonitor::kRenewNone);
    EXPECT_EQ(monitor->reqTimeoutCnt(), c.renewAfter - 1);
    monitor->incReqTimeoutCnt();
    // Reaching the threshold resets the count to 0 and asks for a renewal, which makes a follower
    // of the current session.
    EXPECT_EQ(monitor->reqTimeoutCnt(), 0);
    EXPECT_EQ(monitor->renewSession(), KynSessionMonitor::kRenewAsked);
    const auto follower = parent->redirectSession();
    ASSERT_TRUE(follower);
    // Once the follower is current and its parent retired, the monitor watches how the renewal
    // fares.
    ASSERT_TRUE(pump([&] { return monitor->renewSession() == KynSessionMonitor::kRenewWatching; }));
    EXPECT_EQ(m->currentSession(), follower);
    EXPECT_TRUE(parent->isRetired());
    // Three good replies end the watch.
    for (int i = 0; i < 3; ++i) monitor->clearReqTimeoutCnt();
    EXPECT_EQ(monitor->renewSession(), KynSessionMonitor::kRenewNone);
  }
  // Four time-outs then a reply: the count starts again.
  DataStore::sharedInstance()->commonParm()->setTimeoutRetryThreshold(0);
  // Four time-outs stay under the fallback of 5, and one reply then resets the count.
  for (int i = 0; i < 4; ++i) monitor->incReqTimeoutCnt();
  monitor->clearReqTimeoutCnt();
  EXPECT_EQ(monitor->reqTimeoutCnt(), 0);
  EXPECT_EQ(monitor->renewSession(), KynSessionMonitor::kRenewNone);
}

TEST_F(KynSessionMonitorTest, HowARenewedSessionFaredIsReported) {
  auto m = open();
  auto monitor = KynSessionMonitor::instance();
  // With threshold 1, each time-out asks for a renewal.
  DataStore::sharedInstance()->commonParm()->setTimeoutRetryThreshold(1);
  // Counts one time-out and waits until the asked renewal is either being watched or over.
  auto renew = [&] {
    monitor->incReqTimeoutCnt();
    return pump([&] { return monitor->renewSession() != KynSessionMonitor::kRenewAsked; });
  };
  // Three good replies.
  ASSERT_TRUE(renew());
  for (int i = 0; i < 3; ++i) monitor->clearReqTimeoutCnt();
  // One good reply, then a time-out (which also asks for the next renewal).
  ASSERT_TRUE(renew());
  monitor->clearReqTimeoutCnt();
  monitor->incReqTimeoutCnt();
  ASSERT_TRUE(pump([&] { return monitor->renewSession() == KynSessionMonitor::kRenewWatching; }));
  // A time-out before any good reply.
  monitor->incReqTimeoutCnt();
  ASSERT_TRUE(pump([&] { return monitor->renewSession() == KynSessionMonitor::kRenewWatching; }));
  // The renewal cannot open.
  server->tcpListener(0).setRefusing(true);
  monitor->incReqTimeoutCnt();
  ASSERT_TRUE(pump([&] { return monitor->renewSession() == KynSessionMonitor::kRenewNone; }));
  // Trace of the five reports: three good replies give -10; one good reply then a time-out gives
  // -13, and that time-out asks for the third renewal; two time-outs before any good reply give
  // -12 each; the renewal that cannot open gives -11 with -1.
  EXPECT_EQ(reconnects(), (std::vector<std::pair<int32_t, std::string>>{{-10, "reConnect reqOk:3"},
                                                                        {-13, "reConnect reqOk:1"},
                                                                        {-12, "reConnect reqOk:0"},
                                                                        {-12, "reConnect reqOk:0"},
                                                                        {-11, "reConnect reqOk:-1"}}));
  EXPECT_EQ(m->sessions().size(), 1u) << "a failed renewal keeps the session it hangs on";
  EXPECT_EQ(m->state(), KynSessionMgr::kStateAvailable);
  // Only the first opening is reported as one; none of the renewals adds another.
  EXPECT_TRUE(reportsOf("kyn.internal.opensession").size() == 1) << "renewals are no openings";
}

}  // namespace

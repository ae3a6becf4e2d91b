// The background address race: when it is due, waiting for idle, the race itself and the time it
// stores.

#include <gtest/gtest.h>

#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/SessionMgr/KynSession.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"
#include "devserver/Fault.h"
#include "devserver/HttpServer.h"
#include "platform/foundation/Clock.h"

namespace {

using kyntest::SessionFixture;

class HorseRaceMgrTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    layer->account.reset();
  }

  static void rememberLatest(int32_t protocol, int32_t apn, std::optional<std::string> bssid, uint16_t port) {
    auto m = IPInfoModel::create("127.0.0.1", port, protocol, IPInfoModel::kTypeLatest);
    m->setApnUse(apn);
    m->setApnInfo(std::move(bssid));
    m->setSupportAPN(apn);
    CacheTable::sharedInstance()->setLatestAvailableIp(m);
    IPStrategyMgr::sharedInstance()->reset();
  }

  static double storedTime(const std::string& key) {
    return CacheTable::sharedInstance()->dataForKey(key).doubleValue();
  }
};

TEST_F(HorseRaceMgrTest, TheRaceIsDueOncePerIntervalAndNetwork) {
  platform::ManualClockScope clock;
  auto race = HorseRaceMgr::instance();
  // No latest address in the foreground lists and the manager not opening: never due.
  EXPECT_FALSE(race->shouldRunSession());
  clock->advanceSeconds(1000 * 3600);
  EXPECT_FALSE(race->shouldRunSession());
  EXPECT_TRUE(CacheTable::sharedInstance()->dataForKey("lastIpUpdateTime__1").isNull());

  // A network seen for the first time: the clock starts now.
  rememberLatest(0, 1, std::nullopt, tcp(0));
  EXPECT_EQ(race->getCheckSeconds(), 168 * 3600);
  EXPECT_FALSE(race->shouldRunSession());
  const double first = storedTime("lastIpUpdateTime__1");
  EXPECT_GT(first, 0);
  clock->advanceSeconds(168 * 3600 - 1);
  EXPECT_FALSE(race->shouldRunSession());
  clock->advanceSeconds(1);
  EXPECT_TRUE(race->shouldRunSession());
  EXPECT_EQ(storedTime("lastIpUpdateTime__1"), first) << "the due test stores nothing once a time is there";

  // Only HTTP has a latest address: every 6 hours.
  CacheTable::sharedInstance()->removeDataForKey(CacheTable::getLatestKey(0, 1));
  rememberLatest(1, 1, std::nullopt, http(0));
  EXPECT_TRUE(race->isLastIpException());
  EXPECT_EQ(race->getCheckSeconds(), 6 * 3600);
  DataStore::sharedInstance()->commonParm()->setNoneTcpLastInterval(2);
  EXPECT_EQ(race->getCheckSeconds(), 2 * 3600);

  // On Wi-Fi the time is kept per access point; without an access point there is no key.
  kyntest::useWifi("aa:bb:cc:dd:ee:ff");
  rememberLatest(0, 4, "aa:bb:cc:dd:ee:ff", tcp(0));
  EXPECT_FALSE(race->shouldRunSession());
  EXPECT_EQ(race->lastUpdateTimeKey(), "lastIpUpdateTime_aa:bb:cc:dd:ee:ff");
  kyntest::useWifi(std::nullopt);
  IPStrategyMgr::sharedInstance()->reset();
  IPStrategyMgr::backgroundInstance()->checkApnInfoAndIPList();
  EXPECT_EQ(race->lastUpdateTimeKey(), std::nullopt);
  // The strategy resets above resolve the service's names again on the DNS queue, which reports
  // to the fixture: let them end (their results come back on this loop) before the fixture goes.
  EXPECT_TRUE(platform::RunLoop::main()->runUntil(
      [] { return KynDNSMgr::sharedInstance()->opQueue()->operationCount() == 0; }));
}

TEST_F(HorseRaceMgrTest, TheRaceWaitsForIdleInFiveSecondSteps) {
  platform::ManualClockScope clock;
  rememberLatest(0, 1, std::nullopt, tcp(0));
  auto race = HorseRaceMgr::instance();
  race->shouldRunSession();  // the network is seen: its clock starts
  clock->advanceSeconds(168 * 3600);
  layer->pending = 1;
  race->setApplicationState(1);
  platform::RunLoop::main()->drain();
  EXPECT_TRUE(DataStore::sharedInstance()->isAppBackground());
  EXPECT_TRUE(race->idleCheckPending());
  EXPECT_TRUE(race->sessions().empty());
  clock->advanceSeconds(5);
  EXPECT_TRUE(race->idleCheckPending()) << "still a request waiting";
  // Back in the foreground the wait ends.
  race->setApplicationState(0);
  platform::RunLoop::main()->drain();
  EXPECT_FALSE(race->idleCheckPending());
  EXPECT_FALSE(DataStore::sharedInstance()->isAppBackground());
  // In the background again; the request is gone by the next check.
  race->setApplicationState(1);
  platform::RunLoop::main()->drain();
  ASSERT_TRUE(race->idleCheckPending());
  layer->pending = 0;
  race->setTransCnt(1);
  clock->advanceSeconds(5);
  EXPECT_TRUE(race->sessions().empty()) << "a transfer is marked as running";
  race->setTransCnt(0);
  clock->advanceSeconds(5);
  EXPECT_FALSE(race->sessions().empty());
  EXPECT_FALSE(race->idleCheckPending());
}

TEST_F(HorseRaceMgrTest, EachTransportsFirstSuccessBecomesItsLatestAddress) {
  server->httpListener(0).failAllConnections(Fault::delayBy(std::chrono::milliseconds(200)));
  auto race = HorseRaceMgr::instance();
  race->start();
  // Two TCP and two HTTP attempts: each transport has one address that speaks it.
  ASSERT_EQ(race->sessions().size(), 4u);
  ASSERT_TRUE(pump([&] { return race->haveSucc(); }));
  // The TCP success cancelled the TCP attempts; the HTTP ones run on, and the time waits for them.
  for (const auto& s : race->sessions()) EXPECT_EQ(s->ipModel()->protocol(), 1);
  EXPECT_FALSE(race->sessions().empty());
  EXPECT_TRUE(CacheTable::sharedInstance()->dataForKey("lastIpUpdateTime__1").isNull());
  ASSERT_TRUE(pump([&] { return race->sessions().empty(); }));
  EXPECT_GT(storedTime("lastIpUpdateTime__1"), 0);
  auto tcpLatest = std::dynamic_pointer_cast<IPInfoModel>(CacheTable::sharedInstance()->getLatestAvailableIp(0, 1, {}));
  auto httpLatest =
      std::dynamic_pointer_cast<IPInfoModel>(CacheTable::sharedInstance()->getLatestAvailableIp(1, 1, {}));
  ASSERT_TRUE(tcpLatest);
  ASSERT_TRUE(httpLatest);
  EXPECT_EQ(tcpLatest->port(), tcp(0));
  EXPECT_EQ(httpLatest->port(), http(0));
  EXPECT_EQ(KynSessionMgr::instance()->state(), KynSessionMgr::kStateNone)
      << "the race leaves the long connection alone";
}

// The first address answers every handshake under a key nobody holds: the race goes on with the
// next one at once, without waiting for the handshake timer (the clock stands still).
TEST_F(HorseRaceMgrTest, AnAddressWhoseAnswersNeverOpenDoesNotHoldTheRace) {
  platform::ManualClockScope clock;
  KynDevServer::Options options;
  options.tcpPorts = {0};
  options.httpPorts = {};
  KynDevServer foreign("foreign", options);
  ASSERT_TRUE(foreign.start());
  foreign.misbehaveOn("kyn.handshake", KynDevMisbehaviour::otherMode(kKynEncB2, platform::Data(16, 0x77)), -1);
  storeCandidates({foreign.port(), tcp(0)});
  CacheTable::sharedInstance()->setTCPParallelConnCount(1);
  auto race = HorseRaceMgr::instance();
  race->start();
  ASSERT_TRUE(pump([&] { return race->haveSucc(); }));
  auto tcpLatest = std::dynamic_pointer_cast<IPInfoModel>(CacheTable::sharedInstance()->getLatestAvailableIp(0, 1, {}));
  ASSERT_TRUE(tcpLatest);
  EXPECT_EQ(tcpLatest->port(), tcp(0));
  EXPECT_GE(foreign.requests().size(), 1u);
  race->stop();
  foreign.stop();
}

TEST_F(HorseRaceMgrTest, ARaceWithoutSuccessStoresNoTime) {
  server->tcpListener(0).setRefusing(true);
  server->httpListener(0).setRefusing(true);
  auto race = HorseRaceMgr::instance();
  race->start();
  ASSERT_TRUE(pump([&] { return race->sessions().empty(); }));
  EXPECT_FALSE(race->haveSucc());
  EXPECT_TRUE(CacheTable::sharedInstance()->dataForKey("lastIpUpdateTime__1").isNull());
  // Without network nothing starts.
  kyntest::useNoNetwork();
  race->start();
  EXPECT_TRUE(race->sessions().empty());
}

TEST_F(HorseRaceMgrTest, ANetworkChangeStopsARunningRace) {
  server->misbehaveOn("kyn.handshake", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::Silence), -1);
  auto m = KynSessionMgr::instance();  // its watcher announces the changes
  auto race = HorseRaceMgr::instance();
  race->start();
  ASSERT_FALSE(race->sessions().empty());
  kyntest::useNoNetwork();
  ASSERT_TRUE(pump([&] { return race->sessions().empty(); }));
  EXPECT_FALSE(race->haveSucc());
}

}  // namespace

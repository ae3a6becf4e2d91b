/*
 * Checks how the SDK routes one event under each report strategy, given the network status and
 * smart-reporting setting chosen by setStrategy: sent at once, stored for later, or dropped. route
 * runs routeEvent on the facade's task queue and waits for idle, so the server's posts and the
 * store's count can be checked right after. The statistics server starts for every test in SetUp.
 */
#include "EVRTestSupport.h"
#include "analytics/EVRCustomEvent.h"
#include "analytics/EVRDataConfigHolder.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using evrtest::EVRTest;
using platform::Value;
using Status = platform::Reachability::Status;

class EVRStrategyTest : public EVRTest {
 protected:
  void SetUp() override {
    EVRTest::SetUp();
    startServer();
  }

  // Routes one custom event on the facade's task queue, as every reported event is.
  void route(const std::string& id) {
    auto instance = EVR::getInstance();
    auto event = std::make_shared<EVRCustomEvent>();
    event->setEventID(id);
    EVRWork::async(instance->getTaskQueue(), [instance, event] { instance->routeEvent(event); });
    ASSERT_TRUE(idle());
  }
  // Smart reporting defaults to on. Tests pass false where it would otherwise decide instead of
  // the strategy.
  void setStrategy(int32_t strategy, Status status, bool smart = true) {
    EVRConfig::getInstance().setReportStrategy(strategy);
    EVRConfig::getInstance().setSmartReporting(smart);
    platform::Reachability::setNetworkStatus(status);
  }
  std::vector<std::string> sentIds() const {
    std::vector<std::string> ids;
    for (const Value& e : server->events()) ids.push_back(e["ei"].string());
    return ids;
  }
  using Ids = std::vector<std::string>;
};

TEST_F(EVRStrategyTest, WithoutNetworkEveryStrategyButSevenStores) {
  evrtest::LogCapture log;
  // Strategies 1 to 6 each store their event when there is no network and log once, giving six
  // rows, six log lines and no post.
  for (int32_t strategy : {1, 2, 3, 4, 5, 6}) {
    setStrategy(strategy, Status::NotReachable);
    route("s" + std::to_string(strategy));
  }
  EXPECT_EQ(stored(), 6u);
  EXPECT_EQ(log.count("Store event since no active network."), 6u);
  EXPECT_EQ(server->postCount(), 0u);
}

TEST_F(EVRStrategyTest, SmartReportingOnWiFiSendsAtOnceOrFlushesWithTheStoredOnes) {
  setStrategy(3, Status::ReachableViaWiFi);
  route("alone");
  EXPECT_EQ(sentIds(), (Ids{"alone"}));
  EXPECT_EQ(server->batches().size(), 1u);

  // On cellular, smart reporting does not send, so kept is stored. The next WiFi event is posted
  // together with it as a second batch.
  setStrategy(3, Status::ReachableViaWWAN);
  route("kept");
  EXPECT_EQ(stored(), 1u);
  setStrategy(3, Status::ReachableViaWiFi);
  route("with");
  EXPECT_EQ(sentIds(), (Ids{"alone", "kept", "with"}));
  EXPECT_EQ(server->batches().size(), 2u);  // the stored one and the new one in one batch
  EXPECT_EQ(stored(), 0u);
}

TEST_F(EVRStrategyTest, SendNowStoresWhatFailsToGo) {
  setStrategy(1, Status::ReachableViaWWAN);
  // With a 500 reply, the send-now strategy keeps the event stored. The next successful send takes
  // it along with the new one.
  server->setReplyStatus(500);
  route("later");
  EXPECT_EQ(stored(), 1u);
  server->setReplyStatus(200);
  route("now");
  EXPECT_EQ(sentIds(), (Ids{"later", "now"}));
  EXPECT_EQ(stored(), 0u);
}

TEST_F(EVRStrategyTest, StrategySevenSendsAloneOnlyOverWiFiAndNeverStores) {
  evrtest::LogCapture log;
  EVRConfig::getInstance().setDebugEnable(true);
  setStrategy(7, Status::ReachableViaWWAN);
  route("cellular");
  EXPECT_TRUE(log.contains("Disard event since no active wifi network."));
  setStrategy(7, Status::ReachableViaWiFi);
  route("wifi");
  // A failed send under strategy 7 is neither retried nor stored, so only wifi reaches the server
  // and no row remains.
  server->setReplyStatus(500);
  route("failing");
  EXPECT_EQ(sentIds(), (Ids{"wifi"}));
  EXPECT_EQ(stored(), 0u);
}

TEST_F(EVRStrategyTest, StrategyTwoUploadsOnceTheBatchIsFull) {
  // With a minimum batch of 3, a and b only wait. c fills the batch, and all three go in one
  // upload.
  EVRConfig::getInstance().setMinBatchReportCount(3);
  setStrategy(2, Status::ReachableViaWWAN);
  route("a");
  route("b");
  EXPECT_EQ(server->postCount(), 0u);
  route("c");
  EXPECT_EQ(sentIds(), (Ids{"a", "b", "c"}));
  EXPECT_EQ(stored(), 0u);
}

TEST_F(EVRStrategyTest, StrategyFourSendsOnWiFiAndStoresOtherwise) {
  // Smart reporting is off, so strategy 4 alone decides: the event is stored on cellular and sent
  // with the stored one on WiFi.
  setStrategy(4, Status::ReachableViaWWAN, false);
  route("cell");
  EXPECT_EQ(stored(), 1u);
  setStrategy(4, Status::ReachableViaWiFi, false);
  route("wifi");
  EXPECT_EQ(sentIds(), (Ids{"cell", "wifi"}));
}

TEST_F(EVRStrategyTest, StrategyFiveSendsAllOncePerPeriodOnTheClock) {
  platform::ManualClockScope clock;
  setStrategy(5, Status::ReachableViaWWAN);
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  route("first");  // only records the time
  EXPECT_EQ(defaults.integerForKey(EVR::kDataSentTimestampKey), 1767225600);
  // 1439 minutes after the first event is one minute short of the 1440-minute period, so second is
  // held. At 1440 minutes, third sends all three and the stored time moves forward by exactly
  // 86400 seconds.
  clock->advanceSeconds(1439 * 60);
  route("second");
  EXPECT_EQ(server->postCount(), 0u);
  clock->advanceSeconds(60);
  route("third");
  EXPECT_EQ(sentIds(), (Ids{"first", "second", "third"}));
  EXPECT_EQ(defaults.integerForKey(EVR::kDataSentTimestampKey), 1767225600 + 1440 * 60);
  // A minute into the new period, fourth is stored again.
  clock->advanceSeconds(60);
  route("fourth");
  EXPECT_EQ(stored(), 1u);
}

TEST_F(EVRStrategyTest, StrategySixLeavesOnlyThroughAnotherTrigger) {
  setStrategy(6, Status::ReachableViaWWAN);
  route("a");
  route("b");
  EXPECT_EQ(server->postCount(), 0u);
  // Strategy 6 never posts by itself. Committing the cache is what uploads a and b.
  EVR::commitCachedStats(-1);
  ASSERT_TRUE(idle());
  EXPECT_EQ(sentIds(), (Ids{"a", "b"}));
}

TEST_F(EVRStrategyTest, UnknownStrategyDropsWithItsNumber) {
  evrtest::LogCapture log;
  setStrategy(9, Status::ReachableViaWWAN);
  // A strategy outside 1 to 7 logs its number and neither stores nor sends.
  route("lost");
  EXPECT_TRUE(log.contains("Not supported report strategy:9"));
  EXPECT_EQ(stored(), 0u);
  EXPECT_EQ(server->postCount(), 0u);
}

TEST_F(EVRStrategyTest, StatisticsOffDropsQueuedEvents) {
  setStrategy(6, Status::ReachableViaWWAN);
  // With statistics off, even the store-only strategy keeps nothing.
  EVRConfig::getInstance().setStatEnable(false);
  route("off");
  EXPECT_EQ(stored(), 0u);
}

// The server steers the strategy through the online configuration of its replies, which also
// survives a restart.
TEST_F(EVRStrategyTest, ServerConfigurationChangesTheStrategyAndPersists) {
  setStrategy(1, Status::ReachableViaWWAN);
  Value sdk = Value::emptyDictionary();
  sdk.set("rs", 6);
  // The reply carries an SDK configuration with strategy 6 at version 3. So a is sent under
  // strategy 1, its reply switches the strategy to 6, and b is stored.
  server->setSdkConfig(sdk, 3);
  route("a");
  EXPECT_EQ(EVRConfig::getInstance().reportStrategy(), 6);
  route("b");
  EXPECT_EQ(stored(), 1u);

  // Next process: the app sets strategy 1 before start, the stored configuration wins.
  ASSERT_TRUE(idle());
  std::string url = *EVRConfig::getInstance().statReportURL();
  // The reset stands in for a new process. The URL is read first so it can be set again, and the
  // app's strategy 1 is set before start to show the stored version-3 configuration overriding it.
  EVR::resetForTesting();
  EVRCrashReporter::setSharedReporter(crashReporter);
  EVRConfig::getInstance().setStatReportURL(url);
  EVRConfig::getInstance().setReportStrategy(1);
  EVR::getInstance();
  EXPECT_EQ(EVRConfig::getInstance().reportStrategy(), 6);
  EXPECT_EQ(EVRDataConfigHolder::getInstance()->getConfig(1)->version(), 3u);
}

}  // namespace

/*
 * Tests the AnalyticsInterface facade end to end against the fixture's fake server. It covers
 * enabling analytics, the strategy and user-info requests that follow, the crash statistics sent
 * on a relaunch, the model setters and the foreground and background timers. Each test drives
 * asynchronous work by pumping the main loop until the network queue and background work are idle,
 * so checks made after settled() see stored results. Tests that relaunch call resetForTesting,
 * then point the upload URL at the fake server again before enabling.
 */
#include <gtest/gtest.h>

#include "crashreport/core/AnaBackgroundWork.h"
#include "crashreport/core/Analytics.h"
#include "crashreport/core/AnalyticsInterface.h"
#include "crashreport/crash/AnalyticsCrashModule.h"
#include "crashreport/crash/CrashHandler.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/network/AnaNetWorkHandlerQueue.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/persist/AnalyticsPersistObjectRegister.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/strategy/AnalyticsStrategyQueryHandler.h"
#include "crashreport/tests/CrashReportFixture.h"
#include "crashreport/userinfo/AnaUserInfoUploadHandler.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using namespace std::chrono_literals;

class FacadeTest : public CrashReportTest {
 protected:
  // Pumps the main loop until the network operation queue is empty and background work reports
  // idle without waiting (0ms). It returns pumpUntil's result, which callers ASSERT on.
  bool settled() {
    return pumpUntil([] {
      return AnaNetWorkHandlerQueue::sharedInstance().operationCount() == 0 && AnaBackgroundWork::waitForIdle(0ms);
    });
  }
  // Turns a user-info value's raw bytes into a string, so counter values such as "2" compare as
  // text.
  std::string valueText(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }
};

}  // namespace

TEST_F(FacadeTest, EnablingRunsTheStrategyQueryUserInfoAndCrashStrategyQuery) {
  EXPECT_FALSE(AnalyticsInterface::enableCrashReport(true));  // not enabled yet
  ASSERT_TRUE(AnalyticsInterface::enableAnalytics(std::nullopt, std::nullopt));
  // enableAnalytics succeeds only on its first call here, so this call with user id "42" is
  // refused and the model keeps the default xua "10000".
  EXPECT_FALSE(AnalyticsInterface::enableAnalytics(std::string("42"), std::nullopt));
  auto model = AnaModel::getDefualtAnaModel();
  EXPECT_EQ(model->xua(), "10000");

  // Waits for the first command 202 request and then for all queued work. Only then are status 3,
  // the crash module switch and the uploaded flag checked.
  ASSERT_TRUE(server->waitForCommand(202, 1, 10s));
  ASSERT_TRUE(settled());
  EXPECT_EQ(AnalyticsInterface::getSDKStatus(), 3);
  auto crashModule = AnalyticsCrashModule::sharedInstance();
  EXPECT_TRUE(crashModule->isEnabled());
  EXPECT_TRUE(AnaUserInfoUploadHandler::uploaded());

  // The user info: the device id stands in for the GUID; no crash, so no statistics.
  auto infos = server->requestsWithCommand(110);
  ASSERT_EQ(infos.size(), 1u);
  ASSERT_TRUE(infos[0].userInfo);
  EXPECT_EQ(infos[0].userInfo->guid, model->getOpenUdid());
  EXPECT_EQ(infos[0].userInfo->processName, model->executeable().value_or(""));
  EXPECT_EQ(infos[0].userInfo->imei, "");
  EXPECT_TRUE(infos[0].userInfo->valueMap.empty());
  EXPECT_EQ(infos[0].package.encryType, 1);
  EXPECT_EQ(infos[0].package.zipType, 2);

  // The strategy is stored once; the refresh timer runs on the main loop.
  EXPECT_EQ(AnaSqlitePersistHandler::getDefaultHandler()->getObjectCountOfType(200), 1);
  // The refresh interval is 21600 seconds, that is 6 hours.
  auto timer = AnalyticsStrategyQueryHandler::sharedInstance()->refreshTimer();
  ASSERT_TRUE(timer);
  EXPECT_EQ(timer->interval(), platform::seconds(21600));

  // A second strategy reply does not send the user info again.
  AnalyticsStrategyQueryHandler::sharedInstance()->startStrategyQuery();
  ASSERT_TRUE(server->waitForCommand(200, 2, 10s));
  ASSERT_TRUE(settled());
  EXPECT_EQ(server->requestsWithCommand(110).size(), 1u);

  // The facade's switch.
  EXPECT_FALSE(AnalyticsInterface::enableCrashReport(true));
  EXPECT_TRUE(AnalyticsInterface::enableCrashReport(false));
  EXPECT_FALSE(crashModule->isEnabled());
  EXPECT_FALSE(AnalyticsInterface::enableCrashReport(false));
}

TEST_F(FacadeTest, AfterACrashTheQueryRunsAtOnceAndTheUserInfoCarriesTheStatistics) {
  // A first run stores a strategy and the version hash.
  ASSERT_TRUE(AnalyticsInterface::enableAnalytics(std::nullopt, std::nullopt));
  ASSERT_TRUE(server->waitForCommand(110, 1, 10s));
  ASSERT_TRUE(settled());
  auto crash = CrashHandler::sharedInstance();
  // Seeds the counters and the need-report mark that the next launch reads. CrashCount 2 and
  // UploadTimes 1 come back in the user info as the texts "2" and "1".
  crash->addToCounter(CrashHandler::Counter::CrashCount, 2);
  crash->addToCounter(CrashHandler::Counter::UploadTimes, 1);
  crash->persistLastCrashNeedReport(true);

  // The next launch, with a stored strategy and a 30-second delay: the crash makes the query
  // start at once.
  AnalyticsInterface::resetForTesting();
  AnalyticsSettings::setDefaultUploadURL(server->uploadURL());
  AnalyticsInterface::setSynchServerTimerDelay(30);
  ASSERT_TRUE(AnalyticsInterface::enableAnalytics(std::string("123456"), std::nullopt));
  ASSERT_TRUE(server->waitForCommand(110, 2, 10s));
  ASSERT_TRUE(settled());
  auto info = server->requestsWithCommand(110).back();
  EXPECT_EQ(info.package.xua, "123456");
  std::vector<std::string> keys;
  // The expected list is in ascending key order, matching the order in which the map yields its
  // keys.
  for (const auto& [key, value] : info.userInfo->valueMap) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"CrashCount", "HandlerCount", "HandlerFailCount", "StartCount",
                                            "UploadSuccessTimes", "UploadSucessCount", "UploadTimes"}));
  EXPECT_EQ(valueText(info.userInfo->valueMap["CrashCount"]), "2");
  EXPECT_EQ(valueText(info.userInfo->valueMap["UploadTimes"]), "1");
  // StartCount is 2 because the relaunch is the second model start in this test.
  EXPECT_EQ(valueText(info.userInfo->valueMap["StartCount"]), "2");
  // The mark is read once per process.
  EXPECT_FALSE(platform::UserDefaults::standardUserDefaults().boolForKey(CrashHandler::kLastCrashReportedKey));
}

TEST_F(FacadeTest, StoredStrategyDelaysTheFirstQueryAndEnablesModulesEarly) {
  ASSERT_TRUE(AnalyticsInterface::enableAnalytics(std::nullopt, std::nullopt));
  ASSERT_TRUE(server->waitForCommand(110, 1, 10s));
  ASSERT_TRUE(settled());
  size_t queries = server->requestsWithCommand(200).size();

  AnalyticsInterface::resetForTesting();
  AnalyticsSettings::setDefaultUploadURL(server->uploadURL());
  // The manual clock is installed before enabling, so the delay timer is scheduled on it and only
  // advanceSeconds moves it.
  platform::ManualClockScope clock;
  AnalyticsInterface::setSynchServerTimerDelay(30);
  ASSERT_TRUE(AnalyticsInterface::enableAnalytics(std::nullopt, std::nullopt));
  // Status 2 here, not 3: with a stored strategy, the crash module is on before any query reply
  // arrives.
  ASSERT_TRUE(pumpUntil([] { return AnalyticsInterface::getSDKStatus() == 2; }));
  ASSERT_TRUE(pumpUntil([] { return AnalyticsStrategyQueryHandler::sharedInstance()->refreshTimer() != nullptr; }));
  EXPECT_TRUE(AnalyticsCrashModule::sharedInstance()->isEnabled());  // from the stored strategy
  // At 29 seconds no new command 200 request has gone out; the 30th second fires the delayed
  // query.
  clock->advanceSeconds(29);
  EXPECT_EQ(server->requestsWithCommand(200).size(), queries);
  clock->advanceSeconds(1);
  ASSERT_TRUE(server->waitForCommand(200, queries + 1, 10s));
}

TEST_F(FacadeTest, SettersFillTheModel) {
  auto model = AnaModel::getDefualtAnaModel();
  // Empty or missing values leave defaults. An empty user id keeps "10000", and a missing app key,
  // missing channel or empty gateway IP all give "unknown". setBundleId fills both appId and
  // bundleId.
  AnalyticsInterface::setUserId(std::string(""));
  EXPECT_EQ(model->xua(), "10000");
  AnalyticsInterface::setAppKey(std::nullopt);
  EXPECT_EQ(model->appId(), "unknown");
  AnalyticsInterface::setGUID(std::string("g-1"));
  EXPECT_EQ(model->guid(), "g-1");
  AnalyticsInterface::setAppId(std::string(""));
  EXPECT_FALSE(model->reserved());
  AnalyticsInterface::setBundleId(std::string("com.example"));
  EXPECT_EQ(model->appId(), "com.example");
  EXPECT_EQ(model->bundleId(), "com.example");
  AnalyticsInterface::setGatewayIp(std::string(""));
  EXPECT_EQ(model->gatewayIP(), "unknown");
  AnalyticsInterface::setChannelId(std::nullopt);
  EXPECT_EQ(model->channel_id(), "unknown");
  EXPECT_FALSE(AnalyticsInterface::enableSpeedTrack(true));
  EXPECT_FALSE(AnalyticsInterface::registAnaUploadConfirmer(nullptr));  // work type 0 only
}

TEST_F(FacadeTest, LifeCycleAddsForegroundAndBackgroundTime) {
  platform::ManualClockScope clock;
  auto core = Analytics::getDefualtAnalytics();
  // registObserver subscribes the core to the notification center; the posts below then drive it
  // on the manual clock.
  core->registObserver();
  auto model = AnaModel::getDefualtAnaModel();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.postNotificationName(Analytics::kDidBecomeActiveNotification);
  clock->advanceSeconds(10);
  center.postNotificationName(Analytics::kDidEnterBackgroundNotification);
  clock->advanceSeconds(4);
  center.postNotificationName(Analytics::kDidBecomeActiveNotification);
  // 10 seconds active and then 4 in background give 10000 and 4000 milliseconds. The last record
  // time equals the resume time of the second activation.
  EXPECT_EQ(model->appAvaTime(), 10000);
  EXPECT_EQ(model->appUseTime(), 4000);
  EXPECT_EQ(model->lastRecordTime(), core->resumeTime());
  // Lets background work started by the notifications finish before the fixture tears down.
  AnaBackgroundWork::waitForIdle();
}

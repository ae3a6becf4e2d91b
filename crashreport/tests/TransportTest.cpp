/*
 * Drives the strategy query through the network path against the fixture's local test server. It
 * covers request contents, reply handling, the reply size cap, time-outs, watchdog and retry
 * timing under a manual clock, handler priorities, redirects, reply keys and unknown handler keys.
 * The fixture registers AnaLocalStrategy as response type 300 and routes AnaNetFlowRecorder's
 * traffic reports into Reports, so tests can check each exchange's address and end status. After
 * handlersDone, core->status() is 3 for a query that succeeded and 4 for one that failed.
 */
#include <gtest/gtest.h>

#include "crashreport/core/AnaProtocolDataRegister.h"
#include "crashreport/core/Analytics.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/network/AnaNetFlowRecorder.h"
#include "crashreport/network/AnaNetWorkHandlerQueue.h"
#include "crashreport/network/CommunicateInterface.h"
#include "crashreport/protocol/AnaRequestDataPackage.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/strategy/AnalyticsStrategyQueryHandler.h"
#include "crashreport/tests/CrashReportFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"

namespace {

using namespace std::chrono_literals;

// Records the traffic reports of the exchanges.
struct Reports : AnaCommunicationNetFlowDelegate {
  // Guards seen, since reports may arrive on a thread other than the test's.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> seen;  // address, status
  void onNetFlowHappened(const std::string& url, const std::string& status, int32_t, bool, int32_t, int32_t,
                         double) override {
    std::lock_guard lock(mutex);
    seen.emplace_back(url, status);
  }
  // Returns a copy taken under the lock, so callers can compare it without holding the mutex.
  std::vector<std::pair<std::string, std::string>> all() {
    std::lock_guard lock(mutex);
    return seen;
  }
};

class TransportTest : public CrashReportTest {
 protected:
  void SetUp() override {
    CrashReportTest::SetUp();
    // Type 300 is registered so a query reply can be decoded into a local strategy.
    AnaProtocolDataRegister::sharedInstance().registResponseObjectType<AnaLocalStrategy>(300);
    core = Analytics::getDefualtAnalytics();
    reports = std::make_shared<Reports>();
    auto recorder = AnaNetFlowRecorder::sharedInstance();
    recorder->enable(true);
    recorder->setOtherNotifier(reports);
  }
  void query() { AnalyticsStrategyQueryHandler::sharedInstance()->startStrategyQuery(); }
  // Waits (real time) until the handler queue has no handler left.
  bool handlersDone(std::chrono::milliseconds limit = 10s) {
    // The queue's count reaches zero only when every handler has finished, including its retries.
    return pumpUntil([] { return AnaNetWorkHandlerQueue::sharedInstance().operationCount() == 0; }, limit);
  }
  std::shared_ptr<Analytics> core;
  std::shared_ptr<Reports> reports;
};

}  // namespace

TEST_F(TransportTest, QueryReachesTheServerAndItsReplyGoesLive) {
  server->setGateway("10.9.8.7");
  // The server reports a time one hour ahead of the wall clock, so the model's serverTimeDelta
  // should come out near 3600 seconds (±2).
  server->setServerTime(static_cast<int64_t>(platform::Clock::wallTime() * 1000) + 3'600'000);
  query();
  ASSERT_TRUE(server->waitForCommand(200, 1, 5s));
  ASSERT_TRUE(handlersDone());
  auto request = server->requestsWithCommand(200).at(0);
  EXPECT_EQ(request.servant, "upload");
  EXPECT_EQ(request.function, "access");
  EXPECT_EQ(request.package.platformId, 2);
  EXPECT_EQ(request.package.sdkId, "corvane.lumo.analytics");
  EXPECT_EQ(request.package.sdkVersion, "1.6.2");
  EXPECT_EQ(request.package.xua, "10000");
  // A query sends an empty body with encryption type 0 and zip type 0.
  EXPECT_TRUE(request.package.sBuffer.empty());
  EXPECT_EQ(request.package.encryType, 0);
  EXPECT_EQ(request.package.zipType, 0);
  EXPECT_EQ(core->status(), 3);
  // The reply's strategy has gone into use: its URL and module 3 come from the server.
  EXPECT_EQ(core->localStrategy()->url(), server->uploadURL());
  EXPECT_TRUE(core->localStrategy()->isModuleEnabled(3));
  auto model = AnaModel::getDefualtAnaModel();
  EXPECT_EQ(model->gatewayIP(), "10.9.8.7");
  EXPECT_NEAR(static_cast<double>(model->serverTimeDelta()), 3600, 2);
  // Exactly one exchange, which ended with "FINISH".
  EXPECT_EQ(reports->all(), (std::vector<std::pair<std::string, std::string>>{{server->uploadURL(), "FINISH"}}));
}

TEST_F(TransportTest, ResultCodesAndErrorPagesAreNotTransportSuccesses) {
  LogCapture log;
  server->setResult(1);
  query();
  ASSERT_TRUE(handlersDone());
  EXPECT_TRUE(log.contains("ERROR: AnalyticsStrategyQueryHandler failed with  error result code"));
  // A nonzero result code is logged but leaves the status at neither success (3) nor failure (4).
  EXPECT_NE(core->status(), 3);
  EXPECT_NE(core->status(), 4);

  // An HTTP error page is unwrapped like any reply and fails there (code 7, not retried).
  server->setResult(0);
  server->failNextPosts(1, 500);
  query();
  ASSERT_TRUE(handlersDone());
  EXPECT_EQ(core->status(), 4);
  // Two posts in total, one per query, so the 500 page was not retried.
  EXPECT_EQ(server->postCount(), 2u);
  EXPECT_TRUE(log.contains("error decode rsp packet"));
}

// A reply body beyond the cap is given up while it arrives, whatever it would say of itself.
TEST_F(TransportTest, AnOversizedReplyIsRefused) {
  LogCapture log;
  // One byte over the cap is refused while the body is still arriving.
  server->setRawReply(platform::Data(CommunicateInterface::kMaxReplyBytes + 1, 0x41));
  query();
  ASSERT_TRUE(handlersDone());
  EXPECT_TRUE(log.contains("ERROR: response data is larger than"));
  EXPECT_NE(core->status(), 3);
  // A reply at the cap is read (and fails as the garbage it is, not for its size).
  LogCapture atCap;
  // Exactly kMaxReplyBytes passes the size check and fails only when decoded.
  server->setRawReply(platform::Data(CommunicateInterface::kMaxReplyBytes, 0x41));
  query();
  ASSERT_TRUE(handlersDone());
  EXPECT_FALSE(atCap.contains("ERROR: response data is larger than"));
  EXPECT_TRUE(atCap.contains("error decode rsp packet"));
}

// The platform's time-out is one second past the watchdog's silence allowance (1.5 times the given one).
TEST_F(TransportTest, ThePlatformTimeOutIsTheAllowancePlusOne) {
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  auto engine = std::make_shared<CommunicateInterface>(server->uploadURL(), "detail", "upload", "access", 2, 1,
                                                       std::nullopt, std::nullopt);
  auto delegate = std::make_shared<AnaCommunicationRequestDelegate>();
  auto request = NSRequestPackage::initWithData("a", "1", "s", "v", 200, nullptr);
  engine->communicateWithSeverAsync(request, delegate, 30);
  // 30 × 1.5 = 45 seconds of silence allowed by the watchdog; the platform time-out is one more,
  // 46.
  EXPECT_EQ(engine->nDoTimeOut(), 45);
  EXPECT_EQ(engine->requestTimeout(), 46);
}

// The order's priority sets the handler's queue and thread priorities.
TEST_F(TransportTest, OrderPrioritiesBecomeQueueAndThreadPriorities) {
  AnaModel::getDefualtAnaModel()->setOsVer(std::string("6.1.0"));
  AnalyticsStrategyQueryHandler::sharedInstance();  // registers its handler class
  auto& queue = AnaNetWorkHandlerQueue::sharedInstance();
  // Dropping the posts keeps each handler pending, so its priorities can be read before
  // cancelling.
  server->dropNextPosts(3);
  const std::tuple<int32_t, int, double> cases[] = {
      {0, platform::Operation::Low, 0.1}, {1, platform::Operation::Normal, 0.8}, {2, platform::Operation::High, 1.0}};
  for (const auto& [priority, queuePriority, threadPriority] : cases) {
    auto order = AnaRequestDataPackage::initWithRequestPackage(
        NSRequestPackage::initWithData("a", "1", "s", "v", 200, nullptr), priority,
        AnalyticsStrategyQueryHandler::kHandlerKey, server->uploadURL());
    auto handler = queue.addRequest(order);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->queuePriority(), queuePriority) << priority;
    EXPECT_DOUBLE_EQ(handler->threadPriority(), threadPriority) << priority;
  }
  // Cancelling the pending handlers lets handlersDone find the queue empty.
  queue.cancelAllOperations();
  ASSERT_TRUE(handlersDone());
}

TEST_F(TransportTest, WatchdogAbandonsASilentServerAndTheRetrySucceeds) {
  platform::ManualClockScope clock;
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  server->dropNextPosts(1);
  query();
  ASSERT_TRUE(server->waitForPosts(1, 5s));
  // Wi-Fi: 30 s allowance, 1.5 times before any reply: abandoned at the 46th silent second.
  clock->advanceSeconds(45);
  // At 45 seconds the watchdog has not fired, so there is no report yet.
  EXPECT_TRUE(reports->all().empty());
  clock->advanceSeconds(1);
  ASSERT_TRUE(pumpUntil([&] { return !reports->all().empty(); }));
  EXPECT_EQ(reports->all()[0].second, "TIMEOUT");
  // The retry waits 30 s.
  clock->advanceSeconds(29);
  // At 29 seconds after the time-out, the retry has not posted.
  EXPECT_EQ(server->postCount(), 1u);
  clock->advanceSeconds(1);
  ASSERT_TRUE(server->waitForPosts(2, 5s));
  ASSERT_TRUE(handlersDone());
  // The retried post got a reply, so the query succeeds even though the first attempt timed out.
  EXPECT_EQ(core->status(), 3);
  EXPECT_EQ(reports->all().back().second, "FINISH");
}

TEST_F(TransportTest, WithoutNetworkFourAttemptsThenFailure) {
  platform::ManualClockScope clock;
  // With no network, each attempt fails at once without posting.
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  LogCapture log;
  AnalyticsStrategyQueryHandler::sharedInstance();  // registers the handler class
  auto order =
      AnaRequestDataPackage::initWithRequestPackage(NSRequestPackage::initWithData("a", "1", "s", "v", 200, nullptr), 2,
                                                    AnalyticsStrategyQueryHandler::kHandlerKey, server->uploadURL());
  order->needRetry = true;
  auto handler = AnaNetWorkHandlerQueue::sharedInstance().addRequest(order);
  ASSERT_TRUE(handler);
  // The first attempt fails at once; the retries wait 30, 60 and 120 seconds.
  int32_t attempt = 1;
  for (double wait : {30.0, 60.0, 120.0}) {
    // Waits in real time until the handler has counted this attempt. Advancing to one second short
    // of the wait then shows the retry has not started early. The waits double: 30, 60, 120.
    ASSERT_TRUE(pumpUntil([&] { return handler->currentRetryCount() == attempt; }));
    clock->advanceSeconds(wait - 1);
    EXPECT_EQ(handler->currentRetryCount(), attempt);
    clock->advanceSeconds(1);
    attempt++;
  }
  ASSERT_TRUE(handlersDone());
  EXPECT_EQ(core->status(), 4);
  EXPECT_EQ(server->postCount(), 0u);
  // After the fourth failed attempt the handler gives up with status 4, having posted nothing.
  EXPECT_TRUE(log.contains("ERROR: AnalyticsStrategyQueryHandler failed with eror error network not avaliable"));
}

TEST_F(TransportTest, RedirectsAreFollowedOnlyToUploadHosts) {
  CrashReportServer other("other");
  ASSERT_TRUE(other.start());
  // The first server answers with a redirect to the second server's upload URL, which is an
  // allowed upload host.
  server->setRedirect(other.uploadURL());
  query();
  ASSERT_TRUE(handlersDone());
  ASSERT_EQ(other.requestsWithCommand(200).size(), 1u);  // the same bytes, re-posted
  EXPECT_EQ(core->status(), 3);
  EXPECT_EQ(reports->all().back(), std::make_pair(other.uploadURL(), std::string("FINISH")));
  // A fresh strategy drops the URL taken from the other server's reply, so the next query goes to
  // the first server.
  core->setLocalStrategy(std::make_shared<AnaLocalStrategy>());  // post to the first server again

  // "localhost" is not one of the configured upload hosts.
  std::string foreign = "http://localhost:" + std::to_string(other.port()) + "/analytics/upload";
  server->setRedirect(foreign);
  LogCapture log;
  query();
  ASSERT_TRUE(handlersDone());
  // The refused redirect was not followed: the other server still has only its one request.
  EXPECT_EQ(other.requestsWithCommand(200).size(), 1u);
  EXPECT_EQ(core->status(), 4);
  EXPECT_TRUE(log.contains("ERROR: refused a redirect to " + foreign));
}

TEST_F(TransportTest, RequestsUseTheKeysOfTheStrategyInForce) {
  auto strategy = std::make_shared<AnaLocalStrategy>();
  // The request carries the strategy's public key, and the server is told to seal its reply under
  // the same key.
  strategy->setEncPubKey(std::string("replykey"));
  core->setLocalStrategy(strategy);
  server->setReplyKey("replykey");
  query();
  ASSERT_TRUE(handlersDone());
  EXPECT_EQ(core->status(), 3);

  // A reply under another key fails to open.
  core->setLocalStrategy(strategy);
  server->setReplyKey("otherkey");
  query();
  ASSERT_TRUE(handlersDone());
  EXPECT_EQ(core->status(), 4);
}

TEST_F(TransportTest, UnknownHandlerKeysAreRefused) {
  LogCapture log;
  auto order = AnaRequestDataPackage::initWithRequestPackage(
      NSRequestPackage::initWithData("a", "1", "s", "v", 200, nullptr), 1, "NoSuchHandler", server->uploadURL());
  // No handler class is registered under this key, so addRequest returns null and logs the name.
  EXPECT_FALSE(AnaNetWorkHandlerQueue::sharedInstance().addRequest(order));
  EXPECT_TRUE(log.contains("ERROR: error no handler found for Request with funtionName NoSuchHandler"));
}

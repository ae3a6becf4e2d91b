// The facade without a long connection: its own rules (carrier codes, log levels, life-cycle
// states, who counts as logged in), the configuration request it schedules, and the outcome every
// admitted business request reaches its delegate with when no session ever carries it.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/LoginMgr/LoginMgr.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/TransferRequest.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

namespace {

using namespace std::chrono_literals;

// Records every outcome, and on which thread it came.
class Outcomes : public KynTransferDelegate {
 public:
  void didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) override {
    note();
    replies.push_back(platform::stringFromData(piece->data()));
  }
  void didSendDataFail(const platform::Value& dict, int32_t seqno) override {
    note();
    failures.push_back(dict["sdkcode"].int64Value());
    seqnos.push_back(seqno);
  }
  std::optional<bool> didRetry(const platform::Value& dict, int32_t) override {
    note();
    retries.push_back(dict["sdkcode"].int64Value());
    return false;
  }
  size_t count() const { return replies.size() + failures.size() + retries.size(); }

  std::vector<std::string> replies;
  std::vector<int64_t> failures;
  std::vector<int64_t> retries;
  std::vector<int32_t> seqnos;
  bool offMain = false;

 private:
  void note() {
    if (!platform::RunLoop::isMainThread()) offMain = true;
  }
};

class ConfigReceiver : public KynConfigDelegate {
 public:
  void didGetConfigSuccess(const platform::Value&) override {}
};

// The facade with the account SDK's servers on loopback (the login bridge it creates pings
// them), and no long-connection server: sessions are stopped unless a test says otherwise.
class KynSdkHelperTest : public KynTest {
 protected:
  void SetUp() override {
    orvo = std::make_unique<facadetest::Servers>();
    facade = KynSdkHelper::sharedInstance();
  }
  void TearDown() override {
    platform::RunLoop::main()->drain();
    Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
    Request::resetForTesting();
    RequestMgr::resetForTesting();
    LoginMgr::resetForTesting();
    KynSessionMgr::resetForTesting();
    platform::Reachability::resetForTesting();
    orvo.reset();
    platform::RunLoop::main()->drain();
    KynTest::TearDown();
  }
  // Runs the main loop until the condition holds; the condition is polled, so it may depend on
  // the request thread.
  static bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      platform::RunLoop::main()->runOnce(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Waits until the request thread has run everything scheduled before.
  static void syncRequestThread() {
    std::atomic<bool> reached{false};
    Request::performOnRequestThread([&] { reached = true; });
    ASSERT_TRUE(pump([&] { return reached.load(); }));
  }

  std::unique_ptr<facadetest::Servers> orvo;
  std::shared_ptr<KynSdkHelper> facade;
};

TEST(KynSdkHelperRulesTest, CarrierStringToType) {
  const std::vector<std::pair<std::string, int32_t>> table = {
      {"", 0}, {"3", 3}, {"5", 2}, {"8", 1}, {"08", 0}, {"1", 0}, {"3 ", 0}, {"中国移动", 0},
  };
  for (const auto& [text, type] : table) {
    EXPECT_EQ(KynSdkHelper::carrierStringToType(text), type) << "\"" << text << "\"";
  }
}

TEST_F(KynSdkHelperTest, TheLoginSdkLogsOneLevelAboveTheService) {
  for (int32_t level : {3, 0, 2}) {
    facade->setLogLevel(level);
    EXPECT_EQ(KynLogger::instance()->logLevel(), level);
    EXPECT_EQ(OrvoLog::logLevel(), level + 1);
  }
  facade->setOrvoLogLevel(7);
  EXPECT_EQ(OrvoLog::logLevel(), 7);
  EXPECT_EQ(KynLogger::instance()->logLevel(), 2);
}

TEST_F(KynSdkHelperTest, ApplicationStatesMoveTheBackgroundAndStopFlags) {
  struct Step {
    int32_t state;
    bool background;
    bool stop;
  };
  // 2 and 3 change nothing; 4 stops session opening until 0 restarts it.
  const std::vector<Step> steps = {{1, true, false}, {2, true, false}, {3, true, false},
                                   {4, true, true},  {3, true, true},  {0, false, false},
                                   {4, false, true}, {9, false, true}, {0, false, false}};
  auto store = DataStore::sharedInstance();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.state);
    facade->setApplicationState(step.state);
    EXPECT_EQ(store->isAppBackground(), step.background);
    EXPECT_EQ(store->isKynStop(), step.stop);
  }
  syncRequestThread();
}

TEST_F(KynSdkHelperTest, IsUserLoginNeedsALoginAndARecordThatMatches) {
  auto bridge = LoginMgr::sharedInstance();
  ASSERT_NE(bridge->loginRes(), 1);
  EXPECT_FALSE(facade->isUserLogin("10001"));
  // Marked logged in, but the account SDK knows no such account: a text that is no number (and
  // so reads as 0) must not match the missing record's uin 0.
  bridge->setLoginRes(1);
  for (const char* text : {"10001", "0", "abc", ""}) {
    EXPECT_FALSE(facade->isUserLogin(text)) << text;
  }
}

TEST_F(KynSdkHelperTest, GetConfigGoesToTheRequestThreadWithOrWithoutADelegate) {
  struct Asked {
    int32_t appId;
    int32_t scene;
    std::string cookie;
  };
  std::mutex mutex;
  std::vector<Asked> asked;
  ConfigHandler::setConfigRequestStarter([&](int32_t appId, int32_t scene, const std::string& cookie) {
    EXPECT_FALSE(platform::RunLoop::isMainThread());
    std::lock_guard lock(mutex);
    asked.push_back({appId, scene, cookie});
  });
  auto count = [&] {
    std::lock_guard lock(mutex);
    return asked.size();
  };
  auto registered = std::make_shared<ConfigReceiver>();
  facade->regKynConfigDelegate(registered);
  facade->setConfigCookie("cookie-1");

  facade->getConfig(1000005, 2, nullptr);
  ASSERT_TRUE(pump([&] { return count() == 1; }));
  EXPECT_EQ(asked[0].appId, 1000005);
  EXPECT_EQ(asked[0].scene, 2);
  EXPECT_EQ(asked[0].cookie, "cookie-1");
  EXPECT_EQ(ConfigHandler::sharedInstance()->cfgDelegate(), registered);

  auto given = std::make_shared<ConfigReceiver>();
  facade->setConfigCookie(std::nullopt);
  facade->getConfig(7, 3, given);
  ASSERT_TRUE(pump([&] { return count() == 2; }));
  EXPECT_EQ(asked[1].cookie, "");
  EXPECT_EQ(ConfigHandler::sharedInstance()->cfgDelegate(), given);
}

TEST_F(KynSdkHelperTest, ABodyOverTheMaximumPacketSizeIsRefusedWithoutACallback) {
  auto outcomes = std::make_shared<Outcomes>();
  platform::Data tooBig(TransferRequest::kDefaultMaxPacketSize + 1, 'x');
  EXPECT_EQ(facade->sendData(tooBig, "twyn.cgireq", 10, outcomes), 0);
  EXPECT_EQ(facade->sendData(std::move(tooBig), "twyn.cgireq", 10, outcomes, false), 0);
  platform::RunLoop::main()->drain();
  EXPECT_EQ(outcomes->count(), 0u);
  EXPECT_EQ(RequestMgr::sharedInstance()->pendingRequestCount(), 0);
}

// Without a login and with session opening stopped, nothing is ever sent: every admitted request
// still ends with exactly one failure on the main queue.
TEST_F(KynSdkHelperTest, EveryAdmittedRequestIsAnsweredOnceWithoutASession) {
  platform::ManualClockScope clock;
  facade->setApplicationState(4);
  KynLoginKeys::setProvider([] { return KynLoginKeys(); });
  auto settle = [&](double seconds) {
    syncRequestThread();
    clock->advanceSeconds(seconds);
    syncRequestThread();
    platform::RunLoop::main()->drain();
  };

  // Waiting for a login until the time-out: -621, not sent.
  auto waiting = std::make_shared<Outcomes>();
  int32_t seq = facade->sendData(platform::dataFromString("hello"), "twyn.cgireq", 10, waiting);
  ASSERT_GT(seq, 0);
  settle(9.5);
  EXPECT_EQ(waiting->count(), 0u);
  settle(1);
  EXPECT_EQ(waiting->failures, std::vector<int64_t>{-621});
  EXPECT_EQ(waiting->seqnos, std::vector<int32_t>{seq});

  // Cancelled by the caller: -809, and its time-out passing later adds nothing.
  auto cancelled = std::make_shared<Outcomes>();
  seq = facade->sendData(platform::dataFromString("bye"), "twyn.cgireq", 10, cancelled);
  syncRequestThread();
  facade->cancelRequest(seq);
  settle(0);
  EXPECT_EQ(cancelled->failures, std::vector<int64_t>{-809});
  settle(30);
  EXPECT_EQ(cancelled->count(), 1u);

  // Refused at admission: logging out (-607), no network (-602).
  auto loggingOut = std::make_shared<Outcomes>();
  RequestMgr::sharedInstance()->setIsLogOuting(true);
  EXPECT_GT(facade->sendData(platform::dataFromString("x"), "twyn.cgireq", 10, loggingOut), 0);
  RequestMgr::sharedInstance()->setIsLogOuting(false);
  auto offline = std::make_shared<Outcomes>();
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  EXPECT_GT(facade->sendData(platform::dataFromString("x"), "twyn.cgireq", 10, offline), 0);
  settle(60);
  EXPECT_EQ(loggingOut->failures, std::vector<int64_t>{-607});
  EXPECT_EQ(offline->failures, std::vector<int64_t>{-602});

  for (const auto& o : {waiting, cancelled, loggingOut, offline}) EXPECT_FALSE(o->offMain);
  EXPECT_EQ(RequestMgr::sharedInstance()->pendingRequestCount(), 0);
}

}  // namespace

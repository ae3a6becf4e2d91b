// The login service end to end: the account logs in through the network service's facade, the
// account SDK's login server and the long-connection server of the devserver world on loopback;
// tickets, the B2 poll, the time-out on the manual clock (which also stops the service's own
// login), relogin and logout with their notifications.

#include <gtest/gtest.h>

#include "SNSLib/tests/SNSDevWorldLogin.h"

#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/IpInfo.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/DNSMgr/KynDNSRequest.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Login/SNSLoginServiceDelegate.h"
#include "SNSLib/Login/SNSLoginUserInfo.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "devserver/orvo/OrvoLoginStep.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"

namespace {

using platform::Data;

// The devserver login server's test account, with its number turned into the account string the
// service takes.
const std::string kLoginTestAccount = std::to_string(OrvoLoginServer::kTestUin);
const std::string kLoginTestPassword = OrvoLoginServer::kTestPassword;

// Records what a caller of the login service hears, in order.
struct SNSLoginRecorder {
  // One entry per callback, as "<delegate name>:success" or "<delegate name>:error", in the order
  // the service called them.
  std::vector<std::string> events;
  // errorCode and errorText hold the most recent error callback's values, so a failed assertion
  // can print them.
  int32_t errorCode = 0;
  std::string errorText;
  Data b2;

  // The hooks capture `this`, so the recorder must outlive any use of the delegate. With success
  // or error false, that hook is left unset; for example, the B2 test's "both" delegate has no
  // error hook.
  std::shared_ptr<SNSLoginServiceDelegate> delegate(const std::string& name, bool success = true,
                                                    bool error = true) {
    auto d = std::make_shared<SNSLoginServiceDelegate>();
    if (success) d->serviceDidLoginSuccess = [this, name](SNSLoginService&) { events.push_back(name + ":success"); };
    if (error) {
      d->serviceDidLoginErrorWithErrorType = [this, name](SNSLoginService&, int32_t code, const std::string& text) {
        events.push_back(name + ":error");
        errorCode = code;
        errorText = text;
      };
    }
    return d;
  }
};

class SNSLoginServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SNSLoginService::resetForTesting();
    DevWorld::Options options;
    options.kynHttpPorts = {};
    // An extra account 10003 whose password is exactly 16 characters.
    // PasswordsAreCutTo16Characters logs in with it.
    options.accounts.push_back({10003, "", "abcdefghijklmnop", "sixteen"});
    world = std::make_unique<DevWorld>(options);
    ASSERT_TRUE(world->start());

    // Gives every test the same network state, Wi-Fi with no BSSID, before the service is made.
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    platform::Reachability::setWifiBSSID(std::nullopt);
    service = snstest::loginServiceForWorld(*world);

    observers.push_back(platform::NotificationCenter::defaultCenter().addObserverForName(
        "", platform::Value(), [this](const platform::Notification& n) {
          // The observer sees notifications of any name. Only names that begin with
          // "SNSLoginService" are kept, so notifications from the other services do not enter
          // `notifications`.
          if (n.name.rfind("SNSLoginService", 0) == 0) notifications.push_back(n.name);
        }));
  }
  void TearDown() override {
    // Observers go first, so notifications posted while the service is torn down are not recorded
    // and the lambda stops using `this`. The session is cleared on the request thread and the
    // world stopped before the main loop is drained of queued callbacks.
    observers.clear();
    SNSLoginService::resetForTesting();
    service.reset();
    Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
    Request::resetForTesting();
    world->stop();
    platform::RunLoop::main()->drain();
  }
  bool pump(const std::function<bool()>& done) {
    // Runs the main loop until `done` holds, for at most 20 seconds, and returns false on
    // time-out.
    return platform::RunLoop::main()->runUntil(done, std::chrono::seconds(20));
  }
  void loginAs(SNSLoginRecorder& rec, const std::string& name) {
    service->loginWithUserAccount(kLoginTestAccount, kLoginTestPassword, rec.delegate(name));
    ASSERT_TRUE(pump([&] { return !rec.events.empty(); }));
    // Asserting on the last event catches a login that ended in an error. The streamed code and
    // text show why it failed.
    ASSERT_EQ(rec.events.back(), name + ":success") << rec.errorCode << " " << rec.errorText;
  }

  std::unique_ptr<DevWorld> world;
  std::shared_ptr<SNSLoginService> service;
  std::vector<platform::NotificationCenter::ObserverToken> observers;
  std::vector<std::string> notifications;
};

TEST_F(SNSLoginServiceTest, PasswordLoginTicketsAndLogoutThroughTheDevserver) {
  SNSLoginRecorder rec;
  // This delegate is listed before the login starts. It is told of success before the login's own
  // delegate, which gives the order sid:success, main:success.
  auto withSid = rec.delegate("sid");
  std::string sid;
  withSid->serviceDidReceiveSid = [&](SNSLoginService&, const std::string& text) { sid = text; };
  service->addDelegate(withSid);
  loginAs(rec, "main");
  EXPECT_EQ(rec.events, (std::vector<std::string>{"sid:success", "main:success"}));
  EXPECT_TRUE(service->isLogin());
  EXPECT_FALSE(service->loginTimerRunning());
  EXPECT_EQ(service->uin(), kLoginTestAccount);
  EXPECT_EQ(SNSLoginService::currentLoginAccount(), kLoginTestAccount);
  EXPECT_EQ(SNSLoginService::currentLoginUin(), kLoginTestAccount);
  // A successful login empties the delegate list; waiters are not kept for later logins.
  EXPECT_TRUE(service->delegates().empty());
  EXPECT_EQ(notifications, std::vector<std::string>{SNSLoginService::kLoginSuccNotification});
  EXPECT_EQ(service->loginUserInfo()->uin, kLoginTestAccount);

  // Tickets at hand are answered at once.
  auto tickets = std::make_shared<SNSLoginServiceDelegate>();
  Data b2, encA2, a2;
  tickets->serviceDidReceiveB2 = [&](SNSLoginService&, const Data& d) { b2 = d; };
  tickets->serviceDidReceiveEncA2 = [&](SNSLoginService&, const Data& d) { encA2 = d; };
  tickets->serviceDidReceiveA2 = [&](SNSLoginService&, const Data& d) { a2 = d; };
  // The tickets are already held after the login, so the three callbacks run inside these calls.
  // The expectations that follow need no pumping.
  service->getB2WithDelegate(tickets);
  service->getEncA2WithDelegate(tickets);
  service->getA2WithDelegate(tickets);
  // B2 must be the latest B2 the long-connection server issued for the test account, and A2 must
  // pass the world's own check.
  EXPECT_EQ(b2, world->kynServer()->accounts().latestB2(OrvoLoginServer::kTestUin)->first);
  EXPECT_FALSE(encA2.empty());
  EXPECT_TRUE(world->checkA2(OrvoLoginServer::kTestUin, a2));
  EXPECT_FALSE(service->b2TimerRunning());

  // The silent login of a running session answers at once, without the list or a notification.
  SNSLoginRecorder silent;
  // It returns true and calls the delegate synchronously. The notification count stays at the one
  // from the password login.
  EXPECT_TRUE(service->loginWithLastLoginAccountWithDelegate(silent.delegate("silent")));
  EXPECT_EQ(silent.events, std::vector<std::string>{"silent:success"});
  EXPECT_EQ(notifications.size(), 1u);

  service->logout();
  EXPECT_FALSE(service->isLogin());
  // After logout the account fields are unset, both on the service and in the static
  // current-account lookups.
  EXPECT_FALSE(service->uin());
  EXPECT_FALSE(service->account());
  EXPECT_FALSE(SNSLoginService::currentLoginAccount());
  EXPECT_FALSE(SNSLoginService::currentLoginUin());
  EXPECT_EQ(notifications.back(), SNSLoginService::kLogoutNotification);
  // Logged out, the Sid fails at once and there is no last account.
  bool sidError = false;
  auto after = std::make_shared<SNSLoginServiceDelegate>();
  after->serviceDidReceiveSidError = [&](SNSLoginService&) { sidError = true; };
  // With no session, the Sid error is reported synchronously inside the call.
  service->getSidWithDelegate(after);
  EXPECT_TRUE(sidError);
  SNSLoginRecorder none;
  // With no saved account, the silent login returns false and calls nothing.
  EXPECT_FALSE(service->loginWithLastLoginAccountWithDelegate(none.delegate("none")));
  EXPECT_TRUE(none.events.empty());
}

TEST_F(SNSLoginServiceTest, PasswordsAreCutTo16Characters) {
  // The account's password has exactly 16 characters; four more are cut away.
  SNSLoginRecorder rec;
  // Twenty characters are sent for an account whose password is the first sixteen. The login can
  // only succeed if the service drops the last four.
  service->loginWithUserAccount("10003", "abcdefghijklmnopQRST", rec.delegate("long"));
  ASSERT_TRUE(pump([&] { return !rec.events.empty(); }));
  EXPECT_EQ(rec.events, std::vector<std::string>{"long:success"}) << rec.errorText;
  EXPECT_EQ(service->uin(), "10003");
}

TEST_F(SNSLoginServiceTest, AWrongPasswordFailsEveryWaiter) {
  SNSLoginRecorder rec;
  auto b2Waiter = std::make_shared<SNSLoginServiceDelegate>();
  bool b2Error = false;
  b2Waiter->serviceDidReceiveB2Error = [&](SNSLoginService&) { b2Error = true; };
  // A waiter listed only for B2 is failed as well when the login fails.
  service->addDelegate(b2Waiter);
  service->loginWithUserAccount(kLoginTestAccount, "wrong-password", rec.delegate("main"));
  ASSERT_TRUE(pump([&] { return !rec.events.empty(); }));
  EXPECT_EQ(rec.events, std::vector<std::string>{"main:error"});
  EXPECT_NE(rec.errorCode, 0);
  EXPECT_TRUE(b2Error);
  EXPECT_FALSE(service->isLogin());
  // After the failure the timer is stopped, no delegates remain, and no current account is set.
  EXPECT_FALSE(service->loginTimerRunning());
  EXPECT_TRUE(service->delegates().empty());
  EXPECT_FALSE(SNSLoginService::currentLoginUin());
}

TEST_F(SNSLoginServiceTest, TimeOutOnTheManualClockStopsTheServiceLogin) {
  // Under ManualClockScope the service's timers advance only through `clock`. The 10-second
  // time-out can then be reached exactly.
  platform::ManualClockScope clock;
  // The service's ticket request is held: the login hangs after the account SDK's part.
  world->kynServer()->heldReplies().hold("kyn.login", 1);
  SNSLoginRecorder rec;
  service->loginWithUserAccount(kLoginTestAccount, kLoginTestPassword, rec.delegate("main"));
  // The login either reaches the held reply or fails early. Exactly one held reply is then
  // required, so an early failure stops the test here.
  ASSERT_TRUE(pump([&] { return !world->kynServer()->heldReplies().held().empty() || !rec.events.empty(); }));
  ASSERT_EQ(world->kynServer()->heldReplies().held().size(), 1u);
  // At 9.9 seconds nothing has fired. The further 0.1 second reaches 10 seconds and triggers the
  // time-out error.
  clock->advanceSeconds(9.9);
  platform::RunLoop::main()->drain();
  EXPECT_TRUE(rec.events.empty());
  clock->advanceSeconds(0.1);
  ASSERT_TRUE(pump([&] { return !rec.events.empty(); }));
  EXPECT_EQ(rec.events, std::vector<std::string>{"main:error"});
  EXPECT_EQ(rec.errorCode, SNSLoginService::kTimeoutCode);
  // The service's fixed time-out message is passed to the delegate as the error text.
  EXPECT_EQ(rec.errorText, "登录超时，请稍候重试。");
  EXPECT_FALSE(service->isLogin());

  // The late reply changes nothing: no success, no saved account, no notification.
  world->kynServer()->heldReplies().releaseAll();
  // The predicate never holds, so the loop simply runs 300 ms to let the released reply arrive and
  // be handled.
  platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(rec.events.size(), 1u);
  EXPECT_FALSE(service->isLogin());
  EXPECT_FALSE(SNSLoginService::currentLoginUin());
  EXPECT_TRUE(notifications.empty());
  // The network service's own login was stopped too: it did not take the late ticket.
  EXPECT_FALSE(KynSdkHelper::sharedInstance()->isUserLogin(kLoginTestAccount));

  // A new login goes through.
  SNSLoginRecorder again;
  // After the time-out the service is not stuck: a fresh password login succeeds.
  loginAs(again, "again");
  EXPECT_TRUE(service->isLogin());
}

TEST_F(SNSLoginServiceTest, VerificationPictureStopsTheTimerUntilTheCodeIsSubmitted) {
  // On the manual clock: the 10-second login timer must not fall due in real time on a busy machine.
  platform::ManualClockScope clock;
  // The login server demands a picture code before it accepts the test account's password.
  world->loginServer()->requireSteps(OrvoLoginServer::kTestUin, {OrvoLoginStep::pictureCode("k7pq")});
  SNSLoginRecorder rec;
  auto d = rec.delegate("main");
  int pictures = 0;
  d->serviceDidReceiveVerifyImage = [&](SNSLoginService&, const std::shared_ptr<platform::Image>&) { ++pictures; };
  service->loginWithUserAccount(kLoginTestAccount, kLoginTestPassword, d);
  ASSERT_TRUE(pump([&] { return pictures == 1; }));
  // While the picture is shown the login timer is stopped, and the delegate stays listed to hear
  // the outcome.
  EXPECT_FALSE(service->loginTimerRunning());
  EXPECT_EQ(service->delegates().size(), 1u);
  service->submitVerifyCode("k7pq", d);
  // Submitting the code restarts the timer synchronously. It stops again once the login succeeds.
  EXPECT_TRUE(service->loginTimerRunning());
  ASSERT_TRUE(pump([&] { return !rec.events.empty(); }));
  EXPECT_EQ(rec.events, std::vector<std::string>{"main:success"});
  EXPECT_FALSE(service->loginTimerRunning());
}

TEST_F(SNSLoginServiceTest, B2PollServesEveryWaiterOnTheFirstTickAfterLogin) {
  platform::ManualClockScope clock;
  SNSLoginRecorder rec;
  auto both = rec.delegate("both", true, false);
  int bothB2 = 0, onlyB2 = 0;
  both->serviceDidReceiveB2 = [&](SNSLoginService&, const Data&) { ++bothB2; };
  auto only = std::make_shared<SNSLoginServiceDelegate>();
  only->serviceDidReceiveB2 = [&](SNSLoginService&, const Data&) { ++onlyB2; };
  // Both waiters are registered before any login, so the B2 poll timer starts. A 0.5-second tick
  // with no session serves no one.
  service->getB2WithDelegate(both);
  service->getB2WithDelegate(only);
  EXPECT_TRUE(service->b2TimerRunning());
  clock->advanceSeconds(0.5);
  platform::RunLoop::main()->drain();
  EXPECT_EQ(bothB2 + onlyB2, 0);

  service->loginWithUserAccount(kLoginTestAccount, kLoginTestPassword, both);
  ASSERT_TRUE(pump([&] { return !rec.events.empty(); }));
  // The caller waiting for B2 too stays listed after the login success.
  EXPECT_EQ(service->delegates().size(), 2u);
  clock->advanceSeconds(0.5);
  // The first 0.5-second tick after login gives B2 to each waiter once. It then empties the list
  // and stops the timer.
  ASSERT_TRUE(pump([&] { return bothB2 == 1 && onlyB2 == 1; }));
  EXPECT_TRUE(service->delegates().empty());
  EXPECT_FALSE(service->b2TimerRunning());
}

TEST_F(SNSLoginServiceTest, ReloginSignalWhileLoggedInOnly) {
  // Logged out: nothing is posted.
  platform::NotificationCenter::defaultCenter().postNotificationName("KynNeedRelogin");
  EXPECT_TRUE(notifications.empty());

  SNSLoginRecorder rec;
  loginAs(rec, "main");
  int relogins = 0;
  auto listed = std::make_shared<SNSLoginServiceDelegate>();
  listed->serviceNeedRelogin = [&](SNSLoginService&) { ++relogins; };
  service->addDelegate(listed);
  // While logged in, the signal calls each listed serviceNeedRelogin once, ends the session and
  // posts kNeedReloginNotification. It keeps the delegate listed.
  platform::NotificationCenter::defaultCenter().postNotificationName("KynNeedRelogin");
  EXPECT_EQ(relogins, 1);
  EXPECT_FALSE(service->isLogin());
  EXPECT_EQ(notifications.back(), SNSLoginService::kNeedReloginNotification);
  EXPECT_EQ(service->delegates().size(), 1u);
  // Now logged out, a second signal is ignored, so the relogin count stays at 1.
  platform::NotificationCenter::defaultCenter().postNotificationName("KynNeedRelogin");
  EXPECT_EQ(relogins, 1);
}

TEST(SNSLoginServiceStaticTest, DeviceDescriptionAndSharedService) {
  SNSLoginService::resetForTesting();
  // After a reset there is no shared service until one is made.
  EXPECT_FALSE(SNSLoginService::sharedService());
  auto screen = platform::Screen::mainScreen();
  // The description's display part is in pixels: 320×568 points at scale 2 gives
  // "display=640*1136". That is the last 16 characters of the text.
  screen->setBounds({0, 0, 320, 568});
  screen->setScale(2);
  const std::string text = SNSLoginService::deviceDescription();
  EXPECT_EQ(text.rfind("model=", 0), 0u);
  EXPECT_NE(text.find("&ios=iOS/"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 16), "display=640*1136");
}

}  // namespace

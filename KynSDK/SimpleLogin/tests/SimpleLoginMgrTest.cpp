// The simple login manager against the devserver's login server: a digest login for any app id,
// the picture step, the codes of the account SDK's results, and the 60-second login time-out.

#include <gtest/gtest.h>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/LoginMgr/LoginMgr.h"
#include "KynSDK/SimpleLogin/SimpleLoginMgr.h"
#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoErrInfo.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"

namespace {

using namespace std::chrono_literals;

// The login server's test account; its decimal text is the account name that every login uses.
constexpr uint32_t kUin = OrvoLoginServer::kTestUin;
const std::string kUinText = std::to_string(kUin);
// The app id the tests log in for; DigestLoginForAnotherAppid checks that tickets were issued for
// it.
constexpr uint32_t kOtherAppid = 1000005;

// Builds from a plain password the 16-byte MD5 digest that loginWithPasswordMD5 expects.
platform::Data md5Of(const std::string& text) {
  platform::Data out(16);
  orvo_md5(out.data(), reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  return out;
}

// Turns each delegate call into one text line, in call order, so tests can compare whole
// sequences.
class SimpleLoginMgrRecorder : public SimpleLoginDelegate {
 public:
  bool loginSucceed(const std::string& mainAccount, uint32_t uin, const std::string& nickname) override {
    events.push_back("succeed " + mainAccount + " " + std::to_string(uin) + " " + nickname);
    return true;
  }
  bool loginFailed(int32_t code) override {
    events.push_back("failed " + std::to_string(code));
    return true;
  }
  bool inputPassword(const std::optional<std::string>& account) override {
    events.push_back("password " + account.value_or("(null)"));
    return true;
  }
  bool needVerifyCode(const platform::Data&) override {
    events.push_back("picture");
    return true;
  }
  std::vector<std::string> events;
};

class SimpleLoginMgrTest : public KynTest {
 protected:
  // The shared SDK must answer a ping from the test servers before the manager takes it.
  void SetUp() override {
    servers = std::make_unique<facadetest::Servers>();
    ASSERT_TRUE(facadetest::waitForPing(*LoginMgr::sharedInstance()->getOrvoSdk()));
    mgr = SimpleLoginMgr::sharedMgr();
    recorder = std::make_shared<SimpleLoginMgrRecorder>();
  }
  // The manager is reset first, since it holds the SDK it took from LoginMgr; the servers stop
  // after both.
  void TearDown() override {
    SimpleLoginMgr::resetForTesting();
    LoginMgr::resetForTesting();
    servers.reset();
    KynTest::TearDown();
  }
  int32_t login(const std::string& password = OrvoLoginServer::kTestPassword) {
    // forceVerifyPwd is true, so the flag is 4 whatever the SDK has stored for the account.
    return mgr->loginWithPasswordMD5(kUinText, md5Of(password), kOtherAppid, true, recorder);
  }
  bool waitFor(size_t count) {
    // Pumps the run loop until at least count events have arrived, or until pumpUntil gives up.
    return facadetest::pumpUntil([&] { return recorder->events.size() >= count; });
  }
  // A login that waits: the login server drops every password login.
  void loginThatWaits() {
    OrvoLoginScript drop = OrvoLoginScript::fault(OrvoLoginScript::Action::Drop, OrvoLoginServer::kCmdLogin);
    // Dropping every request, not just the first, keeps the login pending so the test can end it
    // itself.
    drop.once = false;
    servers->login().script(drop);
    ASSERT_EQ(login(), 0);
  }

  std::unique_ptr<facadetest::Servers> servers;
  std::shared_ptr<SimpleLoginMgr> mgr;
  std::shared_ptr<SimpleLoginMgrRecorder> recorder;
};

TEST_F(SimpleLoginMgrTest, DigestLoginForAnotherAppid) {
  ASSERT_EQ(login(), 0);
  EXPECT_EQ(mgr->account(), kUinText);
  EXPECT_TRUE(mgr->hasLoginTimer());
  ASSERT_TRUE(waitFor(1));
  EXPECT_EQ(recorder->events, std::vector<std::string>{"succeed " + std::string(OrvoLoginServer::kTestName) +
                                                       " 10001 " + OrvoLoginServer::kTestNick});
  // Every outcome forgets the account and the digest and stops the timer.
  EXPECT_EQ(mgr->account(), std::nullopt);
  EXPECT_FALSE(mgr->hasPassword());
  EXPECT_FALSE(mgr->hasLoginTimer());
  // getSKey answers only while a login runs, so after success it is empty.
  EXPECT_FALSE(mgr->getSKey(kOtherAppid));
  // The tickets were issued for the app id asked for.
  EXPECT_FALSE(LoginMgr::sharedInstance()->getOrvoSdk()->getMemUserSig_v2(kUinText, kOtherAppid, 0x40).empty());
}

TEST_F(SimpleLoginMgrTest, WithoutNetworkNothingIsKept) {
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  // The refusal comes before anything is stored or the timer is started.
  EXPECT_EQ(login(), SimpleLoginMgr::kNoNetwork);
  EXPECT_EQ(mgr->account(), std::nullopt);
  EXPECT_FALSE(mgr->hasLoginTimer());
  EXPECT_TRUE(recorder->events.empty());
  // The checks above use EXPECT, not ASSERT, so this restore always runs and later tests see a
  // reachable network.
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
}

TEST_F(SimpleLoginMgrTest, PictureStep) {
  // The server demands the picture code q2w3; the first event is the picture, and the right code
  // then completes the login.
  servers->login().requireSteps(kUin, {OrvoLoginStep::pictureCode("q2w3")});
  ASSERT_EQ(login(), 0);
  ASSERT_TRUE(waitFor(1));
  EXPECT_EQ(recorder->events.back(), "picture");
  EXPECT_EQ(mgr->checkVerifyCode("q2w3"), 0);
  ASSERT_TRUE(waitFor(2));
  EXPECT_EQ(recorder->events.back().rfind("succeed", 0), 0u);
}

TEST_F(SimpleLoginMgrTest, AccountSdkResultsMapToCodes) {
  // Each result goes straight to the callback while a real login waits; 7 stands for any unmapped
  // result.
  for (auto [result, code] : {std::pair{1, 11004}, {19, 11004}, {2, 11003}, {5, 11003}, {16, 11003}, {7, 11001}}) {
    SCOPED_TRACE(result);
    recorder->events.clear();
    servers->login().clearScripts();
    loginThatWaits();
    mgr->loginFailed_v2WithErrInfo(*mgr->orvoSdk(), result, std::make_shared<OrvoErrInfo>());
    EXPECT_EQ(recorder->events, std::vector<std::string>{"failed " + std::to_string(code)});
    EXPECT_EQ(mgr->account(), std::nullopt);
    EXPECT_FALSE(mgr->hasLoginTimer());
  }
}

TEST_F(SimpleLoginMgrTest, LoginTimesOutAfter60Seconds) {
  // The login waits for the user's picture code: nothing but the time-out can end it.
  platform::ManualClockScope clock;
  servers->login().requireSteps(kUin, {OrvoLoginStep::pictureCode("q2w3")});
  ASSERT_EQ(login(), 0);
  ASSERT_TRUE(waitFor(1));
  clock->advance(platform::seconds(59));
  EXPECT_EQ(recorder->events, std::vector<std::string>{"picture"});
  // After 59 seconds only the picture event exists; the 60th second fires the time-out.
  clock->advance(platform::seconds(1));
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"picture", "failed 11001"}));
  EXPECT_EQ(mgr->account(), std::nullopt);
  EXPECT_FALSE(mgr->hasLoginTimer());
  // Another 120 seconds bring no second report, because the time-out has already ended the login.
  clock->advance(platform::seconds(120));
  EXPECT_EQ(recorder->events.size(), 2u);
}

TEST_F(SimpleLoginMgrTest, LogLinesGoThroughTheSharedLogger) {
  // The file path does not appear in the formatted line.
  mgr->log("/src/OrvoSdk.cpp", "loginWithPasswd", 42, "ping ok");
  EXPECT_NE(loggedText().find("SimpleLogin|loginWithPasswd(42)|ping ok\n"), std::string::npos);
}

}  // namespace

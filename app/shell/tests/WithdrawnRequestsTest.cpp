// The shell's requests withdrawn before their answers (every request is withdrawn at a relogin):
// each caller hears once, with the cancelled code, and nothing after; a withdrawn main page is
// neither stored nor announced, and runs no remote-control flags. A pairing or push-token request
// the request service refuses is answered at once as failed.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServicePlugin.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "SNSLib/tests/HeldLoader.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfoService.h"
#include "app/shell/home/THServerRemoteControlService.h"
#include "app/shell/pair/THPairRelationService.h"
#include "app/shell/push/THApnDeviceTokenService.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using snstest::HeldLoader;

// Starts shell requests against held loaders, withdraws them, and checks what the callers and the
// shell's shared state saw. SetUp installs the held loader and gives THAccount a source whose
// first callable returns true and whose second returns a fixed id. It also turns remote-control
// runs and home-info update notifications into the fixture counters `controls` and `announced`,
// which each test reads at its end. The first two tests cover withdrawal through the shared helper
// and through THHomeInfoService::cancelLoad. The third installs a plugin that refuses every send.
class WithdrawnShellRequestsTest : public ::testing::Test {
 protected:
  // The held loader goes in before any request is made, so every request the tests start is held
  // until a test answers it through heldLoaders().
  void SetUp() override {
    snstest::installHeldLoader();
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    // With the executor replaced, a remote-control flag that does run only bumps `controls`, so a
    // zero count shows that none ran.
    THServerRemoteControlService::sharedServiceRemoteControlService()->setExecutor(
        [this](int32_t, const std::optional<std::string>&) { ++controls; });
    // The token is kept for the fixture's lifetime, and each notification posted under
    // kUpdateNotification bumps `announced`.
    updates = platform::NotificationCenter::defaultCenter().addObserverForName(
        THHomeInfoService::kUpdateNotification, platform::Value(),
        [this](const platform::Notification&) { ++announced; });
  }

  int controls = 0;
  int announced = 0;
  platform::NotificationCenter::ObserverToken updates;
};

TEST_F(WithdrawnShellRequestsTest, EveryCallerHearsOnceWithTheCancelledCode) {
  using Record = std::function<void(const THBaseServiceResponse*)>;
  // One request kind: `start` launches it and hands every response it gets, unwrapped to a raw
  // pointer, to the recorder it is given.
  struct Case {
    const char* name;
    std::function<void(Record)> start;
  };
  const std::vector<Case> cases = {
      {"main page",
       [](Record r) { THHomeInfoService::sharedService()->getHomeInfoWithBlock([r](const auto& x) { r(x.get()); }); }},
      {"inviters",
       [](Record r) {
         THPairRelationService::sharedService()->getInviteListWithBlock([r](const auto& x) { r(x.get()); });
       }},
      {"pairing invite",
       [](Record r) {
         THPairRelationService::sharedService()->invitePersonWithBlock("10002", [r](const auto& x) { r(x.get()); });
       }},
      {"push token",
       [](Record r) {
         THApnDeviceTokenService::sharedService()->submitDeviceToken(platform::Data{1, 2},
                                                                     [r](const auto& x) { r(x.get()); });
       }},
      {"push token cleared",
       [](Record r) {
         THApnDeviceTokenService::sharedService()->clearDeviceTokenWithResponseBlock(
             [r](const auto& x) { r(x.get()); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case goes through the same helper with the same success body, and the traced name
    // tells which request kind failed.
    snstest::expectWithdrawnOnce([&](auto& codes) { c.start(snstest::codeRecorder(codes)); }, R"({"code":0})");
  }
  // Nothing of the withdrawn main page was kept, announced or run.
  EXPECT_EQ(THDataCenter::defaultDataCenter()->homeInfo(), nullptr);
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(controls, 0);
  // No block is left waiting, so no later main-page answer can reach a caller that was already
  // withdrawn.
  EXPECT_FALSE(THHomeInfoService::sharedService()->hasPendingBlock());
}

// The service's own cancel withdraws every waiting main page: each caller hears once.
TEST_F(WithdrawnShellRequestsTest, CancellingTheMainPageLoadAnswersEachCallerOnce) {
  auto service = THHomeInfoService::sharedService();
  std::vector<int32_t> first, second;
  service->getHomeInfoWithBlock([&](const auto& r) { first.push_back(r->code()); });
  service->getHomeInfoWithBlock([&](const auto& r) { second.push_back(r->code()); });
  auto loaders = snstest::heldLoaders();
  // Two loaders means each call sent its own request; both are kept so they can be answered after
  // the cancel.
  ASSERT_EQ(loaders.size(), 2u);
  service->cancelLoad();
  EXPECT_EQ(first, std::vector<int32_t>{THBaseServiceResponse::kCancelledCode});
  EXPECT_EQ(second, std::vector<int32_t>{THBaseServiceResponse::kCancelledCode});
  EXPECT_FALSE(service->hasPendingBlock());
  // The held requests now answer with a success body, and the request service then withdraws
  // everything; neither may reach a caller that has already heard.
  for (const auto& loader : loaders) static_cast<HeldLoader&>(*loader).answer(R"({"code":0})");
  SNSRequestService::sharedService()->cancelAllRequest();
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(second.size(), 1u);
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(controls, 0);
}

// Refuses every request item it is asked about, so once it is added the shared request service is
// told not to send any of them.
class ShellRequestVeto : public SNSRequestServicePlugin {
 public:
  std::optional<bool> serviceShouldSendWithItem(SNSRequestService&, const std::shared_ptr<SNSRequestItem>&) override {
    return false;
  }
};

TEST_F(WithdrawnShellRequestsTest, ARefusedPairingOrPushTokenRequestIsAnsweredAtOnceAsFailed) {
  SNSRequestService::sharedService()->addPlugin(std::make_shared<ShellRequestVeto>());
  std::vector<int32_t> codes;
  // A null response is recorded as 1, so each call still leaves exactly one entry to compare.
  auto record = [&](const std::shared_ptr<THBaseServiceResponse>& r) { codes.push_back(r ? r->code() : 1); };
  THPairRelationService::sharedService()->getInviteListWithBlock(record);
  THPairRelationService::sharedService()->twynByebyeWithBlock("10002", 1, record);
  THApnDeviceTokenService::sharedService()->submitDeviceToken(platform::Data{1, 2}, record);
  THApnDeviceTokenService::sharedService()->clearDeviceTokenWithResponseBlock(record);
  // The codes are already there when the calls return, in call order: the pairing service reports
  // kRequestFailedCode and the push-token service reports kNoAccountCode for a refused send.
  EXPECT_EQ(codes,
            (std::vector<int32_t>{THPairRelationService::kRequestFailedCode, THPairRelationService::kRequestFailedCode,
                                  THApnDeviceTokenService::kNoAccountCode, THApnDeviceTokenService::kNoAccountCode}));
}

}  // namespace

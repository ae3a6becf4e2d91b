// The invitation screen against the devserver: what is checked on the device before anything is
// sent, how each reply of the server is shown, the form lifted over the keyboard once, the picture
// strip's pages, the friend's number handed over, and the screen as a reviewed picture.

#include "app/shell/tests/PairingTestSupport.h"

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServicePlugin.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "app/shell/pair/THPairRelationService.h"
#include "app/shell/pairing/THInviteResultViewControllers.h"
#include "app/shell/pairing/THInviteViewController.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ViewRenderer.h"

namespace {

using platform::Value;

// Counts the inviter-list answers the request service has handed over: a step that needs the
// screen's count waits for its answer, not for the server to have seen the request.
class InviteListAnswersSeen : public SNSRequestServicePlugin {
 public:
  void serviceDidCompleteWithProtocol(SNSRequestService&, const std::shared_ptr<SNSResponseProtocol>& response,
                                      const std::shared_ptr<SNSRequestItem>&) override {
    if (response && response->url() && response->url()->find(THPairRelationService::kInvitersCgi) != std::string::npos)
      ++count;
  }
  int count = 0;  // main thread only
};

class PairingInviteScreenTest : public pairingtest::PairingLoopbackTest {
 protected:
  void SetUp() override {
    PairingLoopbackTest::SetUp();
    // The invite command answers what the case asks for and records what it was sent.
    backend->setHandler("twyn_pair_invite", [this](const CgiRequest& request, CgiCoupleWorld&) {
      std::lock_guard lock(mutex);
      sent.push_back(request.param("fuin").value_or("(none)"));
      return nextReply;
    });
    SNSRequestService::sharedService()->addPlugin(inviteListAnswers);
    navigator->navigateWithIdentifier("invite", Value());
    tester->pump();
    screen = current<THInviteViewController>();
    ASSERT_NE(screen, nullptr);
  }
  std::vector<std::string> sentNumbers() {
    std::lock_guard lock(mutex);
    return sent;
  }
  void setReply(CgiReply reply) {
    std::lock_guard lock(mutex);
    nextReply = std::move(reply);
  }
  static CgiReply inviteReply(const char* type, std::optional<std::string> nick) {
    Value fields = Value::emptyDictionary();
    fields.set("pairuin", "10002");
    if (nick) fields.set("pairnick", *nick);
    fields.set("type", type);
    return CgiReply::ok(fields);
  }
  void typeAndSend(const std::string& text) {
    tester->pump(1);  // what the last reply started (the keyboard going down) is over
    ASSERT_TRUE(tester->enterText(screen->mLumoField(), text)) << tester->dump();
    tester->pump(1);  // the keyboard is up and the form over it
    ASSERT_TRUE(tester->tap(screen->mInviteBtn())) << tester->dump();
  }

  std::mutex mutex;
  std::vector<std::string> sent;
  CgiReply nextReply = inviteReply("0", std::string("小葵"));
  std::shared_ptr<THInviteViewController> screen;
  std::shared_ptr<InviteListAnswersSeen> inviteListAnswers = std::make_shared<InviteListAnswersSeen>();
};

TEST_F(PairingInviteScreenTest, NumbersCheckedOnTheDevice) {
  struct Case {
    std::string typed;
    const char* tip;                 // the tip shown at once, or nullptr when the number goes out
    std::optional<std::string> sent;  // what the server gets
  };
  const std::vector<Case> cases{
      {"", THInviteViewController::kEmptyNumberText, std::nullopt},
      {" \n\t ", THInviteViewController::kEmptyNumberText, std::nullopt},
      {"1234", THInviteViewController::kShortNumberText, std::nullopt},
      {"  123 \n", THInviteViewController::kShortNumberText, std::nullopt},
      {"10001", THInviteViewController::kSelfInviteText, std::nullopt},
      {"\n10001 ", THInviteViewController::kSelfInviteText, std::nullopt},
      {" 10002\n", nullptr, std::string("10002")},
      {"ab12c", nullptr, std::string("ab12c")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    clearTips();
    nav->popToViewController(screen, false);
    tester->pump(0.5);
    const size_t before = sentNumbers().size();
    typeAndSend(c.typed);
    if (c.tip) {
      EXPECT_NE(tester->findByText(c.tip), nullptr) << tester->dump();
      EXPECT_EQ(tester->findByText(THInviteViewController::kSendingText), nullptr);
      platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(50));
      EXPECT_EQ(sentNumbers().size(), before);
      continue;
    }
    EXPECT_NE(tester->findByText(THInviteViewController::kSendingText), nullptr);
    ASSERT_TRUE(waitForScreen("inviteSended"));
    ASSERT_EQ(sentNumbers().size(), before + 1);
    EXPECT_EQ(sentNumbers().back(), *c.sent);
  }
}

// An invitation withdrawn before its answer (every request is withdrawn at a relogin) did not fail:
// its sending tip closes, no failure tip shows, and the form keeps the number.
TEST_F(PairingInviteScreenTest, AWithdrawnInvitationShowsNoFailure) {
  clearTips();
  setReply(CgiReply::error(1005, "no"));
  const size_t before = sentNumbers().size();
  server->heldReplies().hold(THPairRelationService::kCommand);
  typeAndSend("10002");
  // The invitation reached the server, which holds its answer.
  ASSERT_TRUE(waitFor([&] { return sentNumbers().size() > before && !server->heldReplies().held().empty(); }));
  SNSRequestService::sharedService()->cancelAllRequest();
  server->heldReplies().stopHolding();
  server->heldReplies().releaseAll();
  tester->pump(1);
  EXPECT_EQ(tester->findByText(THInviteViewController::kFailedText), nullptr);
  EXPECT_EQ(tester->findByText(THInviteViewController::kBadNumberText), nullptr);
  EXPECT_EQ(tester->findByText(THInviteViewController::kSendingText), nullptr);
  EXPECT_EQ(screen->mLumoField()->text(), "10002");
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "invite");
}

TEST_F(PairingInviteScreenTest, EachReplyOfTheServer) {
  // A refused number and any other failure keep the form as it was.
  for (const auto& [code, text] : std::vector<std::pair<int32_t, const char*>>{
           {-1002, THInviteViewController::kBadNumberText}, {1005, THInviteViewController::kFailedText}}) {
    clearTips();
    setReply(CgiReply::error(code, "no"));
    typeAndSend("10002");
    ASSERT_TRUE(waitForText(text)) << code;
    EXPECT_EQ(screen->mLumoField()->text(), "10002");
    EXPECT_EQ(navigator->currentViewControllerIdentifier(), "invite");
  }
  EXPECT_EQ(loadRequests, 0);

  // Type 1: the login screen reloads the main page; no sent screen, the number stays.
  clearTips();
  setReply(inviteReply("1", std::string("小葵")));
  typeAndSend("10002");
  ASSERT_TRUE(waitFor([&] { return loadRequests == 1; }));
  EXPECT_EQ(lastLoadObject["IsPushRequest"].string(), "1");
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "invite");
  EXPECT_EQ(screen->mLumoField()->text(), "10002");
  EXPECT_FALSE(screen->mLumoField()->isFirstResponder());
  EXPECT_EQ(home->userInfo->state(), 2);

  // Any other type without a nickname: a partner record with the number only, the sent screen
  // pushed, the field emptied.
  EXPECT_EQ(home->pairInfo, nullptr);
  setReply(inviteReply("0", std::nullopt));
  typeAndSend("10002");
  ASSERT_TRUE(waitForScreen("inviteSended"));
  ASSERT_NE(home->pairInfo, nullptr);
  EXPECT_EQ(home->pairInfo->uin(), "10002");
  EXPECT_EQ(home->pairInfo->nickname(), std::nullopt);
  EXPECT_EQ(screen->mLumoField()->text(), "");
  auto sentScreen = current<THInviteSendedViewController>();
  ASSERT_NE(sentScreen, nullptr);
  EXPECT_EQ(sentScreen->mFriendInfoLabel()->text(), "(10002)");

  // Sent again with a nickname: a new sent screen each time; the kept nickname is replaced.
  home->pairInfo->setNickname(std::string("旧名"));
  nav->popToViewController(screen, false);
  tester->pump(0.5);
  setReply(inviteReply("0", std::string("小葵")));
  typeAndSend("10002");
  ASSERT_TRUE(waitFor([&] { return nav->viewControllers().size() == 2 && current<THInviteSendedViewController>() &&
                                   current<THInviteSendedViewController>() != sentScreen; }));
  EXPECT_EQ(current<THInviteSendedViewController>()->mFriendInfoLabel()->text(), "小葵(10002)");
}

TEST_F(PairingInviteScreenTest, TheFormRisesOnceOverTheKeyboardAndTheStripPages) {
  const double top = screen->mBackView()->frame().origin.y;
  EXPECT_EQ(top, THInviteViewController::kBackViewTop);
  const double fieldTop = screen->mLumoField()->frame().origin.y;
  ASSERT_TRUE(tester->tap(screen->mLumoField()));
  tester->pump(0.5);
  EXPECT_EQ(screen->mBackView()->frame().origin.y, top - THInviteViewController::kKeyboardLift);
  EXPECT_EQ(screen->mLumoField()->frame().origin.y, fieldTop - THInviteViewController::kKeyboardLift);
  // A second did-show lifts nothing more.
  platform::NotificationCenter::defaultCenter().postNotificationName(platform::Keyboard::kDidShowNotification);
  tester->pump(0.5);
  EXPECT_EQ(screen->mBackView()->frame().origin.y, top - THInviteViewController::kKeyboardLift);
  // A tap on the panel (not on a button) drops the keyboard, and the form comes back down.
  ASSERT_TRUE(tester->tapAt({310, 150}));
  tester->pump(0.5);
  EXPECT_FALSE(screen->mLumoField()->isFirstResponder());
  EXPECT_EQ(screen->mBackView()->frame().origin.y, top);
  EXPECT_EQ(screen->mLumoField()->frame().origin.y, fieldTop);

  // Pages: the one whose middle is nearest.
  const std::vector<std::pair<double, int64_t>> pages{{0, 0}, {159, 0}, {160, 1}, {479, 1}, {480, 2}, {-160, 0}, {-161, -1}};
  for (const auto& [x, page] : pages) EXPECT_EQ(THInviteViewController::pageForOffset(x, 320), page) << x;
  screen->mScrollView()->setContentOffset({320, 0});
  EXPECT_EQ(screen->mPageCtrl()->currentPage(), 1);
  EXPECT_NE(screen->mScrollView()->viewWithTag(THInviteViewController::kPage2Tag), nullptr);
  EXPECT_NE(screen->mScrollView()->viewWithTag(THInviteViewController::kPage3Tag), nullptr);
}

TEST_F(PairingInviteScreenTest, AFriendsNumberFillsTheFieldWithoutSending) {
  navigator->navigateWithIdentifier("inviteList", Value());
  // The list answers (nobody has invited the user yet) before the user goes back.
  ASSERT_TRUE(waitForText("暂时还没有收到好友邀请"));
  navigator->navigateWithIdentifier("invite", Value("10003"));
  tester->pump();
  EXPECT_EQ(current<THInviteViewController>(), screen);
  EXPECT_EQ(screen->mLumoField()->text(), "10003");
  screen->launchWithObject(Value(5));
  EXPECT_EQ(screen->mLumoField()->text(), "10003");
  EXPECT_TRUE(sentNumbers().empty());
}

TEST_F(PairingInviteScreenTest, CountOfReceivedInvitationsAndThePicture) {
  // The screen's first count (none yet) is in before the world changes: a late answer to it would
  // otherwise overwrite the new count.
  ASSERT_TRUE(waitFor([&] { return inviteListAnswers->count == 1; }));
  // The partner has invited the user: the count button reads 1.
  backend->withWorld([](CgiCoupleWorld& w) {
    w.user(10001)->invitedBy = pairingtest::kPartnerUin;
    return 0;
  });
  nav->popToViewController(screen, false);
  screen->viewWillAppear(false);
  ASSERT_TRUE(waitFor([&] { return inviteListAnswers->count == 2; }));
  EXPECT_EQ(screen->mReceivedInviteBtn()->currentTitle(), "1");
  clearTips();
  auto picture = platform::ViewRenderer::imageOfView(*tester->window(), 1);
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "app/shell/tests/data/invite_screen.png");
}

}  // namespace

// The pairing pushes at the app's dispatcher (the partner taken from the push, the screen or alert
// each opens) and the sent, success and rejection screens: partner labels, the text-message
// invitation through the composer stand-in, cancelling without a number, and the lock key removed.

#include "app/shell/tests/PairingTestSupport.h"

#include "Brio/hxp/PUSHAPI.h"
#include "KynSDK/Logic/PushLogic.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "app/shell/pair/THPairRelationService.h"
#include "app/shell/push/THApnDeviceTokenService.h"
#include "app/shell/pairing/THInviteResultViewControllers.h"
#include "app/shell/pairing/THInviteViewController.h"
#include "app/shell/pairing/THPairingNotificationHandlers.h"
#include "platform/media/MessageComposeViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"

namespace {

using platform::Value;

class PairingResultScreensTest : public pairingtest::PairingLoopbackTest {
 protected:
  void SetUp() override {
    PairingLoopbackTest::SetUp();
    navigator->navigateWithIdentifier("invite", Value());
    tester->pump(1);
    openSession();
  }
  // A pairing push from the devserver over the app's long connection, handled before it returns.
  void push(int32_t type, std::optional<std::string> uin, std::optional<std::string> nick) {
    Value data = Value::emptyDictionary();
    if (uin) data.set("uin", *uin);
    if (nick) data.set("nick", *nick);
    const platform::Data message =
        CgiBackend::pushMessage(CgiCoupleWorld::OutgoingPush{10001, type, "pairing", data}, ++ts);
    PUSHAPI::Push p;
    p.PushTime = static_cast<uint32_t>(ts);
    PUSHAPI::STMsg entry;
    entry.MsgTime = static_cast<uint32_t>(ts);
    entry.Data.assign(message.begin(), message.end());
    p.MsgList.push_back(entry);
    const std::string before = navigator->pathLog();
    const bool hadAlert = tester->visibleAlert() != nullptr;
    ASSERT_GT(server->push(10001, p), 0u);
    // Handled: a screen was opened or returned to, or an alert shows.
    ASSERT_TRUE(waitFor([&] {
      return navigator->pathLog() != before || (!hadAlert && tester->visibleAlert() != nullptr) || handledAgain(type);
    }));
    tester->pump(1);
  }
  // A 22 while the rejection screen is current changes no path: the screen shows the new partner.
  bool handledAgain(int32_t type) {
    if (type != 22) return false;
    auto reject = current<THInviteRejectViewController>();
    return reject && reject->mFriendInfoLabel()->text() != rejectLabelBefore;
  }
  void setPartner(std::optional<std::string> uin, std::optional<std::string> nick) {
    home->pairInfo = std::make_shared<THUserInfo>();
    home->pairInfo->setUin(std::move(uin));
    home->pairInfo->setNickname(std::move(nick));
  }
  int64_t ts = 1700000000;
  std::string rejectLabelBefore;
};

TEST_F(PairingResultScreensTest, PushesTakeThePartnerAndOpenTheirScreens) {
  // 20 without a nickname: the partner's number alone.
  setPartner(std::string("10009"), std::string("旧名"));
  push(20, std::string("10002"), std::nullopt);
  ASSERT_EQ(navigator->currentViewControllerIdentifier(), "inviteSuccess");
  EXPECT_EQ(home->pairInfo->uin(), "10002");
  EXPECT_EQ(home->pairInfo->nickname(), std::nullopt);
  EXPECT_EQ(current<THInviteSuccessViewController>()->mFriendInfoLabel()->text(), "(10002)");

  // 22 twice: the navigator returns to the rejection screen, which shows the partner anew.
  push(22, std::string("10002"), std::nullopt);
  ASSERT_EQ(navigator->currentViewControllerIdentifier(), "reject");
  auto reject = current<THInviteRejectViewController>();
  EXPECT_EQ(reject->mFriendInfoLabel()->text(), "");
  EXPECT_EQ(reject->mRejectInfoLabel()->text(), THInviteRejectViewController::kRejectedText);
  rejectLabelBefore = reject->mFriendInfoLabel()->text();
  push(22, std::string("10002"), std::string("小葵"));
  EXPECT_EQ(current<THInviteRejectViewController>(), reject);
  EXPECT_EQ(reject->mFriendInfoLabel()->text(), "小葵(10002)");
  EXPECT_EQ(reject->mRejectInfoLabel()->text(), THInviteRejectViewController::kDefaultRejectInfo);

  // 21 with the number only: the generic text over the current screen; "invite" after the button.
  push(21, std::string("10002"), std::nullopt);
  ASSERT_NE(tester->visibleAlert(), nullptr);
  EXPECT_EQ(tester->visibleAlert()->message(), THDivoceRemoteNotificationHandler::kGenericMessage);
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "reject");
  ASSERT_TRUE(tester->tapAlertButton("确定"));
  tester->pump(1);
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "invite");

  // Without a partner record nothing is stored; the screen still opens.
  home->pairInfo.reset();
  push(20, std::string("10002"), std::string("小葵"));
  EXPECT_EQ(home->pairInfo, nullptr);
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "inviteSuccess");
}

TEST_F(PairingResultScreensTest, PartnerLabelsOfTheSentAndRejectionScreens) {
  struct Case {
    bool record;
    std::optional<std::string> uin;
    std::optional<std::string> nick;
    std::string sent;
    std::string rejected;
    std::string rejectInfo;
  };
  const std::string info = THInviteRejectViewController::kDefaultRejectInfo;
  const std::string refused = THInviteRejectViewController::kRejectedText;
  const std::vector<Case> cases{
      {false, std::nullopt, std::nullopt, "", "", refused},
      {true, std::nullopt, std::string("小葵"), "小葵", "", refused},
      {true, std::string("10002"), std::nullopt, "(10002)", "", refused},
      {true, std::string("10002"), std::string("小葵"), "小葵(10002)", "小葵(10002)", info},
      {true, std::nullopt, std::nullopt, "", "", refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    home->pairInfo.reset();
    if (c.record) setPartner(c.uin, c.nick);
    navigator->pushViewControllerWithIdentifier("inviteSended", Value(), false);
    tester->pump(1);
    EXPECT_EQ(current<THInviteSendedViewController>()->mFriendInfoLabel()->text(), c.sent);
    navigator->navigateWithIdentifier("reject", Value());
    tester->pump(1);
    EXPECT_EQ(current<THInviteRejectViewController>()->mFriendInfoLabel()->text(), c.rejected);
    EXPECT_EQ(current<THInviteRejectViewController>()->mRejectInfoLabel()->text(), c.rejectInfo);
    navigator->navigateWithIdentifier("invite", Value());
    tester->pump(1);
  }
}

// Cancelling an invitation, withdrawn before its answer (every request is withdrawn at a relogin),
// did not fail: no failure tip, and the screen stays.
TEST_F(PairingResultScreensTest, AWithdrawnCancellationShowsNoFailure) {
  setPartner(std::string("10002"), std::string("小葵"));
  navigator->pushViewControllerWithIdentifier("inviteSended", Value(), false);
  tester->pump(1);
  auto sent = current<THInviteSendedViewController>();
  ASSERT_NE(sent, nullptr);
  clearTips();
  // The server refuses: only the withdrawal keeps the tip away.
  backend->setHandler("twyn_pair_byebye",
                      [](const CgiRequest&, CgiCoupleWorld&) { return CgiReply::error(1005, "no"); });
  server->heldReplies().hold(THPairRelationService::kCommand);
  ASSERT_TRUE(tester->tapText("取消邀请"));
  ASSERT_TRUE(waitFor([&] { return !server->heldReplies().held().empty(); }));
  SNSRequestService::sharedService()->cancelAllRequest();
  server->heldReplies().stopHolding();
  server->heldReplies().releaseAll();
  tester->pump(1);
  EXPECT_EQ(tester->findByText(THInviteSendedViewController::kCancelFailedText), nullptr);
  EXPECT_EQ(current<THInviteSendedViewController>(), sent);
}

TEST_F(PairingResultScreensTest, TextMessageInvitationAndCancellingWithoutANumber) {
  SNSUserDefaultsUtil::setStringValue(std::string("1234"), THPairingSupport::kLockPasswdKey);
  setPartner(std::nullopt, std::string("小葵"));
  navigator->pushViewControllerWithIdentifier("inviteSended", Value(), false);
  tester->pump(1);
  auto sent = current<THInviteSendedViewController>();
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey(THPairingSupport::kLockPasswdKey), std::nullopt);

  // No number: nothing is sent.
  ASSERT_TRUE(tester->tapText("取消邀请"));
  EXPECT_NE(tester->findByText(THInviteSendedViewController::kCancelFailedText), nullptr);
  tester->pump(0.5);
  EXPECT_EQ(backend->requestCount("twyn_pair_byebye"), 0u);

  // A device without text messages.
  clearTips();
  platform::MessageComposeViewController::setCanSendText(false);
  ASSERT_TRUE(tester->tapText("发短信告诉TA"));
  EXPECT_NE(tester->findByText(THInviteSendedViewController::kNoSmsText), nullptr);
  EXPECT_EQ(sent->presentedViewController(), nullptr);

  // Each result of the composer has its tip, and the composer always goes.
  platform::MessageComposeViewController::setCanSendText(true);
  const std::vector<std::pair<platform::MessageComposeResult, const char*>> results{
      {platform::MessageComposeResult::Cancelled, THInviteSendedViewController::kSmsCancelledText},
      {platform::MessageComposeResult::Sent, THInviteSendedViewController::kSmsSentText},
      {platform::MessageComposeResult::Failed, THInviteSendedViewController::kSmsFailedText}};
  for (const auto& [result, text] : results) {
    clearTips();
    ASSERT_TRUE(tester->tapText("发短信告诉TA"));
    tester->pump(1);
    auto composer = std::dynamic_pointer_cast<platform::MessageComposeViewController>(sent->presentedViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->body(), THInviteSendedViewController::smsBody());
    composer->finishWithResult(result);
    EXPECT_NE(tester->findByText(text), nullptr) << text;
    tester->pump(1);
    EXPECT_EQ(sent->presentedViewController(), nullptr);
  }
  EXPECT_EQ(THInviteSendedViewController::smsBody(),
            "Twynhome为我们创造一个属于两人的专属空间！丰富有爱情侣表情，随时随地Twynwords传情，记录爱情点滴。"
            "爱你所以和你一起用Twynhome: \nhttp://www.twynhome.com/appdownload?cmd=1");
}

TEST_F(PairingResultScreensTest, TheBackButtonsSignOut) {
  // Every pairing screen's back button stops the online push and drops the device token.
  for (const char* identifier : {"invite", "inviteSended", "inviteSuccess", "reject"}) {
    SCOPED_TRACE(identifier);
    center->registerOnlinePush();
    ASSERT_FALSE(PushLogic::sharedInstance()->pushReceivers().empty());
    navigator->navigateWithIdentifier(identifier, Value());
    tester->pump(1);
    const size_t before = backend->requestCount(THApnDeviceTokenService::kCgiName);
    ASSERT_TRUE(tester->tapText("退出"));
    EXPECT_TRUE(PushLogic::sharedInstance()->pushReceivers().empty());
    EXPECT_TRUE(waitFor([&] { return backend->requestCount(THApnDeviceTokenService::kCgiName) == before + 1; }));
    navigator->navigateWithIdentifier("invite", Value());
    tester->pump(1);
  }
}

}  // namespace

// Two accounts pairing through one devserver, driven as people would: the app (10001) invites the
// partner (10002) by number and the partner accepts, refuses or parts; the partner invites and the
// app accepts or refuses from its inviter list. Each answer reaches the other account by push with
// the texts its handlers show.

#include "app/shell/tests/PairingTestSupport.h"

#include "app/shell/pairing/THInviteListViewController.h"
#include "app/shell/pairing/THInviteResultViewControllers.h"
#include "app/shell/pairing/THInviteViewController.h"
#include "app/shell/pairing/THPairingNotificationHandlers.h"
#include "app/shell/push/THRemoteNotification.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace {

using platform::Value;

class PairingFlowTest : public pairingtest::PairingLoopbackTest {
 protected:
  // The app types the partner's number on the invitation screen and sends it.
  void inviteThePartner() {
    if (navigator->currentViewControllerIdentifier() != std::optional<std::string>("invite")) {
      navigator->navigateWithIdentifier("invite", Value());
    }
    tester->pump(1);
    auto invite = current<THInviteViewController>();
    ASSERT_NE(invite, nullptr);
    ASSERT_TRUE(tester->enterText(invite->mLumoField(), "10002"));
    tester->pump(1);
    ASSERT_TRUE(tester->tapText("发送邀请"));
    ASSERT_TRUE(waitForScreen("inviteSended"));
    tester->pump(1);
  }
  // The push the backend sent last, as the partner's dispatcher would read it.
  std::shared_ptr<THRemoteNotification> lastPushToThePartner() {
    auto sent = backend->sentPushes();
    if (sent.empty() || sent.back().to != pairingtest::kPartnerUin) return nullptr;
    CgiCoupleWorld::OutgoingPush push{sent.back().to, sent.back().type, sent.back().alert, sent.back().data};
    auto payload = THNotificationCenter::payloadWithOnlinePush(CgiBackend::pushMessage(push, 1700000000));
    if (!payload) return nullptr;
    auto notification = std::make_shared<THRemoteNotification>();
    notification->setSourceData(*payload);
    return notification;
  }
  static std::optional<std::string> pushText(const THRemoteNotification& n, const char* key) {
    return n.data()[key].isString() ? std::optional<std::string>(n.data()[key].string()) : std::nullopt;
  }
};

TEST_F(PairingFlowTest, ThePartnerAcceptsByNumberThenParts) {
  inviteThePartner();
  EXPECT_EQ(current<THInviteSendedViewController>()->mFriendInfoLabel()->text(), "小葵(10002)");
  EXPECT_EQ(home->userInfo->state(), 2);
  EXPECT_EQ(worldState(10001), CgiCoupleWorld::kInviteSent);

  // The partner sees the app's user among the inviters and accepts.
  Value inviters = partner("GET", "twyn_get_inviters_list", "")["inviters"];
  ASSERT_EQ(inviters.size(), 1u);
  EXPECT_EQ(inviters.at(0)["uin"].string(), "10001");
  EXPECT_EQ(inviters.at(0)["nick"].string(), "阿远");
  ASSERT_EQ(partner("POST", "twyn_pair_accept", "fuin=10001&from=1")["code"].intValue(), 0);

  // Push 20: the success screen with the partner; its button reloads the main page.
  ASSERT_TRUE(waitForScreen("inviteSuccess"));
  // It came over the app's long connection.
  ASSERT_FALSE(backend->sentPushes().empty());
  EXPECT_EQ(backend->sentPushes().back().to, 10001u);
  EXPECT_EQ(backend->sentPushes().back().connections, 1u);
  tester->pump(1);
  EXPECT_EQ(current<THInviteSuccessViewController>()->mFriendInfoLabel()->text(), "小葵(10002)");
  ASSERT_TRUE(tester->tapText("进入小屋"));
  EXPECT_EQ(loadRequests, 1);
  EXPECT_EQ(lastLoadObject["IsPushRequest"].string(), "1");
  EXPECT_EQ(worldState(10001), CgiCoupleWorld::kPaired);
  EXPECT_EQ(worldState(10002), CgiCoupleWorld::kPaired);

  // The partner parts: push 21, an alert over the current screen; "invite" after its button.
  ASSERT_EQ(partner("POST", "twyn_pair_byebye", "fuin=10001&from=1&subcmd=0")["code"].intValue(), 0);
  ASSERT_TRUE(waitFor([&] { return tester->visibleAlert() != nullptr; }));
  EXPECT_EQ(tester->visibleAlert()->title(), "提示");
  EXPECT_EQ(tester->visibleAlert()->message(), "小葵(10002)已经解除了和您的情侣关系");
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "inviteSuccess");
  ASSERT_TRUE(tester->tapAlertButton("确定"));
  ASSERT_TRUE(waitForScreen("invite"));
  EXPECT_EQ(worldState(10001), CgiCoupleWorld::kFree);
}

TEST_F(PairingFlowTest, CancelledThenRefusedByThePartner) {
  inviteThePartner();
  // Cancelled from the sent screen: back to "invite", the partner has no invitation left.
  ASSERT_TRUE(tester->tapText("取消邀请"));
  ASSERT_TRUE(waitForScreen("invite"));
  EXPECT_EQ(worldState(10001), CgiCoupleWorld::kFree);
  EXPECT_EQ(home->userInfo->state(), 1);
  EXPECT_EQ(partner("GET", "twyn_get_inviters_list", "")["inviters"].size(), 0u);

  clearTips();
  inviteThePartner();
  ASSERT_EQ(partner("POST", "twyn_pair_byebye", "fuin=10001&from=1&subcmd=1")["code"].intValue(), 0);
  // Push 22: the rejection screen names the partner.
  ASSERT_TRUE(waitForScreen("reject"));
  tester->pump(1);
  auto reject = current<THInviteRejectViewController>();
  ASSERT_NE(reject, nullptr);
  EXPECT_EQ(reject->mFriendInfoLabel()->text(), "小葵(10002)");
  EXPECT_EQ(reject->mRejectInfoLabel()->text(), THInviteRejectViewController::kDefaultRejectInfo);
  EXPECT_EQ(worldState(10001), CgiCoupleWorld::kInviteRejected);
  ASSERT_TRUE(tester->tapText("邀请其他人"));
  ASSERT_TRUE(waitForScreen("invite"));
}

TEST_F(PairingFlowTest, TheAppAcceptsFromItsInviterListThenParts) {
  ASSERT_EQ(partner("POST", "twyn_pair_invite", "fuin=10001")["code"].intValue(), 0);
  navigator->navigateWithIdentifier("inviteList", Value());
  ASSERT_TRUE(waitForText("小葵"));
  EXPECT_NE(tester->findByText("(10002)"), nullptr);
  ASSERT_TRUE(tester->tapText("接受"));
  ASSERT_TRUE(waitFor([&] { return loadRequests == 1; }));
  EXPECT_EQ(home->userInfo->state(), 3);
  EXPECT_EQ(worldState(10001), CgiCoupleWorld::kPaired);
  EXPECT_EQ(worldState(10002), CgiCoupleWorld::kPaired);

  // The partner's dispatcher gets push 20 naming the app's user: its success screen follows.
  auto accepted = lastPushToThePartner();
  ASSERT_NE(accepted, nullptr);
  EXPECT_EQ(accepted->type(), 20);
  EXPECT_TRUE(THAcceptRemoteNotificationHandler().canHandleNotification(*accepted));
  EXPECT_EQ(pushText(*accepted, "uin"), "10001");
  EXPECT_EQ(pushText(*accepted, "nick"), "阿远");

  // The app's user parts: the partner's dispatcher shows the named dissolution text.
  bool parted = false;
  auto service = std::make_shared<THPairRelationService>();
  service->twynByebyeWithBlock(std::string("10002"), 1, [&](const auto& r) { parted = r->code() == 0; });
  ASSERT_TRUE(waitFor([&] { return parted; }));
  auto dissolved = lastPushToThePartner();
  ASSERT_NE(dissolved, nullptr);
  EXPECT_EQ(dissolved->type(), 21);
  EXPECT_TRUE(THDivoceRemoteNotificationHandler().canHandleNotification(*dissolved));
  EXPECT_EQ(THDivoceRemoteNotificationHandler::messageFor(pushText(*dissolved, "uin"), pushText(*dissolved, "nick")),
            "阿远(10001)已经解除了和您的情侣关系");
}

TEST_F(PairingFlowTest, TheAppRefusesFromItsInviterList) {
  ASSERT_EQ(partner("POST", "twyn_pair_invite", "fuin=10001")["code"].intValue(), 0);
  navigator->navigateWithIdentifier("inviteList", Value());
  ASSERT_TRUE(waitForText("小葵"));
  auto list = current<THInviteListViewController>();
  ASSERT_EQ(list->mInviteList().size(), 1u);
  ASSERT_TRUE(tester->tapText("拒绝"));
  ASSERT_TRUE(waitFor([&] { return list->mInviteList().empty(); }));
  EXPECT_EQ(tester->findByText("小葵"), nullptr);
  EXPECT_EQ(worldState(10002), CgiCoupleWorld::kInviteRejected);
  auto refused = lastPushToThePartner();
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->type(), 22);
  EXPECT_TRUE(THRefuseRemoteNotificationHandler().canHandleNotification(*refused));
  EXPECT_EQ(pushText(*refused, "nick"), "阿远");
}

TEST_F(PairingFlowTest, InvitingSomeoneWhoInvitedYouPairsAtOnce) {
  ASSERT_EQ(partner("POST", "twyn_pair_invite", "fuin=10001")["code"].intValue(), 0);
  navigator->navigateWithIdentifier("invite", Value());
  tester->pump(1);
  auto invite = current<THInviteViewController>();
  ASSERT_TRUE(tester->enterText(invite->mLumoField(), "10002"));
  tester->pump(1);
  ASSERT_TRUE(tester->tapText("发送邀请"));
  // Type 1: the main page is reloaded; no sent screen; the number stays in the field.
  ASSERT_TRUE(waitFor([&] { return loadRequests == 1; }));
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "invite");
  EXPECT_EQ(invite->mLumoField()->text(), "10002");
  EXPECT_EQ(worldState(10001), CgiCoupleWorld::kPaired);
  auto accepted = lastPushToThePartner();
  ASSERT_NE(accepted, nullptr);
  EXPECT_EQ(accepted->type(), 20);
  EXPECT_EQ(pushText(*accepted, "uin"), "10001");
}

}  // namespace

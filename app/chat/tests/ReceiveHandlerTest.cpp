// The chat push handler: counters only away from the chat screen, and the announcements.

#include <gtest/gtest.h>

#include "app/chat/service/THMessageReceiveHandler.h"
#include "app/chat/service/THMessageService.h"
#include "app/chat/tests/ChatTestSupport.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/push/THRemoteNotification.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace {

using platform::Value;

// The navigator maps this class name to the identifier "message", so the handler treats it as the
// chat screen without the real one being built.
class ReceiveHandlerChatScreen : public platform::ViewController {
 public:
  std::string className() const override { return "THMessageViewController"; }
};

// Builds a chat push: an alert, an optional "data" dictionary parsed from JSON (left out when data
// is null), type 10 and a timestamp.
std::shared_ptr<THRemoteNotification> chatPush(const char* data) {
  Value payload = Value::emptyDictionary();
  Value aps = Value::emptyDictionary();
  aps.set("alert", "小葵给你发来一条消息");
  if (data) aps.set("data", *platform::Json::parse(data));
  payload.set("aps", aps);
  payload.set("type", 10);
  payload.set("ts", 1767268800);
  auto push = std::make_shared<THRemoteNotification>();
  push->setSourceData(payload);
  return push;
}

class ReceiveHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chattest::logInCouple();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Both observers append a label and the notification's object to seen, so the order of posts
    // across the two names is recorded.
    numChanged = center.addObserverForName(THMessageService::kReceivedNumChangedNotification, Value(),
                                           [this](const platform::Notification& n) { seen.push_back({"num", n.object}); });
    received = center.addObserverForName(THMessageReceiveHandler::kReceivedNotification, Value(),
                                         [this](const platform::Notification& n) { seen.push_back({"push", n.object}); });
  }
  THMessageReceiveHandler handler;
  std::vector<std::pair<std::string, Value>> seen;
  // The tokens are held for the fixture's life, so both observers keep receiving while the test
  // runs.
  platform::NotificationCenter::ObserverToken numChanged, received;
};

// "whisper" and "share" counts overwrite the home counters. Counters the push does not name keep
// their values.
TEST_F(ReceiveHandlerTest, CountersAndAnnouncementsAwayFromTheChat) {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  home->unreadGameMsgNum = 9;
  auto push = chatPush(R"({"unread":{"whisper":3,"share":2}})");
  ASSERT_TRUE(handler.canHandleNotification(*push));
  handler.handleNotification(push, false);
  EXPECT_EQ(home->unreadMessageNum, 3);
  EXPECT_EQ(home->unreadSharedFeedsNum, 2);
  EXPECT_EQ(home->unreadGameMsgNum, 9);  // not in the push: kept
  // Three posts arrive in order: a counter change with no object, another counter change carrying
  // the push, then the push announcement.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, "num");
  EXPECT_TRUE(seen[0].second.isNull());
  EXPECT_EQ(seen[1].first, "num");
  EXPECT_EQ(seen[1].second.objectAs<THMessagePushObject>()->push, push);
  EXPECT_EQ(seen[2].first, "push");
  EXPECT_EQ(seen[2].second.objectAs<THMessagePushObject>()->push, push);

  // Without counts: the home screen is told once, with the push.
  seen.clear();
  // The second push has no data, so the counters stay at 3 and only the push-carrying counter post
  // and the announcement follow.
  handler.handleNotification(chatPush(nullptr), false);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, "num");
  EXPECT_FALSE(seen[0].second.isNull());
  EXPECT_EQ(home->unreadMessageNum, 3);
}

// On the chat screen, unread counts in the push are not applied and no counter post is made.
TEST_F(ReceiveHandlerTest, OnTheChatScreenOnlyThePushIsAnnounced) {
  auto nav = std::make_shared<platform::NavigationController>(std::make_shared<ReceiveHandlerChatScreen>());
  THViewControllerNavigator::initWithNavigationViewController(nav);
  ASSERT_EQ(THViewControllerNavigator::sharedNavigator()->currentViewControllerIdentifier(), "message");
  handler.handleNotification(chatPush(R"({"unread":{"whisper":3}})"), false);
  EXPECT_EQ(THDataCenter::defaultDataCenter()->homeInfo()->unreadMessageNum, 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "push");
}

}  // namespace

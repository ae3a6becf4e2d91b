// The chat's requests withdrawn before their answers (every request is withdrawn at a relogin):
// each caller hears once, with the cancelled code, and nothing after; a text being sent ends
// failed, without its request, and can be sent again.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "SNSLib/tests/HeldLoader.h"
#include "app/chat/favorites/THFavoriteMessageDataBase.h"
#include "app/chat/favorites/THFavoriteMessageService.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/poke/THPokeInfoService.h"
#include "app/chat/service/THMessageSendService.h"
#include "app/chat/service/THMessageService.h"
#include "app/chat/tests/ChatTestSupport.h"
#include "app/chat/voice/THMessageSoundDataService.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using platform::Value;
using snstest::HeldLoader;

// Every request goes to a held loader, which answers only when the test calls answer. Each test
// starts with a chat store and a logged-in couple.
class WithdrawnChatRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    snstest::installHeldLoader();
    chattest::installChatStore();
    chattest::logInCouple();
  }
};

TEST_F(WithdrawnChatRequestsTest, EveryCallerHearsOnceWithTheCancelledCode) {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  // The unread count starts at 2, so the end of the test can show that a withdrawn sync left it as
  // it was.
  home->unreadMessageNum = 2;
  auto stored = chattest::storedMessage(1000, "5");
  auto favorite = THFavoriteMessageDataBase::sharedDataBase()->newFavoriteMessage();
  favorite->setIdentifier("9");
  auto messages = std::make_shared<THMessageService>();
  auto favorites = std::make_shared<THFavoriteMessageService>();
  auto voice = std::make_shared<THMessageSoundDataService>();

  using Record = std::function<void(const THBaseServiceResponse*)>;
  struct Case {
    const char* name;
    std::function<void(Record)> start;
  };
  const std::vector<Case> cases = {
      {"sync",
       [&](Record r) { messages->loadNewMessagesToDate(platform::Date::now(), [r](const auto& x) { r(x.get()); }); }},
      {"older page",
       [&](Record r) {
         messages->loadMessagesBeforeDate(platform::Date::now(), 20, [r](const auto& x) { r(x.get()); });
       }},
      {"delete", [&](Record r) { messages->removeMessageWithMessage(stored, [r](const auto& x) { r(x.get()); }); }},
      {"favourites sync", [&](Record r) { favorites->syncMessagesWithBlock([r](const auto& x) { r(x.get()); }); }},
      {"favourites page",
       [&](Record r) { favorites->loadMoreMessagesWithIndex(20, [r](const auto& x) { r(x.get()); }); }},
      {"favourite add",
       [&](Record r) { favorites->addMessageToFavoriteWithBlock(stored, [r](const auto& x) { r(x.get()); }); }},
      {"favourite remove",
       [&](Record r) { favorites->removeMessageFromFavoriteWithBlock(favorite, [r](const auto& x) { r(x.get()); }); }},
      {"poke totals",
       [&](Record r) { THPokeInfoService::sharedService()->getPokeInfoWithBlock([r](const auto& x) { r(x.get()); }); }},
      {"voice clip",
       [&](Record r) { voice->getAudioDataWithSoundIdentifier("clip-1", [r](const auto& x) { r(x.get()); }); }},
  };
  // Each case starts one request inside expectWithdrawnOnce. The body given with it is a success
  // reply with empty data and poke lists.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    snstest::expectWithdrawnOnce([&](auto& codes) { c.start(snstest::codeRecorder(codes)); },
                                 R"({"code":0,"data":[],"poke":[]})");
  }
  // A withdrawn sync did not catch up: the unread count stays.
  EXPECT_EQ(home->unreadMessageNum, 2);
}

TEST_F(WithdrawnChatRequestsTest, ATextWithdrawnWhileSendingFailsAndIsResent) {
  auto sender = THMessageSendService::sharedService();
  std::vector<std::pair<std::shared_ptr<THMessage>, int32_t>> changes;
  // Records every state-change notification as the message and its state at that moment. The state
  // is 0 when the object is not a THMessage.
  auto observer = platform::NotificationCenter::defaultCenter().addObserverForName(
      THMessageSendService::kStateChangedNotification, Value(), [&](const platform::Notification& n) {
        auto m = n.object.objectAs<THMessage>();
        changes.emplace_back(m, m ? m->state() : 0);
      });
  auto db = THMessageDataBase::sharedDataBase();
  auto text = db->newMessage();
  text->setType(kTHMessageTypeNormal);
  text->setContent("到家了");
  sender->sendMessage(text);
  ASSERT_EQ(text->state(), kTHMessageStateSending);
  // Sending made exactly one tracked request and one held loader. The loader is kept so its late
  // answer can be played back below.
  ASSERT_EQ(sender->requests().size(), 1u);
  auto loaders = snstest::heldLoaders();
  ASSERT_EQ(loaders.size(), 1u);
  // The client id is kept to check that a resend reuses it.
  const auto clientId = text->clientIdentifier();

  // A relogin withdraws every request.
  SNSRequestService::sharedService()->cancelAllRequest();
  EXPECT_EQ(text->state(), kTHMessageStateFailed);
  EXPECT_TRUE(sender->requests().empty());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].first, text);
  EXPECT_EQ(changes[0].second, kTHMessageStateFailed);
  // Saved failed: nothing is left sending in the store.
  auto sending = db->messagesWithState(kTHMessageStateSending);
  // messagesWithState may return null or an empty list, and both count as nothing sending.
  EXPECT_TRUE(!sending || sending->empty());
  // The withdrawn request's late answer changes nothing.
  static_cast<HeldLoader&>(*loaders[0]).answer(R"({"code":0,"data":{"id":"41","time":1000}})");
  EXPECT_EQ(text->state(), kTHMessageStateFailed);
  EXPECT_EQ(changes.size(), 1u);

  // The resend makes a second held loader. Answering it marks the text sent, with the server id
  // "42", and empties the request list.
  ASSERT_TRUE(sender->resendMessage(text));
  EXPECT_EQ(text->state(), kTHMessageStateSending);
  EXPECT_EQ(text->clientIdentifier(), clientId);
  ASSERT_EQ(HeldLoader::made().size(), 2u);
  HeldLoader::made().back()->answer(R"({"code":0,"data":{"id":"42","time":1000}})");
  EXPECT_EQ(text->state(), kTHMessageStateSent);
  EXPECT_EQ(text->identifier(), "42");
  EXPECT_TRUE(sender->requests().empty());
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].second, kTHMessageStateSent);
}

}  // namespace

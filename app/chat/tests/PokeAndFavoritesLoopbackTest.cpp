// The poke totals and the favourites box against the devserver on loopback, in process: 10001
// logs in to the world; pokes and favourites reach the server's couple world and come back.

#include <gtest/gtest.h>

#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/tests/SNSDevWorldLogin.h"
#include "app/chat/favorites/THFavoriteMessageDataBase.h"
#include "app/chat/favorites/THFavoriteMessageService.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/poke/THPokeInfoService.h"
#include "app/chat/tests/ChatTestSupport.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

namespace {

using platform::Value;
using Response = std::shared_ptr<THFavorMessageServiceResponse>;

// Each test runs a fresh DevWorld with the CGI backend installed in it and logs its test account
// in. Only then does it switch requests to the KYN loader and set up the chat store and the
// couple. The favourites store and service are taken last.
class PokeAndFavoritesLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    DevWorld::Options options;
    options.kynHttpPorts = {};
    world = std::make_unique<DevWorld>(options);
    ASSERT_TRUE(world->start());
    backend = std::make_unique<CgiBackend>();
    backend->installIn(*world);
    auto service = snstest::loginServiceForWorld(*world);
    ASSERT_TRUE(snstest::logInWorldTestAccount(*service));
    // The call returns false for a loader name it does not accept, which stops the test here.
    ASSERT_TRUE(SNSRequestService::setRequestServiceLoaderClassName("KYNLoader"));
    chattest::installChatStore();
    chattest::logInCouple();
    db = THFavoriteMessageDataBase::sharedDataBase();
    favorites = std::make_shared<THFavoriteMessageService>();
  }
  // Resets the poke and login singletons and clears the session manager on the request thread
  // before stopping the world. Draining the main run loop last runs whatever was queued there
  // before the next test begins.
  void TearDown() override {
    THPokeInfoService::resetForTesting();
    SNSLoginService::resetForTesting();
    Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
    Request::resetForTesting();
    world->stop();
    platform::RunLoop::main()->drain();
  }
  // Runs the main loop until done holds; its result says whether it did.
  bool pump(const std::function<bool()>& done) { return snstest::pumpMainLoop(done); }
  // One call of the service, answered.
  Response call(const std::function<void(THFavoriteMessageService::Block)>& start) {
    // The answer is captured by reference, so it must arrive while pump runs inside this call. If
    // it never comes, an expectation fails and null is returned.
    Response got;
    start([&](const Response& r) { got = r; });
    EXPECT_TRUE(pump([&] { return got != nullptr; }));
    return got;
  }
  std::vector<CgiCoupleWorld::Favourite> box() {
    // Copies out the favourites the server keeps for 10001's couple.
    return backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->favourites; });
  }
  // n favourites in the server's box, the newest last (ts 1000 + i).
  void seedBox(int n) {
    // Ids come from the world's counter. Even i is written by 10002 and odd i by 10001, so with n
    // = 45 the newest is fav44 at time 1044. The lambda returns 0 only because withWorld yields a
    // value.
    backend->withWorld([n](CgiCoupleWorld& w) {
      auto* couple = w.coupleOf(10001);
      for (int i = 0; i < n; ++i) {
        CgiCoupleWorld::Favourite f;
        f.id = w.nextId++;
        f.author = i % 2 ? 10001 : 10002;
        f.content = "fav" + std::to_string(i);
        f.time = 1000 + i;
        couple->favourites.push_back(f);
      }
      return 0;
    });
  }
  // Posts a type-4 message through twyn_chat_sendmsg as uin from, 10002 unless given. The local id
  // "P-" + content + from differs for each content and sender.
  CgiReply partnerPokes(const std::string& content, uint64_t from = 10002) {
    CgiRequest request;
    request.cgi = "twyn_chat_sendmsg";
    request.method = "POST";
    request.uin = from;
    request.params = {{"type", "4"}, {"content", content}, {"localid", "P-" + content + std::to_string(from)}};
    return backend->act(request);
  }

  std::unique_ptr<DevWorld> world;
  std::unique_ptr<CgiBackend> backend;
  std::shared_ptr<THFavoriteMessageDataBase> db;
  std::shared_ptr<THFavoriteMessageService> favorites;
};

// 10001 sends two pokes of 7 and 3 and the partner one of 40. Only the user's own entry is stored:
// 2 pokes, 7 + 3 = 10 shakes and a maximum of 7, with the partner's 40 ignored.
TEST_F(PokeAndFavoritesLoopbackTest, PokeTotalsComeFromTheUsersOwnEntry) {
  ASSERT_EQ(partnerPokes("7|想你|", 10001).json["code"].int64Value(), 0);
  ASSERT_EQ(partnerPokes("3|想你|", 10001).json["code"].int64Value(), 0);
  ASSERT_EQ(partnerPokes("40|想你|").json["code"].int64Value(), 0);
  std::shared_ptr<THBaseServiceResponse> got;
  THPokeInfoService::sharedService()->getPokeInfoWithBlock([&](const auto& r) { got = r; });
  ASSERT_TRUE(pump([&] { return got != nullptr; }));
  EXPECT_TRUE(got->success());
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey(THPokeInfoService::accountKey(THPokeInfoService::kMsgCountKey)), 2);
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey(THPokeInfoService::accountKey(THPokeInfoService::kShakeCountKey)), 10);
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey(THPokeInfoService::accountKey(THPokeInfoService::kMaxCountKey)), 7);

  // Only the partner's entry, or none at all: nothing stored, and still a success.
  struct Case {
    const char* reply;
  } cases[] = {{R"({"code":0,"poke":[{"uin":"10002","count":9,"waves":9,"max":9}]})"},
               {R"({"code":0})"},
               {R"({"code":0,"poke":"none"})"}};
  for (const auto& c : cases) {
    THPokeInfoService::storePokeInfo(*platform::Json::parse(c.reply));
    EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey(THPokeInfoService::accountKey(THPokeInfoService::kMaxCountKey)), 7)
        << c.reply;
  }
  // A numeric uin 10001 matches the own entry as the string did, so the maximum becomes 3.
  THPokeInfoService::storePokeInfo(*platform::Json::parse(R"({"poke":[{"uin":10001,"count":1,"waves":2,"max":3}]})"));
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey(THPokeInfoService::accountKey(THPokeInfoService::kMaxCountKey)), 3);

  // Two callers at once are each answered once; a failed transfer is -404 and stores nothing.
  int first = 0, second = 0;
  // Two requests are started before either is answered, and the pump waits until both blocks have
  // run.
  THPokeInfoService::sharedService()->getPokeInfoWithBlock([&](const auto&) { ++first; });
  THPokeInfoService::sharedService()->getPokeInfoWithBlock([&](const auto&) { ++second; });
  ASSERT_TRUE(pump([&] { return first + second == 2; }));
  EXPECT_EQ(first, 1);
  // Resetting connections on the chat CGI path makes the next poke request fail in transfer.
  world->kynServer()->misbehaveOn("twyn.cgireq.chat", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset));
  got.reset();
  THPokeInfoService::sharedService()->getPokeInfoWithBlock([&](const auto& r) { got = r; });
  ASSERT_TRUE(pump([&] { return got != nullptr; }));
  EXPECT_EQ(got->code(), THPokeInfoService::kTransferFailedCode);
}

TEST_F(PokeAndFavoritesLoopbackTest, AddingSendsTheMessageAsTheBoxKeepsIt) {
  auto own = chattest::storedMessage(4294967396.0, "s1", "c1");
  own->setUin("10001");
  // An empty own message is kept in the box as kEmptyContent. Its local id is its client id "c1";
  // the partner's message has no client id, so its server id "s2" is used instead.
  own->setContent("");
  auto theirs = chattest::storedMessage(1400000000, "s2", "");
  theirs->setUin("10002");
  auto attachment = THMessageDataBase::sharedDataBase()->newAttachment();
  attachment->setType(kTHAttachmentPicture);
  attachment->setParamString(R"([{"type":"pic","url":"http://p/1","width":10,"height":20}])");
  theirs->setAttachment(attachment);
  auto added = call([&](auto block) { favorites->addMessageToFavoriteWithBlock(own, block); });
  EXPECT_TRUE(added->success());
  EXPECT_TRUE(call([&](auto block) { favorites->addMessageToFavoriteWithBlock(theirs, block); })->success());
  auto kept = box();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].content, THFavoriteMessageService::kEmptyContent);
  EXPECT_EQ(kept[0].author, 10001u);
  EXPECT_EQ(kept[0].time, 4294967396);
  EXPECT_EQ(kept[0].localId, "c1");
  EXPECT_EQ(kept[1].author, 10002u);
  EXPECT_EQ(kept[1].localId, "s2");
  EXPECT_EQ(kept[1].richval, attachment->paramString());
  // An add writes nothing locally: the favourite arrives with the next read.
  EXPECT_TRUE(db->allFavoriteMessage().empty());
  auto synced = call([&](auto block) { favorites->syncMessagesWithBlock(block); });
  ASSERT_EQ(synced->messages.size(), 2u);
  EXPECT_EQ(synced->messages[0]->date()->timeIntervalSince1970(), 4294967396.0);
  EXPECT_EQ(synced->messages[0]->uin(), "10001");
  EXPECT_EQ(synced->messages[1]->attachmentType(), 0);

  // A refused add reaches its caller with the server's code.
  backend->withWorld([](CgiCoupleWorld& w) {
    // The world refuses the next favourites request once, answering code 1007.
    w.favouriteRefusalsNext = 1;
    return 0;
  });
  auto refused = call([&](auto block) { favorites->addMessageToFavoriteWithBlock(own, block); });
  EXPECT_EQ(refused->code(), 1007);
}

TEST_F(PokeAndFavoritesLoopbackTest, PagesRefreshAndRemovalsKeepTheLocalCopyInStep) {
  // 45 favourites at times 1000 to 1044; the first page holds the newest 20, starting with fav44.
  seedBox(45);
  auto first = call([&](auto block) { favorites->syncMessagesWithBlock(block); });
  ASSERT_EQ(first->messages.size(), 20u);
  EXPECT_EQ(first->messages[0]->content(), "fav44");
  EXPECT_TRUE(SNSUserDefaultsUtil::dateValueForKey("th_fav_msg_sync_date_key10001_10002"));
  // Whole pages shown (and the loading row): the next page is asked for, also beyond the 40th.
  auto second = call([&](auto block) { favorites->loadMoreMessagesWithLastMessages(21, block); });
  EXPECT_EQ(second->messages.size(), 20u);
  auto third = call([&](auto block) { favorites->loadMoreMessagesWithLastMessages(41, block); });
  ASSERT_EQ(third->messages.size(), 5u);
  EXPECT_EQ(third->messages.back()->content(), "fav0");
  EXPECT_EQ(backend->requestCount("twyn_earwordbox_read"), 3u);
  // A list that is not whole pages is complete: answered at once, nothing sent.
  auto none = call([&](auto block) { favorites->loadMoreMessagesWithLastMessages(46, block); });
  EXPECT_TRUE(none->success());
  EXPECT_TRUE(none->messages.empty());
  EXPECT_EQ(backend->requestCount("twyn_earwordbox_read"), 3u);
  EXPECT_EQ(db->messagesWithoutDeleteState().size(), 45u);

  // Three removed here, the server confirms two: all three stay hidden, the third goes again.
  auto live = db->messagesWithoutDeleteStateOffset(0, 3);
  ASSERT_EQ(live.size(), 3u);
  // The identifier of the third live favourite, which the server will refuse to remove.
  const uint64_t kept = std::stoull(*live[2]->identifier());
  backend->withWorld([kept](CgiCoupleWorld& w) {
    w.favouriteRemovalsRefused.insert(kept);
    return 0;
  });
  // All three are marked removed locally. The server deletes two, 45 becoming 43. Locally, 43 rows
  // remain: the refused one is still there but marked removed, so 42 are visible.
  for (const auto& m : live) m->setState(THFavoriteMessage::kStateRemoved);
  auto removal = call([&](auto block) { favorites->syncDeletedMessagesWithBlock(block); });
  EXPECT_TRUE(removal->success());
  EXPECT_FALSE(removal->messagesNeedDelete);
  EXPECT_EQ(box().size(), 43u);
  ASSERT_EQ(db->allFavoriteMessage().size(), 43u);
  EXPECT_EQ(db->messagesWithoutDeleteState().size(), 42u);
  // A refresh keeps it hidden although the server still lists it.
  auto refreshed = call([&](auto block) { favorites->syncMessagesWithBlock(block); });
  // The refresh replaces the local copy with the newest page of 20, one of which is the
  // still-pending removal. That leaves 19 shown and 1 waiting to be removed.
  EXPECT_EQ(refreshed->messages.size(), 19u);
  EXPECT_EQ(db->messagesWithoutDeleteState().size(), 19u);
  EXPECT_EQ(db->messagesNeedDelete().size(), 1u);
  // The next removal sends it again, and this time it goes.
  call([&](auto block) { favorites->syncDeletedMessagesWithBlock(block); });
  EXPECT_EQ(box().size(), 42u);
  EXPECT_TRUE(db->messagesNeedDelete().empty());

  // A refused read leaves the local copy; a read that fails in transfer is -404.
  backend->withWorld([](CgiCoupleWorld& w) {
    w.favouriteRefusalsNext = 1;
    return 0;
  });
  // A refused read keeps the 19 local favourites, and so does the read that fails in transfer.
  auto refused = call([&](auto block) { favorites->syncMessagesWithBlock(block); });
  EXPECT_EQ(refused->code(), 1007);
  EXPECT_EQ(db->messagesWithoutDeleteState().size(), 19u);
  world->kynServer()->misbehaveOn("twyn.cgireq.chat", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset));
  auto failed = call([&](auto block) { favorites->syncMessagesWithBlock(block); });
  EXPECT_EQ(failed->code(), THFavoriteMessageService::kTransferFailedCode);
  EXPECT_EQ(db->messagesWithoutDeleteState().size(), 19u);
}

// Two favourites are synced and the first is marked removed. The server then empties its box, and
// an empty first page clears the local copy except for that pending removal. Removing it on its
// own then empties the store.
TEST_F(PokeAndFavoritesLoopbackTest, AnEmptyFirstPageLeavesOnlyTheWaitingRemovals) {
  seedBox(2);
  call([&](auto block) { favorites->syncMessagesWithBlock(block); });
  auto all = db->messagesWithoutDeleteState();
  ASSERT_EQ(all.size(), 2u);
  all[0]->setState(THFavoriteMessage::kStateRemoved);
  backend->withWorld([](CgiCoupleWorld& w) {
    w.coupleOf(10001)->favourites.clear();
    return 0;
  });
  auto empty = call([&](auto block) { favorites->syncMessagesWithBlock(block); });
  EXPECT_TRUE(empty->success());
  EXPECT_TRUE(empty->messages.empty());
  auto left = db->allFavoriteMessage();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->state(), THFavoriteMessage::kStateRemoved);
  // Removing one favourite by itself names its id.
  auto removed = call([&](auto block) { favorites->removeMessageFromFavoriteWithBlock(left[0], block); });
  EXPECT_TRUE(removed->success());
  EXPECT_TRUE(db->allFavoriteMessage().empty());
}

}  // namespace

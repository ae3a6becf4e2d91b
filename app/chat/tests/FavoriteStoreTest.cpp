// The favourites' local copy and parser: live and removed favourites, the removals to send, the
// read, add and removal replies (ids removed here, an id twice, richval forms, 64-bit times,
// "retmap" codes), and the conversion of a chat message.

#include <gtest/gtest.h>

#include "app/chat/favorites/THFavoriteMessageDataBase.h"
#include "app/chat/favorites/THFavoriteMessageParser.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THSoundAttachment.h"
#include "app/chat/tests/ChatTestSupport.h"
#include "app/shell/home/THServerRemoteControlHandlers.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

// A reply that does not parse records a failure without stopping the test and yields an empty
// Value, so the parser under test still receives an input.
Value favoriteJson(const std::string& text) {
  auto v = platform::Json::parse(text);
  EXPECT_TRUE(v) << text;
  return v.value_or(Value());
}

class FavoriteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chattest::installChatStore();
    chattest::logInCouple();
    db = THFavoriteMessageDataBase::sharedDataBase();
  }
  // Makes an unsaved favourite of type 1 with content "f" plus the id. An empty id leaves the
  // identifier unset, and state 0 keeps the stored default state.
  std::shared_ptr<THFavoriteMessage> stored(const std::string& id, double seconds, int32_t state = 0) {
    auto m = db->newFavoriteMessage();
    if (!id.empty()) m->setIdentifier(id);
    m->setDate(platform::Date(seconds));
    m->setType(1);
    m->setContent("f" + id);
    if (state) m->setState(state);
    return m;
  }
  // Lists the identifiers in order, writing "-" for one without, so entries without an id still
  // show in comparisons.
  static std::vector<std::string> ids(const THFavoriteMessageDataBase::Messages& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m->identifier().value_or("-"));
    return out;
  }
  std::shared_ptr<THFavoriteMessageDataBase> db;
};

TEST_F(FavoriteStoreTest, LiveFetchesSkipRemovedOnesAndRemovalsWithoutIdGoAtOnce) {
  stored("a", 100);
  stored("b", 300);
  stored("c", 200, THFavoriteMessage::kStateRemoved);
  stored("", 250, THFavoriteMessage::kStateRemoved);
  auto withAttachment = stored("d", 50);
  withAttachment->setAttachment(db->newFavoriteAttachment());
  db->save();
  // Live lists are newest first and skip removed favourites: b (300), a (100), d (50).
  EXPECT_EQ(ids(db->messagesWithoutDeleteState()), (std::vector<std::string>{"b", "a", "d"}));
  // Offset 1 with count 1 returns the second live entry, a.
  EXPECT_EQ(ids(db->messagesWithoutDeleteStateOffset(1, 1)), (std::vector<std::string>{"a"}));
  // The date bound is inclusive: a, at exactly 100, comes back ahead of d.
  EXPECT_EQ(ids(db->messagesBeforeDate(platform::Date(100), 5)), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(ids(db->messagesWithDate(platform::Date(300))), (std::vector<std::string>{"b"}));
  EXPECT_EQ(db->earliestMessage()->identifier(), "d");
  EXPECT_EQ(db->lastestMessage()->identifier(), "b");
  EXPECT_EQ(withAttachment->attachmentType(), -1);  // an attachment of no known kind
  // All five are counted here, removed ones included.
  EXPECT_EQ(db->allFavoriteMessage().size(), 5u);

  // Only the removed favourite with an id is sent; the one without never reached the server.
  EXPECT_EQ(ids(db->messagesNeedDelete()), (std::vector<std::string>{"c"}));
  // The count falling from 5 to 4 shows that messagesNeedDelete itself deleted the removed
  // favourite that had no id.
  EXPECT_EQ(db->allFavoriteMessage().size(), 4u);

  // Wiping the live ones keeps those waiting for their removal, and takes attachments along.
  db->deleteAllMessages();
  db->save();
  EXPECT_EQ(ids(db->allFavoriteMessage()), (std::vector<std::string>{"c"}));
  platform::FetchRequest attachments(THFavoriteMessageAttachment::kEntityName);
  // The attachment of d went with it.
  EXPECT_EQ(SNSCoreData::sharedCoreData()->context()->countForFetchRequest(attachments), 0u);
}

TEST_F(FavoriteStoreTest, AReadAddsOnlyIdsTheStoreDidNotHold) {
  stored("removed", 10, THFavoriteMessage::kStateRemoved);
  stored("live", 20);
  THFavorMessageServiceResponse response;
  THFavoriteMessageParser::parseSourceDataToSyncResponse(favoriteJson(R"({
    "code": 0, "message": "",
    "data": {"earwords": [
      {"id": "removed", "author": 10002, "type": 1, "ts": 10, "content": "old"},
      {"id": "live", "author": 10002, "type": 1, "ts": 20, "content": "again"},
      {"id": 77, "author": 10001, "type": 1, "ts": 1400086400, "content": "twice"},
      {"id": "77", "author": "10001", "type": 1, "ts": 4294967296, "content": "twice"},
      {"author": 10002, "type": "1", "ts": "5", "content": 3},
      "not an entry"
    ]},
    "syncdata": [{"id": "live"}, {"id": "nobody"}, {}],
    "newnextts": 5000000000
  })"), response);
  // Three of the six entries are kept. "removed" and "live" are already stored and are skipped
  // even though one of them is removed. The numeric 77 and the text "77" are both added, the entry
  // without an id is added, and the entry that is not a dictionary is dropped.
  ASSERT_EQ(response.messages.size(), 3u);
  const auto& first = response.messages[0];
  // A numeric id becomes the text "77" for both the identifier and the client identifier, and the
  // numeric author is taken as "10001".
  EXPECT_EQ(first->identifier(), "77");
  EXPECT_EQ(first->clientIdentifier(), "77");
  EXPECT_EQ(first->uin(), "10001");
  EXPECT_EQ(first->date()->timeIntervalSince1970(), 1400086400.0);
  // A read sets neither favorDate nor messageState.
  EXPECT_FALSE(first->favorDate());
  EXPECT_FALSE(first->messageState());
  // The same new id twice is added twice; a time beyond 32 bits stays whole; an author as text is
  // not taken.
  EXPECT_EQ(response.messages[1]->identifier(), "77");
  EXPECT_EQ(response.messages[1]->date()->timeIntervalSince1970(), 4294967296.0);
  EXPECT_FALSE(response.messages[1]->uin());
  // Fields of the wrong kind are skipped.
  EXPECT_FALSE(response.messages[2]->identifier());
  EXPECT_FALSE(response.messages[2]->date());
  // A type given as text "1" is read as 0 and a text ts is dropped, while numeric content 3 is
  // kept as "3".
  EXPECT_EQ(response.messages[2]->type(), 0);
  EXPECT_EQ(response.messages[2]->content(), "3");
  ASSERT_TRUE(response.messagesNeedDelete);
  // Of the syncdata, only "live" is held in the store, so only it comes back. "nobody" and the
  // entry without an id are ignored.
  EXPECT_EQ(ids(*response.messagesNeedDelete), (std::vector<std::string>{"live"}));
  // 5000000000 stays whole even though it is beyond 32 bits.
  EXPECT_EQ(response.nextSyncDate->timeIntervalSince1970(), 5000000000.0);
  EXPECT_EQ(response.lastMessage(), response.messages[2]);

  // A refused read adds nothing.
  THFavorMessageServiceResponse refused;
  // A nonzero code adds no messages and keeps its code and message for the caller.
  THFavoriteMessageParser::parseSourceDataToSyncResponse(
      favoriteJson(R"({"code": 1007, "message": "busy", "data": {"earwords": [{"id": "new"}]}})"), refused);
  EXPECT_TRUE(refused.messages.empty());
  EXPECT_EQ(refused.code(), 1007);
  EXPECT_EQ(refused.message(), "busy");
}

TEST_F(FavoriteStoreTest, RichvalGivesTheAttachmentOfItsLastElement) {
  struct Case {
    std::string richval;
    int32_t type;  // -2: no attachment
    std::string url;
  } cases[] = {
      {"", -2, ""},
      {R"({"type":"pic","url":"http://p/1"})", -2, ""},
      {R"([{"type":"pic","url":"http://p/1"},{"type":"audio","url":"http://v/2","duration":5}])", 1, "http://v/2"},
      {R"([{"type":"image","url":"http://p/3","width":100,"height":150}])", 0, "http://p/3"},
      {R"([{"type":"emoji","url":"http://e/4"}])", -1, "http://e/4"},
      {R"([{"type":"pic"}])", -2, ""},
      {R"([{"url":"http://p/5"}])", -2, ""},
      {R"([1, 2])", -2, ""},
      {"[not json", -2, ""},
  };
  // Only the last element of the richval array decides the attachment. No attachment is made for
  // an object instead of an array, an element lacking "type" or "url", elements that are not
  // objects, or text that does not parse. "audio" gives type 1, "image" 0 and "emoji" -1, and
  // paramString keeps the whole richval.
  for (const auto& c : cases) {
    Value entry = Value::emptyDictionary();
    entry.set("id", "x");
    entry.set("richval", c.richval);
    auto favorite = THFavoriteMessageParser::favoriteMessageWithSourceData(entry);
    auto attachment = favorite->attachment();
    if (c.type == -2) {
      EXPECT_FALSE(attachment) << c.richval;
      continue;
    }
    ASSERT_TRUE(attachment) << c.richval;
    EXPECT_EQ(attachment->type(), c.type) << c.richval;
    EXPECT_EQ(attachment->url(), c.url);
    EXPECT_EQ(attachment->paramString(), c.richval);
    EXPECT_EQ(favorite->attachmentType(), c.type);
  }
  // The decoded forms read the favourite's attachment like a chat attachment.
  Value picture = favoriteJson(R"({"id":"p","richval":"[{\"type\":\"pic\",\"url\":\"http://p/9\",\"width\":100,\"height\":150}]"})");
  auto favorite = THFavoriteMessageParser::favoriteMessageWithSourceData(picture);
  THImageAttachment image(*favorite->attachment());
  // The image reading appends "800" to the URL for the full picture and "200" for the thumbnail.
  EXPECT_EQ(image.url, "http://p/9800");
  EXPECT_EQ(image.thumbUrl, "http://p/9200");
  EXPECT_EQ(image.size.width, 100);
  EXPECT_EQ(image.size.height, 150);
}

TEST_F(FavoriteStoreTest, AddAndRemovalReplies) {
  auto a = stored("a", 1);
  auto b = stored("b", 2);
  stored("c", 3);
  // A stored favourite is returned when its srcid has a numeric retcode 0. c (retcode 1) and zz
  // (not stored) are left out, and b is listed once although it appears three times. With no
  // retmap, with a code given as text, or with the retmap outside "data", no removal list is made
  // at all.
  struct Case {
    std::string reply;
    std::optional<std::vector<std::string>> removed;
  } cases[] = {
      {R"({"code":0,"data":{"retmap":[{"srcid":"a","retcode":0},{"srcid":"c","retcode":1},{"srcid":"zz","retcode":0}]}})",
       std::vector<std::string>{"a"}},
      {R"({"code":0,"data":{"retmap":[{"srcid":"b","retcode":"0"},{"srcid":"b","retcode":0},{"srcid":"b","retcode":0}]}})",
       std::vector<std::string>{"b"}},
      {R"({"code":0,"data":{}})", std::nullopt},
      {R"({"code":"0","data":{"retmap":[{"srcid":"a","retcode":0}]}})", std::nullopt},
      {R"({"code":0,"retmap":[{"srcid":"a","retcode":0}]})", std::nullopt},
  };
  for (const auto& c : cases) {
    THFavorMessageServiceResponse response;
    THFavoriteMessageParser::parseSourceDataToRemoveResponse(favoriteJson(c.reply), response);
    ASSERT_EQ(response.messagesNeedDelete.has_value(), c.removed.has_value()) << c.reply;
    if (c.removed) {
      EXPECT_EQ(ids(*response.messagesNeedDelete), *c.removed) << c.reply;
    }
  }

  // An add reply's "newid" names the last favourite of the response (beside "code", not in "data").
  THFavorMessageServiceResponse added;
  added.messages = {a, b};
  // The numeric newid 9 becomes the identifier of b, the last favourite in the response.
  THFavoriteMessageParser::parseSourceDataToAddResponse(favoriteJson(R"({"code":0,"data":{},"newid":9})"), added);
  EXPECT_EQ(b->identifier(), "9");
  THFavoriteMessageParser::parseSourceDataToAddResponse(favoriteJson(R"({"code":0,"newid":"10"})"), added);
  // A newid given as text leaves b at "9", and a is never touched.
  EXPECT_EQ(b->identifier(), "9");
  EXPECT_EQ(a->identifier(), "a");
}

TEST_F(FavoriteStoreTest, AChatMessageBecomesAFavourite) {
  auto message = chattest::storedMessage(1400000000, "s1", "c1");
  message->setUin("10002");
  auto attachment = THMessageDataBase::sharedDataBase()->newAttachment();
  attachment->setType(kTHAttachmentVoice);
  attachment->setUrl("http://v/1");
  attachment->setParamString(R"([{"type":"audio","url":"http://v/1","duration":4.2,"voiceid":"v1"}])");
  message->setAttachment(attachment);
  auto favorite = THFavoriteMessageParser::favoriteMessageWithMessage(*message);
  EXPECT_EQ(favorite->identifier(), "s1");
  // The favourite gets a fresh, non-empty client id rather than the message's "c1", while keeping
  // the message's server id.
  EXPECT_NE(favorite->clientIdentifier(), "c1");
  EXPECT_FALSE(favorite->clientIdentifier().value_or("").empty());
  EXPECT_EQ(favorite->uin(), "10002");
  EXPECT_EQ(favorite->content(), "m1400000000");
  EXPECT_EQ(favorite->date(), message->date());
  // favorDate is set at conversion, unlike on a read.
  EXPECT_TRUE(favorite->favorDate());
  ASSERT_TRUE(favorite->attachment());
  EXPECT_EQ(favorite->attachmentType(), kTHAttachmentVoice);
  EXPECT_EQ(favorite->attachment()->paramString(), attachment->paramString());
  // The attachment's param string is copied as is, so THSoundAttachment reads the duration of 4.2
  // from it.
  THSoundAttachment sound(*favorite->attachment());
  EXPECT_DOUBLE_EQ(sound.duration, 4.2);
}

}  // namespace

// The server's remote-control order empties the chat's stores through the actions the chat module
// installs: every message (with its attachment) and every favourite go, and the empty stores are
// saved.
TEST_F(FavoriteStoreTest, TheRemoteControlOrdersEmptyTheMessagesAndTheFavourites) {
  stored("a", 100);
  stored("b", 300);
  chattest::storedMessage(100, "m1");
  chattest::storedMessage(200, "m2");
  db->save();
  THMessageDataBase::sharedDataBase()->save();
  // Both favourites and both messages are saved before the run, so the emptying is checked against
  // stored data, not pending changes.
  THServerRemoteControlHandlers::run(0x4 | 0x8, nullptr);
  EXPECT_TRUE(db->allFavoriteMessage().empty());
  auto messages = THMessageDataBase::sharedDataBase()->allMessages();
  ASSERT_TRUE(messages);
  EXPECT_TRUE(messages->empty());
  // And saved: nothing is left pending in the store.
  EXPECT_FALSE(SNSCoreData::sharedCoreData()->context()->hasChanges());
  THServerRemoteControlHandlers::resetForTesting();
}

// Reply entries into messages (matched against the store, never stored twice), the attachments'
// decoded forms, and the chat list with its time points.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THDateUtil.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "app/chat/parser/THEmojiAttachment.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THMessageListParser.h"
#include "app/chat/parser/THMessageParser.h"
#include "app/chat/parser/THSoundAttachment.h"
#include "app/chat/service/THMessageService.h"
#include "app/chat/tests/ChatTestSupport.h"
#include "app/shell/settings/THScore.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Image.h"

namespace {

using platform::Value;

// A one-element richval array describing a picture. The parser test expects the attachment's url
// to be this element's "url" and its paramString to be this exact text.
const char* kPictureRichval =
    R"([{"type":"image","uin":"10002","albumid":"a","lloc":"p","height":"480","width":"640","url":"http://img.example/f/1/p"}])";

// Builds a 4×4 image from 64 bytes (4 bytes per pixel, every byte 0x80). It is small enough to
// encode to JPEG cheaply for the cache and attachment tests.
std::shared_ptr<platform::Image> smallPicture() {
  platform::Data pixels(4 * 4 * 4, 0x80);
  return platform::Image::imageWithPixels(4, 4, std::move(pixels));
}

class MessageParserTest : public ::testing::Test {
 protected:
  // Runs before every test, so message counts and stored messages start from what the chattest
  // helpers set up, not from an earlier test.
  void SetUp() override {
    chattest::installChatStore();
    chattest::logInCouple();
  }
  std::shared_ptr<THMessageDataBase> db = THMessageDataBase::sharedDataBase();
  // An absent result from allMessages counts as zero stored messages through the empty default.
  size_t count() { return db->allMessages().value_or(THMessageDataBase::Messages{}).size(); }
  // Wraps the entries in one array value, the shape of a reply's list. Only what the parser
  // reports as new comes back.
  THMessageParser::Messages parse(std::vector<Value> entries) {
    return THMessageParser::messagesWithSourceData(Value(Value::Array(std::move(entries))));
  }
};

// The store starts with two messages and gains only S-9. LOCAL-1 is matched by its localid, S-7 by
// its server id, and the second S-9 by the first, so the count goes from 2 to 3.
TEST_F(MessageParserTest, AStoredMessageComingBackIsMarkedSentNotStoredAgain) {
  auto failed = chattest::storedMessage(100, "", "LOCAL-1", kTHMessageStateFailed);
  auto known = chattest::storedMessage(150, "S-7", "LOCAL-7");
  auto fresh = parse({chattest::entry("S-1", 200, "hi", std::string("LOCAL-1")),  // our failed message
                      chattest::entry("S-7", 210, "again"),                       // fetched twice
                      chattest::entry("S-9", 220, "new", std::nullopt),
                      chattest::entry("S-9", 220, "new", std::nullopt)});  // twice in one reply
  // The failed message is updated in place. It takes the server's id and the sent state instead of
  // being duplicated.
  EXPECT_EQ(failed->state(), kTHMessageStateSent);
  EXPECT_EQ(failed->identifier(), "S-1");
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0]->clientIdentifier(), "S-9");  // no localid: the server's id
  // The entry is given no sender here, and the test expects the partner's uin with isOwnerMessage
  // false.
  EXPECT_EQ(fresh[0]->uin(), "10002");
  EXPECT_FALSE(fresh[0]->isOwnerMessage);
  EXPECT_EQ(count(), 3u);
}

// A client id is the sender's: the partner's "localid" equal to one of ours takes nothing of ours.
TEST_F(MessageParserTest, APartnersLocalIdMatchesOnlyThePartnersMessages) {
  // Our own failed message, uin 10001, with the client id the partner's entry will reuse.
  auto mine = chattest::storedMessage(100, "", "SAME-ID", kTHMessageStateFailed);
  mine->setUin("10001");
  // The partner's entry carries the same localid but must come out as a new message.
  auto fresh = parse({chattest::entry("S-20", 200, "from the partner", std::string("SAME-ID"))});
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0]->content(), "from the partner");
  // Our message is untouched: still failed and still without a server id.
  EXPECT_EQ(mine->state(), kTHMessageStateFailed);
  EXPECT_FALSE(mine->identifier().has_value());
  // The same through the one-entry path.
  db->deleteMessage(fresh[0]);
  // The one-entry path must apply the same sender check as the array path.
  auto single = THMessageParser::messageWithSourceData(chattest::entry("S-21", 210, "again", std::string("SAME-ID")));
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->content(), "again");
  EXPECT_EQ(mine->state(), kTHMessageStateFailed);
  // Our own coming back still matches.
  EXPECT_EQ(
      THMessageParser::messageWithSourceData(chattest::entry("S-22", 220, "", std::string("SAME-ID"), "", 1, "10001")),
      nullptr);
  // The entry above has uin 10001, so it matches our message. The call returns null because
  // nothing is new, and our message turns Sent.
  EXPECT_EQ(mine->state(), kTHMessageStateSent);
}

// Server times are range-checked before use: out of range counts as absent.
TEST_F(MessageParserTest, TimesOutOfRangeCountAsAbsent) {
  // Each case pairs a raw time value with what secondsWithObject should return; nullopt means the
  // time counts as absent.
  struct Case {
    Value time;
    std::optional<double> seconds;
  };
  // Rejected: 1e300, a negative time, 9.3e18 and a number written as a string. Accepted: a
  // fractional time, kept as it is, and integer zero.
  const std::vector<Case> cases = {{Value(1e300), std::nullopt},        {Value(-1.0), std::nullopt},
                                   {Value(9.3e18), std::nullopt},       {Value("12"), std::nullopt},
                                   {Value(1767268800.5), 1767268800.5}, {Value(int64_t{0}), 0.0}};
  // The value's description is printed on failure to identify the case.
  for (const auto& c : cases) EXPECT_EQ(THMessageParser::secondsWithObject(c.time), c.seconds) << c.time.description();
  Value huge = chattest::entry("S-30", 0, "x");
  huge.set("time", 1e300);
  // An entry whose time is out of range is dropped entirely rather than stored with a bad date.
  EXPECT_TRUE(parse({huge}).empty());
  // A send reply's time out of range leaves the message's date as it was.
  auto sent = chattest::storedMessage(100, "", "L");
  THMessageServiceResponse response;
  response.messages = {sent};
  Value data = Value::emptyDictionary();
  data.set("id", "S-31");
  data.set("time", 1e300);
  Value reply = Value::emptyDictionary();
  reply.set("data", data);
  // The id is still applied, while the date stays at 100 because the reply's time counts as
  // absent.
  THMessageParser::parseSourceDataToSendResponse(reply, response);
  EXPECT_EQ(sent->identifier(), "S-31");
  EXPECT_EQ(sent->date()->timeIntervalSince1970(), 100);
}

// A sync reply whose "newnextts" is out of range (1e300) does not move the stored mark.
TEST_F(MessageParserTest, ASyncReplyWithAHugeNextTimeKeepsTheMark) {
  // Builds a successful response by hand, as if the get cgi had answered cmd 6, and drives
  // handleResponse directly with no network involved.
  auto service = std::make_shared<THMessageService>();
  auto protocol = std::make_shared<SNSResponseProtocol>();
  protocol->setIsSuccess(true);
  protocol->setUrl(THBaseService::cgiPathWithCgiName(THMessageService::kGetCgi));
  Value params = Value::emptyDictionary();
  params.set("cmd", "6");
  protocol->setRequestParam(params);
  Value reply = Value::emptyDictionary();
  reply.set("code", 0);
  reply.set("data", Value(Value::Array{chattest::entry("S-40", 100, "hi")}));
  reply.set("newnextts", 1e300);
  protocol->setCachedJsonData(reply);
  THMessageService::SyncRounds rounds;
  rounds.owner = THRequestOwner::current();
  std::shared_ptr<THMessageServiceResponse> got;
  // The result is read right after the call, so the completion is expected to run before
  // handleResponse returns.
  service->handleResponse(
      protocol, [&](const auto& r) { got = r; }, rounds);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->messages.size(), 1u);
  // The sync time key stays unset because the only mark offered was out of range.
  EXPECT_FALSE(SNSUserDefaultsUtil::dateValueForKey(*THMessageService::syncTimeKey()).has_value());
}

TEST_F(MessageParserTest, EntriesAreReadWithTheirTypesOrSkipped) {
  // Removing "time" and giving it as text both make the entry unusable; the test expects both to
  // be skipped.
  Value noTime = chattest::entry("S-2", 0, "x");
  noTime.erase("time");
  Value textTime = chattest::entry("S-3", 0, "x");
  textTime.set("time", "300");  // a number written as text counts as missing
  // A numeric id 4004 becomes the text "4004". The fractional time 400.25 is kept exactly, and an
  // empty content with an empty richval yields kEmptyContent.
  Value numericId = chattest::entry("S-4", 400.25, "");
  numericId.set("id", 4004);
  numericId.set("richval", "");
  // uin 10001 makes this the owner's message, carrying the picture richval.
  Value own = chattest::entry("S-5", 500, "", std::nullopt, kPictureRichval, 1, "10001");
  auto fresh = parse({Value("not a message"), noTime, textTime, numericId, own,
                      chattest::entry("S-6", 450, "[em]e100[/em]", std::nullopt, "not json")});
  // Three of six survive: the bare string and the two entries without a usable time are skipped.
  // The survivors come back ordered by time (400.25, 450, 500), not by input order, so S-6
  // precedes S-5.
  ASSERT_EQ(fresh.size(), 3u);
  EXPECT_EQ(fresh[0]->identifier(), "4004");
  EXPECT_EQ(fresh[0]->content(), THMessageParser::kEmptyContent);  // neither text nor attachment
  EXPECT_DOUBLE_EQ(fresh[0]->date()->timeIntervalSince1970(), 400.25);
  EXPECT_EQ(fresh[1]->attachmentType(), kTHAttachmentNone);  // a richval that is not JSON
  EXPECT_EQ(fresh[2]->content(), "");                        // a picture keeps its empty text
  EXPECT_EQ(fresh[2]->attachmentType(), kTHAttachmentPicture);
  EXPECT_EQ(fresh[2]->attachment()->url(), "http://img.example/f/1/p");
  EXPECT_EQ(fresh[2]->attachment()->paramString(), kPictureRichval);
  EXPECT_TRUE(fresh[2]->isOwnerMessage);
}

// The kind comes from the richval's last array element; in the fourth case the image follows the
// audio and wins. -2 means no attachment at all, which differs from kTHAttachmentNone, an
// attachment of an unknown type.
TEST_F(MessageParserTest, AttachmentKindsFromTheRichvalsLastElement) {
  struct Case {
    const char* richval;
    int32_t kind;  // -2: no attachment
  } cases[] = {
      {R"([{"type":"audio","url":"v"}])", kTHAttachmentVoice},
      {R"([{"type":"emoji","url":"e"}])", kTHAttachmentBigEmoji},
      {R"([{"type":"poke","url":"x"}])", kTHAttachmentNone},
      {R"([{"type":"audio","url":"v"},{"type":"image","url":"i"}])", kTHAttachmentPicture},
      {R"([{"type":"image"}])", -2},
      {R"({"type":"image","url":"i"})", -2},
      {R"([])", -2},
  };
  // n gives each case its own id K-n and time n, so no case is matched against an earlier one as a
  // duplicate.
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    auto fresh = parse({chattest::entry("K-" + std::to_string(n), n, "t", std::nullopt, c.richval)});
    ASSERT_EQ(fresh.size(), 1u) << c.richval;
    // An image element without "url", a top-level object instead of an array, and an empty array
    // all give a null attachment.
    if (c.kind == -2) {
      EXPECT_EQ(fresh[0]->attachment(), nullptr) << c.richval;
    } else {
      ASSERT_NE(fresh[0]->attachment(), nullptr) << c.richval;
      EXPECT_EQ(fresh[0]->attachmentType(), c.kind) << c.richval;
    }
  }
}

TEST_F(MessageParserTest, VoiceArrivingAfterTheInstallIsUnplayed) {
  const char* voice = R"([{"type":"audio","uin":"10002","duration":2,"url":"","id":"v1","audioType":"amr"}])";
  // The round number keeps ids unique across both calls, so the second parse is not matched
  // against messages stored by the first.
  auto parseAll = [&](int round) {
    const std::string r = std::to_string(round);
    return parse({chattest::entry("V-old-" + r, 1000, "", std::nullopt, voice),
                  chattest::entry("V-new-" + r, 3000, "", std::nullopt, voice),
                  chattest::entry("T-new-" + r, 3000, "text")});
  };
  // No install date known: everything counts as played.
  auto unknown = parseAll(1);
  ASSERT_EQ(unknown.size(), 3u);
  for (const auto& m : unknown) EXPECT_EQ(m->hasReadFlag(), true);
  // Installed at 2000: the later voice clip waits to be played; text is always read.
  SNSUserDefaultsUtil::setDateValue(platform::Date(2000), THDateUtil::installTimeKey("10001_10002"));
  auto known = parseAll(2);
  ASSERT_EQ(known.size(), 3u);
  EXPECT_EQ(known[0]->hasReadFlag(), true);   // voice at 1000
  EXPECT_EQ(known[1]->hasReadFlag(), false);  // voice at 3000
  EXPECT_EQ(known[2]->hasReadFlag(), true);   // text at 3000
}

TEST_F(MessageParserTest, RepliesFillTheResponse) {
  THMessageServiceResponse read;
  THMessageParser::parseSourceDataToReadMessageResponse(
      *platform::Json::parse(R"({"code":0,"total":7,"data":[{"id":"S1","time":5,"content":"a"}]})"), read);
  EXPECT_EQ(read.totalMessageNum, 7);
  ASSERT_EQ(read.messages.size(), 1u);

  // The send reply applies to this message, the one listed in the response.
  auto sent = chattest::storedMessage(100, "", "L1", kTHMessageStateSending);
  THMessageServiceResponse send;
  send.messages = {sent};
  // The numeric id 88 is stored as "88", and the time 1234.5 replaces the date 100.
  THMessageParser::parseSourceDataToSendResponse(*platform::Json::parse(R"({"code":0,"data":{"id":88,"time":1234.5}})"),
                                                 send);
  EXPECT_EQ(sent->identifier(), "88");
  EXPECT_DOUBLE_EQ(sent->date()->timeIntervalSince1970(), 1234.5);
  EXPECT_EQ(send.score, nullptr);  // no "exp"
  THMessageParser::parseSourceDataToSendResponse(
      *platform::Json::parse(R"({"code":0,"data":{"id":"89"},"exp":40,"expDetail":{"opExp":3,"totalExp":5}})"), send);
  ASSERT_NE(send.score, nullptr);
  EXPECT_EQ(send.score->totalScore, 40);
  EXPECT_EQ(send.score->todayEarnScore, 5);
  EXPECT_EQ(sent->identifier(), "89");
  EXPECT_DOUBLE_EQ(sent->date()->timeIntervalSince1970(), 1234.5);  // no time: kept

  THMessageServiceResponse del;
  // "totalcnt" given as the string "3" is ignored, leaving 0. The number 3 in the next reply is
  // read.
  THMessageParser::parseSourceDataToDeleteResponse(*platform::Json::parse(R"({"code":0,"totalcnt":"3"})"), del);
  EXPECT_EQ(del.totalMessageNum, 0);  // text is not a number
  THMessageParser::parseSourceDataToDeleteResponse(*platform::Json::parse(R"({"code":0,"totalcnt":3})"), del);
  EXPECT_EQ(del.totalMessageNum, 3);
}

TEST_F(MessageParserTest, PictureAndVoiceAttachmentsDecode) {
  struct Case {
    const char* richval;
    // Sizes come from the single element: two strings, two numbers, or a mix read as text all give
    // the size. A missing height, or an object instead of an array, gives 0×0.
    THImageAttachment::Size size;
  } cases[] = {
      {R"([{"width":"640","height":"480"}])", {640, 480}},
      {R"([{"width":640.5,"height":480}])", {640.5f, 480}},
      {R"([{"width":640,"height":"480"}])", {640, 480}},  // not both numbers: read as text
      {R"([{"width":640}])", {0, 0}},
      {R"({"width":640,"height":480})", {0, 0}},
  };
  for (const auto& c : cases) {
    // The given address p becomes url p800 and thumbUrl p200, whatever the richval holds.
    THImageAttachment picture(std::string("http://img.example/p"), std::string(c.richval));
    EXPECT_EQ(picture.size, c.size) << c.richval;
    EXPECT_EQ(picture.url, "http://img.example/p800");
    EXPECT_EQ(picture.thumbUrl, "http://img.example/p200");
  }
  // Without an address there is no url to derive.
  EXPECT_FALSE(THImageAttachment(std::nullopt, std::nullopt).url.has_value());

  // Cached bytes are found under the addresses.
  auto cache = SLResourceManager::sharedManager();
  // Only the thumbnail address q200 is cached, so the full image stays null while the thumb
  // decodes 4 pixels wide.
  cache->cacheData(*smallPicture()->jpegData(0.7), "http://img.example/q200");
  THImageAttachment cached(std::string("http://img.example/q"), std::nullopt);
  EXPECT_EQ(cached.image, nullptr);
  ASSERT_NE(cached.thumbImage, nullptr);
  EXPECT_EQ(cached.thumbImage->pixelWidth(), 4);

  // The voice bytes are looked up in the cache under the attachment's address. A duration of 3.5
  // and a numeric id 77, read as "77", come from the richval.
  cache->cacheData(platform::dataFromString("#!AMR\n"), "voice-key");
  THSoundAttachment clip(std::string("voice-key"), std::string(R"([{"duration":3.5,"id":77}])"));
  EXPECT_DOUBLE_EQ(clip.duration, 3.5);
  EXPECT_EQ(clip.identifier, "77");
  ASSERT_TRUE(clip.data.has_value());
  EXPECT_EQ(platform::stringFromData(*clip.data), "#!AMR\n");

  // Setting an attachment's bytes feeds its decoded form.
  auto attachment = THMessageDataBase::sharedDataBase()->newAttachment();
  // Setting the attachment's data decodes it into the linked parsed attachment's image.
  // releaseData clears the data and unlinks the parsed attachment.
  auto parsed = std::make_shared<THImageAttachment>();
  attachment->parsedAttachment = parsed;
  attachment->setData(smallPicture()->jpegData(0.7));
  ASSERT_NE(parsed->image, nullptr);
  attachment->releaseData();
  EXPECT_FALSE(attachment->data().has_value());
  EXPECT_EQ(attachment->parsedAttachment, nullptr);
}

TEST_F(MessageParserTest, AFileAddressNeverReadsALocalFile) {
  // A partner's richval naming a local picture file: the address is only a cache key.
  const std::string path = platform::Sandbox::documentsPath() + "/secret";
  {
    // Writes a real JPEG at exactly the file the 800 address would name if it were read as a path.
    std::ofstream out(path + "800", std::ios::binary);
    const auto jpeg = *smallPicture()->jpegData(0.7);
    out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  }
  THImageAttachment picture(std::string("file://") + path, std::nullopt);
  // No image despite that file: the address only keys into the cache.
  EXPECT_EQ(picture.image, nullptr);
  // The resolved path lies inside the cache folder and is not the written file.
  const std::string cachePath = SLResourceManager::sharedManager()->absolutePathForUrl(*picture.url);
  EXPECT_NE(cachePath.find(SLResourceManager::kCacheFolder), std::string::npos);
  EXPECT_NE(cachePath, path + "800");
}

// Emoji fields are taken only when given as numbers, from the last element. In the second case a
// text width zeroes the size but keeps type 2 and id 7. In the third case the last element has a
// size but no type, giving 50×60 with type 0.
TEST_F(MessageParserTest, EmojiAttachmentReadsNumbersOnly) {
  struct Case {
    const char* richval;
    THEmojiAttachment::Size size;
    int32_t type, identifier;
  } cases[] = {
      {R"([{"width":120,"height":100,"emojitype":2,"emojiIdentifier":7}])", {120, 100}, 2, 7},
      {R"([{"width":"120","height":100,"emojitype":2,"emojiIdentifier":7}])", {0, 0}, 2, 7},
      {R"([{"width":1,"height":1,"emojitype":"2"},{"width":50,"height":60}])", {50, 60}, 0, 0},
      {R"({"width":120,"height":100,"emojitype":2})", {0, 0}, 0, 0},
      {R"([])", {0, 0}, 0, 0},
      {"", {0, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    THEmojiAttachment emoji(std::string("http://emoji.example/7.gif"), std::string(c.richval));
    // The emoji address is kept as given, without the picture attachment's 800 suffix.
    EXPECT_EQ(emoji.url, "http://emoji.example/7.gif");
    EXPECT_EQ(emoji.size, c.size) << c.richval;
    EXPECT_EQ(emoji.type, c.type) << c.richval;
    EXPECT_EQ(emoji.emojiIdentifier, c.identifier) << c.richval;
  }
}

TEST_F(MessageParserTest, TimePointsAfterMoreThanTenMinutes) {
  auto a = chattest::storedMessage(1000);
  auto b = chattest::storedMessage(1600);  // 600 s later: same time point
  auto c = chattest::storedMessage(2201);  // 601 s later: a new one
  // Given in the order c, a, b, the rows come back sorted: point, a, b, point, c.
  THMessageRows list = THMessageListParser::messageListWithMessages({c, a, b});
  ASSERT_EQ(list.size(), 5u);
  auto first = std::dynamic_pointer_cast<THMessageTimePoint>(list[0]);
  ASSERT_NE(first, nullptr);
  // The first time point counts the two messages within 600 s of each other.
  EXPECT_EQ(first->numMessages, 2);
  EXPECT_EQ(list[1], a);
  EXPECT_EQ(list[2], b);
  auto second = std::dynamic_pointer_cast<THMessageTimePoint>(list[3]);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->date.timeIntervalSince1970(), 2201);
  EXPECT_EQ(THMessageListParser::lastTimePointOfMessages(list), second);

  // Appending: again the same message, a list ending with a time point, and the loading marker.
  EXPECT_FALSE(THMessageListParser::messageListAppendMessage(list, c));
  auto d = chattest::storedMessage(2801);
  // d is 600 s after c, so it joins the second point. One row is added, and the point's count goes
  // from 1 to 2.
  EXPECT_TRUE(THMessageListParser::messageListAppendMessage(list, d));
  EXPECT_EQ(list.size(), 6u);
  EXPECT_EQ(second->numMessages, 2);
  auto e = chattest::storedMessage(3402);
  // e is 601 s after d, so a new time point and e are added, giving 8 rows.
  EXPECT_TRUE(THMessageListParser::messageListAppendMessage(list, e));
  EXPECT_EQ(list.size(), 8u);
  THMessageRows endsWithPoint{std::make_shared<THMessageTimePoint>(platform::Date(1))};
  // Appending to a list whose last row is a time point is refused.
  EXPECT_FALSE(THMessageListParser::messageListAppendMessage(endsWithPoint, a));
  EXPECT_EQ(endsWithPoint.size(), 1u);
  THMessageRows loading{THLoadingPlaceHolder::sharedPlaceHolder()};
  // The loading row stays first. The message gets its own time point with a count of 1, giving 3
  // rows.
  EXPECT_TRUE(THMessageListParser::messageListAppendMessage(loading, a));
  ASSERT_EQ(loading.size(), 3u);
  EXPECT_EQ(std::dynamic_pointer_cast<THMessageTimePoint>(loading[1])->numMessages, 1);
  // An empty input gives an empty list, with no time point.
  EXPECT_TRUE(THMessageListParser::messageListWithMessages({}).empty());
}

}  // namespace

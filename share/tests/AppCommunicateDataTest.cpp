/*
 * Checks how AppCommunicateData turns requests and responses into a property-list dictionary and
 * back. Writers are driven through ReqToData, RespToData, MakeMediaMessage and MakeAuthResp, and
 * each test inspects the written propertList, its command number and the separate fileData
 * payload; readers are built from hand-made dictionaries and queried through DataToReq, DataToResp
 * and the typed readers. Size limits of texts, media fields, thumbnails and payloads are probed at
 * the limit and one past it. Where a payload lands depends on the system version ParleyApiUtil
 * reports, so one test changes it midway.
 */
#include <gtest/gtest.h>

#include "platform/graphics/Image.h"
#include "share/AppCommunicateData.h"
#include "share/GetMessageFromPYReq.h"
#include "share/GetMessageFromPYResp.h"
#include "share/LaunchFromPYReq.h"
#include "share/PYAppExtendObject.h"
#include "share/PYAuthInternal.h"
#include "share/PYEmoticonObject.h"
#include "share/PYFileObject.h"
#include "share/PYImageObject.h"
#include "share/PYMediaInternalMessage.h"
#include "share/PYMusicObject.h"
#include "share/PYVideoObject.h"
#include "share/PYWebpageObject.h"
#include "share/ParleyApiUtil.h"
#include "share/PayReq.h"
#include "share/PayResp.h"
#include "share/SendAuthReq.h"
#include "share/SendAuthResp.h"
#include "share/SendMessageToPYReq.h"
#include "share/SendMessageToPYResp.h"
#include "share/ShowMessageFromPYReq.h"
#include "share/ShowMessageFromPYResp.h"
#include "share/tests/ShareTestFixture.h"

using platform::Data;
using platform::Value;

namespace {

class AppCommunicateDataTest : public ShareTest {};

// A media object no record kind knows.
class PYUnknownObject : public PYMediaObject {};

// Gives a message the writer accepts for a media share, since a webpage object needs a URL;
// several tests start from it and change one field.
std::shared_ptr<PYMediaMessage> webpageMessage(const std::string& url) {
  auto page = PYWebpageObject::object();
  page->setWebpageUrl(url);
  auto message = PYMediaMessage::message();
  message->setMediaObject(page);
  return message;
}

std::shared_ptr<SendMessageToPYReq> mediaShare(std::shared_ptr<PYMediaMessage> message) {
  auto req = std::make_shared<SendMessageToPYReq>();
  req->setMessage(std::move(message));
  return req;
}

// bText selects the text form, for which the tests expect command 1020.
std::shared_ptr<SendMessageToPYReq> textShare(std::string text) {
  auto req = std::make_shared<SendMessageToPYReq>();
  req->setBText(true);
  req->setText(std::move(text));
  return req;
}

// A text of n UTF-16 units made of one repeated piece (an emoji counts two).
std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  // The result holds times copies; in UTF-16 units, 5120 emoji make 10240 units, and 10240 copies
  // of "爱" also make 10240 units in 30720 bytes.
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Each call uses a fresh record, so one refusal cannot carry over into the next case.
bool writes(const std::shared_ptr<BaseReq>& req) {
  AppCommunicateData record;
  bool ok = record.ReqToData(req);
  // A refused record keeps nothing that could be stored.
  if (!ok) {
    EXPECT_TRUE(record.propertList().isNull());
  }
  return ok;
}

}  // namespace

TEST_F(AppCommunicateDataTest, CommandNumbersOfRequestsAndResponses) {
  auto auth = std::make_shared<SendAuthReq>();
  auth->setScope("snsapi_userinfo");
  auth->setState("s1");
  auto show = std::make_shared<ShowMessageFromPYReq>();
  show->setOpenID("open-1");
  auto getText = std::make_shared<GetMessageFromPYResp>();
  getText->setBText(true);
  getText->setText("hello");
  auto getMedia = std::make_shared<GetMessageFromPYResp>();
  getMedia->setMessage(webpageMessage("https://twyn.example.com/a"));
  auto authResp = std::make_shared<SendAuthResp>();
  authResp->setState("s1");

  // Each case gives whether ReqToData accepts the request and, if so, the command it writes; a
  // show-message request shares 1010 with a media share, while PayReq, a plain BaseReq and null
  // are refused.
  struct ReqCase {
    std::shared_ptr<BaseReq> req;
    bool written;
    uint32_t command;
  };
  const ReqCase reqs[] = {
      {mediaShare(webpageMessage("https://twyn.example.com/a")), true, 1010},
      {textShare("hello"), true, 1020},
      {auth, true, 1030},
      {std::make_shared<GetMessageFromPYReq>(), true, 2000},
      {show, true, 1010},
      {std::make_shared<LaunchFromPYReq>(), true, 2040},
      {std::make_shared<PayReq>(), false, 0},
      {std::make_shared<BaseReq>(), false, 0},
      {nullptr, false, 0},
  };
  // Every written request record carries the command as decimal text, sdkver "1.4", returnFromApp
  // "0", result "1" and no "account" entry, as no field was set beforehand.
  for (const ReqCase& c : reqs) {
    AppCommunicateData record;
    EXPECT_EQ(record.ReqToData(c.req), c.written);
    if (!c.written) continue;
    EXPECT_EQ(record.command(), c.command);
    EXPECT_EQ(record.propertList()["command"], Value(std::to_string(c.command)));
    EXPECT_EQ(record.propertList()["sdkver"], Value("1.4"));
    EXPECT_EQ(record.propertList()["returnFromApp"], Value("0"));
    EXPECT_EQ(record.propertList()["result"], Value("1"));
    EXPECT_FALSE(record.propertList().contains("account"));
  }

  struct RespCase {
    std::shared_ptr<BaseResp> resp;
    bool written;
    uint32_t command;
  };
  const RespCase resps[] = {
      {authResp, true, 2030},
      {getText, true, 1020},
      {getMedia, true, 1010},
      {std::make_shared<ShowMessageFromPYResp>(), true, 1070},
      {std::make_shared<SendMessageToPYResp>(), true, 2020},
      {std::make_shared<PayResp>(), false, 0},
      {std::make_shared<BaseResp>(), false, 0},
  };
  // Fields set on the record before RespToData are kept: returnFromApp true is written as "1",
  // result -2 as "-2" and the conversation account under "account". A text answer gets 1020 and a
  // media answer 1010, like the matching shares.
  for (const RespCase& c : resps) {
    AppCommunicateData record;
    record.setReturnFromApp(true);
    record.setResult(-2);
    record.setConversationAccount("conv-1");
    EXPECT_EQ(record.RespToData(c.resp), c.written);
    if (!c.written) continue;
    EXPECT_EQ(record.command(), c.command);
    EXPECT_EQ(record.propertList()["returnFromApp"], Value("1"));
    EXPECT_EQ(record.propertList()["result"], Value("-2"));
    EXPECT_EQ(record.propertList()["account"], Value("conv-1"));
  }
}

TEST_F(AppCommunicateDataTest, ShareRecordsCarryTheirFields) {
  // The image has both a URL and data, so both "mediaUrl" and "fileData" are checked below.
  auto image = PYImageObject::object();
  image->setImageUrl("https://twyn.example.com/p.jpg");
  image->setImageData(pngBytes(16, 16));
  auto message = PYMediaMessage::message();
  message->setTitle("纪念日");
  message->setDescription("我们在一起 100 天");
  message->setThumbData(jpegBytes(8, 8));
  message->setMediaTagName("anniversary");
  message->setMediaObject(image);
  auto req = mediaShare(message);
  req->setScene(1);
  req->setOpenID("open-9");

  // From iOS 7 on the payload travels inside the dictionary.
  AppCommunicateData record;
  ASSERT_TRUE(record.ReqToData(req));
  const Value& d = record.propertList();
  EXPECT_EQ(d["title"], Value("纪念日"));
  EXPECT_EQ(d["description"], Value("我们在一起 100 天"));
  EXPECT_EQ(d["thumbData"], Value(message->thumbData()));
  EXPECT_EQ(d["mediaTagName"], Value("anniversary"));
  // Type and scene numbers are written as decimal texts: an image is "2" and scene 1 is "1".
  EXPECT_EQ(d["objectType"], Value("2"));
  EXPECT_EQ(d["mediaUrl"], Value("https://twyn.example.com/p.jpg"));
  EXPECT_EQ(d["fileData"], Value(image->imageData()));
  EXPECT_EQ(d["scene"], Value("1"));
  EXPECT_EQ(d["openID"], Value("open-9"));
  // With the payload inside the dictionary, the record's own fileData stays empty.
  EXPECT_TRUE(record.fileData().empty());

  // Before iOS 7 it goes to the record's payload instead.
  ParleyApiUtil::resetForTesting();
  ParleyApiUtil::setSystemVersion("6.1.3");
  AppCommunicateData old;
  ASSERT_TRUE(old.ReqToData(req));
  EXPECT_FALSE(old.propertList().contains("fileData"));
  EXPECT_EQ(old.fileData(), image->imageData());

  // Every kind of media object with its type number and keys.
  auto music = PYMusicObject::object();
  music->setMusicUrl("m1");
  music->setMusicLowBandUrl("m2");
  music->setMusicDataUrl("m3");
  music->setMusicLowBandDataUrl("m4");
  auto video = PYVideoObject::object();
  video->setVideoUrl("v1");
  video->setVideoLowBandUrl("v2");
  auto file = PYFileObject::object();
  file->setFileExtension("pdf");
  file->setFileData(Data{1, 2, 3});
  auto ext = PYAppExtendObject::object();
  ext->setExtInfo("{\"id\":3}");
  auto emoticon = PYEmoticonObject::object();
  emoticon->setEmoticonData(Data{9});
  struct Case {
    std::shared_ptr<PYMediaObject> object;
    const char* type;
    std::map<std::string, std::string> keys;
  };
  // Each object kind with the objectType it writes and the keys its fields go to; the four music
  // URLs map to the four media URL keys, and the emoticon case checks only its type.
  const Case cases[] = {
      {music,
       "3",
       {{"mediaUrl", "m1"}, {"mediaLowBandUrl", "m2"}, {"mediaDataUrl", "m3"}, {"mediaLowBandDataUrl", "m4"}}},
      {video, "4", {{"mediaUrl", "v1"}, {"mediaLowBandUrl", "v2"}}},
      {file, "6", {{"fileExt", "pdf"}}},
      {ext, "7", {{"extInfo", "{\"id\":3}"}}},
      {emoticon, "8", {}},
  };
  // These records are written while 6.1.3 is still the version, so a payload lands in the record's
  // fileData.
  for (const Case& c : cases) {
    AppCommunicateData r;
    auto m = PYMediaMessage::message();
    m->setMediaObject(c.object);
    ASSERT_TRUE(r.MakeMediaMessage(m)) << c.type;
    EXPECT_EQ(r.propertList()["objectType"], Value(c.type));
    for (const auto& [key, value] : c.keys) EXPECT_EQ(r.propertList()[key.c_str()], Value(value)) << key;
  }
  // A file object's data reaches the record's payload, as the image's did.
  AppCommunicateData r;
  auto m = PYMediaMessage::message();
  m->setMediaObject(file);
  ASSERT_TRUE(r.MakeMediaMessage(m));
  EXPECT_EQ(r.fileData(), (Data{1, 2, 3}));
}

TEST_F(AppCommunicateDataTest, LimitsOfTextsAndMediaMessages) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // one emoji: two UTF-16 units
  // Text length is counted in UTF-16 units: 10240 pass, 10241 fail, and an empty text is refused
  // too.
  EXPECT_TRUE(writes(textShare(std::string(10240, 'a'))));
  EXPECT_FALSE(writes(textShare(std::string(10241, 'a'))));
  EXPECT_FALSE(writes(textShare("")));
  EXPECT_TRUE(writes(textShare(repeated(emoji, 5120))));
  EXPECT_FALSE(writes(textShare(repeated(emoji, 5120) + "a")));
  EXPECT_TRUE(writes(textShare(repeated("爱", 10240))));  // three bytes, one unit each

  using Setter = std::function<void(PYMediaMessage&, PYWebpageObject&, size_t)>;
  struct Case {
    const char* item;
    size_t limit;
    Setter set;
  };
  const Case cases[] = {
      {"title", 512, [](PYMediaMessage& m, PYWebpageObject&, size_t n) { m.setTitle(std::string(n, 't')); }},
      {"description", 1024,
       [](PYMediaMessage& m, PYWebpageObject&, size_t n) { m.setDescription(std::string(n, 'd')); }},
      {"mediaTagName", 64,
       [](PYMediaMessage& m, PYWebpageObject&, size_t n) { m.setMediaTagName(std::string(n, 'g')); }},
      {"webpageUrl", 10240,
       [](PYMediaMessage&, PYWebpageObject& p, size_t n) { p.setWebpageUrl(std::string(n, 'u')); }},
  };
  for (const Case& c : cases) {
    for (size_t n : {c.limit, c.limit + 1}) {
      auto message = webpageMessage("https://twyn.example.com/");
      // The cast holds because webpageMessage always sets a PYWebpageObject; each length is tried
      // on a fresh message so earlier cases leave nothing behind.
      c.set(*message, *std::static_pointer_cast<PYWebpageObject>(message->mediaObject()), n);
      // Only n equal to the limit is accepted; for the URL the whole address is replaced by n
      // characters.
      EXPECT_EQ(writes(mediaShare(message)), n == c.limit) << c.item << " " << n;
    }
  }

  // Limits of the other objects' fields.
  auto ext = PYAppExtendObject::object();
  ext->setExtInfo(std::string(2048, 'e'));
  auto message = PYMediaMessage::message();
  message->setMediaObject(ext);
  EXPECT_TRUE(writes(mediaShare(message)));
  ext->setExtInfo(std::string(2049, 'e'));
  EXPECT_FALSE(writes(mediaShare(message)));
  // A file at exactly kMaxFileDataSize with a 64-character extension passes; a 65-character
  // extension fails.
  auto file = PYFileObject::object();
  file->setFileData(Data(AppCommunicateData::kMaxFileDataSize, 1));
  file->setFileExtension(std::string(64, 'x'));
  message->setMediaObject(file);
  EXPECT_TRUE(writes(mediaShare(message)));
  file->setFileExtension(std::string(65, 'x'));
  EXPECT_FALSE(writes(mediaShare(message)));
  // The extension is set back to a short one first, so only the payload one byte over the limit
  // causes the refusal.
  file->setFileExtension("bin");
  file->setFileData(Data(AppCommunicateData::kMaxFileDataSize + 1, 1));
  EXPECT_FALSE(writes(mediaShare(message)));

  // An object needs a main URL, a payload or extInfo; unknown objects and no object are refused.
  message->setMediaObject(PYWebpageObject::object());
  EXPECT_FALSE(writes(mediaShare(message)));
  message->setMediaObject(std::make_shared<PYUnknownObject>());
  EXPECT_FALSE(writes(mediaShare(message)));
  message->setMediaObject(nullptr);
  EXPECT_FALSE(writes(mediaShare(message)));
  EXPECT_FALSE(writes(mediaShare(nullptr)));
}

TEST_F(AppCommunicateDataTest, ThumbnailMustBeASmallDecodablePicture) {
  // A picture padded to exactly 32768 bytes still decodes; one byte more is refused.
  Data thumb = jpegBytes(64, 64);
  ASSERT_LT(thumb.size(), 32768u);
  // Zero padding keeps the picture decodable while its size reaches exactly 32768.
  thumb.resize(32768, 0);
  ASSERT_NE(platform::Image::imageWithData(thumb), nullptr);
  auto message = webpageMessage("https://twyn.example.com/");
  message->setThumbData(thumb);
  EXPECT_TRUE(writes(mediaShare(message)));
  // At 32769 bytes the thumbnail is refused by size alone.
  thumb.push_back(0);
  message->setThumbData(thumb);
  EXPECT_FALSE(writes(mediaShare(message)));
  // Bytes that do not decode as a picture are refused even though they are small.
  message->setThumbData(platform::dataFromString("not a picture"));
  EXPECT_FALSE(writes(mediaShare(message)));
}

TEST_F(AppCommunicateDataTest, ReceivedRecordsBecomeRequestsAndResponses) {
  // Builds a dictionary Value from key/value pairs; string literals become text Values.
  auto dict = [](std::initializer_list<std::pair<const char*, Value>> entries) {
    Value d = Value::emptyDictionary();
    for (const auto& [k, v] : entries) d.set(k, v);
    return d;
  };

  // A record without "command" is command 0 and yields nothing.
  AppCommunicateData none(dict({{"result", "0"}, {"title", "x"}}));
  EXPECT_EQ(none.command(), 0u);
  // Such a record does not keep the dictionary, so propertList is null.
  EXPECT_TRUE(none.propertList().isNull());
  EXPECT_EQ(none.DataToReq(), nullptr);
  EXPECT_EQ(none.DataToResp(), nullptr);
  // A value that is not a dictionary likewise gives command 0.
  EXPECT_EQ(AppCommunicateData(Value("not a dictionary")).command(), 0u);

  // Common fields, with values of the wrong kind counting as absent.
  AppCommunicateData answer(dict({{"command", "2020"},
                                  {"result", "-2"},
                                  {"returnFromApp", "1"},
                                  {"account", "conv-3"},
                                  {"openID", Value(Data{1})},
                                  {"sdkver", "1.4"}}));
  EXPECT_EQ(answer.command(), 2020u);
  EXPECT_EQ(answer.result(), -2);
  EXPECT_TRUE(answer.returnFromApp());
  EXPECT_EQ(answer.conversationAccount(), "conv-3");
  // openID holds data rather than text, so it reads as empty.
  EXPECT_EQ(answer.openID(), "");
  EXPECT_EQ(answer.sdkVer(), "1.4");
  auto resp = std::dynamic_pointer_cast<SendMessageToPYResp>(answer.DataToResp());
  ASSERT_NE(resp, nullptr);
  // The record's result becomes the response's errCode.
  EXPECT_EQ(resp->errCode(), -2);
  // result defaults to 1 when missing, and returnFromApp "yes" reads as false.
  EXPECT_EQ(AppCommunicateData(dict({{"command", "2020"}})).result(), 1);
  EXPECT_FALSE(AppCommunicateData(dict({{"command", "2020"}, {"returnFromApp", "yes"}})).returnFromApp());

  struct Case {
    const char* command;
    bool request, response;
  };
  // Only 2000 and 2040 yield requests and only 2010 and 2030 responses; 1020, 1030 and 1070 give
  // neither through these two readers, nor does the unknown 9999.
  const Case cases[] = {{"2000", true, false},  {"2040", true, false},  {"2010", false, true},  {"2030", false, true},
                        {"1020", false, false}, {"1030", false, false}, {"1070", false, false}, {"9999", false, false}};
  for (const Case& c : cases) {
    AppCommunicateData r(dict({{"command", c.command}, {"openID", "o"}}));
    auto req = r.DataToReq();
    EXPECT_EQ(req != nullptr, c.request) << c.command;
    if (req) {
      // A request carries the record's openID.
      EXPECT_EQ(req->openID(), "o");
    }
    EXPECT_EQ(r.DataToResp() != nullptr, c.response) << c.command;
  }

  // 1010 is a request only when its media object is app-extend data.
  AppCommunicateData page(dict({{"command", "1010"}, {"objectType", "5"}, {"mediaUrl", "https://x"}}));
  ASSERT_NE(page.mediaMessage(), nullptr);
  EXPECT_EQ(page.DataToReq(), nullptr);
  AppCommunicateData ext(dict({{"command", "1010"}, {"objectType", "7"}, {"extInfo", "{\"id\":3}"}, {"title", "t"}}));
  // The payload set after construction is read when DataToReq runs and becomes the app-extend
  // object's fileData.
  ext.setFileData(Data{4, 5});
  auto show = std::dynamic_pointer_cast<ShowMessageFromPYReq>(ext.DataToReq());
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->message()->title(), "t");
  auto object = std::dynamic_pointer_cast<PYAppExtendObject>(show->message()->mediaObject());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->extInfo(), "{\"id\":3}");
  EXPECT_EQ(object->fileData(), (Data{4, 5}));
  // Type numbers the reader does not know and a non-numeric type give no media message, and
  // neither does a missing type.
  for (const char* type : {"1", "9", "x"}) {
    EXPECT_EQ(AppCommunicateData(dict({{"command", "1010"}, {"objectType", type}})).mediaMessage(), nullptr) << type;
  }
  EXPECT_EQ(AppCommunicateData(dict({{"command", "1010"}})).mediaMessage(), nullptr);
}

TEST_F(AppCommunicateDataTest, ReadersCheckTheirCommandAndLimits) {
  auto dict = [](std::initializer_list<std::pair<const char*, Value>> entries) {
    Value d = Value::emptyDictionary();
    for (const auto& [k, v] : entries) d.set(k, v);
    return d;
  };
  // textMessage reads the text from "title" and holds it to 10240 units; under command 1010 it
  // gives nothing.
  EXPECT_EQ(AppCommunicateData(dict({{"command", "1020"}, {"title", std::string(10240, 'a')}})).textMessage(),
            std::string(10240, 'a'));
  EXPECT_EQ(AppCommunicateData(dict({{"command", "1020"}, {"title", std::string(10241, 'a')}})).textMessage(),
            std::nullopt);
  EXPECT_EQ(AppCommunicateData(dict({{"command", "1010"}, {"title", "a"}})).textMessage(), std::nullopt);

  auto auth = AppCommunicateData(dict({{"command", "1030"}, {"scope", "snsapi_base"}, {"state", "s"}})).authRequest();
  ASSERT_NE(auth, nullptr);
  EXPECT_EQ(auth->scope(), "snsapi_base");
  EXPECT_EQ(auth->state(), "s");
  // An auth request needs a scope, and its state may be at most 1024 characters.
  EXPECT_EQ(AppCommunicateData(dict({{"command", "1030"}, {"state", "s"}})).authRequest(), nullptr);
  EXPECT_EQ(
      AppCommunicateData(dict({{"command", "1030"}, {"scope", "a"}, {"state", std::string(1025, 's')}})).authRequest(),
      nullptr);

  // A response record written by the SDK reads back.
  AppCommunicateData written;
  SendAuthResp resp;
  resp.setState("s-7");
  // initCommonField is given the auth-response command before MakeAuthResp, and the written
  // dictionary then feeds a reader record directly.
  written.initCommonField(AppCommunicateData::kCommandAuthResponse);
  ASSERT_TRUE(written.MakeAuthResp(resp));
  auto back = AppCommunicateData(written.propertList()).authResp();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->state(), "s-7");
  resp.setState(std::string(1025, 's'));
  // The writer applies the same 1024 limit to the state.
  EXPECT_FALSE(written.MakeAuthResp(resp));

  // The internal form checks every limit and needs a URL, a payload or extInfo.
  auto internal = [&](std::initializer_list<std::pair<const char*, Value>> extra) {
    // Each call starts from command 1010 with objectType 7 and adds the given entries before
    // reading the internal message.
    Value d = dict({{"command", "1010"}, {"objectType", "7"}});
    for (const auto& [k, v] : extra) d.set(k, v);
    return AppCommunicateData(d).mediaInternalMessage();
  };
  auto m = internal({{"mediaUrl", "https://x"}, {"fileExt", "txt"}, {"thumbData", Value(Data(10, 1))}});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->objectType(), 7u);
  EXPECT_EQ(m->mediaUrl(), "https://x");
  EXPECT_EQ(m->thumbData(), Data(10, 1));
  // A title alone gives no URL, payload or extInfo.
  EXPECT_EQ(internal({{"title", "only a title"}}), nullptr);
  // Each of these breaks one limit: extInfo at 2049, a thumbnail of 32769 bytes, a low-band data
  // URL of 10241.
  EXPECT_EQ(internal({{"extInfo", std::string(2049, 'e')}}), nullptr);
  EXPECT_EQ(internal({{"extInfo", "e"}, {"thumbData", Value(Data(32769, 1))}}), nullptr);
  EXPECT_EQ(internal({{"mediaUrl", "u"}, {"mediaLowBandDataUrl", std::string(10241, 'u')}}), nullptr);

  // And the SDK writes it for a show-message request.
  auto show = std::make_shared<ShowMessageFromPYReq>();
  auto in = PYMediaInternalMessage::message();
  in->setObjectType(7);
  in->setExtInfo("{\"id\":1}");
  in->setFileData(Data{7});
  AppCommunicateData out;
  // The two-argument ReqToData writes the internal message's fields, payload included, into the
  // dictionary.
  ASSERT_TRUE(out.ReqToData(show, in));
  EXPECT_EQ(out.propertList()["objectType"], Value("7"));
  EXPECT_EQ(out.propertList()["extInfo"], Value("{\"id\":1}"));
  EXPECT_EQ(out.propertList()["fileData"], Value(Data{7}));
}

// Reply decoding: the dispatch table, error replies, handshake redirect lists.
#include <gtest/gtest.h>

#include "upload/KSUploadModule2/Model/KSUploadPacket.h"
#include "upload/KSUploadModule2/Model/KSUploadRespPacket.h"
#include "upload/KSUploadModule2/Model/UploadRecords.h"

namespace {

// Wraps a record as an envelope (servant "r") under the given entry name and returns it as chars,
// the element type of a response body.
template <typename T>
std::vector<char> bodyOf(const char* entry, const T& record) {
  platform::Data b = encodeUploadEnvelope("r", entry, record);
  return std::vector<char>(b.begin(), b.end());
}

// Builds a response envelope. cmd picks the reply kind and fileType the record kind. errDesc is
// set only when retCode is nonzero, and the sequence number is fixed.
platform::Data reply(int cmd, int fileType, int retCode, std::vector<char> body = {}) {
  FileUpload::SvcResponsePacket svc;
  svc.cmdId = cmd;
  svc.rspType = fileType;
  svc.retCode = retCode;
  svc.errDesc = retCode ? "server says no" : "";
  svc.body = std::move(body);
  svc.seqNo = "9";
  return encodeUploadEnvelope("r", "SvcResponsePacket", svc);
}

}  // namespace

// Routing: command 1 uses the file type (0 picture, 2 sound, 4 upp, 1 video, 6 raw bytes); command
// 2 is progress, 0 is control, 3 is a video part.
TEST(UploadReplyTest, DispatchByCommandAndFileType) {
  FileUpload::UploadPicInfoRsp pic;
  pic.sUrl = "http://s";
  pic.bWidth = 640;
  pic.bHeight = 480;
  pic.waterMarkInfo.watermarkID = "w1";
  Sound::UploadRsp sound;
  sound.result = 3;
  sound.voiceId = "v1";
  FileUpload::UploadUppInfoRsp upp;
  upp.url = "http://u";
  FileUpload::UploadVideoInfoRsp video;
  video.vid = "vid";
  FileUpload::FileUploadProgressRsp progress;
  // A total above 32 bits must come through unchanged.
  progress.totalLen = 5000000000LL;
  progress.recvLen = 7;
  FileUpload::FileUploadControlRsp control;
  control.offset = 123;
  control.serverTime = 99;

  auto r = KSUploadRespPacket::decodePacket(reply(1, 0, 0, bodyOf("UploadPicInfoRsp", pic)));
  auto* p = dynamic_cast<KSUploadPicInfoResp*>(r.get());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->sUrl, "http://s");
  EXPECT_EQ(p->bWidth, 640);
  EXPECT_EQ(p->watermarkID, "w1");

  r = KSUploadRespPacket::decodePacket(reply(1, 2, 0, bodyOf("UploadRsp", sound)));
  auto* s = dynamic_cast<KSUploadSoundInfoResp*>(r.get());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->result, 3);
  EXPECT_EQ(s->voiceId, "v1");

  r = KSUploadRespPacket::decodePacket(reply(1, 4, 0, bodyOf("UploadUppInfoRsp", upp)));
  ASSERT_TRUE(dynamic_cast<KSUploadUppInfoResp*>(r.get()));
  EXPECT_EQ(dynamic_cast<KSUploadUppInfoResp*>(r.get())->url, "http://u");

  r = KSUploadRespPacket::decodePacket(reply(1, 1, 0, bodyOf("UploadVideoInfoRsp", video)));
  ASSERT_TRUE(dynamic_cast<KSUploadVideoInfoResp*>(r.get()));
  EXPECT_EQ(dynamic_cast<KSUploadVideoInfoResp*>(r.get())->vid, "vid");

  r = KSUploadRespPacket::decodePacket(reply(2, 0, 0, bodyOf("FileUploadProgressRsp", progress)));
  ASSERT_TRUE(dynamic_cast<KSUploadProgressResp*>(r.get()));
  EXPECT_EQ(dynamic_cast<KSUploadProgressResp*>(r.get())->totalLen, 5000000000LL);

  r = KSUploadRespPacket::decodePacket(reply(0, 0, 0, bodyOf("FileUploadControlRsp", control)));
  ASSERT_TRUE(dynamic_cast<KSUploadControlResp*>(r.get()));
  EXPECT_EQ(dynamic_cast<KSUploadControlResp*>(r.get())->offset, 123);
  EXPECT_EQ(r->retCode, 0);

  // A video-part reply needs no body to produce its object.
  r = KSUploadRespPacket::decodePacket(reply(3, 0, 0));
  EXPECT_TRUE(dynamic_cast<KSUploadVideoPartResp*>(r.get()));

  // Twenty bytes that are not an envelope; under file type 6 they are kept byte for byte instead
  // of being decoded.
  std::vector<char> raw(20, 'x');
  r = KSUploadRespPacket::decodePacket(reply(1, 6, 0, raw));
  auto* ex = dynamic_cast<KSUploadExResp*>(r.get());
  ASSERT_TRUE(ex);
  EXPECT_EQ(ex->rspData, platform::Data(20, 'x'));
}

TEST(UploadReplyTest, ErrorsAndUnreadableBodies) {
  struct Case {
    const char* name;
    platform::Data bytes;
    int32_t retCode;
  } cases[] = {
      {"empty unit", {}, -8},
      {"garbage", platform::Data{0, 0, 0, 9, 1, 2, 3, 4, 5}, -8},
      {"server error keeps the body unread", reply(0, 0, 5, bodyOf("x", 1)), 5},
      {"sound body without its required tag", reply(1, 2, 0, bodyOf("UploadRsp", FileUpload::UploadVideoInfoRsp{})), -8},
      {"body not an envelope", reply(0, 0, 0, {1, 2, 3, 4, 5, 6}), -8},
  };
  // Unreadable input still yields an object, with retCode -8 and the decode-error text. A nonzero
  // server retCode is passed through and the body is not read.
  for (const auto& c : cases) {
    auto r = KSUploadRespPacket::decodePacket(c.bytes);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->retCode, c.retCode) << c.name;
    // The text is checked only for decode failures; server errors carry the server's own errDesc.
    if (c.retCode == -8) {
      EXPECT_EQ(r->errDesc, "数据包解包出错") << c.name;
    }
  }
  // A control body without the offset tag: offset 0, no error.
  auto r = KSUploadRespPacket::decodePacket(reply(0, 0, 0, bodyOf("FileUploadControlRsp", FileUpload::FileUploadProgressRsp{})));
  EXPECT_EQ(r->retCode, -8);  // other type name: unusable record
  // A control reply with no body still yields a control object, flagged -8.
  r = KSUploadRespPacket::decodePacket(reply(0, 0, 0));
  ASSERT_TRUE(dynamic_cast<KSUploadControlResp*>(r.get()));
  EXPECT_EQ(r->retCode, -8);  // empty body: no record under the entry
}

// An unknown command gives null on success, but an object carrying retCode and errDesc when the
// server reports an error.
TEST(UploadReplyTest, UnknownCommandIsNilUnlessItCarriesAnError) {
  EXPECT_EQ(KSUploadRespPacket::decodePacket(reply(7, 0, 0)), nullptr);
  auto r = KSUploadRespPacket::decodePacket(reply(7, 0, -3));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->retCode, -3);
  EXPECT_EQ(r->errDesc, "server says no");
}

TEST(UploadReplyTest, HandShakeRedirectList) {
  FileUpload::FileUploadHandShakeRsp rsp;
  FileUpload::IpInfo info;
  info.ip = 0x0A000001;
  info.port = static_cast<short>(0x8000);
  rsp.ipList = {info};
  rsp.protocol = 1;
  const platform::Data bytes = reply(1000, 0, 0, bodyOf("FileUploadHandShakeRsp", rsp));

  auto r = decodeHandShakePacket(bytes, 1);
  auto* hs = dynamic_cast<KSUploadHandShakeResp*>(r.get());
  ASSERT_TRUE(hs);
  ASSERT_TRUE(hs->ipList);
  ASSERT_EQ(hs->ipList->size(), 1u);
  EXPECT_EQ((*hs->ipList)[0].ip, "10.0.0.1");
  EXPECT_EQ((*hs->ipList)[0].port, -32768);
  EXPECT_EQ((*hs->ipList)[0].protocol, 1);

  // With redirect 0 the body is not read, so no list is attached.
  auto noRedirect = decodeHandShakePacket(bytes, 0);
  hs = dynamic_cast<KSUploadHandShakeResp*>(noRedirect.get());
  ASSERT_TRUE(hs);
  EXPECT_FALSE(hs->ipList);

  // Unreadable handshake input gives retCode -22 with the handshake decode-error text, not -8.
  auto bad = decodeHandShakePacket(platform::Data{1, 2, 3, 4, 5}, 1);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->retCode, -22);
  EXPECT_EQ(bad->errDesc, "握手包解包出错");
  // A non-handshake reply with an empty body gives null even when a redirect was asked.
  EXPECT_EQ(decodeHandShakePacket(reply(0, 0, 0), 1), nullptr);
  // A reply outside the handshake whose body is read and does not decode is the handshake error.
  auto unreadable = decodeHandShakePacket(reply(0, 0, 0, {1, 2, 3, 4, 5, 6}), 1);
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->retCode, -22);
  EXPECT_EQ(unreadable->errDesc, "握手包解包出错");
  // The body decodes as an envelope but holds no handshake entry, so the result is null rather
  // than an error.
  EXPECT_EQ(decodeHandShakePacket(reply(0, 0, 0, bodyOf("x", 1)), 1), nullptr);
}

// A handshake reply's body is read only when its result is 0, the handshake asked for a redirect and the body is
// not empty; an unreadable body that is not read changes nothing.
TEST(UploadReplyTest, HandShakeBodyReadOnlyWhenRedirectAsked) {
  const std::vector<char> unreadable = {0, 1};
  FileUpload::FileUploadHandShakeRsp rsp;
  FileUpload::IpInfo info;
  info.ip = 0x7F000001;
  info.port = 8080;
  rsp.ipList = {info};
  const std::vector<char> good = bodyOf("FileUploadHandShakeRsp", rsp);

  // Nil is a null result, DecodeError is -22, ServerError is retCode 5 passed through, NoList is a
  // handshake object without a list, and List is a handshake object with the decoded list.
  enum class Want { Nil, DecodeError, ServerError, NoList, List };
  struct Case {
    int cmd;
    int retCode;
    int32_t redirect;
    std::vector<char> body;
    Want want;
  };
  // From the table: a server error wins over everything. Any nonzero redirect (2 included) with an
  // unreadable body is a decode error for every command. Only command 1000 with success produces a
  // handshake object, and only with redirect set and a readable body does it carry a list.
  const Case cases[] = {
      {0, 0, 0, unreadable, Want::Nil},
      {0, 0, 1, unreadable, Want::DecodeError},
      {0, 0, 0, {}, Want::Nil},
      {0, 0, 1, {}, Want::Nil},
      {0, 0, 0, good, Want::Nil},
      {0, 0, 1, good, Want::Nil},
      {0, 5, 0, unreadable, Want::ServerError},
      {0, 5, 1, unreadable, Want::ServerError},
      {7, 0, 0, unreadable, Want::Nil},
      {7, 0, 2, unreadable, Want::DecodeError},
      {1000, 0, 0, unreadable, Want::NoList},
      {1000, 0, 1, unreadable, Want::DecodeError},
      {1000, 0, 1, {}, Want::NoList},
      {1000, 5, 1, unreadable, Want::ServerError},
      {1000, 0, 0, good, Want::NoList},
      {1000, 0, 1, good, Want::List},
  };
  for (const Case& c : cases) {
    // Labels any failure inside this iteration with the case's values.
    SCOPED_TRACE("cmd " + std::to_string(c.cmd) + " retCode " + std::to_string(c.retCode) + " redirect " +
                 std::to_string(c.redirect) + " body " + std::to_string(c.body.size()));
    auto r = decodeHandShakePacket(reply(c.cmd, 0, c.retCode, c.body), c.redirect);
    auto* hs = dynamic_cast<KSUploadHandShakeResp*>(r.get());
    switch (c.want) {
      case Want::Nil:
        EXPECT_EQ(r, nullptr);
        break;
      case Want::DecodeError:
        ASSERT_TRUE(r);
        EXPECT_EQ(r->retCode, -22);
        EXPECT_EQ(r->errDesc, "握手包解包出错");
        break;
      case Want::ServerError:
        ASSERT_TRUE(r);
        EXPECT_EQ(r->retCode, 5);
        EXPECT_EQ(r->errDesc, "server says no");
        EXPECT_EQ(r->cmdId, c.cmd);
        // A server error need not come back as a handshake object; when it does, it has no list.
        if (hs) {
          EXPECT_FALSE(hs->ipList);
        }
        break;
      case Want::NoList:
        ASSERT_TRUE(hs);
        EXPECT_EQ(hs->retCode, 0);
        EXPECT_FALSE(hs->ipList);
        break;
      case Want::List:
        ASSERT_TRUE(hs);
        EXPECT_EQ(hs->retCode, 0);
        ASSERT_TRUE(hs->ipList);
        ASSERT_EQ(hs->ipList->size(), 1u);
        EXPECT_EQ((*hs->ipList)[0].ip, "127.0.0.1");
        EXPECT_EQ((*hs->ipList)[0].port, 8080);
        break;
    }
  }
}

// Whole upload exchanges with the devserver's upload server: handshake, control, data, progress and
// the final reply, over plain frames and HTTP-over-TCP; tickets; resume after a cut; redirects.
#include <gtest/gtest.h>

#include <fstream>

#include "devserver/upload/UploadDevServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/TestSupport.h"
#include "upload/KSUploadModule2/Connection/UploadConnectionV2.h"
#include "upload/KSUploadModule2/Connection/UploadHttpConnection.h"
#include "upload/KSUploadModule2/Model/KSUploadKinds.h"
#include "upload/KSUploadModule2/Model/KSUploadRespPacket.h"

using platform::Data;

namespace {

bool exchangeWaitFor(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (platform::RunLoop::main()->runUntil(condition, std::chrono::milliseconds(5))) return true;
  }
  return condition();
}

class ExchangeClient : public UploadDelegate {
 public:
  void notifyState(UploadConnectionV2&, int32_t, int32_t n, int32_t code, const std::string&) override {
    if (n == kUploadConnected) connected = true;
    if (n == kUploadNotConnected) failure = code;
  }
  void notifyData(UploadConnectionV2&, const Data& data) override { frames.push_back(data); }

  bool open(uint16_t port, int32_t protocal) {
    conn = UploadTcpConnection::create();
    conn->protocal = protocal;
    conn->setDelegate(this);
    conn->Connect("127.0.0.1", port, 20);
    return exchangeWaitFor([&] { return connected || failure; }) && connected;
  }
  // Sends and waits for `replies` more frames.
  bool exchange(const Data& request, size_t replies) {
    const size_t want = frames.size() + replies;
    conn->send(request);
    return exchangeWaitFor([&] { return frames.size() >= want || failure; }) && frames.size() >= want;
  }
  ~ExchangeClient() override {
    if (conn) {
      conn->clearDelegate();
      conn->DisConnect();
    }
  }

  std::shared_ptr<UploadTcpConnection> conn;
  std::vector<Data> frames;
  bool connected = false;
  std::optional<int32_t> failure;
};

std::string exchangeWriteFile(const std::string& name, size_t size) {
  auto path = (platform::testing::tempDir() / name).string();
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 7) & 0xff));
  return path;
}

const Data kExchangeA2{0xA2, 1, 2, 3};
const Data kExchangeB2{0xB2, 4, 5, 6};

class UploadExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.setTicketChecker([](uint64_t uin, const Data& a2, const Data& b2) { return uin == 10001 && a2 == kExchangeA2 && b2 == kExchangeB2; });
    ASSERT_TRUE(server.start());
  }
  void TearDown() override { server.stop(); }

  std::unique_ptr<KSUploadSound> sound(size_t size) {
    auto p = std::make_unique<KSUploadSound>();
    p->uin = 10001;
    p->a2 = kExchangeA2;
    p->b2 = kExchangeB2;
    p->voiceLen = 3;
    p->setFilePath(exchangeWriteFile("clip.amr", size));
    return p;
  }

  // Handshake, control; answers the control reply's offset.
  int64_t handshakeAndControl(ExchangeClient& client, KSUploadPacket& packet) {
    EXPECT_TRUE(client.exchange(*KSUploadHSPacket::getHandShakePacket(1), 1));
    auto hs = decodeHandShakePacket(client.frames.back(), 1);
    EXPECT_TRUE(hs && hs->retCode == 0);
    EXPECT_TRUE(client.exchange(*packet.getControlPacket(), 1));
    auto control = std::dynamic_pointer_cast<KSUploadControlResp>(KSUploadRespPacket::decodePacket(client.frames.back()));
    EXPECT_TRUE(control);
    return control ? control->offset : -1;
  }

  UploadDevServer server;
};

}  // namespace

TEST_F(UploadExchangeTest, VoiceUploadOverFramesAndOverHttp) {
  for (int32_t protocal : {0, 1}) {
    ExchangeClient client;
    ASSERT_TRUE(client.open(server.port(), protocal));
    auto packet = sound(3000 + 1000 * static_cast<size_t>(protocal));
    EXPECT_EQ(handshakeAndControl(client, *packet), 0);
    packet->offset = 0;
    packet->httpRspProcess = protocal;
    ASSERT_TRUE(client.exchange(*packet->getBodyPacket(), 2)) << protocal;
    auto progress = std::dynamic_pointer_cast<KSUploadProgressResp>(KSUploadRespPacket::decodePacket(client.frames[2]));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->recvLen, packet->sendDataLength());
    auto final = std::dynamic_pointer_cast<KSUploadSoundInfoResp>(KSUploadRespPacket::decodePacket(client.frames[3]));
    ASSERT_TRUE(final);
    EXPECT_EQ(final->retCode, 0);
    EXPECT_EQ(final->voiceId.rfind("voice-", 0), 0u);
  }
  auto uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 2u);
  for (const auto& u : uploads) {
    EXPECT_TRUE(u.complete);
    EXPECT_EQ(u.uin, 10001u);
    EXPECT_EQ(u.fileType, 2);
  }
}

TEST_F(UploadExchangeTest, WrongTicketsAreRefused) {
  ExchangeClient client;
  ASSERT_TRUE(client.open(server.port(), 0));
  auto packet = sound(100);
  packet->b2 = Data{9, 9};
  ASSERT_TRUE(client.exchange(*KSUploadHSPacket::getHandShakePacket(1), 1));
  ASSERT_TRUE(client.exchange(*packet->getControlPacket(), 1));
  auto reply = KSUploadRespPacket::decodePacket(client.frames.back());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->retCode, UploadDevServer::kBadTicket);
  EXPECT_TRUE(server.uploads().empty());
}

TEST_F(UploadExchangeTest, CutMidFileResumesFromTheServersOffset) {
  auto packet = sound(5000);
  server.dropNextDataAfter(1200);
  {
    ExchangeClient client;
    ASSERT_TRUE(client.open(server.port(), 0));
    EXPECT_EQ(handshakeAndControl(client, *packet), 0);
    client.conn->send(*packet->getBodyPacket());
    ASSERT_TRUE(exchangeWaitFor([&] { return client.failure.has_value(); }));
    EXPECT_EQ(*client.failure, 104);
  }
  ExchangeClient again;
  ASSERT_TRUE(again.open(server.port(), 0));
  const int64_t offset = handshakeAndControl(again, *packet);
  EXPECT_EQ(offset, 1200);
  packet->offset = offset;
  ASSERT_TRUE(again.exchange(*packet->getBodyPacket(), 2));
  auto final = KSUploadRespPacket::decodePacket(again.frames.back());
  ASSERT_TRUE(final);
  EXPECT_EQ(final->retCode, 0);
  auto uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].complete);
  EXPECT_EQ(static_cast<int64_t>(uploads[0].stream.size()), packet->sendDataLength());
  EXPECT_EQ(server.heads().back().offset, 1200);
}

TEST_F(UploadExchangeTest, ScriptedOffsetErrorAndRedirect) {
  server.setRedirect({{0x7F000001, 8080, 1}});
  server.answerNextControlWithOffset(77);
  ExchangeClient client;
  ASSERT_TRUE(client.open(server.port(), 0));
  ASSERT_TRUE(client.exchange(*KSUploadHSPacket::getHandShakePacket(1), 1));
  auto hs = std::dynamic_pointer_cast<KSUploadHandShakeResp>(decodeHandShakePacket(client.frames.back(), 1));
  ASSERT_TRUE(hs && hs->ipList);
  ASSERT_EQ(hs->ipList->size(), 1u);
  EXPECT_EQ((*hs->ipList)[0].ip, "127.0.0.1");
  EXPECT_EQ((*hs->ipList)[0].port, 8080);
  auto packet = sound(400);
  ASSERT_TRUE(client.exchange(*packet->getControlPacket(), 1));
  EXPECT_EQ(std::dynamic_pointer_cast<KSUploadControlResp>(KSUploadRespPacket::decodePacket(client.frames.back()))->offset, 77);
  server.failNextReplyWith(-5000);
  ASSERT_TRUE(client.exchange(*packet->getControlPacket(), 1));
  EXPECT_EQ(KSUploadRespPacket::decodePacket(client.frames.back())->retCode, -5000);
}

TEST_F(UploadExchangeTest, VideoInSegmentsOverHttpOverTcp) {
  KSUploadVideo video;
  video.uin = 10001;
  video.a2 = kExchangeA2;
  video.b2 = kExchangeB2;
  video.title = "trip";
  video.setFilePath(exchangeWriteFile("v.mp4", 70000));
  const int64_t total = video.sendDataLength();
  ExchangeClient client;
  ASSERT_TRUE(client.open(server.port(), 1));
  const int64_t part = 32768;
  std::shared_ptr<KSUploadRespPacket> last;
  for (int64_t offset = 0; offset < total; offset += part) {
    auto bytes = video.getSegmentData(offset, part);
    ASSERT_TRUE(bytes);
    Data request = video.packHeadWithPartDataLen(static_cast<int32_t>(bytes->size()), static_cast<int32_t>(offset),
                                                 static_cast<int32_t>(total - offset));
    platform::append(request, *bytes);
    ASSERT_TRUE(client.exchange(request, 1));
    last = KSUploadRespPacket::decodePacket(client.frames.back());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->retCode, 0);
  }
  auto final = std::dynamic_pointer_cast<KSUploadVideoInfoResp>(last);
  ASSERT_TRUE(final);
  EXPECT_EQ(final->vid.rfind("vid-", 0), 0u);
  auto uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].complete);
  EXPECT_EQ(static_cast<int64_t>(uploads[0].stream.size()), total);
  Data expected = video.descData();
  auto file = video.loadFileData(0, 70000);
  platform::append(expected, *file);
  EXPECT_EQ(uploads[0].stream, expected);
}

TEST_F(UploadExchangeTest, VoiceUploadOverHttpPosts) {
  ExchangeClient client;
  auto http = UploadHttpConnection::create("upload.test");
  http->setDelegate(&client);
  http->Connect("127.0.0.1", server.port(), 20);
  EXPECT_TRUE(client.connected);
  EXPECT_EQ(http->send({}), 0);
  auto packet = sound(2500);
  auto roundTrip = [&](const Data& request) -> std::shared_ptr<KSUploadRespPacket> {
    const size_t want = client.frames.size() + 1;
    EXPECT_EQ(http->send(request), 1);
    if (!exchangeWaitFor([&] { return client.frames.size() >= want || client.failure; })) return nullptr;
    if (client.frames.size() < want) return nullptr;
    return KSUploadRespPacket::decodePacket(client.frames.back());
  };
  ASSERT_TRUE(roundTrip(*packet->getControlPacket()));
  auto final = std::dynamic_pointer_cast<KSUploadSoundInfoResp>(roundTrip(*packet->getBodyPacket()));
  ASSERT_TRUE(final);
  EXPECT_EQ(final->retCode, 0);
  http->setDelegate(nullptr);
  ASSERT_EQ(server.uploads().size(), 1u);
  EXPECT_TRUE(server.uploads()[0].complete);
}

TEST_F(UploadExchangeTest, HttpRefusedGives105) {
  ExchangeClient client;
  auto http = UploadHttpConnection::create("upload.test");
  http->setDelegate(&client);
  server.setRefusing(true);
  http->Connect("127.0.0.1", server.port(), 20);
  http->send(Data{1, 2, 3});
  ASSERT_TRUE(exchangeWaitFor([&] { return client.failure.has_value(); }));
  EXPECT_EQ(*client.failure, 105);
  http->setDelegate(nullptr);
}

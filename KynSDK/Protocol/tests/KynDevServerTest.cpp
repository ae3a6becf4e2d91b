// The packet codec against the devserver's long-connection server over loopback.

#include <gtest/gtest.h>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "Brio/hxp/HxpKeys.h"
#include "Brio/hxp/HxpPacketBody.h"
#include "Brio/hxp/PUSHAPI.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "KynSDK/Protocol/RequestDataPacker.h"
#include "KynSDK/Protocol/RequestUtil.h"
#include "KynSDK/Protocol/tests/KynDevServerTestBase.h"
#include "KynSDK/Protocol/tests/KynLoopbackClient.h"
#include "devserver/HttpServer.h"

namespace {

using kyntest::LoopbackClient;

// Packs a value with PackUvo into a 64 KiB scratch buffer. length goes in as the buffer size and
// comes back as the packed size, which bounds the bytes copied out.
template <typename T>
platform::Data bare(const T& value) {
  std::vector<char> buffer(64 * 1024);
  int32_t length = static_cast<int32_t>(buffer.size());
  EXPECT_EQ(PackUvo(value, buffer.data(), length), 0);
  return platform::Data(buffer.begin(), buffer.begin() + length);
}

// The inverse of bare. A failed unpack records a test failure, but the value is still returned.
template <typename T>
T unbare(const std::vector<char>& bytes) {
  T value;
  EXPECT_EQ(UnpackUvo(bytes.data(), static_cast<int32_t>(bytes.size()), value), 0);
  return value;
}

class KynDevServerTest : public KynDevServerTestBase {
 protected:
  void SetUp() override {
    KynDevServer::Options options;
    // All ports are given as 0, and the bound ones are read back through tcpPorts() and
    // httpPorts(). Having two of each lets the handshake test cover every listener.
    options.tcpPorts = {0, 0};
    options.httpPorts = {0, 0};
    ASSERT_NO_FATAL_FAILURE(startWithAccount(options));
  }

  // A request packet of the command made by the request packer.
  platform::Data request(const std::string& command, uint8_t enc, const platform::Data& body, int64_t seqNo = 1,
                         uint32_t flag = 0, int32_t upFlag = 0, int32_t downFlag = 0) {
    RequestDataPacker packer;
    packer.setCommand(command);
    packer.setEnc(enc);
    packer.setSeqNo(seqNo);
    packer.setUin(kUin);
    packer.setFlag(flag);
    packer.setBusiBufUpFlag(upFlag);
    packer.setBusiBufDownFlag(downFlag);
    EXPECT_TRUE(packer.doPack(body));
    auto packet = packer.generateRequestData();
    EXPECT_TRUE(packet) << command;
    return packet.value_or(platform::Data());
  }

  // Builds a wrapper from the current account's keys for the request's mode and keeps it in
  // lastWrapper. A test can then check the flags it recorded and open later streamed units under
  // the same key.
  std::unique_ptr<HXP_PROTOCAL::HxpDownstream> open(const platform::Data& packet, uint8_t enc) {
    auto wrapper = KynPacketWrapper::forRequest(enc);
    lastWrapper = wrapper;
    return kyn_unpack(packet, *wrapper);
  }

  // Logs in over the connection: B2 ticket and key become the current account's.
  void login(LoopbackClient& client) {
    ASSERT_TRUE(client.send(request("kyn.login", kKynEncST, bare(HXP_SERVICE::KynCmdLoginReq()))));
    auto reply = client.readPacket();
    ASSERT_TRUE(reply);
    auto down = open(*reply, kKynEncST);
    ASSERT_TRUE(down);
    auto rsp = unbare<HXP_SERVICE::KynCmdLoginRsp>(down->BusiBuff);
    ASSERT_EQ(rsp.GtKeyB2.size(), 16u);
    EXPECT_EQ(rsp.Uid, "uid10001");
    keys.b2 = platform::Data(rsp.B2.begin(), rsp.B2.end());
    keys.b2Key = platform::Data(rsp.GtKeyB2.begin(), rsp.GtKeyB2.end());
    // Installing the issued ticket and key lets later kKynEncB2 requests be packed, and their
    // replies opened, under them.
    kyntest::installKeys(keys);
  }

  std::shared_ptr<KynPacketWrapper> lastWrapper;
};

TEST_F(KynDevServerTest, HandshakeOnEveryTcpAndHttpPortWithAndWithoutRedirect) {
  ASSERT_EQ(server->tcpPorts().size(), 2u);
  ASSERT_EQ(server->httpPorts().size(), 2u);
  // This string is echoed in every handshake reply below, whichever port and transport carried it.
  server->setClientInfo("1.2.3.4/80/x/y/46001");
  server->setRedirect(KynDevServer::Redirect{"10.0.0.7", 8080, true, 4});
  HXP_SERVICE::KynCmdHandShakeReq wish;
  wish.RequireRedirect = 1;
  HXP_SERVICE::KynCmdHandShakeReq noWish;
  // Sequence numbers 11 and 12 mark which request a reply answers. Each connection or POST pair
  // sends the redirect-asking one first, so the replies alternate and even indexes answer it.
  const platform::Data asks = request("kyn.handshake", kKynEncNone, bare(wish), 11);
  const platform::Data plain = request("kyn.handshake", kKynEncNone, bare(noWish), 12);
  std::vector<platform::Data> replies;
  for (uint16_t port : server->tcpPorts()) {
    LoopbackClient c(port);
    ASSERT_TRUE(c.send(asks));
    ASSERT_TRUE(c.send(plain));
    // Both requests go out before either reply is read, so one TCP connection carries two
    // exchanges in order.
    replies.push_back(c.readPacket().value());
    replies.push_back(c.readPacket().value());
  }
  for (uint16_t port : server->httpPorts()) {
    replies.push_back(LoopbackClient::post(port, asks).value());
    replies.push_back(LoopbackClient::post(port, plain).value());
  }
  for (size_t i = 0; i < replies.size(); ++i) {
    auto down = open(replies[i], kKynEncNone);
    ASSERT_TRUE(down) << i;
    EXPECT_EQ(down->ServiceCmd, "kyn.handshake");
    auto rsp = unbare<HXP_SERVICE::KynCmdHandShakeRsp>(down->BusiBuff);
    EXPECT_EQ(rsp.ClientInfo, "1.2.3.4/80/x/y/46001");
    if (i % 2 == 0) {
      EXPECT_EQ(down->Seq, 11);
      ASSERT_EQ(rsp.RedirectList.size(), 1u);
      EXPECT_EQ(static_cast<uint32_t>(rsp.RedirectList[0].Ip), 0x0A000007u);
      EXPECT_EQ(rsp.RedirectList[0].Port, 8080);
      EXPECT_EQ(rsp.RedirectList[0].Apn, 4);
      EXPECT_EQ(rsp.RedirectProtocol, 1);
    } else {
      EXPECT_EQ(down->Seq, 12);
      EXPECT_TRUE(rsp.RedirectList.empty());
    }
  }
  const auto seen = server->requests();
  // Two requests on each of two TCP and two HTTP ports make 8. The TCP ones are all sent first, so
  // index 4 is the first HTTP request.
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[4].transport, KynDevRequest::Transport::Http);
  // The Xua matches the app info the fixture put in the store, not anything in the handshake body.
  EXPECT_EQ(seen[0].upstream.Xua, "V1_IPH_TWHM_1.0");
}

TEST_F(KynDevServerTest, LoginHeartbeatWithConfigurationAndPushes) {
  LoopbackClient c(server->port());
  login(c);
  PUSHAPI::Push riding;
  riding.Uid = kyntest::chars("uid10001");
  riding.PushTime = 5;
  riding.MsgList.push_back(PUSHAPI::STMsg{{}, 5, kyntest::chars("hello"), 0, 0, ""});
  // The push is queued once, before the loop, so it rides only the first heartbeat reply, which is
  // the Compressed form's.
  server->queueHeartbeatPush(kUin, riding);
  // Each pass sends the same settings and cookie in a different form, and the decoded
  // configuration must read the same in all three.
  for (auto form : {KynDevServer::HeartbeatConfig::Form::Compressed, KynDevServer::HeartbeatConfig::Form::Bytes,
                    KynDevServer::HeartbeatConfig::Form::Typed}) {
    server->setHeartbeatConfig(
        KynDevServer::HeartbeatConfig{{{"KYNSettting", platform::dataFromString("settings")}}, "cookie-1", form});
    ASSERT_TRUE(c.send(request("kyn.heartbeat", kKynEncB2, bare(HXP_SERVICE::KynCmdHeartBeat()), 20)));
    auto down = open(c.readPacket().value(), kKynEncB2);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->ServiceCmd, "kyn.heartbeat");
    uvo::UniAttribute<> extra;
    // The heartbeat configuration travels in the reply's Extra attributes, not in its business
    // body.
    extra.decode(down->Extra);
    auto config = HXP_PROTOCAL::HxpPacketBody::heartbeatConfig(extra);
    EXPECT_EQ(config.Cookie, "cookie-1");
    EXPECT_EQ(config.Config["KYNSettting"], kyntest::chars("settings"));
    if (form == KynDevServer::HeartbeatConfig::Form::Compressed) {
      EXPECT_EQ(unbare<PUSHAPI::Push>(down->BusiBuff), riding) << "the queued push rides the first reply";
    } else {
      EXPECT_TRUE(down->BusiBuff.empty());
    }
  }
  // A push of its own, under the B2 key the connection uses.
  EXPECT_EQ(server->openSessions(kUin), 1u);
  EXPECT_EQ(server->push(kUin, riding), 1u);
  EXPECT_EQ(server->push(20002, riding), 0u);
  auto pushed = open(c.readPacket().value(), kKynEncB2);
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->ServiceCmd, "kyn.push");
  EXPECT_EQ(unbare<PUSHAPI::Push>(pushed->BusiBuff), riding);
}

TEST_F(KynDevServerTest, BusinessBodiesCompressBothWaysAndStreamInUnits) {
  LoopbackClient c(server->port());
  login(c);
  // 4001 bytes of mostly one letter compress well, so a compressed reply has to come back shorter
  // than the text.
  const platform::Data text = platform::dataFromString(std::string(4000, 'w') + "!");
  // Echo, compressed at the head and as a business body in both directions.
  ASSERT_TRUE(c.send(request("twyn.cgireq", kKynEncB2, text, 30, 0x9, 1, 1)));
  auto reply = c.readPacket().value();
  EXPECT_LT(reply.size(), text.size());
  auto down = open(reply, kKynEncB2);
  ASSERT_TRUE(down);
  // Masking with 0xE ignores bits 0x1 and 0x10. 0xA means bits 0x2 and 0x8 are set and 0x4 is
  // clear.
  EXPECT_EQ(lastWrapper->flag() & 0xE, 0xAu);
  auto body = HXP_PROTOCAL::HxpPacketBody::downstreamBody(*down);
  EXPECT_EQ(platform::Data(body.begin(), body.end()), text);
  // The server records the body after undoing the client's compression, so it equals the original
  // text.
  EXPECT_EQ(server->requests().back().body, text);

  // A streamed reply: the head packet, then units compressed and enciphered under the B2 key.
  server->setHandler("twyn.stream", [](const KynDevRequest&) {
    KynDevReply r;
    r.units = {platform::dataFromString("one"), platform::Data(70000, 'z'), platform::dataFromString("three")};
    r.compressUnits = true;
    return r;
  });
  // The request carries flag 0x10, and the head reply carries bit 0x10 too before its units
  // arrive.
  ASSERT_TRUE(c.send(request("twyn.stream", kKynEncB2, text, 31, 0x10)));
  auto head = open(c.readPacket().value(), kKynEncB2);
  ASSERT_TRUE(head);
  EXPECT_TRUE(lastWrapper->flag() & 0x10);
  std::vector<platform::Data> pieces;
  for (int i = 0; i < 3; ++i) {
    // Each unit starts with a 4-byte length and a fifth byte whose bit 0 is set only on the last
    // unit, here the third.
    auto unit = c.readUnit().value();
    EXPECT_EQ((unit[4] & 1) != 0, i == 2);
    // Units are opened with the head packet's wrapper, so they are deciphered under the key that
    // opened the head.
    auto piece = kyn_unpack_tlv(unit, *lastWrapper);
    ASSERT_TRUE(piece) << i;
    pieces.push_back(*piece);
  }
  // The 70000-byte unit is compared after decompression; readUnit's 0x80000 cap applies to its
  // framed length.
  EXPECT_EQ(pieces[1], platform::Data(70000, 'z'));
  EXPECT_EQ(pieces[2], platform::dataFromString("three"));

  // Over HTTP the units follow the head packet in one body.
  auto posted = LoopbackClient::post(server->httpPorts()[0], request("twyn.stream", kKynEncB2, text, 32, 0x10));
  ASSERT_TRUE(posted);
  KynPacketHead h;
  ASSERT_EQ(h.read(*posted), KynPacketHead::Error::None);
  // h.totalLength covers only the head packet, so whatever the body holds beyond it is the units.
  EXPECT_GT(posted->size(), h.totalLength);
}

TEST_F(KynDevServerTest, LeftOutLongIdentifierNeedsAConnectionThatKnowsIt) {
  LoopbackClient c(server->port());
  RequestDataPacker packer;
  packer.setCommand("twyn.cgireq");
  packer.setEnc(kKynEncST);
  packer.setUin(kUin);
  ASSERT_TRUE(packer.doPack(platform::dataFromString("a")));
  // A fresh pack fills in a nonzero session ID, which clearLongIndetifier then takes out of the
  // packed request.
  ASSERT_NE(packer.upStream().sessionID, 0u);
  packer.clearLongIndetifier();
  ASSERT_TRUE(c.send(packer.generateRequestData().value()));
  auto down = open(c.readPacket().value(), kKynEncST);
  ASSERT_TRUE(down);
  // The packet has no identifier, and the connection has none remembered, so the server answers
  // with a resend code instead of a reply.
  EXPECT_EQ(down->KynCode, KynDevServer::kCodeResendWithIdentifier);
  // Sent again with the identifier, then without: the connection fills it in.
  ASSERT_TRUE(packer.doPack(platform::dataFromString("a")));
  ASSERT_TRUE(c.send(packer.generateRequestData().value()));
  packer.clearLongIndetifier();
  // Both packets are sent before either reply is read. The second one, without the identifier,
  // relies on what the first taught the connection.
  ASSERT_TRUE(c.send(packer.generateRequestData().value()));
  for (int i = 0; i < 2; ++i) {
    down = open(c.readPacket().value(), kKynEncST);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->KynCode, 0);
  }
  EXPECT_EQ(server->requests().back().upstream.Xua, "V1_IPH_TWHM_1.0");
  // The last recorded request carries the fixture's Xua and A2 ticket, although it was sent
  // without the identifier.
  EXPECT_EQ(server->requests().back().upstream.Token.Key, kyntest::chars("A2-TICKET"));
}

TEST_F(KynDevServerTest, MisbehavioursTheClientRefuses) {
  LoopbackClient c(server->port());
  login(c);
  using Kind = KynDevMisbehaviour::Kind;
  struct Case {
    const char* name;
    KynDevMisbehaviour misbehaviour;
  };
  // Every case still arrives as a framed packet, but open must refuse it under a B2 request's
  // expectations: wrong mode, wrong key, damaged body, or an uncompressed length too large.
  const Case cases[] = {
      {"unenciphered reply to a B2 request", KynDevMisbehaviour::otherMode(kKynEncNone)},
      {"zero-key reply to a B2 request", KynDevMisbehaviour::otherMode(kKynEncWellKnownZeroKey)},
      {"B2 reply under another key", KynDevMisbehaviour::otherMode(kKynEncB2, kyntest::key(0x66))},
      {"corrupt body", KynDevMisbehaviour::of(Kind::CorruptBody)},
      {"huge uncompressed length", KynDevMisbehaviour::of(Kind::HugeOriginLength)},
  };
  for (const auto& t : cases) {
    server->misbehaveOn("twyn.cgireq", t.misbehaviour);
    ASSERT_TRUE(c.send(request("twyn.cgireq", kKynEncB2, platform::dataFromString("x"), 40, 0x9)));
    auto reply = c.readPacket();
    ASSERT_TRUE(reply) << t.name;
    EXPECT_EQ(open(*reply, kKynEncB2), nullptr) << t.name;
  }
  // Silence: the request is read and never answered; the next one is.
  server->misbehaveOn("twyn.cgireq", KynDevMisbehaviour::of(Kind::Silence));
  ASSERT_TRUE(c.send(request("twyn.cgireq", kKynEncB2, platform::dataFromString("x"), 41)));
  ASSERT_TRUE(c.send(request("twyn.cgireq", kKynEncB2, platform::dataFromString("y"), 42)));
  // Only one reply is read, and it answers sequence 42, so 41 got none. Had 41 been answered, its
  // reply would have come first.
  auto next = open(c.readPacket().value(), kKynEncB2);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Seq, 42);
  // A wrong magic and an oversize total length are framing errors.
  server->misbehaveOn("twyn.cgireq", KynDevMisbehaviour::of(Kind::BadMagic));
  ASSERT_TRUE(c.send(request("twyn.cgireq", kKynEncB2, platform::dataFromString("x"), 43)));
  // readPacket frames by total length only, so it still returns the packet, and its third byte
  // shows the damaged magic.
  EXPECT_EQ(c.readPacket().value()[2], 'm');
  server->misbehaveOn("twyn.cgireq", KynDevMisbehaviour::of(Kind::HugeTotalLength), -1);
  ASSERT_TRUE(c.send(request("twyn.cgireq", kKynEncB2, platform::dataFromString("x"), 44)));
  // The stated total 0x100001 is one over readPacket's cap, so it returns just the 8-byte start
  // and leaves the rest unread on this connection.
  EXPECT_EQ(getUint32BE(c.readPacket().value().data() + 4), 0x100001u);
  // Closing instead of answering.
  server->clearMisbehaviour();
  server->misbehaveOn("twyn.cgireq", KynDevMisbehaviour::of(Kind::CloseFin));
  // A new connection is used because the first one's stream can still hold the unread rest of the
  // oversize reply.
  LoopbackClient d(server->port());
  ASSERT_TRUE(d.send(request("twyn.cgireq", kKynEncB2, platform::dataFromString("x"), 45)));
  // The server reads the request and closes, so recv sees the end of the stream instead of a
  // packet.
  EXPECT_TRUE(d.closedByPeer());
}

TEST_F(KynDevServerTest, PacketsItCannotReadAreRecordedAndRefused) {
  LoopbackClient c(server->port());
  // A B2 ticket the server never issued, with a key it does not know, is installed as the
  // account's.
  keys.b2 = platform::dataFromString("NOT-ISSUED");
  keys.b2Key = kyntest::key(0x50);
  kyntest::installKeys(keys);
  const platform::Data unknown = request("twyn.cgireq", kKynEncB2, platform::dataFromString("x"), 50);
  ASSERT_TRUE(c.send(unknown));
  auto answer = c.readPacket();
  ASSERT_TRUE(answer);
  // ticketRefusal reads the refusal code from the reply to request 50.
  EXPECT_EQ(RequestUtil::ticketRefusal(*answer, 50), std::optional<int32_t>(KynDevServer::kCodeUnknownTicket));
  int status = 0;
  // The same packet is posted on the second HTTP port.
  auto body = LoopbackClient::post(server->httpPorts()[1], unknown, &status);
  ASSERT_TRUE(body);
  // A ticket it does not know is answered in the clear with the code that sends the client back
  // to its login.
  EXPECT_EQ(status, 200);
  EXPECT_EQ(RequestUtil::ticketRefusal(*body, 50), std::optional<int32_t>(KynDevServer::kCodeUnknownTicket));
  // Not a packet start: the connection is closed.
  ASSERT_TRUE(c.send(platform::dataFromString("GET / HTTP/1.1\r\n\r\n")));
  EXPECT_TRUE(c.closedByPeer());
  const auto errors = server->errors();
  // The errors are recorded in order: the TCP unknown ticket, the HTTP one, then the framing
  // error. Only the first and last texts are checked.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "unknown B2 ticket");
  EXPECT_EQ(errors[2], "tcp: not a packet start");
}

}  // namespace

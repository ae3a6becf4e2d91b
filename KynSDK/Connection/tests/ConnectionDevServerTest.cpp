// The connections against the devserver's long-connection server over loopback: packets built by
// the request packer go out over TCP and over HTTP, and what comes back opens with the codec.

#include <gtest/gtest.h>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "ConnectionTestSupport.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Connection/KynHttpConnectionV2.h"
#include "KynSDK/Connection/KynTcpConnection.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "KynSDK/Protocol/RequestDataPacker.h"
#include "devserver/kyn/KynDevServer.h"
#include "platform/foundation/OperationQueue.h"

using namespace conntest;

namespace {

// Each test starts the local dev server on loopback, registers an app identity and a handler whose
// reply is three units (one of 70,000 bytes), then talks to it over one kind of connection.
class ConnectionDevServerTest : public KynTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    DataStore::sharedInstance()->setAppInfo(std::make_shared<AppInfo>(1000005, "Twynhome", "1.0", "V1_IPH_TWHM_1.0"));
    // Every twyn.stream request gets the same three compressed units, which expectStreamedReply
    // later compares byte for byte.
    server.setHandler("twyn.stream", [](const KynDevRequest&) {
      KynDevReply reply;
      reply.units = {platform::dataFromString("one"), platform::Data(70000, 'z'), platform::dataFromString("three")};
      reply.compressUnits = true;
      return reply;
    });
  }
  // The HTTP connection is released and its operation queue drained before the server stops, so no
  // queued work runs against a stopped server.
  void TearDown() override {
    tcp.reset();
    if (http) {
      auto queue = http->operationQueue();
      http.reset();
      queue->waitUntilAllOperationsAreFinished();
    }
    server.stop();
    KynTest::TearDown();
  }

  // A request packet under the well-known key of mode 2 (no login needed).
  static platform::Data request(const std::string& command, int64_t seqNo, uint32_t flag = 0) {
    // A packed handshake request serves as the body for any command; PackUvo receives the buffer
    // size in length and leaves the packed size there for the slice below.
    HXP_SERVICE::KynCmdHandShakeReq handshake;
    std::vector<char> buffer(4096);
    int32_t length = static_cast<int32_t>(buffer.size());
    EXPECT_EQ(PackUvo(handshake, buffer.data(), length), 0);
    RequestDataPacker packer;
    packer.setCommand(command);
    packer.setEnc(kKynEncWellKnownZeroKey);
    packer.setSeqNo(seqNo);
    packer.setFlag(flag);
    EXPECT_TRUE(packer.doPack(platform::Data(buffer.begin(), buffer.begin() + length)));
    // An empty packet is returned when packing fails, after the EXPECT has already recorded the
    // failure.
    return packer.generateRequestData().value_or(platform::Data());
  }

  // Checks a streamed reply as handed up: the head packet, then three units that open.
  static void expectStreamedReply(const std::vector<std::shared_ptr<KynData>>& data, int32_t seqNo) {
    // Four items are required: the head packet, then units 1 to 3, with only the third marked as
    // the tail.
    ASSERT_EQ(data.size(), 4u);
    KynPacketWrapper wrapper(std::nullopt, std::nullopt, std::nullopt);
    auto head = kyn_unpack(data[0]->data(), wrapper);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->ServiceCmd, "twyn.stream");
    EXPECT_EQ(data[0]->seqno(), seqNo);
    EXPECT_TRUE(data[0]->isTlvMode());
    EXPECT_FALSE(data[0]->isTail());
    std::vector<platform::Data> pieces;
    for (size_t i = 1; i < 4; ++i) {
      EXPECT_EQ(data[i]->type(), KynData::kTypeUnit);
      EXPECT_EQ(data[i]->tlvIndex(), i);
      EXPECT_EQ(data[i]->isTail(), i == 3);
      auto piece = kyn_unpack_tlv(data[i]->data(), wrapper);
      ASSERT_TRUE(piece) << i;
      pieces.push_back(*piece);
    }
    EXPECT_EQ(pieces, (std::vector<platform::Data>{platform::dataFromString("one"), platform::Data(70000, 'z'),
                                                   platform::dataFromString("three")}));
  }

  KynDevServer server;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<KynTcpConnection> tcp;
  std::shared_ptr<KynHttpConnectionV2> http;
};

TEST_F(ConnectionDevServerTest, HandshakeAndStreamedReplyOverTcp) {
  tcp = KynTcpConnection::create();
  tcp->setDelegate(delegate);
  tcp->connect("127.0.0.1", server.tcpPorts()[0], 20);
  ASSERT_EQ(tcp->send(request("kyn.handshake", 5), 5), 0);
  ASSERT_TRUE(waitFor([&] { return delegate->dataCount() == 1; }));
  KynPacketWrapper wrapper(std::nullopt, std::nullopt, std::nullopt);
  auto down = kyn_unpack(delegate->data[0]->data(), wrapper);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->ServiceCmd, "kyn.handshake");
  EXPECT_EQ(delegate->data[0]->seqno(), 5);
  // The single recorded send result is compared with 2, the packet size and sequence number 5;
  // request() rebuilds the same packet to get the size.
  EXPECT_EQ(delegate->results,
            (std::vector<SendResult>{{2, static_cast<int32_t>(request("kyn.handshake", 5).size()), 5}}));

  delegate->data.clear();
  ASSERT_EQ(tcp->send(request("twyn.stream", 6, kKynFlagStreamedReply), 6), 0);
  // The wait also ends on an early failure, and expectStreamedReply then shows what arrived.
  ASSERT_TRUE(waitFor([&] { return delegate->dataCount() == 4 || delegate->failure(); }));
  expectStreamedReply(delegate->data, 6);
}

TEST_F(ConnectionDevServerTest, HandshakeAndStreamedReplyOverHttp) {
  http = KynHttpConnectionV2::create("kyn.twynhome.example");
  http->setDelegate(delegate);
  http->connect("127.0.0.1", server.httpPorts()[0], 20);
  ASSERT_EQ(http->send(request("kyn.handshake", 5), 5), 0);
  ASSERT_TRUE(waitFor([&] { return delegate->dataCount() == 1; }));
  KynPacketWrapper wrapper(std::nullopt, std::nullopt, std::nullopt);
  auto down = kyn_unpack(delegate->data[0]->data(), wrapper);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->ServiceCmd, "kyn.handshake");

  delegate->data.clear();
  ASSERT_EQ(http->send(request("twyn.stream", 6, kKynFlagStreamedReply), 6), 0);
  // Over HTTP the wait is for the second send result, which follows the pieces, so all four are
  // present when it ends.
  ASSERT_TRUE(waitFor([&] { return delegate->resultCount() == 2; }));
  expectStreamedReply(delegate->data, 6);
  EXPECT_EQ(delegate->events.back(), "result");  // the send result follows the pieces
}

}  // namespace

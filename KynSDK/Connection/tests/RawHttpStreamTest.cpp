/*
 * Checks the raw HTTP stream from both ends. In socket tests, a local RawHttpPeer scripts its
 * replies and records the exact request bytes. In parser tests, reply bytes go straight into
 * consumeReplyBytes with no socket. StreamRecorder keeps each callback in the order it arrived, so
 * a test can assert on the sequence as well as on the values. The tests cover the request layout,
 * how the head is found and Content-Length is parsed, and each error code, plus timeouts, resets,
 * cancel and the rule that a stream reports nothing after it ends.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ConnectionTestSupport.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Connection/KynHttpStream.h"
#include "devserver/kynconn/RawHttpPeer.h"
#include "platform/foundation/Clock.h"
#include "platform/net/InputStream.h"

using namespace conntest;

namespace {

// Records what a stream tells its owner, in order.
class StreamRecorder : public KynHttpStreamDelegate {
 public:
  void connectiondidReceiveResponse(RawHttpStream& stream) override {
    events.push_back("response");
    contentLength = stream.iContentLen();
    statusCode = stream.iStatusCode();
  }
  void connectionDidReceiveData(RawHttpStream&, const platform::Data& data) override {
    events.push_back("data");
    chunks.push_back(data);
    platform::append(body, data);
  }
  void connectionDidFinishLoading(RawHttpStream& stream) override {
    events.push_back("finish");
    // Snapshotting here shows whether the stream already dropped both streams and returned to
    // state 0 before telling its owner.
    closedAtEnd = !stream.input() && !stream.output() && stream.state() == 0;
  }
  void connectionDidFailWithError(RawHttpStream& stream, const platform::NetError& e) override {
    events.push_back("fail");
    error = e;
    closedAtEnd = !stream.input() && !stream.output() && stream.state() == 0;
  }
  void connectionDidSendBodyData(RawHttpStream&, int32_t written, int32_t total, int32_t expected) override {
    sent.push_back({written, total, expected});
  }
  void connectiondidConnected(RawHttpStream& stream) override {
    events.push_back("connected");
    peerAddress = stream.getRemoteIpAddress();
  }

  // True once any error has arrived or the last event is "finish", which is the condition the
  // socket tests wait on.
  bool ended() const { return error.has_value() || (!events.empty() && events.back() == "finish"); }

  std::vector<std::string> events;
  std::vector<platform::Data> chunks;
  platform::Data body;
  // The -99 sentinels show that no response callback ever fired.
  int32_t contentLength = -99;
  int32_t statusCode = -99;
  std::optional<platform::NetError> error;
  bool closedAtEnd = false;
  std::vector<std::array<int32_t, 3>> sent;
  std::string peerAddress;
};

class RawHttpStreamTest : public KynTest {
 protected:
  void SetUp() override { ASSERT_TRUE(peer.start()); }
  void TearDown() override {
    // The stream is dropped before the peer stops, so the peer's shutdown cannot be reported
    // through a live stream.
    stream.reset();
    peer.stop();
    KynTest::TearDown();
  }

  void makeStream(const std::string& addr = "127.0.0.1") {
    stream = KynHttpStream::create(addr, peer.port(), recorder);
    // With a host name set, the Host header carries "kyn.example" instead of the numeric address,
    // as the next tests check.
    stream->setHostName("kyn.example");
  }

  // Feeds the reply parser directly (no socket).
  void parse(const std::string& reply) {
    // Port 80 is never dialled, because nothing here calls send.
    stream = KynHttpStream::create("127.0.0.1", 80, recorder);
    stream->consumeReplyBytes(platform::ByteView(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()));
  }

  RawHttpPeer peer;
  std::shared_ptr<StreamRecorder> recorder = std::make_shared<StreamRecorder>();
  std::shared_ptr<KynHttpStream> stream;
};

TEST_F(RawHttpStreamTest, PostsTheExactRequestAndHandsTheBodyOn) {
  auto body = filled(3000);
  peer.setResponder([&](const RawHttpPeer::Request&) {
    return std::vector<PeerAction>{PeerAction::send(RawHttpPeer::okReply(body))};
  });
  makeStream();
  stream->setHeader("X-Trace", "7");
  stream->setHeader("Content-Type", "application/octet-stream");
  auto packet = filled(500, 3);
  ASSERT_EQ(stream->send(packet), 0);
  EXPECT_EQ(stream->state(), RawHttpStream::kStateConnecting);
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));

  ASSERT_EQ(peer.requestCount(), 1u);
  // The header order is fixed: User-Agent, Host and Content-Length come first, then the set
  // headers. Content-Type comes before X-Trace even though X-Trace was set first. No header has a
  // space after its colon.
  auto expected = platform::dataFromString(
      "POST /api HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\nHost:kyn.example\r\nContent-Length:500\r\n"
      "Content-Type:application/octet-stream\r\nX-Trace:7\r\n\r\n");
  platform::append(expected, packet);
  EXPECT_EQ(peer.requests()[0].bytes, expected);
  // httpPack must build the same bytes that went over the wire.
  EXPECT_EQ(stream->httpPack(packet, "kyn.example"), expected);

  EXPECT_EQ(recorder->events.front(), "connected");
  EXPECT_EQ(recorder->peerAddress, "127.0.0.1");
  EXPECT_EQ(recorder->events.back(), "finish");
  EXPECT_EQ(recorder->body, body);
  EXPECT_EQ(recorder->contentLength, 3000);
  EXPECT_EQ(recorder->statusCode, 200);
  EXPECT_TRUE(recorder->closedAtEnd);
  ASSERT_FALSE(recorder->sent.empty());
  int32_t total = static_cast<int32_t>(expected.size());
  // The last progress report must give the full request size (head plus the 500 body bytes) as
  // both total and expected. Its first value may be any size.
  EXPECT_EQ(recorder->sent.back(), (std::array<int32_t, 3>{recorder->sent.back()[0], total, total}));
}

TEST_F(RawHttpStreamTest, EmptyBytesDoNothingAndAMissingAddressFailsAtOnce) {
  makeStream();
  // An empty payload returns 0 without connecting or reporting anything.
  EXPECT_EQ(stream->send({}), 0);
  settle(std::chrono::milliseconds(30));
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_EQ(peer.connectionCount(), 0u);

  makeStream("");
  // An empty address fails inside send, and the -1007 report arrives before send returns, so no
  // wait is needed.
  EXPECT_EQ(stream->send(filled(10)), -1);
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, -1007);
  EXPECT_EQ(recorder->error->domain, "URL地址有误");
}

TEST_F(RawHttpStreamTest, AStreamPairThatCannotBeMadeEndsInTheConnectTimeOut) {
  platform::ManualClockScope clock;
  // Ports 0, -1 and 65536 cannot be opened. Such a stream still counts as sent and ends only when
  // the connect time-out runs out on the manual clock.
  for (int32_t port : {0, -1, 65536}) {
    SCOPED_TRACE(port);
    recorder = std::make_shared<StreamRecorder>();
    stream = KynHttpStream::create("127.0.0.1", port, recorder);
    EXPECT_EQ(stream->send(filled(10)), 0);
    settle(std::chrono::milliseconds(20));
    EXPECT_FALSE(recorder->error) << "no -1007 for an address that is there";
    clock->advanceSeconds(stream->connTimeout());
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code, -1003);
  }
}

TEST_F(RawHttpStreamTest, WithoutAHostNameTheHostHeaderNamesTheAddress) {
  stream = KynHttpStream::create("127.0.0.1", peer.port(), recorder);
  auto text = platform::stringFromData(stream->httpPack(filled(2), ""));
  EXPECT_NE(text.find("\r\nHost:127.0.0.1\r\n"), std::string::npos);
}

TEST_F(RawHttpStreamTest, AHeadSplitOverReadsIsFoundAndBodyBytesFollowTheResponseAtOnce) {
  auto body = filled(50);
  auto reply = RawHttpPeer::okReply(body);
  peer.setResponder([&](const RawHttpPeer::Request&) {
    // Seven-byte pieces split the head across several reads, so the parser has to carry a partial
    // head forward.
    return std::vector<PeerAction>{PeerAction::sendInPieces(reply, 7, std::chrono::milliseconds(3))};
  });
  makeStream();
  stream->send(filled(10));
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  EXPECT_EQ(recorder->body, body);
  EXPECT_GT(recorder->chunks.size(), 1u);
  auto response = std::find(recorder->events.begin(), recorder->events.end(), "response");
  ASSERT_NE(response, recorder->events.end());
  // Body bytes that arrive in the same read as the end of the head are handed on right after
  // "response".
  EXPECT_EQ(*(response + 1), "data");
}

TEST_F(RawHttpStreamTest, ServerErrorStatusWithALengthIsHandedOnWithStatus200) {
  parse("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops");
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"response", "data", "finish"}));
  // The reported status is 200 even though the reply carried 500. Any reply with a valid length is
  // passed on as a success.
  EXPECT_EQ(recorder->statusCode, 200);
  EXPECT_EQ(platform::stringFromData(recorder->body), "oops");
}

TEST_F(RawHttpStreamTest, ContentLengthCases) {
  struct Case {
    const char* head;
    int32_t parsed;  // httpContentLen's answer
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", -1},                         // missing
      {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", -2},               // no digit anywhere after it
      {"HTTP/1.1 200 OK\r\nContent-Length: 1234567890\r\n\r\n", -2},        // ten digits
      {"HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n", 999999999},  // nine digits
      {"HTTP/1.1 200 OK\r\nContent-Length:  12\r\n\r\n", 12},               // two blanks
      {"HTTP/1.1 200 OK\r\nContent-Length:x7\r\n\r\n", 7},                  // anything before the digits
      {"HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\n", -1},                 // the name's case counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    auto bytes = reinterpret_cast<const uint8_t*>(c.head);
    int32_t length = static_cast<int32_t>(std::strlen(c.head));
    // httpHeaderEndPos returns the offset just past the blank line, which for these heads is their
    // full length.
    EXPECT_EQ(RawHttpStream::httpHeaderEndPos(bytes, length), length);
    EXPECT_EQ(RawHttpStream::httpContentLen(bytes, length), c.parsed);
    // Any negative parse result fails with -1005. The error text embeds the value, the status
    // becomes 400, and no "response" precedes the failure.
    if (c.parsed < 0) {
      recorder = std::make_shared<StreamRecorder>();
      parse(c.head);
      ASSERT_TRUE(recorder->error);
      EXPECT_EQ(recorder->error->code, -1005);
      EXPECT_EQ(recorder->error->domain, "收到的ContentLen数据异常:" + std::to_string(c.parsed));
      EXPECT_EQ(stream->iStatusCode(), 400);
      EXPECT_EQ(recorder->events, std::vector<std::string>{"fail"});
    }
  }
}

TEST_F(RawHttpStreamTest, AContentLengthAboveTheCapIsRefused) {
  // 999999999 parses (see the cases above), but it is still refused, so the default cap lies below
  // it.
  parse("HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n");
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, -1005);
  EXPECT_EQ(stream->iStatusCode(), 400);

  recorder = std::make_shared<StreamRecorder>();
  stream = KynHttpStream::create("127.0.0.1", 80, recorder);
  // A cap of 10 accepts a length of exactly 10.
  stream->setMaxContentLength(10);
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";
  stream->consumeReplyBytes(platform::ByteView(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()));
  EXPECT_EQ(recorder->events.back(), "finish");
}

TEST_F(RawHttpStreamTest, ContentLengthZeroCompletesWithItsHead) {
  parse("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  // A zero length finishes straight from the head, with no "data" event.
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"response", "finish"}));
  EXPECT_EQ(recorder->contentLength, 0);
  EXPECT_TRUE(recorder->body.empty());
}

TEST_F(RawHttpStreamTest, NotHttpIsRefused) {
  // Three bytes are too few to tell a status line, so the result is -1.
  EXPECT_EQ(RawHttpStream::httpHeaderEndPos(reinterpret_cast<const uint8_t*>("HTT"), 3), -1);
  parse("SSH-2.0-OpenSSH\r\n\r\n");
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, -1004);
  EXPECT_EQ(recorder->error->domain, "收到的数据不是HTTP");
}

TEST_F(RawHttpStreamTest, AHeadThatFillsTheBufferWithoutItsBlankLineIsRefused) {
  // Twice the receive buffer with no blank line cannot fit, so the parser gives up with -1004
  // instead of waiting.
  std::string head = "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(RawHttpStream::kRecvBufferSize * 2, 'a');
  parse(head);
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, -1004);
  EXPECT_EQ(recorder->events, std::vector<std::string>{"fail"});

  // Over a socket: the stream fails rather than read on without room.
  recorder = std::make_shared<StreamRecorder>();
  peer.setResponder([&](const RawHttpPeer::Request&) { return std::vector<PeerAction>{PeerAction::send(head)}; });
  makeStream();
  stream->send(filled(4));
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, -1004);
  EXPECT_TRUE(recorder->closedAtEnd);
}

TEST_F(RawHttpStreamTest, BytesBeyondTheBodyAreHandedOnWithTheChunkThatCompletesIt) {
  // With Content-Length 3 and six bytes after the head, all six are handed on in one data event
  // before "finish". Extra bytes are not trimmed.
  parse("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef");
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_EQ(platform::stringFromData(recorder->body), "abcdef");
}

TEST_F(RawHttpStreamTest, ConnectTimeOutFailsWith1003AndALateOpenChangesNothing) {
  platform::ManualClockScope clock;
  makeStream();
  stream->send(filled(4));
  // A second connect while the first is pending only writes the log line checked at the end.
  stream->connect();  // a second connect while connecting only logs
  clock->advanceSeconds(20);
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, -1003);
  EXPECT_EQ(recorder->error->domain, "建立连接超时");
  EXPECT_EQ(stream->state(), 0);
  // The wait gives a late socket open the chance to show up. It must not add "connected" or any
  // other event after the failure.
  settle(std::chrono::milliseconds(50));
  EXPECT_EQ(recorder->events, std::vector<std::string>{"fail"});
  EXPECT_NE(loggedText().find("已经正在连接中"), std::string::npos);
}

TEST_F(RawHttpStreamTest, AResetMidBodyFailsWith1009) {
  auto reply = RawHttpPeer::okReply(filled(100));
  // Cutting 60 bytes leaves 40 of the 100 body bytes to arrive before the reset.
  reply.resize(reply.size() - 60);
  peer.setResponder([&](const RawHttpPeer::Request&) {
    return std::vector<PeerAction>{PeerAction::send(reply), PeerAction::pauseFor(std::chrono::milliseconds(20)),
                                   PeerAction::closeReset()};
  });
  makeStream();
  stream->send(filled(4));
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, -1009);
  EXPECT_EQ(recorder->body.size(), 40u);
  EXPECT_TRUE(recorder->closedAtEnd);
}

TEST_F(RawHttpStreamTest, AReplyShorterThanItsLengthWaitsForTheOwner) {
  auto reply = RawHttpPeer::okReply(filled(100));
  reply.resize(reply.size() - 10);
  peer.setResponder([&](const RawHttpPeer::Request&) {
    // Ten body bytes are missing and the peer closes with FIN. A clean close with the body short
    // is not treated as an end.
    return std::vector<PeerAction>{PeerAction::send(reply), PeerAction::closeFin()};
  });
  makeStream();
  stream->send(filled(4));
  ASSERT_TRUE(waitFor([&] { return recorder->body.size() == 90; }));
  settle(std::chrono::milliseconds(50));
  // Neither "finish" nor a failure arrives, so ending the exchange is left to the owner.
  EXPECT_FALSE(recorder->ended());
}

TEST_F(RawHttpStreamTest, CancelReportsNothingMore) {
  peer.setHolding(true);
  makeStream();
  stream->send(filled(4));
  // Holding keeps the request unanswered, so cancel lands mid-exchange.
  ASSERT_TRUE(waitFor([&] { return peer.heldCount() == 1; }));
  stream->cancel();
  EXPECT_EQ(stream->state(), 0);
  peer.setHolding(false);
  settle(std::chrono::milliseconds(50));
  // After cancel, only the earlier "connected" remains, even once the peer releases its reply.
  EXPECT_EQ(recorder->events, std::vector<std::string>{"connected"});
}

}  // namespace

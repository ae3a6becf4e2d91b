// Upload connections against loopback peers: a scripted TCP peer for framing and failures, the
// devserver's upload server for whole exchanges.
#include <gtest/gtest.h>

#include <fstream>

#include "devserver/TcpScriptServer.h"
#include "devserver/upload/UploadDevServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/TestSupport.h"
#include "upload/KSUploadModule2/Connection/UploadConnectionV2.h"
#include "upload/KSUploadModule2/Connection/UploadHttpConnection.h"
#include "upload/KSUploadModule2/Model/KSUploadKinds.h"
#include "upload/KSUploadModule2/Model/KSUploadRespPacket.h"

using platform::Data;
using Step = TcpScriptServer::Step;

namespace {

// Runs the main loop in 5 ms slices until the condition holds or 10 s pass, then checks the
// condition once more.
bool connWaitFor(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (platform::RunLoop::main()->runUntil(condition, std::chrono::milliseconds(5))) return true;
  }
  return condition();
}
// The condition is never true, so this just lets the loop deliver pending callbacks for 150 ms. It
// is used before checking that something did not happen.
void settle() {
  platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(150));
}

// The big-endian length counts the 4-byte header itself, so frame(10, 1) is 00 00 00 0A followed
// by six 0x01 bytes. Lengths below 4 still get a 4-byte buffer so the header fits.
Data frame(uint32_t length, uint8_t fill = 0xAB) {
  Data f(length >= 4 ? length : 4, fill);
  f[0] = static_cast<uint8_t>(length >> 24);
  f[1] = static_cast<uint8_t>(length >> 16);
  f[2] = static_cast<uint8_t>(length >> 8);
  f[3] = static_cast<uint8_t>(length);
  return f;
}
Data cat(std::initializer_list<Data> parts) {
  Data out;
  for (const auto& p : parts) platform::append(out, p);
  return out;
}
// A minimal 200 head whose Content-Length tells the connection where the body ends.
Data httpHead(size_t bodyLength) {
  return platform::dataFromString("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodyLength) + "\r\n\r\n");
}

struct ConnNotice {
  int32_t oldState, newState, code;
  std::string msg;
};

class ConnRecorder : public UploadDelegate {
 public:
  // Every state change is kept in order. Reaching kUploadConnected also sets the connected flag
  // that tests wait on.
  void notifyState(UploadConnectionV2&, int32_t o, int32_t n, int32_t code, const std::string& msg) override {
    notices.push_back({o, n, code, msg});
    if (n == kUploadConnected) connected = true;
  }
  void notifyData(UploadConnectionV2&, const Data& data) override { frames.push_back(data); }
  void notifySendResult(UploadConnectionV2&, int32_t state, int64_t) override { sendResults.push_back(state); }
  void notifyDisconnect(UploadConnectionV2&) override { disconnected = true; }

  // A failure is a move to state 0 carrying the given code.
  bool failedWith(int32_t code) const {
    for (const auto& n : notices) {
      if (n.newState == 0 && n.code == code) return true;
    }
    return false;
  }

  std::vector<ConnNotice> notices;
  std::vector<Data> frames;
  std::vector<int32_t> sendResults;
  bool connected = false;
  bool disconnected = false;
};

class UploadConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(peer.start()); }
  // The recorder is detached first, so the disconnect adds no notices to it.
  void TearDown() override {
    if (conn) {
      conn->clearDelegate();
      conn->DisConnect();
    }
    peer.stop();
  }

  // protocal 0 speaks raw length-prefixed frames and 1 speaks HTTP over the same TCP link.
  std::shared_ptr<UploadTcpConnection> connect(int32_t protocal = 0, double timeout = 20) {
    conn = UploadTcpConnection::create();
    conn->protocal = protocal;
    conn->setDelegate(&recorder);
    conn->Connect("127.0.0.1", peer.port(), timeout);
    return conn;
  }

  TcpScriptServer peer{"upload-peer"};
  ConnRecorder recorder;
  std::shared_ptr<UploadTcpConnection> conn;
};

}  // namespace

TEST_F(UploadConnectionTest, FramesSplitAndJoinedAreHandedUpWhole) {
  const Data a = frame(4), b = frame(10, 1), c = frame(300, 2);
  // a and b arrive in one write. c arrives in three writes 30 ms apart, the first cut inside its
  // length field. The final pause keeps the peer from closing while the test reads.
  peer.setScript({Step::send(cat({a, b})), Step::pauseFor(std::chrono::milliseconds(30)), Step::send(Data(c.begin(), c.begin() + 2)),
                  Step::pauseFor(std::chrono::milliseconds(30)), Step::send(Data(c.begin() + 2, c.begin() + 150)),
                  Step::pauseFor(std::chrono::milliseconds(30)), Step::send(Data(c.begin() + 150, c.end())),
                  Step::pauseFor(std::chrono::seconds(5))});
  connect();
  ASSERT_TRUE(connWaitFor([&] { return recorder.frames.size() == 3; }));
  EXPECT_EQ(recorder.frames[0], a);  // a bare length-4 frame ending a burst comes up at once
  EXPECT_EQ(recorder.frames[1], b);
  EXPECT_EQ(recorder.frames[2], c);
  EXPECT_TRUE(recorder.notices.size() >= 2);
  // The first two notices are state 1 and then state 2.
  EXPECT_EQ(recorder.notices[0].newState, 1);
  EXPECT_EQ(recorder.notices[1].newState, 2);
  EXPECT_EQ(conn->domainIp, "127.0.0.1");
}

TEST_F(UploadConnectionTest, LargestFrameIsAcceptedAndIllegalSizesGive100) {
  // Exactly kMaxFrameLength is still accepted.
  peer.setScript({Step::send(frame(UploadTcpConnection::kMaxFrameLength)), Step::pauseFor(std::chrono::seconds(5))});
  connect();
  ASSERT_TRUE(connWaitFor([&] { return recorder.frames.size() == 1; }));
  EXPECT_EQ(recorder.frames[0].size(), UploadTcpConnection::kMaxFrameLength);

  // One past the maximum, 3 (shorter than its own header), 0, and a length with the top bit set
  // must each fail with 100 and deliver no frame.
  for (uint32_t bad : {UploadTcpConnection::kMaxFrameLength + 1, 3u, 0u, 0x80000004u}) {
    ConnRecorder r;
    // Only the length field and a few bytes travel: the length alone must be refused.
    Data head = frame(4);
    head[0] = static_cast<uint8_t>(bad >> 24);
    head[1] = static_cast<uint8_t>(bad >> 16);
    head[2] = static_cast<uint8_t>(bad >> 8);
    head[3] = static_cast<uint8_t>(bad);
    // Four zero bytes follow, so just 8 bytes travel. Rejection must come from the length field,
    // not from waiting for a body.
    platform::append(head, Data(4, 0));
    peer.setScript({Step::send(head), Step::pauseFor(std::chrono::seconds(5))});
    auto c = UploadTcpConnection::create();
    c->setDelegate(&r);
    c->Connect("127.0.0.1", peer.port(), 20);
    EXPECT_TRUE(connWaitFor([&] { return r.failedWith(100); })) << bad;
    EXPECT_TRUE(r.frames.empty());
    c->clearDelegate();
    c->DisConnect();
  }
}

TEST_F(UploadConnectionTest, HttpOverTcpRepliesComeUpWithoutTheirHeads) {
  const Data small = frame(20, 7), big = frame(400, 8), next = frame(30, 9);
  // The peer reads the request head up to the blank line and then exactly 5 body bytes before it
  // replies.
  peer.setScript({Step::readUntil("\r\n\r\n"), Step::readExactly(5),
                  // A short reply, then a reply whose frame runs past byte 150, then one more, back to back.
                  Step::send(cat({httpHead(small.size()), small, httpHead(big.size()), big})),
                  Step::pauseFor(std::chrono::milliseconds(30)), Step::send(cat({httpHead(next.size()), next})),
                  Step::pauseFor(std::chrono::seconds(5))});
  connect(1);
  ASSERT_TRUE(connWaitFor([&] { return recorder.connected; }));
  EXPECT_EQ(conn->send(Data{1, 2, 3, 4, 5}), 0);
  ASSERT_TRUE(connWaitFor([&] { return recorder.frames.size() == 3; }));
  EXPECT_EQ(recorder.frames[0], small);
  EXPECT_EQ(recorder.frames[1], big);
  EXPECT_EQ(recorder.frames[2], next);
  EXPECT_FALSE(recorder.failedWith(100));
  auto sent = peer.received();
  ASSERT_EQ(sent.size(), 1u);
  // The last 5 bytes are the body. Note "Host:" and "Content-Length:" carry no space after the
  // colon.
  EXPECT_EQ(std::string(sent[0].begin(), sent[0].end() - 5),
            "POST /api HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\nHost:127.0.0.1\r\nContent-Length:5\r\n\r\n");
}

TEST_F(UploadConnectionTest, HttpOverTcpReplyWithoutHeadEndIsDropped) {
  // The head's end lies beyond the 150-byte window: dropped, no notice, nothing read past it.
  std::string longHead = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(140, 'p') + "\r\n\r\n";
  peer.setScript({Step::send(cat({platform::dataFromString(longHead), frame(8)})), Step::pauseFor(std::chrono::seconds(5))});
  connect(1);
  ASSERT_TRUE(connWaitFor([&] { return recorder.connected; }));
  settle();
  EXPECT_TRUE(recorder.frames.empty());
  // Only the two connect notices appear: the dropped reply raises no failure.
  EXPECT_EQ(recorder.notices.size(), 2u);
}

TEST_F(UploadConnectionTest, SendIgnoresEmptyBuffersAndReportsCompletion) {
  // The peer reads exactly 6 bytes. An empty send that wrote anything would shift what it reads.
  peer.setScript({Step::readExactly(6), Step::pauseFor(std::chrono::seconds(5))});
  connect();
  ASSERT_TRUE(connWaitFor([&] { return recorder.connected; }));
  EXPECT_EQ(conn->send({}), 0);
  conn->send(Data{1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(connWaitFor([&] { return !recorder.sendResults.empty(); }));
  // A finished write is reported as state 2.
  EXPECT_EQ(recorder.sendResults.back(), 2);
  // Connecting again while connected changes nothing.
  const size_t before = recorder.notices.size();
  conn->Connect("127.0.0.1", peer.port(), 20);
  EXPECT_EQ(recorder.notices.size(), before);
  // retryCnt is still 1, so the repeated Connect did not count as an attempt.
  EXPECT_EQ(conn->retryCnt, 1);
}

TEST_F(UploadConnectionTest, ResetByPeerGives104) {
  // The peer waits for the 4-byte frame, then closes with a reset.
  peer.setScript({Step::readExactly(4), Step::closeReset()});
  connect();
  ASSERT_TRUE(connWaitFor([&] { return recorder.connected; }));
  conn->send(frame(4));
  // Waiting for any failure code lets a wrong code fail the next check instead of timing out here.
  ASSERT_TRUE(connWaitFor([&] { return recorder.failedWith(104) || recorder.failedWith(101) || recorder.failedWith(-1); }));
  EXPECT_TRUE(recorder.failedWith(104));
}

TEST_F(UploadConnectionTest, ConnectTimeoutOnTheManualClockGives103) {
  platform::ManualClockScope clock;
  connect(0, 5);
  // The time-out falls due before the loop has seen the connection open.
  clock->advanceSeconds(5);
  ASSERT_TRUE(connWaitFor([&] { return recorder.failedWith(103); }));
  EXPECT_EQ(recorder.notices.back().msg, "TCP连接超时");
  EXPECT_FALSE(conn->IsConnected());
  EXPECT_FALSE(conn->IsConnecting());
}

TEST_F(UploadConnectionTest, ConnectTimeoutAfterOpeningDoesNothing) {
  platform::ManualClockScope clock;
  peer.setScript({Step::pauseFor(std::chrono::seconds(5))});
  connect(0, 5);
  ASSERT_TRUE(connWaitFor([&] { return recorder.connected; }));
  // Moving 10 s past the 5 s time-out after the open must change nothing.
  clock->advanceSeconds(10);
  settle();
  EXPECT_FALSE(recorder.failedWith(103));
  EXPECT_TRUE(conn->IsConnected());
}

TEST_F(UploadConnectionTest, RefusedConnectionGives105) {
  // The refusing peer turns connections away, which gives a final state 0 with code 105.
  peer.setRefusing(true);
  connect();
  ASSERT_TRUE(connWaitFor([&] { return !recorder.notices.empty() && recorder.notices.back().newState == 0; }));
  EXPECT_TRUE(recorder.failedWith(105));
  EXPECT_FALSE(recorder.connected);
}

TEST_F(UploadConnectionTest, WriteAfterTheStreamFailedGivesMinusOne) {
  peer.setScript({Step::closeReset()});
  connect();
  ASSERT_TRUE(connWaitFor([&] { return recorder.failedWith(104); }));
  // The stream already failed with 104, so this write reports -1.
  conn->sendRaw(frame(64));
  ASSERT_TRUE(connWaitFor([&] { return recorder.failedWith(-1); }));
  EXPECT_EQ(recorder.notices.back().msg, "write data error");
}

TEST_F(UploadConnectionTest, HttpErrorStatusGives105AndNoBody) {
  peer.setScript({Step::readUntil("\r\n\r\n"), Step::readExactly(3),
                  Step::send("HTTP/1.1 503 Busy\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbusy"), Step::closeFin()});
  auto http = UploadHttpConnection::create("upload.test");
  http->setDelegate(&recorder);
  http->Connect("127.0.0.1", peer.port(), 20);
  // The HTTP connection reports itself connected during Connect, with no loop run.
  EXPECT_TRUE(recorder.connected);
  EXPECT_TRUE(http->IsConnected());
  EXPECT_EQ(http->sendRaw(Data{1, 2, 3}), 0);  // raw bytes are not an HTTP exchange
  // send starts an HTTP exchange and returns 1, unlike sendRaw.
  EXPECT_EQ(http->send(Data{1, 2, 3}), 1);
  ASSERT_TRUE(connWaitFor([&] { return recorder.failedWith(105); }));
  settle();
  // A 503 status gives 105, and its "busy" body is not handed up as a frame.
  EXPECT_TRUE(recorder.frames.empty());
  auto sent = peer.received();
  ASSERT_EQ(sent.size(), 1u);
  const std::string request(sent[0].begin(), sent[0].end());
  EXPECT_NE(request.find("POST /api HTTP/1.1"), std::string::npos);
  // The SDK's HTTP stream writes its extra header lines as "name:value".
  EXPECT_NE(request.find("Content-Disposition:attachment; filename=parleymsgresp.dat\r\n"), std::string::npos);
  EXPECT_NE(request.find("Content-Type:application/octet-stream\r\n"), std::string::npos);
  EXPECT_NE(request.find("Host:upload.test\r\n"), std::string::npos);
  // The recorder is detached before the connection leaves scope.
  http->setDelegate(nullptr);
}

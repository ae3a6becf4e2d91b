/*
 * Tests AsyncSocket against a scripted local TCP server. The fixture starts the server in SetUp,
 * and Recorder logs every delegate callback together with the name of the thread it ran on. Tests
 * queue tagged reads and writes, then check the order, content and thread of the delivered events.
 * They also check the error kinds for time-outs, resets, refusals, a peer's close and oversized
 * delimiter reads, and how disconnect behaves. Time-out tests use ManualClockScope so deadlines
 * fall due only when the test advances the clock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "devserver/TcpScriptServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Thread.h"
#include "platform/net/AsyncSocket.h"

using namespace platform;
using namespace nettest;
using Step = TcpScriptServer::Step;

namespace {

// Records every event in order, with the thread it arrived on.
class Recorder : public AsyncSocketDelegate {
 public:
  // The connected and closed flags are what the tests poll through waitFor.
  void onSocketDidConnectToHost(AsyncSocket&, const std::string& host, uint16_t port) override {
    log("connect " + host + ":" + std::to_string(port));
    connected = true;
  }
  void onSocketDidReadData(AsyncSocket& socket, const Data& data, int64_t tag) override {
    reads.emplace_back(tag, data);
    log("read " + std::to_string(tag));
    if (onRead) onRead(socket, data, tag);
  }
  void onSocketDidWriteData(AsyncSocket&, int64_t tag) override {
    writes.push_back(tag);
    log("write " + std::to_string(tag));
  }
  // Both disconnect callbacks set closed. After a clean disconnect, error keeps its default value,
  // which one test checks with !error.
  void onSocketDidDisconnectWithError(AsyncSocket&, const NetError& e) override {
    error = e;
    log("error " + std::to_string(e.code));
    closed = true;
  }
  void onSocketDidDisconnect(AsyncSocket&) override {
    log("disconnect");
    closed = true;
  }

  // threads runs index for index with events, so each entry names the thread that delivered the
  // matching event.
  void log(const std::string& what) {
    events.push_back(what);
    threads.push_back(Thread::currentName());
  }

  std::vector<std::string> events;
  std::vector<std::string> threads;
  std::vector<std::pair<int64_t, Data>> reads;
  std::vector<int64_t> writes;
  NetError error;
  bool connected = false;
  bool closed = false;
  // An optional hook that runs after a read is recorded, so a test can act from inside the
  // callback.
  std::function<void(AsyncSocket&, const Data&, int64_t)> onRead;
};

class AsyncSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }

  // Uses EXPECT rather than ASSERT, so the socket is still returned when the connect cannot be
  // started.
  std::shared_ptr<AsyncSocket> connect(double timeout = 10) {
    auto socket = AsyncSocket::create(recorder);
    NetError error;
    EXPECT_TRUE(socket->connectToHost("127.0.0.1", server.port(), timeout, &error)) << error.description();
    return socket;
  }

  TcpScriptServer server{"script"};
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(AsyncSocketTest, ReadsExactLengthsAndUpToDelimitersInQueueOrder) {
  // "HELLO\r\nWORLD" is split across reads 1 and 2, since the delimiter read keeps its "\r\n" and
  // the length read takes the next five bytes. "x|y|" then serves two delimiter reads in turn.
  server.setScript({Step::readExactly(4), Step::send("HELLO\r\nWORLD"), Step::send("abc"), Step::send("x|y|")});
  auto socket = connect();
  socket->readDataToData(bytes("\r\n"), 10, 1);
  socket->readDataToLength(5, 10, 2);
  socket->readDataToLength(3, 10, 3);
  socket->readDataToData(bytes("|"), 10, 4);
  socket->readDataToData(bytes("|"), 10, 5);
  socket->writeData(bytes("ping"), 10, 9);

  ASSERT_TRUE(waitFor([&] { return recorder->reads.size() == 5 || recorder->closed; }));
  ASSERT_EQ(recorder->reads.size(), 5u);
  std::vector<std::pair<int64_t, std::string>> got;
  for (auto& [tag, data] : recorder->reads) got.emplace_back(tag, text(data));
  EXPECT_EQ(got, (std::vector<std::pair<int64_t, std::string>>{
                     {1, "HELLO\r\n"}, {2, "WORLD"}, {3, "abc"}, {4, "x|"}, {5, "y|"}}));
  EXPECT_EQ(recorder->writes, std::vector<int64_t>{9});
  EXPECT_EQ(recorder->events.front(), "connect 127.0.0.1:" + std::to_string(server.port()));
  EXPECT_TRUE(socket->isConnected());
  EXPECT_EQ(socket->connectedPort(), server.port());
  EXPECT_EQ(text(server.received().at(0)), "ping");
  // Every callback must arrive on the test's own thread, which is named "main".
  for (const auto& t : recorder->threads) EXPECT_EQ(t, "main");
}

TEST_F(AsyncSocketTest, EchoesAMegabyteInPiecesWithEveryTag) {
  // A 1 MiB payload is sent as 16 writes of 65536 bytes, each paired with a read of the same
  // length. The reads must come back as tags 0 to 15 in order and rebuild the payload, and the
  // last write tag is 100 + 15 = 115.
  Data payload = pattern(1 << 20);
  auto socket = connect();
  for (int i = 0; i < 16; ++i) {
    socket->writeData(Data(payload.begin() + i * 65536, payload.begin() + (i + 1) * 65536), 10, 100 + i);
    socket->readDataToLength(65536, 10, i);
  }
  ASSERT_TRUE(waitFor([&] { return recorder->reads.size() == 16 || recorder->closed; }));
  Data echoed;
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(recorder->reads[i].first, i);
    append(echoed, recorder->reads[i].second);
  }
  EXPECT_EQ(echoed, payload);
  EXPECT_EQ(recorder->writes.size(), 16u);
  EXPECT_EQ(recorder->writes.back(), 115);
}

TEST_F(AsyncSocketTest, ReadTimesOutOnTheManualClock) {
  ManualClockScope clock;
  server.setScript({Step::send("ab")});
  auto socket = connect();
  ASSERT_TRUE(waitFor([&] { return recorder->connected; }));
  socket->readDataToLength(4, 10, 7);
  settle();  // "ab" arrives; the read still waits for two more bytes
  // The read was issued with a 10 s time-out. At 9.9 s it is still waiting, and the further 0.1 s
  // reaches exactly 10 s and fails it with ReadTimedOut.
  clock->advanceSeconds(9.9);
  EXPECT_FALSE(recorder->closed);
  clock->advanceSeconds(0.1);
  ASSERT_TRUE(recorder->closed);
  EXPECT_EQ(recorder->error.kind, NetErrorKind::ReadTimedOut);
  EXPECT_EQ(recorder->error.domain, NetError::kSocketDomain);
  EXPECT_TRUE(recorder->reads.empty());
  EXPECT_TRUE(socket->isDisconnected());
}

TEST_F(AsyncSocketTest, ConnectTimeoutWinsOverALateConnection) {
  ManualClockScope clock;
  auto socket = connect(5);
  // The time-out falls due before the loop has seen the connection.
  clock->advanceSeconds(5);
  ASSERT_TRUE(recorder->closed);
  EXPECT_EQ(recorder->error.kind, NetErrorKind::ConnectTimedOut);
  // After settling, the late connection must not produce a connect callback, so the error stays
  // the only event.
  settle();
  EXPECT_FALSE(recorder->connected);
  EXPECT_EQ(recorder->events.size(), 1u);
}

TEST_F(AsyncSocketTest, WriteTimesOutWhenThePeerStopsReading) {
  ManualClockScope clock;
  // The server never reads, so a 32 MiB write fills the socket buffers and cannot finish. Its 5 s
  // time-out then fails the socket before any write tag is reported.
  server.setHandler([](DevConnection& c) { c.sleepFor(std::chrono::seconds(60)); });
  auto socket = connect();
  ASSERT_TRUE(waitFor([&] { return recorder->connected; }));
  socket->writeData(pattern(32 << 20), 5, 1);
  settle();
  clock->advanceSeconds(5);
  ASSERT_TRUE(recorder->closed);
  EXPECT_EQ(recorder->error.kind, NetErrorKind::WriteTimedOut);
  EXPECT_TRUE(recorder->writes.empty());
}

TEST_F(AsyncSocketTest, PeerResetIsAConnectionResetError) {
  // The server resets the connection after reading the 5-byte "hello", and the pending one-byte
  // read sees ECONNRESET in the POSIX domain.
  server.setScript({Step::readExactly(5), Step::closeReset()});
  auto socket = connect();
  socket->writeData(bytes("hello"), 10, 1);
  socket->readDataToLength(1, 10, 2);
  ASSERT_TRUE(waitFor([&] { return recorder->closed; }));
  EXPECT_EQ(recorder->error.kind, NetErrorKind::ConnectionReset);
  EXPECT_EQ(recorder->error.code, NetError::kECONNRESET);
  EXPECT_EQ(recorder->error.domain, NetError::kPosixDomain);
}

TEST_F(AsyncSocketTest, PeerFinDeliversWhatCameBeforeThenClosedByPeer) {
  server.setScript({Step::send("bye"), Step::closeFin()});
  auto socket = connect();
  socket->readDataToLength(3, 10, 1);
  // The second read wants 10 bytes that never come. The FIN ends it as ClosedByPeer after the
  // first read has delivered "bye".
  socket->readDataToLength(10, 10, 2);
  ASSERT_TRUE(waitFor([&] { return recorder->closed; }));
  ASSERT_EQ(recorder->reads.size(), 1u);
  EXPECT_EQ(text(recorder->reads[0].second), "bye");
  EXPECT_EQ(recorder->error.kind, NetErrorKind::ClosedByPeer);
  EXPECT_EQ(recorder->error.code, NetError::kSocketClosedByPeer);
}

TEST_F(AsyncSocketTest, RefusedConnectionIsReportedAsRefused) {
  server.setRefusing(true);
  auto socket = connect();
  ASSERT_TRUE(waitFor([&] { return recorder->closed; }));
  EXPECT_FALSE(recorder->connected);
  EXPECT_EQ(recorder->error.kind, NetErrorKind::ConnectionRefused);
  EXPECT_EQ(recorder->error.code, NetError::kECONNREFUSED);

  // Listening again on the same port: the same socket can connect once more.
  server.setRefusing(false);
  recorder->closed = false;
  NetError error;
  ASSERT_TRUE(socket->connectToHost("127.0.0.1", server.port(), 10, &error));
  ASSERT_TRUE(waitFor([&] { return recorder->connected; }));
}

TEST_F(AsyncSocketTest, DisconnectReportsWithoutErrorAfterTheCallReturns) {
  auto socket = connect();
  ASSERT_TRUE(waitFor([&] { return recorder->connected; }));
  socket->readDataToLength(1, 10, 1);
  socket->disconnect();
  EXPECT_FALSE(recorder->closed);  // not from inside disconnect()
  EXPECT_TRUE(socket->isDisconnected());
  ASSERT_TRUE(waitFor([&] { return recorder->closed; }));
  EXPECT_EQ(recorder->events.back(), "disconnect");
  EXPECT_FALSE(recorder->error);
  socket->disconnect();  // already closed: nothing more
  settle();
  // Only the connect and disconnect entries remain: the second disconnect and the pending read add
  // nothing.
  EXPECT_EQ(recorder->events.size(), 2u);
}

TEST_F(AsyncSocketTest, RefusesBadArgumentsAndASecondConnect) {
  auto socket = AsyncSocket::create(recorder);
  NetError error;
  // An empty host and port 0 are refused at once with BadArgument. Once a connect has started, a
  // second call reports AlreadyConnected.
  EXPECT_FALSE(socket->connectToHost("", 80, 1, &error));
  EXPECT_EQ(error.kind, NetErrorKind::BadArgument);
  EXPECT_FALSE(socket->connectToHost("127.0.0.1", 0, 1, &error));
  EXPECT_EQ(error.kind, NetErrorKind::BadArgument);
  ASSERT_TRUE(socket->connectToHost("127.0.0.1", server.port(), 1, &error));
  EXPECT_FALSE(socket->connectToHost("127.0.0.1", server.port(), 1, &error));
  EXPECT_EQ(error.kind, NetErrorKind::AlreadyConnected);
}

TEST_F(AsyncSocketTest, DelimiterReadFailsPastItsMaximum) {
  server.setScript({Step::send("no delimiter in these bytes")});
  auto socket = connect();
  // The fourth argument caps the delimiter search at 16 bytes. The 27-byte message has no newline,
  // so it passes that cap and fails with ReadMaxedOut.
  socket->readDataToData(bytes("\n"), 10, 1, 16);
  ASSERT_TRUE(waitFor([&] { return recorder->closed; }));
  EXPECT_EQ(recorder->error.kind, NetErrorKind::ReadMaxedOut);
  EXPECT_TRUE(recorder->reads.empty());
}

TEST_F(AsyncSocketTest, DisconnectFromInsideAReadCallbackStopsFurtherReads) {
  server.setScript({Step::send("aabb")});
  // Disconnecting from the first read callback must stop the second queued read, even though "bb"
  // is sent in the same step as "aa".
  recorder->onRead = [](AsyncSocket& s, const Data&, int64_t) { s.disconnect(); };
  auto socket = connect();
  socket->readDataToLength(2, 10, 1);
  socket->readDataToLength(2, 10, 2);
  ASSERT_TRUE(waitFor([&] { return recorder->closed; }));
  settle();
  ASSERT_EQ(recorder->reads.size(), 1u);
  EXPECT_EQ(recorder->reads[0].first, 1);
}

TEST_F(AsyncSocketTest, EventsArriveOnTheCreatingThreadsLoop) {
  server.setScript({Step::send("ok")});
  // The socket is created and driven on a separate thread, so its callbacks must arrive on that
  // thread's loop and not on the test thread.
  Thread requestThread("RequestThread");
  requestThread.start();
  std::promise<void> done;
  std::shared_ptr<AsyncSocket> socket;
  requestThread.performAndWait([&] {
    recorder->onRead = [&](AsyncSocket&, const Data&, int64_t) { done.set_value(); };
    socket = AsyncSocket::create(recorder);
    socket->connectToHost("127.0.0.1", server.port(), 10);
    socket->readDataToLength(2, 10, 1);
  });
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The socket is released on its own thread before that thread stops.
  requestThread.performAndWait([&] { socket.reset(); });
  requestThread.stop();
  // Two events are expected: the connect and the read.
  ASSERT_EQ(recorder->threads.size(), 2u);
  EXPECT_EQ(recorder->threads[0], "RequestThread");
  EXPECT_EQ(recorder->threads[1], "RequestThread");
}

}  // namespace

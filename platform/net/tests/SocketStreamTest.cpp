/*
 * Tests socket-backed input and output stream pairs against a scripted TCP server on loopback.
 * StreamPeer is the delegate for both streams. It logs each event with the thread it arrived on,
 * drains the input when bytes are available, and writes its outgoing buffer in pieces as space
 * opens up. open() creates the pair, schedules both streams on the current run loop and opens
 * them. The test body then drives that loop through waitFor until the peer's state shows the
 * outcome. The server's script decides how the far end answers, closes or resets. With no script
 * it sends back what it reads, as the first test relies on.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <mutex>
#include <set>
#include <vector>

#include "NetTestSupport.h"
#include "devserver/TcpScriptServer.h"
#include "platform/foundation/Thread.h"
#include "platform/net/InputStream.h"
#include "platform/net/OutputStream.h"

using namespace platform;
using namespace nettest;
using Step = TcpScriptServer::Step;

namespace {

// Writes `outgoing` whenever the output has space and reads whatever arrives, the way the
// network service's connections drive their streams.
class StreamPeer : public StreamDelegate {
 public:
  // Tells the two streams apart by comparing against the held input pointer. The lock guards
  // events and threads, which one test reads from the main thread while events are delivered on
  // another.
  void stream(Stream& s, StreamEvent event) override {
    bool isInput = &s == input.get();
    std::lock_guard lock(mutex);
    events.push_back(std::string(isInput ? "in:" : "out:") + name(event));
    threads.insert(Thread::currentName());
    switch (event) {
      case StreamEvent::HasSpaceAvailable:
        pump();
        break;
      case StreamEvent::HasBytesAvailable: {
        uint8_t buffer[4096];
        // Keeps reading while the stream reports bytes, so a single event drains everything
        // buffered. A read of 0 or -1 stops the loop at end or error.
        while (input->hasBytesAvailable()) {
          int64_t n = input->read(buffer, sizeof buffer);
          if (n <= 0) break;
          received.insert(received.end(), buffer, buffer + n);
        }
        break;
      }
      case StreamEvent::ErrorOccurred:
        errors.push_back(s.streamError());
        break;
      case StreamEvent::EndEncountered:
        ended = true;
        break;
      default:
        break;
    }
  }

  // Writes from the first unwritten byte while there is space. A short write counts as partial and
  // leaves the rest for the next space event. For example, if 5000 of 8000 remaining bytes are
  // taken, written becomes 5000 and partialWrites rises by one.
  void pump() {
    while (written < outgoing.size() && output->hasSpaceAvailable()) {
      size_t remaining = outgoing.size() - written;
      int64_t n = output->write(outgoing.data() + written, remaining);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
      if (static_cast<size_t>(n) < remaining) partialWrites++;
    }
  }

  static std::string name(StreamEvent e) {
    switch (e) {
      case StreamEvent::OpenCompleted:
        return "open";
      case StreamEvent::HasBytesAvailable:
        return "bytes";
      case StreamEvent::HasSpaceAvailable:
        return "space";
      case StreamEvent::ErrorOccurred:
        return "error";
      case StreamEvent::EndEncountered:
        return "end";
      default:
        return "none";
    }
  }

  // Counts exact labels such as "in:open", formed from the stream prefix and name().
  size_t count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }

  std::shared_ptr<InputStream> input;
  std::shared_ptr<OutputStream> output;
  Data outgoing;
  // Index into outgoing at which pump resumes.
  size_t written = 0;
  int partialWrites = 0;
  Data received;
  std::mutex mutex;
  std::vector<std::string> events;
  std::set<std::string> threads;
  std::vector<NetError> errors;
  // Set on EndEncountered from either stream.
  bool ended = false;
};

// Each case runs twice: read by the shared I/O thread, and served on the streams' own run loop.
class SocketStreamTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }

  // Sets up the output before the input. When the parameter is true, each stream serves its socket
  // on the scheduled run loop rather than on the shared I/O thread.
  void open() {
    Stream::createPairWithSocketToHost("127.0.0.1", server.port(), &peer->input, &peer->output);
    ASSERT_TRUE(peer->input && peer->output);
    for (Stream* s : {static_cast<Stream*>(peer->output.get()), static_cast<Stream*>(peer->input.get())}) {
      s->setDelegate(peer);
      s->scheduleInRunLoop(RunLoop::current());
      if (GetParam()) s->serveSocketOnScheduledRunLoop();
      s->open();
    }
  }

  TcpScriptServer server{"streams"};
  std::shared_ptr<StreamPeer> peer = std::make_shared<StreamPeer>();
};

TEST_P(SocketStreamTest, OpensBothStreamsAndEchoesAPayloadLargerThanTheSendBuffer) {
  // Three send buffers plus 123 bytes; the test later asserts that at least one write was partial.
  peer->outgoing = pattern(3 * OutputStream::kSendBufferSize + 123);
  open();
  // Opened at once; on loopback the I/O thread may already have connected it.
  const auto justOpened = peer->input->streamStatus();
  EXPECT_TRUE(justOpened == StreamStatus::Opening || justOpened == StreamStatus::Open);
  // Also stops waiting on an error, so a failure shows up in the checks below rather than as a
  // timeout.
  ASSERT_TRUE(waitFor([&] { return peer->received.size() >= peer->outgoing.size() || !peer->errors.empty(); }));
  EXPECT_EQ(peer->received, peer->outgoing);
  EXPECT_GT(peer->partialWrites, 0);  // the send buffer made the writer wait for space
  // Each stream opens once, before anything else it reports.
  EXPECT_EQ(peer->count("in:open"), 1u);
  EXPECT_EQ(peer->count("out:open"), 1u);
  // The input's first event must be its open, even when bytes arrive close behind it.
  auto firstIn = std::find_if(peer->events.begin(), peer->events.end(), [](auto& e) { return e.rfind("in:", 0) == 0; });
  EXPECT_EQ(*firstIn, "in:open");
  EXPECT_EQ(peer->input->streamStatus(), StreamStatus::Open);
  EXPECT_TRUE(peer->errors.empty());
}

TEST_P(SocketStreamTest, EventsArriveOnTheLoopTheStreamsAreScheduledIn) {
  peer->outgoing = bytes("ping");
  Thread requestThread("RequestThread");
  requestThread.start();
  // Opening on the request thread schedules both streams on that thread's loop, so every event
  // should arrive there. Meanwhile the main thread only polls, under the peer's lock.
  requestThread.performAndWait([&] { open(); });
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(peer->mutex);
    return std::find(peer->events.begin(), peer->events.end(), "in:bytes") != peer->events.end();
  }));
  // Reading the result and closing both run on the thread that receives the events.
  requestThread.performAndWait([&] {
    EXPECT_EQ(text(peer->received), "ping");
    peer->input->close();
    peer->output->close();
  });
  requestThread.stop();
  std::lock_guard lock(peer->mutex);
  EXPECT_EQ(peer->threads, std::set<std::string>{"RequestThread"});
}

TEST_P(SocketStreamTest, ReportsThePeerAddressAndSocketHandleOnceOpen) {
  open();
  ASSERT_TRUE(waitFor([&] { return peer->input->streamStatus() == StreamStatus::Open; }));
  int fd = peer->input->socketNativeHandle();
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // getpeername on the native handle confirms it is the socket connected to the server's port.
  ASSERT_EQ(getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  EXPECT_EQ(ntohs(addr.sin_port), server.port());
  EXPECT_EQ(peer->input->peerAddress(), "127.0.0.1");
}

TEST_P(SocketStreamTest, EndIsReportedAfterTheLastBytesAreRead) {
  server.setScript({Step::send("abc"), Step::closeFin()});
  open();
  ASSERT_TRUE(waitFor([&] { return peer->ended; }));
  EXPECT_EQ(text(peer->received), "abc");
  EXPECT_EQ(peer->input->streamStatus(), StreamStatus::AtEnd);
  EXPECT_FALSE(peer->input->streamError());
  uint8_t b;
  // Once at end, a read returns 0 rather than -1.
  EXPECT_EQ(peer->input->read(&b, 1), 0);
  EXPECT_EQ(peer->count("in:end"), 1u);
}

TEST_P(SocketStreamTest, ResetIsAnErrorWithTheConnectionResetCode) {
  server.setScript({Step::readExactly(2), Step::closeReset()});
  peer->outgoing = bytes("hi");
  open();
  // Two errors are expected, one for each stream.
  ASSERT_TRUE(waitFor([&] { return peer->errors.size() == 2; }));
  EXPECT_EQ(peer->errors[0].code, NetError::kECONNRESET);
  EXPECT_EQ(peer->errors[0].kind, NetErrorKind::ConnectionReset);
  EXPECT_EQ(peer->input->streamStatus(), StreamStatus::Error);
  uint8_t b;
  // In the error state, both read and write return -1.
  EXPECT_EQ(peer->input->read(&b, 1), -1);
  EXPECT_EQ(peer->output->write(&b, 1), -1);
}

TEST_P(SocketStreamTest, RefusedConnectFailsBothStreams) {
  server.setRefusing(true);
  open();
  ASSERT_TRUE(waitFor([&] { return peer->errors.size() == 2; }));
  for (const auto& e : peer->errors) EXPECT_EQ(e.code, NetError::kECONNREFUSED);
  // A refused connect reports its errors with no open event before them.
  EXPECT_EQ(peer->count("in:open") + peer->count("out:open"), 0u);
  EXPECT_EQ(peer->output->streamStatus(), StreamStatus::Error);
}

TEST_P(SocketStreamTest, ClosedStreamsReportNothingAndCloseTheSocket) {
  server.setScript({Step::pauseFor(std::chrono::milliseconds(50)), Step::send("late")});
  open();
  ASSERT_TRUE(waitFor([&] { return peer->input->streamStatus() == StreamStatus::Open; }));
  peer->input->close();
  peer->output->close();
  // Records the event count once both streams are closed. The server's delayed "late" send must
  // add nothing to it.
  size_t seen = peer->events.size();
  ASSERT_TRUE(waitFor([&] { return server.activeConnections() == 0; }));
  settle();
  EXPECT_EQ(peer->events.size(), seen);
  EXPECT_EQ(peer->input->streamStatus(), StreamStatus::Closed);
}

TEST_P(SocketStreamTest, StreamsClosedWhileConnectingReportNothingAndLeaveNoConnection) {
  // Repeated five times, each with a fresh peer, so that a close racing the connect is exercised
  // more than once.
  for (int i = 0; i < 5; ++i) {
    peer = std::make_shared<StreamPeer>();
    open();
    // Before the loop ran: the connect is still under way (or its outcome not yet taken).
    peer->input->close();
    peer->output->close();
    settle();
    EXPECT_TRUE(peer->events.empty());
    EXPECT_EQ(peer->input->streamStatus(), StreamStatus::Closed);
  }
  EXPECT_TRUE(waitFor([&] { return server.activeConnections() == 0; }));
}

TEST_P(SocketStreamTest, NoStreamsForAnEmptyHostOrABadPort) {
  std::shared_ptr<InputStream> in;
  std::shared_ptr<OutputStream> out;
  // An empty host gives no streams, and so do ports 0 and 65536, which lie outside the TCP range 1
  // to 65535.
  for (auto [host, port] : std::vector<std::pair<std::string, int>>{{"", 80}, {"127.0.0.1", 0}, {"127.0.0.1", 65536}}) {
    Stream::createPairWithSocketToHost(host, port, &in, &out);
    EXPECT_FALSE(in);
    EXPECT_FALSE(out);
  }
  // Either out argument may be left out.
  Stream::createPairWithSocketToHost("127.0.0.1", server.port(), &in, nullptr);
  EXPECT_TRUE(in);
}

INSTANTIATE_TEST_SUITE_P(Readers, SocketStreamTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Names each instantiation after its parameter, so test output says
                           // which reader ran.
                           return info.param ? "ServedOnItsRunLoop" : "ReadByTheIoThread";
                         });

}  // namespace

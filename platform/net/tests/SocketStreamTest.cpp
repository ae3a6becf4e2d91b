#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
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
  void stream(Stream& s, StreamEvent event) override {
    bool isInput = &s == input.get();
    std::lock_guard lock(mutex);
    events.push_back(std::string(isInput ? "in:" : "out:") + name(event));
    threads.insert(Thread::currentName());
    switch (event) {
      case StreamEvent::HasSpaceAvailable:
        if (onSpace) {
          onSpace();
        } else {
          pump();
        }
        break;
      case StreamEvent::HasBytesAvailable: {
        uint8_t buffer[4096];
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

  size_t count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }

  std::shared_ptr<InputStream> input;
  std::shared_ptr<OutputStream> output;
  Data outgoing;
  std::function<void()> onSpace;  // writes in place of pump() when set
  size_t written = 0;
  int partialWrites = 0;
  Data received;
  std::mutex mutex;
  std::vector<std::string> events;
  std::set<std::string> threads;
  std::vector<NetError> errors;
  bool ended = false;
};

// Each case runs twice: read by the shared I/O thread, and served on the streams' own run loop.
class SocketStreamTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }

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
  peer->outgoing = pattern(3 * OutputStream::kSendBufferSize + 123);
  open();
  // Opened at once; on loopback the I/O thread may already have connected it.
  const auto justOpened = peer->input->streamStatus();
  EXPECT_TRUE(justOpened == StreamStatus::Opening || justOpened == StreamStatus::Open);
  ASSERT_TRUE(waitFor([&] { return peer->received.size() >= peer->outgoing.size() || !peer->errors.empty(); }));
  EXPECT_EQ(peer->received, peer->outgoing);
  EXPECT_GT(peer->partialWrites, 0);  // the send buffer made the writer wait for space
  // Each stream opens once, before anything else it reports.
  EXPECT_EQ(peer->count("in:open"), 1u);
  EXPECT_EQ(peer->count("out:open"), 1u);
  auto firstIn = std::find_if(peer->events.begin(), peer->events.end(), [](auto& e) { return e.rfind("in:", 0) == 0; });
  EXPECT_EQ(*firstIn, "in:open");
  EXPECT_EQ(peer->input->streamStatus(), StreamStatus::Open);
  EXPECT_TRUE(peer->errors.empty());
}

TEST_P(SocketStreamTest, EventsArriveOnTheLoopTheStreamsAreScheduledIn) {
  peer->outgoing = bytes("ping");
  Thread requestThread("RequestThread");
  requestThread.start();
  requestThread.performAndWait([&] { open(); });
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(peer->mutex);
    return std::find(peer->events.begin(), peer->events.end(), "in:bytes") != peer->events.end();
  }));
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
  EXPECT_EQ(peer->input->read(&b, 1), 0);
  EXPECT_EQ(peer->count("in:end"), 1u);
}

TEST_P(SocketStreamTest, ResetIsAnErrorWithTheConnectionResetCode) {
  server.setScript({Step::readExactly(2), Step::closeReset()});
  peer->outgoing = bytes("hi");
  open();
  ASSERT_TRUE(waitFor([&] { return peer->errors.size() == 2; }));
  EXPECT_EQ(peer->errors[0].code, NetError::kECONNRESET);
  EXPECT_EQ(peer->errors[0].kind, NetErrorKind::ConnectionReset);
  EXPECT_EQ(peer->input->streamStatus(), StreamStatus::Error);
  uint8_t b;
  EXPECT_EQ(peer->input->read(&b, 1), -1);
  EXPECT_EQ(peer->output->write(&b, 1), -1);
}

TEST_P(SocketStreamTest, RefusedConnectFailsBothStreams) {
  server.setRefusing(true);
  open();
  ASSERT_TRUE(waitFor([&] { return peer->errors.size() == 2; }));
  for (const auto& e : peer->errors) EXPECT_EQ(e.code, NetError::kECONNREFUSED);
  EXPECT_EQ(peer->count("in:open") + peer->count("out:open"), 0u);
  EXPECT_EQ(peer->output->streamStatus(), StreamStatus::Error);
}

TEST_P(SocketStreamTest, ClosedStreamsReportNothingAndCloseTheSocket) {
  server.setScript({Step::pauseFor(std::chrono::milliseconds(50)), Step::send("late")});
  open();
  ASSERT_TRUE(waitFor([&] { return peer->input->streamStatus() == StreamStatus::Open; }));
  peer->input->close();
  peer->output->close();
  size_t seen = peer->events.size();
  ASSERT_TRUE(waitFor([&] { return server.activeConnections() == 0; }));
  settle();
  EXPECT_EQ(peer->events.size(), seen);
  EXPECT_EQ(peer->input->streamStatus(), StreamStatus::Closed);
}

TEST_P(SocketStreamTest, NoStreamsForAnEmptyHostOrABadPort) {
  std::shared_ptr<InputStream> in;
  std::shared_ptr<OutputStream> out;
  for (auto [host, port] : std::vector<std::pair<std::string, int>>{{"", 80}, {"127.0.0.1", 0}, {"127.0.0.1", 65536}}) {
    Stream::createPairWithSocketToHost(host, port, &in, &out);
    EXPECT_FALSE(in);
    EXPECT_FALSE(out);
  }
  // Either out argument may be left out.
  Stream::createPairWithSocketToHost("127.0.0.1", server.port(), &in, nullptr);
  EXPECT_TRUE(in);
}

// A temporary file holding `content`; closed (and gone) with the test.
struct TempFile {
  explicit TempFile(const Data& content) : file(std::tmpfile()) {
    if (file && !content.empty()) std::fwrite(content.data(), 1, content.size(), file);
    if (file) std::fflush(file);
  }
  ~TempFile() {
    if (file) std::fclose(file);
  }
  int fd() const { return file ? fileno(file) : -1; }
  FILE* file;
};

// One write of a sequence: bytes, or a range of the file (which may run past its end).
struct WriteStep {
  Data bytes;
  int64_t fileOffset = -1;
  size_t fileLength = 0;
};

TEST_P(SocketStreamTest, FileRangesGoOutInOrderWithTheBytesAroundThemAndStopAtTheFilesEnd) {
  const Data content = pattern(900 * 1024 + 77);
  TempFile file(content);
  ASSERT_GE(file.fd(), 0);
  // The server reads nothing at first, so the socket fills and later writes queue behind earlier
  // ones; a small send buffer makes the kernel take each range in parts.
  server.setScript({Step::pauseFor(std::chrono::milliseconds(100)), Step::echo()});
  const std::vector<WriteStep> steps{
      {bytes("head:"), -1, 0},
      {{}, 7, 600 * 1024},                               // more than the stream takes at once
      {pattern(300 * 1024), -1, 0},                      // bytes behind a range
      {{}, 0, 20480},                                    // a range behind bytes
      {{}, 900 * 1024, 50 * 1024},                       // runs past the end: only 77 bytes are there
      {{}, static_cast<int64_t>(content.size()), 1000},  // at the end: nothing
      {bytes(":tail"), -1, 0},
  };
  Data expected;
  for (const auto& p : steps) {
    if (p.fileOffset < 0) {
      platform::append(expected, p.bytes);
    } else {
      const size_t from = std::min(content.size(), static_cast<size_t>(p.fileOffset));
      const size_t to = std::min(content.size(), from + p.fileLength);
      expected.insert(expected.end(), content.begin() + static_cast<ptrdiff_t>(from),
                      content.begin() + static_cast<ptrdiff_t>(to));
    }
  }

  size_t index = 0;
  size_t done = 0;  // of the current step
  int partialTakes = 0;
  std::vector<int64_t> lastTakes;  // what the last two ranges took
  peer->onSpace = [&] {
    while (index < steps.size() && peer->output->hasSpaceAvailable()) {
      const WriteStep& p = steps[index];
      int64_t n;
      if (p.fileOffset < 0) {
        n = peer->output->write(p.bytes.data() + done, p.bytes.size() - done);
        ASSERT_GE(n, 0);
        done += static_cast<size_t>(n);
        if (done < p.bytes.size()) return;
      } else {
        n = peer->output->writeFile(file.fd(), p.fileOffset + static_cast<int64_t>(done), p.fileLength - done);
        ASSERT_GE(n, 0);
        done += static_cast<size_t>(n);
        const int64_t fileLeft = static_cast<int64_t>(content.size()) - p.fileOffset - static_cast<int64_t>(done);
        if (done < p.fileLength && fileLeft > 0) {
          ++partialTakes;
          if (n == 0) return;
          continue;
        }
        if (index >= steps.size() - 3) lastTakes.push_back(static_cast<int64_t>(done));
      }
      ++index;
      done = 0;
    }
  };
  open();
  ASSERT_TRUE(waitFor([&] { return peer->output->streamStatus() == StreamStatus::Open; }));
  const int small = 16 * 1024;
  ::setsockopt(peer->output->socketNativeHandle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  peer->onSpace();
  ASSERT_TRUE(waitFor([&] { return peer->received.size() >= expected.size() || !peer->errors.empty(); }));
  EXPECT_TRUE(peer->errors.empty());
  EXPECT_EQ(index, steps.size());
  EXPECT_EQ(peer->received.size(), expected.size());
  EXPECT_TRUE(peer->received == expected);
  EXPECT_GT(partialTakes, 0);  // the stream took the large range in parts
  EXPECT_EQ(lastTakes, (std::vector<int64_t>{77, 0}));
}

TEST_P(SocketStreamTest, AFileRangeFromASourceThatCannotBeReadTakesNothingAndBreaksNothing) {
  open();
  ASSERT_TRUE(waitFor([&] { return peer->output->streamStatus() == StreamStatus::Open; }));
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[1]);  // the kernel cannot send from a pipe, and there is nothing to read
  EXPECT_EQ(peer->output->writeFile(pipeFds[0], 0, 100), 0);
  ::close(pipeFds[0]);
  EXPECT_EQ(peer->output->writeFile(-1, 0, 100), -1);
  const Data content = bytes("after the pipe");
  TempFile file(content);
  EXPECT_EQ(peer->output->writeFile(file.fd(), 0, content.size()), static_cast<int64_t>(content.size()));
  ASSERT_TRUE(waitFor([&] { return peer->received.size() >= content.size(); }));
  EXPECT_EQ(text(peer->received), "after the pipe");
}

INSTANTIATE_TEST_SUITE_P(Readers, SocketStreamTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "ServedOnItsRunLoop" : "ReadByTheIoThread";
});

}  // namespace

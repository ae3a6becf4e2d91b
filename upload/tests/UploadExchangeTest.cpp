// Whole upload exchanges with the devserver's upload server: handshake, control, data, progress and
// the final reply, over plain frames and HTTP-over-TCP; tickets; resume after a cut; redirects.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <thread>

#include "devserver/cgi/CgiBackend.h"
#include "devserver/upload/UploadDevServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/TestSupport.h"
#include "upload/KSUploadModule2/Connection/UploadConnectionV2.h"
#include "upload/KSUploadModule2/Connection/UploadHttpConnection.h"
#include "upload/KSUploadModule2/Model/KSUploadKinds.h"
#include "upload/KSUploadModule2/Model/KSUploadRespPacket.h"
#include "upload/KSUploadModule2/Model/UploadRecords.h"

using platform::Data;

namespace {

// Polls the main run loop in 5 ms slices until `condition` holds, for at most 10 seconds of real
// time. The deadline uses steady_clock, so a manual test clock does not shorten or stretch it. The
// check after the loop lets a condition that became true during the last slice still count.
bool exchangeWaitFor(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (platform::RunLoop::main()->runUntil(condition, std::chrono::milliseconds(5))) return true;
  }
  return condition();
}

// Delegate that records what a connection reports. The HTTP tests also hand it to an
// UploadHttpConnection, so `connected`, `failure` and `frames` serve both kinds of connection.
class ExchangeClient : public UploadDelegate {
 public:
  // Only the state `n` is read. Connected sets `connected`, and NotConnected stores `code` as the
  // failure. Once `failure` is set, every wait in this file stops early instead of running to its
  // deadline.
  void notifyState(UploadConnectionV2&, int32_t, int32_t n, int32_t code, const std::string&) override {
    if (n == kUploadConnected) connected = true;
    if (n == kUploadNotConnected) failure = code;
  }
  // Frames are kept in arrival order and tests index them by position. After handshake, control
  // and body they hold the handshake reply at 0, the control reply at 1, then progress at 2 and
  // the final reply at 3.
  void notifyData(UploadConnectionV2&, const Data& data) override { frames.push_back(data); }

  // Returns true only if the connection reports Connected before any failure and within the wait.
  // A failure, or no report at all, gives false.
  bool open(uint16_t port, int32_t protocal) {
    conn = UploadTcpConnection::create();
    conn->protocal = protocal;
    conn->setDelegate(this);
    conn->Connect("127.0.0.1", port, 20);
    return exchangeWaitFor([&] { return connected || failure; }) && connected;
  }
  // Sends and waits for `replies` more frames.
  bool exchange(const Data& request, size_t replies) {
    // The target counts from the frames already held, so earlier replies cannot satisfy it. For
    // example, after handshake and control (2 frames), a body sent with `replies` 2 waits for a
    // total of 4.
    const size_t want = frames.size() + replies;
    conn->send(request);
    return exchangeWaitFor([&] { return frames.size() >= want || failure; }) && frames.size() >= want;
  }
  // The delegate is cleared before DisConnect, so the connection no longer holds a pointer to this
  // client while it disconnects.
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

// Writes `size` bytes where byte i is (i*7)&0xff. For example, byte 37 is 259&0xff = 3. The
// content is deterministic, so the server's stored stream can be compared with the file. A second
// call with the same name overwrites the file.
std::string exchangeWriteFile(const std::string& name, size_t size) {
  auto path = (platform::testing::tempDir() / name).string();
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 7) & 0xff));
  return path;
}

// A one-request HTTP peer on loopback: counts the connections it accepts, reads one request (head
// and Content-Length body) on each, and answers it with `reply` once released.
class ExchangeHttpPeer {
 public:
  // `addr` is zero-initialised, so the socket binds port 0 on loopback and the kernel picks a free
  // port. `getsockname` then reads that port back. The serving thread starts only after `port_` is
  // set.
  explicit ExchangeHttpPeer(std::string reply, bool held = false) : reply_(std::move(reply)), held_(held) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  // Releases first so a thread parked on `held_` can move on, then shuts the listening socket to
  // break the thread out of `accept`. It joins last, so the members the thread uses outlive it.
  ~ExchangeHttpPeer() {
    release();
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  uint16_t port() const { return port_; }
  int accepted() const { return accepted_; }
  bool requestRead() const { return requestRead_; }
  // `held_` is cleared under the mutex so the waiting predicate cannot miss the change between its
  // check and its sleep.
  void release() {
    std::lock_guard<std::mutex> guard(mutex_);
    held_ = false;
    cv_.notify_all();
  }

 private:
  // Serves connections one at a time on this thread. A failed `accept`, or one that returns after
  // `stopping_` is set, ends the loop, and such a late connection is closed unanswered.
  void run() {
    for (;;) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0 || stopping_) {
        if (c >= 0) ::close(c);
        return;
      }
      ++accepted_;
      std::string in;
      char buf[4096];
      // `want` stays npos until both the head's end and a Content-Length header have been seen,
      // then becomes head plus body. For example, a blank line at index 60 and "Content-Length:
      // 25" give 60+4+25 = 89 bytes. Without that header the loop reads until the peer closes or
      // recv fails.
      size_t want = std::string::npos;
      while (want == std::string::npos || in.size() < want) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
        const size_t end = in.find("\r\n\r\n");
        const size_t at = in.find("Content-Length:");
        if (want == std::string::npos && end != std::string::npos && at != std::string::npos) {
          // The offset of 15 skips the header name including its colon. `atoll` skips the leading
          // space itself.
          want = end + 4 + static_cast<size_t>(std::atoll(in.c_str() + at + 15));
        }
      }
      // Set once the whole request is in, before the hold. A test can therefore wait for it and
      // know the request has arrived while the reply is still held back.
      requestRead_ = true;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return !held_ || stopping_; });
      }
      ::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      ::shutdown(c, SHUT_WR);
      while (::recv(c, buf, sizeof buf, 0) > 0) {
      }
      ::close(c);
    }
  }

  std::string reply_;
  bool held_;
  int fd_ = -1;
  uint16_t port_ = 0;
  // The three atomics are read by the test thread while `run` writes them. `held_` is instead
  // guarded by `mutex_` and signalled through `cv_`.
  std::atomic<int> accepted_{0};
  std::atomic<bool> requestRead_{false};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::thread thread_;
};

// An HTTP reply around one upload reply unit.
template <typename T>
std::string exchangeHttpReply(int32_t cmd, const char* entry, const T& record) {
  // Builds the reply in two layers. The record is encoded under `entry` and becomes the body of a
  // SvcResponsePacket carrying `cmd`, and that packet is encoded again as the unit. Content-Length
  // is the size of the outer unit.
  FileUpload::SvcResponsePacket svc;
  svc.cmdId = cmd;
  const Data body = encodeUploadEnvelope("r", entry, record);
  svc.body.assign(body.begin(), body.end());
  const Data unit = encodeUploadEnvelope("r", "SvcResponsePacket", svc);
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(unit.size()) + "\r\n\r\n" +
         std::string(unit.begin(), unit.end());
}

// The only ticket pair the fixture's checker accepts. It is paired with uin 10001.
const Data kExchangeA2{0xA2, 1, 2, 3};
const Data kExchangeB2{0xB2, 4, 5, 6};

class UploadExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Accepts a connection's credentials only if all three of uin, A2 and B2 match exactly. Any
    // other value, as in WrongTicketsAreRefused, is refused.
    server.setTicketChecker([](uint64_t uin, const Data& a2, const Data& b2) { return uin == 10001 && a2 == kExchangeA2 && b2 == kExchangeB2; });
    ASSERT_TRUE(server.start());
  }
  void TearDown() override { server.stop(); }

  // A voice packet that passes the ticket check, backed by a file of `size` bytes. Every call
  // rewrites the same clip.amr.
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

// Runs once with `protocal` 0 and once with 1, on 3000- and 4000-byte files. Each round uses a
// fresh connection, so its progress and final replies sit at frames 2 and 3. The `rfind(..., 0) ==
// 0` idiom checks a prefix.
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
  // Both rounds must leave a complete upload of type 2 for uin 10001.
  auto uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 2u);
  for (const auto& u : uploads) {
    EXPECT_TRUE(u.complete);
    EXPECT_EQ(u.uin, 10001u);
    EXPECT_EQ(u.fileType, 2);
  }
}

// Only B2 is altered, which is enough for the checker to refuse. No upload may be recorded for a
// refused control request.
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

// The server is armed to cut the next data after 1200 bytes. The first connection must see failure
// 104. The same packet then reconnects, the control reply must report offset 1200, and the body is
// resent from there.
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
  // The stored stream must equal the full send length, which shows the resumed bytes were appended
  // at the reported offset with nothing duplicated. The last data head the server saw must start
  // at 1200.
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

// `total` is the send length: the video description followed by the 70000 file bytes, as the final
// comparison shows. Each head carries the part length, its offset, and the bytes still to go from
// that offset, `total - offset`. The last reply must be a video info response.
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

// Here Connect reports Connected before returning, which the check without waiting relies on.
// `send` returns 0 for an empty request and 1 for a real one. No handshake is sent, and each
// request gets exactly one reply frame, so the body's single reply is the final one.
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

// The server refuses from before the connect, so sending makes the connection fail with code 105.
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

// After the 307 fails the exchange, the 200 ms spin leaves time for any stray connection to the
// named host before the accept counts are compared.
TEST_F(UploadExchangeTest, AnHttpRedirectIsNeverFollowed) {
  // The control request carries the tickets: a 307 must not take them to the host it names.
  ExchangeHttpPeer elsewhere("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  ExchangeHttpPeer redirector("HTTP/1.1 307 Temporary Redirect\r\nLocation: http://127.0.0.1:" +
                              std::to_string(elsewhere.port()) + "/api\r\nContent-Length: 0\r\n\r\n");
  ExchangeClient client;
  auto http = UploadHttpConnection::create("upload.test");
  http->setDelegate(&client);
  http->Connect("127.0.0.1", redirector.port(), 20);
  auto packet = sound(2000);
  EXPECT_EQ(http->send(*packet->getControlPacket()), 1);
  ASSERT_TRUE(exchangeWaitFor([&] { return !client.frames.empty() || client.failure.has_value(); }));
  // The redirect fails the exchange like an error status.
  EXPECT_EQ(client.failure, 105);
  EXPECT_TRUE(client.frames.empty());
  platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(redirector.accepted(), 1);
  EXPECT_EQ(elsewhere.accepted(), 0);
  http->setDelegate(nullptr);
}

// The manual clock is advanced 25 seconds in one-second steps, with a short run-loop turn after
// each so that due timers can fire. The steady_clock waits keep measuring real time meanwhile. No
// failure may appear before the reply is released, and afterwards exactly one control response
// must arrive.
TEST_F(UploadExchangeTest, HttpConnectionTimesOnlyTheConnectNotTheReply) {
  // The server takes 25 seconds over the control reply; the connection's 20 seconds are for the
  // connect alone (the wait for a reply belongs to the request's data timer).
  platform::ManualClockScope clock;
  FileUpload::FileUploadControlRsp control;
  control.offset = 0;
  ExchangeHttpPeer slow(exchangeHttpReply(0, "FileUploadControlRsp", control), /*held=*/true);
  ExchangeClient client;
  auto http = UploadHttpConnection::create("upload.test");
  http->setDelegate(&client);
  http->Connect("127.0.0.1", slow.port(), 20);
  auto packet = sound(2000);
  ASSERT_EQ(http->send(*packet->getControlPacket()), 1);
  ASSERT_TRUE(exchangeWaitFor([&] { return slow.requestRead(); }));
  for (int i = 0; i < 25; ++i) {
    clock->advanceSeconds(1);
    platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(client.failure);
  slow.release();
  ASSERT_TRUE(exchangeWaitFor([&] { return !client.frames.empty() || client.failure.has_value(); }));
  ASSERT_FALSE(client.failure) << *client.failure;
  ASSERT_EQ(client.frames.size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<KSUploadControlResp>(KSUploadRespPacket::decodePacket(client.frames[0])));
  http->setDelegate(nullptr);
}

// A data head is built by hand with a 10-byte body, at an offset of 2^40 and at exactly
// kMaxStreamLength. Both must be refused with kBadRequest. Each case's control reply must still be
// offset 0, so a refused head leaves nothing stored.
TEST_F(UploadExchangeTest, DataHeadsAnnouncingMoreThanTheServerTakesAreRefusedAndItStaysUp) {
  auto packet = sound(3000);
  struct Case {
    const char* name;
    int64_t offset;
  } cases[] = {{"offset 2^40", int64_t{1} << 40}, {"offset just past the bound", UploadDevServer::kMaxStreamLength}};
  for (const auto& c : cases) {
    ExchangeClient client;
    ASSERT_TRUE(client.open(server.port(), 0)) << c.name;
    packet->offset = 0;
    ASSERT_TRUE(handshakeAndControl(client, *packet) == 0) << c.name;
    FileUpload::SvcRequestHead head;
    packet->initRequestHead(head);
    head.cmdId = 1;
    head.offset = c.offset;
    head.dataLen = 10;
    Data request = encodeUploadEnvelope("pic", "SvcRequestHead", head);
    platform::append(request, Data(10, 7));
    ASSERT_TRUE(client.exchange(request, 1)) << c.name;
    auto refused = KSUploadRespPacket::decodePacket(client.frames.back());
    ASSERT_TRUE(refused) << c.name;
    EXPECT_EQ(refused->retCode, UploadDevServer::kBadRequest) << c.name;
  }
  // Still serving: a whole upload goes through.
  ExchangeClient after;
  ASSERT_TRUE(after.open(server.port(), 0));
  EXPECT_EQ(handshakeAndControl(after, *packet), 0);
  packet->offset = 0;
  ASSERT_TRUE(after.exchange(*packet->getBodyPacket(), 2));
  auto final = std::dynamic_pointer_cast<KSUploadSoundInfoResp>(KSUploadRespPacket::decodePacket(after.frames.back()));
  ASSERT_TRUE(final);
  EXPECT_EQ(final->retCode, 0);
}

// With a 90000-byte file and 32768-byte parts, the parts start at 0, 32768 and 65536. The first
// and last are sent, and the control reply must name 32768, the first missing part. Resuming stops
// at the first video info reply or past `total`, whichever comes first. The stored stream must
// equal the description followed by the file.
TEST_F(UploadExchangeTest, SegmentedResumeStartsAtTheFirstMissingPart) {
  KSUploadVideo video;
  video.uin = 10001;
  video.a2 = kExchangeA2;
  video.b2 = kExchangeB2;
  video.title = "gap";
  video.setFilePath(exchangeWriteFile("gap.mp4", 90000));
  const int64_t total = video.sendDataLength();
  const int64_t part = 32768;
  ExchangeClient client;
  ASSERT_TRUE(client.open(server.port(), 1));
  auto sendPart = [&](int64_t offset) -> std::shared_ptr<KSUploadRespPacket> {
    auto bytes = video.getSegmentData(offset, part);
    EXPECT_TRUE(bytes);
    Data request = video.packHeadWithPartDataLen(static_cast<int32_t>(bytes->size()), static_cast<int32_t>(offset),
                                                 static_cast<int32_t>(total - offset));
    platform::append(request, *bytes);
    EXPECT_TRUE(client.exchange(request, 1));
    return KSUploadRespPacket::decodePacket(client.frames.back());
  };
  // The first and the last part arrive; the middle one is lost.
  sendPart(0);
  sendPart(2 * part);
  EXPECT_TRUE(client.exchange(*video.getControlPacket(), 1));
  auto control = std::dynamic_pointer_cast<KSUploadControlResp>(KSUploadRespPacket::decodePacket(client.frames.back()));
  ASSERT_TRUE(control);
  EXPECT_EQ(control->offset, part);
  // Resuming there completes the stream.
  std::shared_ptr<KSUploadRespPacket> last;
  for (int64_t offset = control->offset; offset < total && !std::dynamic_pointer_cast<KSUploadVideoInfoResp>(last);
       offset += part) {
    last = sendPart(offset);
  }
  ASSERT_TRUE(std::dynamic_pointer_cast<KSUploadVideoInfoResp>(last));
  auto uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].complete);
  Data expected = video.descData();
  platform::append(expected, *video.loadFileData(0, 90000));
  EXPECT_EQ(uploads[0].stream, expected);
}

// After a completed voice upload, the CGI clip table must map the returned voiceId to an address
// that names 127.0.0.1.
TEST_F(UploadExchangeTest, AnUploadedVoiceClipEntersTheCgiClipTable) {
  CgiBackend cgi;
  server.addVoiceClipsTo(cgi);
  ExchangeClient client;
  ASSERT_TRUE(client.open(server.port(), 0));
  auto packet = sound(2600);
  EXPECT_EQ(handshakeAndControl(client, *packet), 0);
  packet->offset = 0;
  ASSERT_TRUE(client.exchange(*packet->getBodyPacket(), 2));
  auto final = std::dynamic_pointer_cast<KSUploadSoundInfoResp>(KSUploadRespPacket::decodePacket(client.frames.back()));
  ASSERT_TRUE(final);
  const std::string url = cgi.withWorld([&](CgiCoupleWorld& world) {
    auto it = world.voiceClips.find(final->voiceId);
    return it == world.voiceClips.end() ? std::string() : it->second;
  });
  EXPECT_NE(url.find("127.0.0.1"), std::string::npos) << final->voiceId;
}

namespace {

// One GET on loopback: the whole reply (the server closes after it), or "" when nothing came.
std::string exchangeGet(uint16_t port, const std::string& request) {
  // Reads until the server closes. A failed connect leaves the result empty, and the socket is
  // closed either way.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  std::string in;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) in.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return in;
}

// Sends a bare GET with only a Host header and no body.
std::string exchangeGetPath(uint16_t port, const std::string& path) {
  return exchangeGet(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

}  // namespace

TEST_F(UploadExchangeTest, ACompletedUploadIsServedAtItsAnsweredAddressAndNothingElseIs) {
  CgiBackend cgi;
  server.addVoiceClipsTo(cgi);
  // The lambda arms the cut just before the body is sent. The exchange's result is ignored, since
  // a cut upload does not receive both replies.
  auto upload = [&](size_t size, std::optional<int64_t> cutAfter) {
    ExchangeClient client;
    EXPECT_TRUE(client.open(server.port(), 0));
    auto packet = sound(size);
    EXPECT_EQ(handshakeAndControl(client, *packet), 0);
    packet->offset = 0;
    if (cutAfter) server.dropNextDataAfter(*cutAfter);
    client.exchange(*packet->getBodyPacket(), 2);
    return packet;
  };
  auto packet = upload(2600, std::nullopt);
  std::string url;
  cgi.withWorld([&](CgiCoupleWorld& world) {
    if (!world.voiceClips.empty()) url = world.voiceClips.begin()->second;
  });
  const std::string prefix = "http://127.0.0.1:" + std::to_string(server.port());
  // The clip address must be this server's prefix followed by "/f/". `path` keeps everything after
  // the prefix, for example "/f/<id>".
  ASSERT_EQ(url.rfind(prefix + "/f/", 0), 0u) << url;
  const std::string path = url.substr(prefix.size());

  // The file itself, without the description that travelled before it.
  const std::string reply = exchangeGetPath(server.port(), path);
  std::ifstream in(packet->filePath(), std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 2600u);
  ASSERT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.substr(0, 80);
  EXPECT_NE(reply.find("Content-Length: 2600\r\n"), std::string::npos);
  const size_t body = reply.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  // The body must be exactly the 2600 file bytes, without the description that came first in the
  // stream.
  EXPECT_EQ(reply.substr(body + 4), file);

  // An upload cut midway is not served; neither is anything outside the server's own table.
  upload(5000, 1000);
  std::string cutId;
  for (const auto& u : server.uploads()) {
    // The cut upload is the only incomplete one. Its fileMd5 gives an identifier that the server
    // knows but must not serve.
    if (!u.complete) cutId = u.fileMd5;
  }
  ASSERT_FALSE(cutId.empty());
  // Drops the leading "/f/" so the bare id can be placed under other paths.
  const std::string id = path.substr(3);
  const struct {
    const char* name;
    std::string path;
  } missing[] = {
      {"cut upload", "/f/" + cutId},
      {"unknown id", "/f/0123456789abcdef0123456789abcdef"},
      {"id with a dot-dot", "/f/../" + id},
      {"unknown kind", path + "/x"},
      {"no id", "/f/"},
      {"id too long", "/f/" + std::string(UploadDevServer::kMaxFileIdLength + 1, 'a')},
      {"other root", "/etc/passwd"},
  };
  // Every path in the table must get a 404, whether its id is known-but-incomplete, malformed, too
  // long or outside "/f/".
  for (const auto& m : missing) {
    EXPECT_EQ(exchangeGetPath(server.port(), m.path).rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << m.name;
  }
  // A head past the bound gets nothing; the server still serves after it.
  EXPECT_EQ(exchangeGet(server.port(), "GET /f/" + std::string(UploadDevServer::kMaxHttpHead + 10, 'a')), "");
  EXPECT_EQ(exchangeGetPath(server.port(), path).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST(UploadDevServerPictureSize, FromThePngOrJpegHead) {
  // The expected size of 320 by 240 gives the PNG width and height fields their values.
  const Data png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                    'I',  'H', 'D', 'R', 0,    0,    1,    0x40, 0, 0, 0, 0xF0};
  // SOI, an APP0 segment of 4 bytes, a fill byte, then SOF0: precision, height 480, width 640.
  const Data jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xFF, 0xC0, 0, 11, 8, 0x01, 0xE0, 0x02, 0x80, 3};
  // A scan segment appears before any frame, so no size may be taken from the frame header after
  // it.
  Data jpegScanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1};
  // The APP1 segment announces 0xFFFF bytes, far past the seven bytes present.
  Data jpegHugeLength = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0};
  Data pngZeroWidth = png;
  // Bytes 18 and 19 are the low half of the width field. Clearing them turns 320 into 0, which
  // must yield no size.
  pngZeroWidth[18] = pngZeroWidth[19] = 0;
  const struct {
    const char* name;
    Data bytes;
    std::optional<std::pair<int32_t, int32_t>> size;
  } cases[] = {
      {"png", png, std::make_pair(320, 240)},
      {"jpeg", jpeg, std::make_pair(640, 480)},
      {"jpeg cut inside its frame", Data(jpeg.begin(), jpeg.end() - 3), std::nullopt},
      {"jpeg scan before any frame", jpegScanFirst, std::nullopt},
      {"jpeg segment longer than the file", jpegHugeLength, std::nullopt},
      {"png of zero width", pngZeroWidth, std::nullopt},
      {"png cut in its head", Data(png.begin(), png.begin() + 20), std::nullopt},
      {"other bytes", platform::dataFromString("GIF89a...."), std::nullopt},
      {"nothing", Data(), std::nullopt},
  };
  // Each case names its own input. Only the two whole PNG and JPEG heads may yield a size.
  for (const auto& c : cases) EXPECT_EQ(UploadDevServer::pictureSize(c.bytes), c.size) << c.name;
}

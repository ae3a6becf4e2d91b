// The HTTP path of the upload engine: a post to the devserver's upload server with its reply body,
// measured times and write counts; cancel; the reply reader's bounds (head over the buffer, a body
// of 0 bytes, a body above the cap).
#include <gtest/gtest.h>

#include "devserver/upload/UploadDevServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/TestSupport.h"
#include "upload/KSUploadModule2/Model/KSUploadPacket.h"
#include "upload/KSUploadModule2/Model/KSUploadRespPacket.h"
#include "upload/KSUploadModule2/UploadHttp/KSUploadHttp.h"
#include "upload/KSUploadModule2/UploadHttp/KSUploadHttpStream.h"

using platform::Data;

namespace {

// Polls the main run loop in 5 ms slices for up to 10 seconds and returns as soon as `condition`
// holds. The final check after the deadline still counts a condition that became true during the
// last slice.
bool httpTestWait(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (platform::RunLoop::main()->runUntil(condition, std::chrono::milliseconds(5))) return true;
  }
  return condition();
}

// Records every delegate callback. Each send progress report is appended as a (written, total)
// pair. A later body replaces an earlier one, and a failure keeps only its code.
class HttpTestReceiver : public KSUploadHttpDelegate {
 public:
  void httpUploadSend(int64_t written, int64_t total, KSUploadHttp&) override { writes.emplace_back(written, total); }
  void httpUploadRecvData(const Data& data, KSUploadHttp&) override { body = data; }
  void httpUploadFail(const platform::NetError& error, KSUploadHttp&) override { failure = error.code; }
  std::vector<std::pair<int64_t, int64_t>> writes;
  std::optional<Data> body;
  std::optional<int32_t> failure;
};

// Records the callbacks of the low-level stream. Every data chunk is appended, so `received` holds
// the whole body even if it arrives in several pieces.
class HttpTestStreamRecorder : public KynHttpStreamDelegate {
 public:
  void connectiondidReceiveResponse(RawHttpStream&) override { ++responses; }
  void connectionDidReceiveData(RawHttpStream&, const Data& data) override { received.insert(received.end(), data.begin(), data.end()); }
  void connectionDidFinishLoading(RawHttpStream&) override { finished = true; }
  void connectionDidFailWithError(RawHttpStream&, const platform::NetError& error) override { failure = error.code; }
  int responses = 0;
  Data received;
  bool finished = false;
  std::optional<int32_t> failure;
};

Data httpTestBytes(const std::string& text) { return Data(text.begin(), text.end()); }

}  // namespace

TEST(UploadHttpTest, PostsToTheUploadServerAndHandsBackTheWholeReply) {
  UploadDevServer server;
  ASSERT_TRUE(server.start());
  auto receiver = std::make_shared<HttpTestReceiver>();
  auto http = KSUploadHttp::create();
  http->setUrl("127.0.0.1");
  http->setPort(server.port());
  http->setHostName("upload.test");
  http->setDelegate(receiver);
  // The wait below ends on either outcome, so a failed post shows its error code instead of timing
  // out.
  http->postData(*KSUploadHSPacket::getHandShakePacket(0));
  ASSERT_TRUE(httpTestWait([&] { return receiver->body || receiver->failure; }));
  ASSERT_TRUE(receiver->body) << *receiver->failure;
  // The reply is decoded with the same index 0 that built the request, and it must come back as a
  // handshake response.
  auto hs = decodeHandShakePacket(*receiver->body, 0);
  ASSERT_TRUE(std::dynamic_pointer_cast<KSUploadHandShakeResp>(hs));
  EXPECT_EQ(hs->retCode, 0);
  // The write counts end at the whole request (head included), not at the body length.
  ASSERT_FALSE(receiver->writes.empty());
  EXPECT_EQ(receiver->writes.back().first, receiver->writes.back().second);
  // The last total is greater than the packet size alone, which shows the counts include the HTTP
  // head.
  EXPECT_GT(receiver->writes.back().second, static_cast<int64_t>(KSUploadHSPacket::getHandShakePacket(0)->size()));
  EXPECT_GE(http->connectTime(), 0.0);
  server.stop();
}

TEST(UploadHttpTest, CancelDuringAPostReportsNothing) {
  UploadDevServer server;
  ASSERT_TRUE(server.start());
  auto receiver = std::make_shared<HttpTestReceiver>();
  auto http = KSUploadHttp::create();
  http->setUrl("127.0.0.1");
  http->setPort(server.port());
  http->setDelegate(receiver);
  http->postData(*KSUploadHSPacket::getHandShakePacket(0));
  // Cancelled straight after the post, before the run loop has turned once.
  http->cancel();
  // The condition never holds, so the loop runs the full 100 ms and any pending callbacks get the
  // chance to fire.
  platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(receiver->body);
  EXPECT_FALSE(receiver->failure);
  server.stop();
}

TEST(UploadHttpTest, ReplyReaderBounds) {
  struct Case {
    const char* name;
    std::string reply;
    bool finished;
    std::optional<int32_t> failure;
  };
  // A 500 status still finishes normally, because the reader checks only framing and length, not
  // the status. The oversized head has no blank line within the buffer, so it is rejected as not
  // HTTP.
  const std::vector<Case> cases = {
      {"empty body completes with its head", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, std::nullopt},
      {"head longer than the buffer", "HTTP/1.1 200 OK\r\nX: " + std::string(KSUploadHttpStream::kRecvBufferSize, 'a'),
       false, RawHttpStream::kErrorNotHttp},
      {"body above the upload cap", "HTTP/1.1 200 OK\r\nContent-Length: 2048001\r\n\r\n", false,
       RawHttpStream::kErrorContentLength},
      {"body of the declared length", "HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nabc", true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto recorder = std::make_shared<HttpTestStreamRecorder>();
    // Port 1 is never dialled: bytes go straight into `consumeReplyBytes`, which exercises only
    // the reply parser.
    auto stream = std::make_shared<KSUploadHttpStream>("127.0.0.1", 1, recorder);
    stream->consumeReplyBytes(httpTestBytes(c.reply));
    EXPECT_EQ(recorder->finished, c.finished) << c.name;
    EXPECT_EQ(recorder->failure, c.failure) << c.name;
  }
}

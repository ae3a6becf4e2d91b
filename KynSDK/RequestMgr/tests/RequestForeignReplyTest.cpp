// Someone on the path moves a genuine packet under the account's key that answers no request (a
// push names no request in its body) under a waiting request's number: over TCP and HTTP, the
// request does not take it as its answer.

#include <gtest/gtest.h>

#include <atomic>

#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/Protocol/tests/KynProtocolTestSupport.h"
#include "KynSDK/RequestMgr/RequestLayer.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/TransferRequest.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"
#include "platform/foundation/Clock.h"

namespace {

// Fixture for a request whose reply the server holds back while a genuine keyed push, carrying
// that request's number in its clear head, reaches the client first. The echo handler makes the
// request's own answer readable as "echo:" plus its body.
class RequestForeignReplyTest : public kyntest::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // The current-account provider is set before the request layer is installed, and TearDown
    // clears it again, so no later test sees this account.
    DataStore::setCurrentUinProvider([] { return kyntest::FakeRequestLayer::kUin; });
    RequestLayer::install();
    server->setBusinessHandler([](const KynDevRequest& request) {
      return KynDevReply::with(platform::dataFromString("echo:" + platform::stringFromData(request.body)));
    });
  }
  void TearDown() override {
    // The sessions are cleared on the request thread before that thread is reset, because the
    // sessions live there.
    Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
    Request::resetForTesting();
    DataStore::setCurrentUinProvider(nullptr);
    SessionFixture::TearDown();
  }

  struct Sent {
    std::shared_ptr<kyntest::TransferAnswers> delegate;
    std::shared_ptr<Request> request;
    uint64_t heldId = 0;
    uint32_t seqNo = 0;
  };
  // Held replies are counted before the hold is placed, so waiting for one more held entry waits
  // for this request's reply. If none arrives, heldId and seqNo stay 0, which the tests check with
  // ASSERT_NE.
  Sent send(const std::string& text, bool hold) {
    const size_t before = server->heldReplies().held().size();
    if (hold) server->heldReplies().hold("twyn.cgireq", 1);
    Sent sent;
    sent.delegate = std::make_shared<kyntest::TransferAnswers>();
    auto request = TransferRequest::create(platform::dataFromString(text), "twyn.cgireq");
    request->setTimeout(30);
    request->setDelegate(sent.delegate);
    RequestMgr::sharedInstance()->enqueueRequest(request);
    sent.request = request;
    if (hold) {
      EXPECT_TRUE(server->heldReplies().waitForHeld(before + 1, std::chrono::seconds(10)));
      auto held = server->heldReplies().held();
      if (held.size() > before) {
        sent.heldId = held.back().id;
        sent.seqNo = held.back().seqNo;
      }
    }
    return sent;
  }

  // A packet in the form the server sends a push in: under the account's key, naming no request in
  // its body (Seq 0), its clear head number set to `headSeqNo`.
  static platform::Data keyedPush(uint32_t headSeqNo) {
    auto down = kyntest::downstream("kyn.push", "pushed, not the answer");
    // Seq 0 in the body is how the push names no request. The only link to the waiting request is
    // the head number given to kyntest::reply.
    down.Seq = 0;
    return kyntest::reply(kKynEncB2, platform::Data(16, 0x42), 0, down, 3, headSeqNo);
  }
};

TEST_F(RequestForeignReplyTest, OverTcpAKeyedPushMovedUnderARequestsNumberIsNotItsAnswer) {
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  {
    // The warm-up round trip opens the connection and its session first, so the held reply is the
    // only exchange still waiting.
    auto warm = send("warm-up", false);
    ASSERT_TRUE(pump([&] { return warm.delegate->heard(); }));
    ASSERT_EQ(warm.delegate->replies, std::vector<std::string>{"echo:warm-up"});
  }
  auto sent = send("real", true);
  ASSERT_NE(sent.heldId, 0u);
  // The push goes onto the TCP connection on its own, ahead of the held reply, and the request is
  // given 200 ms to (wrongly) take it.
  ASSERT_TRUE(server->heldReplies().writeAhead(sent.heldId, keyedPush(sent.seqNo)));
  settle(std::chrono::milliseconds(200));
  EXPECT_FALSE(sent.delegate->heard()) << (sent.delegate->replies.empty() ? "failed" : sent.delegate->replies[0]);
  // Releasing exactly one held reply shows the real answer was still held. "echo:real" then proves
  // the request kept waiting for it.
  ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
  ASSERT_TRUE(pump([&] { return sent.delegate->heard(); }));
  settle();
  EXPECT_EQ(sent.delegate->replies, std::vector<std::string>{"echo:real"});
}

TEST_F(RequestForeignReplyTest, OverHttpAKeyedPushAheadOfTheReplyIsNotTheAnswerAndTheReplyIsHeardOnce) {
  platform::ManualClockScope clock;
  useCandidates({}, {{"127.0.0.1", http(0)}});
  {
    auto warm = send("warm-up", false);
    ASSERT_TRUE(pump([&] { return warm.delegate->heard(); }));
    ASSERT_EQ(warm.delegate->replies, std::vector<std::string>{"echo:warm-up"});
  }
  auto sent = send("real", true);
  ASSERT_NE(sent.heldId, 0u);
  // Over HTTP, nothing can be written outside an exchange, so the push becomes the first frame of
  // the held reply's own body.
  ASSERT_TRUE(server->heldReplies().edit(
      sent.heldId, [&](std::vector<platform::Data>& frames) { frames.insert(frames.begin(), keyedPush(sent.seqNo)); }));
  ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
  ASSERT_TRUE(pump([&] { return sent.delegate->heard(); }));
  settle(std::chrono::milliseconds(200));
  // Exactly one reply and no failure means the push ahead of it was dropped, not delivered or
  // counted as an error.
  EXPECT_EQ(sent.delegate->replies, std::vector<std::string>{"echo:real"});
  EXPECT_TRUE(sent.delegate->failures.empty());
}

}  // namespace

// The business transfer request: size limit, reply outcomes, its own time-out codes, the dropped
// session and the cancel, each reaching the delegate on the creating queue.

#include <gtest/gtest.h>

#include <vector>

#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/TransferRequest.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

namespace {

// Every callback also asserts it runs on the main thread, where the delegate must be reached.
class RecordingDelegate : public KynTransferDelegate {
 public:
  void didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) override {
    EXPECT_TRUE(platform::RunLoop::isMainThread());
    pieces.push_back(piece);
  }
  void didSendDataFail(const platform::Value& dict, int32_t) override {
    EXPECT_TRUE(platform::RunLoop::isMainThread());
    failures.push_back(dict["sdkcode"].int64Value());
  }
  // Counts retry questions and answers with retryAnswer; an empty answer counts as declining.
  std::optional<bool> didRetry(const platform::Value&, int32_t) override {
    retries++;
    return retryAnswer;
  }
  std::vector<std::shared_ptr<KynBizRecvData>> pieces;
  std::vector<int64_t> failures;
  int retries = 0;
  std::optional<bool> retryAnswer;
};

bool transferRequestPumpMainUntil(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    platform::RunLoop::main()->runOnce(std::chrono::milliseconds(2));
  }
  return true;
}

class TransferRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi); }
  // Creates a transfer request with a four-byte body and attaches the given delegate.
  std::shared_ptr<TransferRequest> make(std::shared_ptr<RecordingDelegate> delegate) {
    auto request = TransferRequest::create(platform::dataFromString("body"), "twyn.cgireq");
    request->setDelegate(delegate);
    return request;
  }
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(TransferRequestTest, BodyOfExactlyTheLimitIsAcceptedOneMoreIsRefused) {
  // With a limit of 64, a 64-byte body is accepted and a 65-byte body makes create return null.
  DataStore::sharedInstance()->commonParm()->setMaxPacketSize(64);
  EXPECT_TRUE(TransferRequest::create(platform::Data(64, 1), "twyn.cgireq"));
  EXPECT_FALSE(TransferRequest::create(platform::Data(65, 1), "twyn.cgireq"));
  // A limit of 0 accepts the 65-byte body again.
  DataStore::sharedInstance()->commonParm()->setMaxPacketSize(0);
  EXPECT_TRUE(TransferRequest::create(platform::Data(65, 1), "twyn.cgireq"));
  auto request = TransferRequest::create(platform::Data(8, 1), "twyn.cgireq");
  // Bits 0x1 and 0x8 of the flag are set on every transfer request.
  EXPECT_EQ(request->flag() & 0x9u, 0x9u);
  EXPECT_EQ(request->busiBufDownFlag(), 1);
}

TEST_F(TransferRequestTest, ReplyOutcomes) {
  struct Case {
    short kynCode;
    short bizCode;
    std::string body;
    int64_t failure;  // 0: success piece
  };
  // Each case gives the reply's kyn code, biz code and body, and the failure expected, with 0
  // meaning a success piece. Codes 1908 and 7 with a body still succeed; biz code 11001 or -5069
  // fails with -811; codes 0 and 0 with an empty body fail with -807.
  const Case cases[] = {
      {0, 0, "reply", 0}, {1908, 7, "reply", 0}, {0, 11001, "reply", -811}, {0, -5069, "", -811}, {0, 0, "", -807},
  };
  for (const auto& c : cases) {
    // Both codes are folded into one trace label, for example 1908 and 7 give 190800007.
    SCOPED_TRACE(c.kynCode * 100000 + c.bizCode);
    auto d = std::make_shared<RecordingDelegate>();
    auto request = make(d);
    auto down = std::make_unique<HXP_PROTOCAL::HxpDownstream>();
    down->KynCode = c.kynCode;
    down->BizCode = c.bizCode;
    down->BusiBuff.assign(c.body.begin(), c.body.end());
    request->setHxpDownStream(std::move(down));
    EXPECT_TRUE(request->onReceivedData(nullptr));
    ASSERT_TRUE(transferRequestPumpMainUntil([&] { return !d->pieces.empty() || !d->failures.empty(); }));
    if (c.failure == 0) {
      ASSERT_EQ(d->pieces.size(), 1u);
      EXPECT_EQ(platform::stringFromData(d->pieces[0]->data()), "reply");
      EXPECT_TRUE(d->pieces[0]->isFinish());
    } else {
      EXPECT_EQ(d->failures, std::vector<int64_t>{c.failure});
    }
    EXPECT_TRUE(request->isFinished());
    // The profile record carries the version string and uin 0 in every case.
    EXPECT_EQ(request->profileRecord()["kynsdk_version"].string(), "1.0");
    EXPECT_EQ(request->profileRecord()["uin"].int64Value(), 0);
  }
}

// The manual clock drives the request's 10 second timer; the code reported depends on whether the
// network is up when the timer fires.
TEST_F(TransferRequestTest, TimeOutBeforeSendingIs621AndWithoutNetwork602) {
  platform::ManualClockScope clock;
  for (bool online : {true, false}) {
    SCOPED_TRACE(online);
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    auto d = std::make_shared<RecordingDelegate>();
    auto request = make(d);
    request->setTimeout(10);
    request->setRequireConnection(false);  // waits for tickets that never come
    RequestMgr::sharedInstance()->enqueueRequest(request);
    ASSERT_TRUE(transferRequestPumpMainUntil([&] { return request->timerSecondsLeft().has_value(); }));
    // The network goes away after the request is queued but before the time-out, which turns -621
    // into -602.
    if (!online) platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
    clock->advance(platform::seconds(10));
    ASSERT_TRUE(transferRequestPumpMainUntil([&] { return !d->failures.empty(); }));
    EXPECT_EQ(d->failures[0], online ? -621 : -602);
    EXPECT_TRUE(request->isFinished());
  }
}

TEST_F(TransferRequestTest, DroppedSessionAsksForRetryAndAnswersTheCallerUnlessTaken) {
  // The delegate is asked to retry once in each case; only the answer true suppresses the failure
  // to the caller.
  for (std::optional<bool> answer : {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)}) {
    auto d = std::make_shared<RecordingDelegate>();
    d->retryAnswer = answer;
    auto request = make(d);
    request->NotifyThreadException();
    ASSERT_TRUE(transferRequestPumpMainUntil([&] { return request->isFinished(); }));
    // Draining after the finish makes sure a late failure report would already be recorded.
    platform::RunLoop::main()->drain();
    EXPECT_EQ(d->retries, 1);
    if (answer.value_or(false)) {
      EXPECT_TRUE(d->failures.empty());
    } else {
      EXPECT_EQ(d->failures, std::vector<int64_t>{-808});
    }
  }
}

TEST_F(TransferRequestTest, CancelReaches809AfterTheRequestEnded) {
  auto request = make(delegate);
  request->setRequireConnection(false);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  // The cancel follows the enqueue at once; -809 arrives through the main loop after the request
  // ended, and the manager holds nothing pending afterwards.
  RequestMgr::sharedInstance()->cancelRequest(request->seqNo());
  ASSERT_TRUE(transferRequestPumpMainUntil([&] { return !delegate->failures.empty(); }));
  EXPECT_EQ(delegate->failures, std::vector<int64_t>{-809});
  EXPECT_TRUE(request->isFinished());
  EXPECT_EQ(RequestMgr::sharedInstance()->pendingRequestCount(), 0);
}

}  // namespace

// Requests and the request manager: numbering, packing under the encryption modes, the server codes
// of replies, the time-out on the manual clock, admission limits and the request thread's
// replacement after an exception.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Protocol/KSTraceString_.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/TestSupport.h"

namespace {

const bool kRegistered = [] {
  platform::testing::addResetHook([] {
    Request::resetForTesting();
    RequestMgr::resetForTesting();
    KynLoginKeys::setProvider(nullptr);
    Request::setA2Renewer(nullptr);
    ConfigHandler::setConfigRequestStarter(nullptr);
    DataStore::setCurrentUinProvider(nullptr);
  });
  return true;
}();

// Records every outcome the request delivers.
class RecordingRequest : public Request {
 public:
  // Every recording request carries the same command, so the tests below never set one themselves.
  RecordingRequest() { setCommand("test.cmd"); }
  // Errors may be delivered off the test thread, so each dictionary is stored under the mutex
  // before the base class handles it; errorCount() reads under the same lock.
  void reportError(const platform::Value& dict) override {
    {
      std::lock_guard lock(mutex);
      errors.push_back(dict);
    }
    Request::reportError(dict);
  }
  // Timeouts and cancels are atomic counters because they are bumped from whichever thread reports
  // them and read from the test thread.
  void reportTimeout() override {
    timeouts++;
    Request::reportTimeout();
  }
  void cancelRequestInThread() override {
    cancels++;
    Request::cancelRequestInThread();
  }
  // Tests read errors[0] directly only after this count has reached the expected value, which
  // keeps those reads after the write that made it true.
  size_t errorCount() {
    std::lock_guard lock(mutex);
    return errors.size();
  }
  std::mutex mutex;
  std::vector<platform::Value> errors;
  std::atomic<int> timeouts{0};
  std::atomic<int> cancels{0};
};

platform::Data bytes(size_t n, uint8_t fill) {
  return platform::Data(n, fill);
}

// Installs a key provider whose B2 key has the given length and is filled with 0x6B, while A2 and
// B2 have fixed sizes; the packet test switches between 15 and 16 bytes to land on either side of
// the length check.
void installKeys(size_t b2KeyLength) {
  KynLoginKeys::setProvider([b2KeyLength] {
    KynLoginKeys keys;
    keys.a2 = bytes(24, 0xA2);
    keys.b2 = bytes(32, 0xB2);
    keys.b2Key = bytes(b2KeyLength, 0x6B);
    return keys;
  });
}

// Some conditions change on the request thread without a task for the main loop: poll briefly.
bool pumpMainUntil(const std::function<bool()>& done) {
  // Waits in wall-clock time, unaffected by a manual clock, up to 5 s. It runs the main loop in 2
  // ms slices and returns false on expiry, so a test's ASSERT fails instead of hanging.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    platform::RunLoop::main()->runOnce(std::chrono::milliseconds(2));
  }
  return true;
}

class RequestTest : public KynTest {
 protected:
  // Every test starts reachable over Wi-Fi; the admission test switches to unreachable and back
  // within its own body.
  void SetUp() override { platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi); }
};

// Four threads draw 200 numbers each, so 800 distinct values are expected; insert().second is
// false on any duplicate and names it.
TEST_F(RequestTest, SequenceNumbersAreUniqueAcrossThreadsAndTimeoutDefaults) {
  std::mutex mutex;
  std::set<int32_t> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        int32_t n = Request::generateSeqNo();
        std::lock_guard lock(mutex);
        EXPECT_TRUE(seen.insert(n).second) << n;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.size(), 800u);

  // A stored request timeout of 0 makes a new request fall back to 60 s, while 12 is taken as
  // given; each request is created after the setting changes.
  DataStore::sharedInstance()->commonParm()->setRequestTimeout(0);
  EXPECT_EQ(std::make_shared<RecordingRequest>()->timeout(), 60);
  DataStore::sharedInstance()->commonParm()->setRequestTimeout(12);
  EXPECT_EQ(std::make_shared<RecordingRequest>()->timeout(), 12);
}

// A request remembers the queue it was created on: the main thread maps to the main queue, and a
// plain std::thread maps to the global queue.
TEST_F(RequestTest, ResultsGoToTheCreatingQueue) {
  auto onMain = std::make_shared<RecordingRequest>();
  EXPECT_EQ(onMain->fromQueue()->kind(), platform::DispatchQueue::Kind::Main);
  std::shared_ptr<RecordingRequest> onOther;
  std::thread([&] { onOther = std::make_shared<RecordingRequest>(); }).join();
  EXPECT_EQ(onOther->fromQueue()->kind(), platform::DispatchQueue::Kind::Global);
}

TEST_F(RequestTest, PacketNeedsSixteenByteB2KeyAndNeverTracesIt) {
  auto request = std::make_shared<RecordingRequest>();
  request->setBusiData(platform::dataFromString("hello"));

  // With a 15-byte B2 key the build fails, the trace carries the length error, and the key's bytes
  // do not appear in the trace.
  installKeys(15);
  request->initKVOData();
  EXPECT_FALSE(request->buildRequestPacket());
  EXPECT_NE(request->traceString()->trace().find("B2 Length is Error"), std::string::npos);
  EXPECT_EQ(request->traceString()->trace().find("kkkk"), std::string::npos);  // 0x6B bytes

  // One byte more and the packet builds, with more than 16 bytes of output.
  installKeys(16);
  request->initKVOData();
  auto packet = request->buildRequestPacket();
  ASSERT_TRUE(packet);
  EXPECT_GT(packet->size(), 16u);

  // Zero-key and plain modes need no tickets.
  KynLoginKeys::setProvider(nullptr);
  request->initKVOData();
  EXPECT_FALSE(request->buildRequestPacket());
  request->setEnc(Request::kEncZeroKey);
  EXPECT_TRUE(request->buildRequestPacket());
  request->setEnc(Request::kEncNone);
  EXPECT_TRUE(request->buildRequestPacket());
}

// 4096 repeated 'a' bytes compress well. With the upload flag and flag set, the packet must come
// out smaller than the plain one, and only the packed request's extra gains busiCompCtl.
TEST_F(RequestTest, CompressedUploadCarriesCompressionControl) {
  installKeys(16);
  auto plain = std::make_shared<RecordingRequest>();
  plain->setBusiData(platform::Data(4096, 'a'));
  auto packed = std::make_shared<RecordingRequest>();
  packed->setBusiData(platform::Data(4096, 'a'));
  packed->setBusiBufUpFlag(1);
  packed->setFlag(0x9);
  for (auto* r : {plain.get(), packed.get()}) r->initKVOData();
  auto a = plain->buildRequestPacket();
  auto b = packed->buildRequestPacket();
  ASSERT_TRUE(a && b);
  EXPECT_LT(b->size(), a->size());
  EXPECT_TRUE(packed->uniExtra().containsKey("busiCompCtl"));
  EXPECT_FALSE(plain->uniExtra().containsKey("busiCompCtl"));
}

// One row per server code: whether onReceivedData consumes the reply, and if so which sdkcode and
// kyncode the error dictionary reports.
struct CodeCase {
  int kynCode;
  bool consumed;
  int sdkCode;      // when consumed with an error
  int reportedKyn;  // "kyncode" of the dictionary
};

TEST_F(RequestTest, ServerCodesOfReplies) {
  // For example, 1054 reports -810 with kyncode -810, while 2400, 2450 and 2499 report -804 and
  // keep the server's code. 2399 and 2500 sit just outside that run and are not consumed, and
  // neither are 1908 or 0.
  const CodeCase cases[] = {
      {1054, true, -810, -810}, {2450, true, -804, 2450}, {2400, true, -804, 2400}, {2499, true, -804, 2499},
      {1052, true, -603, 1052}, {1910, true, -603, 1910}, {2500, false, 0, 0},      {2399, false, 0, 0},
      {1908, false, 0, 0},      {0, false, 0, 0},
  };
  // Counts relogin notifications across the whole table; the check after the loop expects exactly
  // two of the consumed codes to post one.
  std::atomic<int> relogins{0};
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      Request::kNeedReloginNotification, platform::Value(), [&](const platform::Notification&) { relogins++; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kynCode);
    auto request = std::make_shared<RecordingRequest>();
    auto down = std::make_unique<HXP_PROTOCAL::HxpDownstream>();
    down->KynCode = static_cast<short>(c.kynCode);
    request->setHxpDownStream(std::move(down));
    EXPECT_EQ(request->onReceivedData(nullptr), c.consumed);
    // For an unconsumed code, draining the main loop gives any stray error the chance to arrive
    // before checking that none did, and that no body was returned.
    if (!c.sdkCode) {
      platform::RunLoop::main()->drain();
      EXPECT_EQ(request->errorCount(), 0u);
      EXPECT_FALSE(request->returnBusiData());
      continue;
    }
    // Errors reach the request through the main loop, so the test pumps until the one dictionary
    // is there before reading it.
    ASSERT_TRUE(pumpMainUntil([&] { return request->errorCount() == 1; }));
    const auto& dict = request->errors[0];
    EXPECT_EQ(dict["sdkcode"].int64Value(), c.sdkCode);
    EXPECT_EQ(dict["kyncode"].int64Value(), c.reportedKyn);
    if (c.sdkCode == -804) {
      EXPECT_EQ(dict["sdkdesc"].string(), "请求不能完成");
    }
    if (c.sdkCode == -810) {
      EXPECT_EQ(dict["sdkdesc"].string(), "");
    }
    EXPECT_TRUE(request->isFinished());
  }
  EXPECT_TRUE(pumpMainUntil([&] { return relogins == 2; }));

  // No downstream at all: -604.
  auto empty = std::make_shared<RecordingRequest>();
  EXPECT_TRUE(empty->onReceivedData(nullptr));
  ASSERT_TRUE(pumpMainUntil([&] { return empty->errorCount() == 1; }));
  EXPECT_EQ(empty->errors[0]["sdkcode"].int64Value(), -604);
}

// An extra that holds only an unrelated key leaves the reply unconsumed but withholds the body.
// The same body with no extra at all comes back as "reply".
TEST_F(RequestTest, ReplyBodyWithExtraLackingCompressionControlIsUnset) {
  auto request = std::make_shared<RecordingRequest>();
  auto down = std::make_unique<HXP_PROTOCAL::HxpDownstream>();
  std::string body = "reply";
  down->BusiBuff.assign(body.begin(), body.end());
  uvo::UniAttribute<> other;
  other.put("other", 5);
  other.encode(down->Extra);
  request->setHxpDownStream(std::move(down));
  EXPECT_FALSE(request->onReceivedData(nullptr));
  EXPECT_FALSE(request->returnBusiData());

  auto plain = std::make_shared<RecordingRequest>();
  auto plainDown = std::make_unique<HXP_PROTOCAL::HxpDownstream>();
  plainDown->BusiBuff.assign(body.begin(), body.end());
  plain->setHxpDownStream(std::move(plainDown));
  EXPECT_FALSE(plain->onReceivedData(nullptr));
  ASSERT_TRUE(plain->returnBusiData());
  EXPECT_EQ(platform::stringFromData(*plain->returnBusiData()), "reply");
}

// Without a connection requirement the request waits for an A2 ticket that no provider supplies,
// so only its 10 s timer can end it.
TEST_F(RequestTest, WaitingRequestTimesOutOnTheManualClock) {
  platform::ManualClockScope clock;
  DataStore::sharedInstance()->commonParm()->setRequestTimeout(10);
  auto request = std::make_shared<RecordingRequest>();
  request->setRequireConnection(false);  // waits for the A2 ticket, which never comes
  RequestMgr::sharedInstance()->enqueueRequest(request);
  // The timer exists only once the request thread has taken the request, so the clock is not
  // advanced before then.
  ASSERT_TRUE(pumpMainUntil([&] { return request->timerSecondsLeft().has_value(); }));
  EXPECT_EQ(RequestMgr::sharedInstance()->pendingRequestCount(), 1);
  // At 9 s nothing fires; the tenth second fires exactly one timeout and removes the request from
  // the pending table.
  clock->advance(platform::seconds(9));
  EXPECT_EQ(request->timeouts, 0);
  clock->advance(platform::seconds(1));
  ASSERT_TRUE(pumpMainUntil([&] { return request->timeouts == 1; }));
  EXPECT_TRUE(request->isFinished());
  EXPECT_EQ(RequestMgr::sharedInstance()->pendingRequestCount(), 0);
}

// After 7 s, 3 s remain; the first update leaves 8 s, adding 5. Six seconds later 2 s remain, and
// a second update adds nothing, so 2 more seconds end the request.
TEST_F(RequestTest, TimerIsExtendedOnceWhenASessionOpensLate) {
  platform::ManualClockScope clock;
  DataStore::sharedInstance()->commonParm()->setRequestTimeout(10);
  auto request = std::make_shared<RecordingRequest>();
  request->setRequireConnection(false);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  ASSERT_TRUE(pumpMainUntil([&] { return request->timerSecondsLeft().has_value(); }));
  clock->advance(platform::seconds(7));
  RequestMgr::sharedInstance()->updateRequestTimer();
  EXPECT_NEAR(*request->timerSecondsLeft(), 8.0, 0.01);
  clock->advance(platform::seconds(6));
  RequestMgr::sharedInstance()->updateRequestTimer();  // not a second time
  EXPECT_NEAR(*request->timerSecondsLeft(), 2.0, 0.01);
  clock->advance(platform::seconds(2));
  EXPECT_TRUE(pumpMainUntil([&] { return request->timeouts == 1; }));
}

// While unreachable the request fails with -602, and while logging out it fails with -607; each
// state is restored before the next step.
TEST_F(RequestTest, AdmissionRefusalsAndTheLiveLimit) {
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  auto offline = std::make_shared<RecordingRequest>();
  RequestMgr::sharedInstance()->enqueueRequest(offline);
  ASSERT_TRUE(pumpMainUntil([&] { return offline->errorCount() == 1; }));
  EXPECT_EQ(offline->errors[0]["sdkcode"].int64Value(), -602);
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);

  RequestMgr::sharedInstance()->setIsLogOuting(true);
  auto loggingOut = std::make_shared<RecordingRequest>();
  RequestMgr::sharedInstance()->enqueueRequest(loggingOut);
  ASSERT_TRUE(pumpMainUntil([&] { return loggingOut->errorCount() == 1; }));
  EXPECT_EQ(loggingOut->errors[0]["sdkcode"].int64Value(), -607);
  RequestMgr::sharedInstance()->setIsLogOuting(false);

  std::vector<std::shared_ptr<RecordingRequest>> live;
  // 101 waiting requests fill the table, one past the count that the next enqueue reacts to.
  for (int i = 0; i < 101; ++i) {
    live.push_back(std::make_shared<RecordingRequest>());
    live.back()->setRequireConnection(false);
    RequestMgr::sharedInstance()->enqueueRequest(live.back());
  }
  EXPECT_EQ(RequestMgr::sharedInstance()->pendingRequestCount(), 101);
  // The request thread is held while two more arrive: the first cancels the 101 and they leave
  // the table at once, so the second finds them gone and cancels none of them again.
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  Request::performOnRequestThread([held] { held.wait(); });
  auto next = std::make_shared<RecordingRequest>();
  next->setRequireConnection(false);
  RequestMgr::sharedInstance()->enqueueRequest(next);
  // The count is 1 even though the request thread is blocked, so the 101 leave the table during
  // enqueue itself, before any cancel runs.
  EXPECT_EQ(RequestMgr::sharedInstance()->pendingRequestCount(), 1);
  auto another = std::make_shared<RecordingRequest>();
  another->setRequireConnection(false);
  RequestMgr::sharedInstance()->enqueueRequest(another);
  EXPECT_EQ(RequestMgr::sharedInstance()->pendingRequestCount(), 2);
  release.set_value();
  ASSERT_TRUE(pumpMainUntil(
      [&] { return std::all_of(live.begin(), live.end(), [](const auto& r) { return r->isFinished(); }); }));
  // Each of the 101 is cancelled exactly once, and both later requests remain untouched in the
  // table.
  for (auto& r : live) EXPECT_EQ(r->cancels.load(), 1);
  EXPECT_FALSE(next->isFinished());
  EXPECT_TRUE(RequestMgr::sharedInstance()->requestFor(next->seqNo()));
  EXPECT_EQ(next->cancels.load(), 0);
}

// An exception thrown on the request thread fails the waiting request with -808, and a different
// thread takes its place. The test checks the new thread runs tasks and that it logs the failure
// with its message.
TEST_F(RequestTest, RequestThreadIsReplacedAfterAnException) {
  auto first = Request::threadForRequest();
  auto request = std::make_shared<RecordingRequest>();
  request->setRequireConnection(false);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  ASSERT_TRUE(pumpMainUntil([&] { return request->timerSecondsLeft().has_value(); }));
  Request::performOnRequestThread([] { throw std::runtime_error("boom"); });
  ASSERT_TRUE(pumpMainUntil([&] { return request->errorCount() == 1; }));
  EXPECT_EQ(request->errors[0]["sdkcode"].int64Value(), -808);
  EXPECT_EQ(request->errors[0]["sdkdesc"].string(), "连接断开");
  auto second = Request::threadForRequest();
  EXPECT_NE(first, second);
  std::atomic<bool> ran{false};
  Request::performOnRequestThread([&] { ran = true; });
  EXPECT_TRUE(pumpMainUntil([&] { return ran.load(); }));
  // The new thread files the statistics item of the failure, with its reason.
  EXPECT_TRUE(pumpMainUntil(
      [&] { return loggedText().find("cmd:kyn.internal.threadexception, uin:0, ret:-100") != std::string::npos; }));
  EXPECT_NE(loggedText().find("detail:boom"), std::string::npos);
  // The hand-over reset the sessions (which opened anew): stop the thread, then drop them.
  Request::resetForTesting();
  KynSessionMgr::resetForTesting();
}

}  // namespace

namespace {

// Both replies carry 1905 and are consumed, dropping the request's A2 ticket without executing or
// finishing it; the renewer is called for uin 20000 but not for 10000.
TEST_F(RequestTest, ExpiredA2AsksForRenewalOnlyForRealAccounts) {
  std::vector<uint64_t> renewed;
  Request::setA2Renewer([&](uint64_t uin) { renewed.push_back(uin); });
  for (long long uin : {20000LL, 10000LL}) {
    auto request = std::make_shared<RecordingRequest>();
    auto down = std::make_unique<HXP_PROTOCAL::HxpDownstream>();
    down->KynCode = 1905;
    down->Uin = uin;
    request->setHxpDownStream(std::move(down));
    EXPECT_TRUE(request->onReceivedData(nullptr));
    EXPECT_FALSE(request->a2());
    EXPECT_FALSE(request->executed());
    EXPECT_FALSE(request->isFinished());  // it waits for the renewed ticket or its time-out
  }
  EXPECT_EQ(renewed, std::vector<uint64_t>{20000});
}

}  // namespace

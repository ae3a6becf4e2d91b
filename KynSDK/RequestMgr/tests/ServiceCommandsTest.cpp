// The service commands' parts that need no server: the ticket fetch's statistics record and its
// cancel through the request manager, the host-name look-up request, the request thread's watchdog
// on the manual clock, the request trace written from several threads, and the log channel's
// admission.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Protocol/KSTraceString_.h"
#include "KynSDK/RequestMgr/DnsRequest.h"
#include "KynSDK/RequestMgr/RequestLogChannel.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/RequestThreadMonitor.h"
#include "KynSDK/RequestMgr/ServiceRequests.h"
#include "KynSDK/RequestMgr/SettingRequest.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/Gate.h"
#include "platform/testing/TestSupport.h"

namespace {

// The flag exists only so this lambda runs once, at static initialisation, and registers a reset
// hook with the testing support. The hook clears the watchdog's state and any resolver a test
// installed, so a test that starts the monitor or swaps the resolver does not leave them to the
// next.
const bool kServiceCommandsRegistered = [] {
  platform::testing::addResetHook([] {
    RequestThreadMonitor::resetForTesting();
    DnsRequest::setResolver(nullptr);
  });
  return true;
}();

// Runs the main loop in 2 ms slices until done answers true, and answers false once 5 seconds of
// steady_clock time pass. The limit is real time, so advancing a manual clock in a test neither
// shortens nor lengthens it.
bool pumpUntil(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    platform::RunLoop::main()->runOnce(std::chrono::milliseconds(2));
  }
  return true;
}

// Holds the request thread inside one task until opened (a stuck thread, as the watchdog sees it);
// opened at the latest when it goes.
class StuckRequestThread {
 public:
  // Answers once the thread is inside the task.
  bool hold() {
    // The promise is held by a shared pointer because the lambda is copied onto the request
    // thread; the test thread keeps only the future.
    auto entered = std::make_shared<std::promise<void>>();
    auto inside = entered->get_future();
    // The task reports that it has entered before it blocks on the gate's waiter, so hold returns
    // true only while the thread is really occupied.
    Request::performOnRequestThread([entered, wait = gate_.waiter()] {
      entered->set_value();
      wait();
    });
    // Answers false if the request thread did not reach the task within 10 seconds, for example
    // because it is already blocked.
    return inside.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }
  void open() { gate_.open(); }

 private:
  platform::testing::Gate gate_;
};

class ServiceCommandsTest : public KynTest {
 protected:
  // Every test starts with the network reported reachable, because some tests, such as
  // LogChannelAdmission, switch it off and admission depends on it.
  void SetUp() override { platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi); }
};

// The table pairs an optional error dictionary with the ret the statistics record must carry. No
// error gives 0, and a dictionary holding only kyncode 5 gives 5.
TEST_F(ServiceCommandsTest, TicketFetchStatisticsRecord) {
  struct Case {
    const char* name;
    std::optional<platform::Value> error;
    int64_t ret;
  };
  platform::Value noSdk = platform::Value::emptyDictionary();
  noSdk.set("kyncode", int64_t{5});
  const Case cases[] = {
      {"success", std::nullopt, 0},
      {"server busy keeps the replaced server code", makeResultDict(-810, -810, "", 0, ""), -810},
      {"service code when the server code is not negative", makeResultDict(-807, 0, "", 0, ""), -807},
      {"relogin", makeResultDict(-603, 1903, "", 0, ""), -603},
      {"server code without a service code", noSdk, 5},
  };
  auto request = B2Request::create();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same request is reused for every case, so seq is the same number each time and must
    // match seqNo.
    platform::Value record = request->statisticsDict(c.error);
    EXPECT_EQ(record["ret"].int64Value(), c.ret);
    EXPECT_EQ(record["seq"].string(), std::to_string(request->seqNo()));
    EXPECT_EQ(record.contains("detail"), c.error.has_value());
    EXPECT_FALSE(record.contains("svrip"));  // never sent
    if (c.error) {
      // rfind with start position 0 matches only at the front, so this checks that detail begins
      // with "allCost:".
      EXPECT_EQ(record["detail"].string().rfind("allCost:", 0), 0u);
    }
  }
}

// Records each failure dictionary, which may be empty, and the thread it arrived on, so a test can
// check that the report was synchronous.
class ServiceCommandsB2Delegate : public KynB2LoginDelegate {
 public:
  void didB2LoginFail(const std::optional<platform::Value>& dict) override {
    failures.push_back(dict);
    thread = std::this_thread::get_id();
  }
  std::vector<std::optional<platform::Value>> failures;
  std::thread::id thread;
};

TEST_F(ServiceCommandsTest, TicketFetchCancelledThroughTheManagerFailsAtOnceWithoutDictionary) {
  auto delegate = std::make_shared<ServiceCommandsB2Delegate>();
  auto request = B2Request::create();
  request->setDelegate(delegate);
  request->setRequireConnection(false);
  RequestMgr::sharedInstance()->enqueueRequest(request);  // waits for its tickets
  // The cancel is issued only once the request's timer is armed, which shows the request is queued
  // and waiting rather than not yet started.
  ASSERT_TRUE(pumpUntil([&] { return request->timerSecondsLeft().has_value(); }));
  // Nothing pumps the main loop between this call and the assertions, so the single failure must
  // be delivered inside removeAllRequests on the test thread.
  RequestMgr::sharedInstance()->removeAllRequests();
  ASSERT_EQ(delegate->failures.size(), 1u);
  EXPECT_FALSE(delegate->failures[0].has_value());
  EXPECT_EQ(delegate->thread, std::this_thread::get_id());
  EXPECT_TRUE(request->isFinished());
  EXPECT_EQ(RequestMgr::sharedInstance()->pendingRequestCount(), 0);
}

// A push registration dropped by a login or a logout still tells its owner, once.
TEST_F(ServiceCommandsTest, PushRegistrationCancelledThroughTheManagerFailsOnce) {
  struct Delegate : KynDeviceTokenRequestDelegate {
    int successes = 0;
    int timeouts = 0;
    std::vector<platform::Value> failures;
    void setDeviceTokenSuccess() override { ++successes; }
    void setDeviceTokenFail(const platform::Value& error) override { failures.push_back(error); }
    void setDeviceTokenTimeout() override { ++timeouts; }
  };
  auto delegate = std::make_shared<Delegate>();
  auto request = DeviceTokenRequest::create(std::string("00aa11bb"), true);
  request->setDelegate(delegate);
  request->setRequireConnection(false);
  RequestMgr::sharedInstance()->enqueueRequest(request);  // waits for its tickets
  ASSERT_TRUE(pumpUntil([&] { return request->timerSecondsLeft().has_value(); }));
  RequestMgr::sharedInstance()->removeAllRequests();
  ASSERT_TRUE(pumpUntil([&] { return !delegate->failures.empty(); }));
  // After the first failure, 20 more 1 ms slices give any second report a chance to arrive, so a
  // size of 1 shows the owner was told once.
  for (int i = 0; i < 20; ++i) platform::RunLoop::main()->runOnce(std::chrono::milliseconds(1));
  ASSERT_EQ(delegate->failures.size(), 1u);
  EXPECT_EQ(delegate->failures[0]["sdkcode"].intValue(), DeviceTokenRequest::kCancelled);
  EXPECT_EQ(delegate->successes + delegate->timeouts, 0);
  EXPECT_TRUE(request->isFinished());
  EXPECT_EQ(RequestMgr::sharedInstance()->pendingRequestCount(), 0);
}

TEST_F(ServiceCommandsTest, HostLookupFillsTheSlotAndReleasesTheCaller) {
  // The semaphore starts at zero; the request releases it once, when the slot is filled or the
  // look-up times out.
  auto semaphore = std::make_shared<DnsRequest::Semaphore>(0);
  auto slot = std::make_shared<DnsRequest::Result>();
  auto request = DnsRequest::create("127.0.0.1", 5.9, semaphore, slot);
  // A 5.9 second time-out is stored as 5, the whole seconds.
  EXPECT_EQ(request->timeout(), 5);
  EXPECT_EQ(request->command(), "resolveDns");
  RequestMgr::sharedInstance()->enqueueRequest(request);
  // The test thread blocks here without pumping the main loop, so the caller is released without
  // the main loop running.
  ASSERT_TRUE(semaphore->try_acquire_for(std::chrono::seconds(5)));
  EXPECT_EQ(slot->ip(), std::optional<std::string>("127.0.0.1"));
  // Marking the request finished does need the main loop, hence the pump.
  EXPECT_TRUE(pumpUntil([&] { return request->isFinished(); }));
}

TEST_F(ServiceCommandsTest, HostLookupTimeOutReleasesTheCallerAndDropsALateAnswer) {
  platform::ManualClockScope clock;
  std::mutex mutex;
  std::condition_variable cv;
  bool answer = false;
  std::atomic<bool> resolved{false};
  // The resolver blocks until answer is set, which stands for a look-up slower than the time-out.
  DnsRequest::setResolver([&](const std::string&) -> std::optional<std::string> {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return answer; });
    resolved = true;
    return std::string("10.1.2.3");
  });
  auto semaphore = std::make_shared<DnsRequest::Semaphore>(0);
  auto slot = std::make_shared<DnsRequest::Result>();
  auto request = DnsRequest::create("slow.example", 3, semaphore, slot);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  // The manual clock is advanced only after the request has executed, so its 3 second time-out is
  // already counting.
  ASSERT_TRUE(pumpUntil([&] { return request->executed(); }));
  clock->advance(platform::seconds(2));
  // At 2 of the 3 seconds, the caller must still be waiting.
  EXPECT_FALSE(semaphore->try_acquire());
  clock->advance(platform::seconds(1));
  // At 3 seconds the caller is released with an empty slot and the request is finished, although
  // the resolver is still blocked.
  ASSERT_TRUE(semaphore->try_acquire_for(std::chrono::seconds(5)));
  EXPECT_FALSE(slot->ip());
  EXPECT_TRUE(request->isFinished());
  {
    std::lock_guard lock(mutex);
    answer = true;
  }
  cv.notify_all();
  // The resolver now returns its answer late; the extra main-loop slice that follows lets any late
  // delivery land before the slot is checked again.
  ASSERT_TRUE(pumpUntil([&] { return resolved.load(); }));
  platform::RunLoop::main()->runOnce(std::chrono::milliseconds(20));
  EXPECT_FALSE(slot->ip());
  EXPECT_FALSE(semaphore->try_acquire());  // released once
}

// Failures may be reported on a thread other than the one that reads them, so both sides lock, and
// failures returns a copy.
class FailureListener : public SettingRequestDelegate {
 public:
  void didGetSettingFail(int32_t code) override {
    std::lock_guard lock(mutex);
    codes.push_back(code);
  }
  std::vector<int32_t> failures() {
    std::lock_guard lock(mutex);
    return codes;
  }
  std::mutex mutex;
  std::vector<int32_t> codes;
};

TEST_F(ServiceCommandsTest, WatchdogLeavesARunningThreadAlone) {
  platform::ManualClockScope clock;
  auto thread = Request::threadForRequest();
  auto monitor = RequestThreadMonitor::instance();
  monitor->start();
  // The first check falls 60 seconds after start.
  clock->advance(platform::seconds(60));
  for (int round = 0; round < 3; ++round) {
    // Each check: the thread answers within the 2 seconds, and the judgement clears the mark.
    ASSERT_TRUE(pumpUntil([&] { return monitor->isOk(); }));
    clock->advance(platform::seconds(2));
    EXPECT_FALSE(monitor->isOk());
    // 58 more seconds bring the next check, 60 seconds after the previous one.
    clock->advance(platform::seconds(58));
  }
  // Because every check was answered, the watchdog never replaced the request thread.
  EXPECT_EQ(Request::threadForRequest(), thread);
}

TEST_F(ServiceCommandsTest, WatchdogReplacesAStuckThreadAndFailsItsRequests) {
  platform::ManualClockScope clock;
  // A request that waits (for its tickets) while the thread is stuck.
  auto request = SettingRequest::create();
  // With a 600 second time-out, the request's own timer cannot fire within the 62 seconds of
  // manual time, so any failure here comes from the watchdog.
  request->setTimeout(600);
  request->setRequireConnection(false);
  auto failures = std::make_shared<FailureListener>();
  request->setDelegate(failures);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  ASSERT_TRUE(pumpUntil([&] { return request->timerSecondsLeft().has_value(); }));
  auto stuck = Request::threadForRequest();

  StuckRequestThread task;
  ASSERT_TRUE(task.hold());
  auto monitor = RequestThreadMonitor::instance();
  monitor->start();
  // Check at 60 seconds, then judgement at 62 seconds while the thread is held, so the check goes
  // unanswered.
  clock->advance(platform::seconds(60));
  clock->advance(platform::seconds(2));
  ASSERT_TRUE(pumpUntil([&] { return !failures->failures().empty(); }));
  // The waiting request is failed with -808 exactly once.
  EXPECT_EQ(failures->failures(), std::vector<int32_t>{-808});
  EXPECT_NE(Request::threadForRequest(), stuck);
  const std::string logged = loggedText();
  EXPECT_NE(logged.find("request线程出现异常！无法在其中执行代码！"), std::string::npos);
  EXPECT_NE(logged.find("report error Data cmd:kyn.internal.threadexception, uin:0, ret:-101"), std::string::npos);
  // Releases the old thread so it can leave the held task.
  task.open();
  // The new thread runs the service's work.
  std::atomic<bool> ran{false};
  Request::performOnRequestThread([&] { ran = true; });
  EXPECT_TRUE(pumpUntil([&] { return ran.load(); }));
  // Stops the monitor and resets the request thread so later tests start with a fresh one.
  monitor->stopTimer();
  Request::resetForTesting();
}

// 4 writers each append 500 lines, so 2000 separators must remain. The reader only calls trace
// while the writers run.
TEST_F(ServiceCommandsTest, TraceWrittenFromSeveralThreadsKeepsEveryLine) {
  auto trace = std::make_shared<KSTraceString_>();
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([trace, t] {
      for (int i = 0; i < 500; ++i) trace->traceFormat("w{} line {}", t, i);
    });
  }
  std::thread reader([trace] {
    for (int i = 0; i < 200; ++i) (void)trace->trace().size();
  });
  for (auto& w : writers) w.join();
  reader.join();
  const std::string text = trace->trace();
  EXPECT_EQ(std::count(text.begin(), text.end(), KSTraceString_::kSeparator), 2000);
}

TEST_F(ServiceCommandsTest, LogChannelAdmission) {
  RequestLogChannel channel;
  EXPECT_EQ(channel.admissionCode(), 0);
  RequestMgr::sharedInstance()->setIsLogOuting(true);
  // A logout in progress makes admission answer -607.
  EXPECT_EQ(channel.admissionCode(), -607);
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  // With a logout in progress and no network as well, the answer is -602.
  EXPECT_EQ(channel.admissionCode(), -602);
  RequestMgr::sharedInstance()->setIsLogOuting(false);
  const int32_t first = channel.nextSeqNo();
  // Each call hands out a larger sequence number than the one before.
  EXPECT_LT(first, channel.nextSeqNo());
  // Bytes that are not a reply packet yield no service code.
  EXPECT_FALSE(channel.unpackReplyServiceCode(platform::dataFromString("not a packet")));
}

}  // namespace

namespace {

TEST_F(ServiceCommandsTest, WatchdogGivesUpNoSuccessorStillWaitingForAStuckTaskAndLosesNoTask) {
  platform::ManualClockScope clock;
  auto stuck = Request::threadForRequest();
  StuckRequestThread task;
  ASSERT_TRUE(task.hold());
  auto monitor = RequestThreadMonitor::instance();
  monitor->start();
  // A check and its judgement, each pumped on the main loop that holds their timers.
  auto round = [&](double toCheck) {
    clock->advance(platform::seconds(toCheck));
    platform::RunLoop::main()->drain();
    clock->advance(platform::seconds(2));
    platform::RunLoop::main()->drain();
  };
  // The first round finds the held thread unanswering and installs a successor.
  round(60);
  const auto successor = Request::threadForRequest();
  ASSERT_NE(successor, stuck);
  // Posted while the successor waits for the stuck task: it runs on the thread that starts.
  std::atomic<bool> ran{false};
  // The successor has not started, since it waits for the held task, so this task is queued for
  // it.
  Request::performOnRequestThread([&] { ran = true; });
  // Five more unanswered rounds must keep the same successor rather than give it up and start
  // another.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    round(58);
    EXPECT_EQ(Request::threadForRequest(), successor) << "a waiting successor was given up";
  }
  // Nothing queued has run yet, because the successor has not started.
  EXPECT_FALSE(ran);
  // Ending the held task lets the successor start and run the queued task.
  task.open();
  EXPECT_TRUE(pumpUntil([&] { return ran.load(); }));
  EXPECT_EQ(Request::threadForRequest(), successor);
  // Started now, it answers the next check.
  clock->advance(platform::seconds(58));
  platform::RunLoop::main()->drain();
  ASSERT_TRUE(pumpUntil([&] { return monitor->isOk(); }));
  clock->advance(platform::seconds(2));
  platform::RunLoop::main()->drain();
  EXPECT_EQ(Request::threadForRequest(), successor);
  monitor->stopTimer();
  Request::resetForTesting();
}

}  // namespace

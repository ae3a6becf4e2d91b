// The DNS cache: questions, background resolutions delivered on the asking loop, the network
// keys, the clearing on a network change and the retry of failed names.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Common/tests/RequestThreadHandOver.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/DNSMgr/KynDNSRequest.h"
#include "KynSDK/IPStrategyMgr/tests/IPStrategyTestSupport.h"
#include "KynSDK/Protocol/SessionLog.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/Gate.h"

namespace {

class KynDNSMgrTest : public KynTest {
 protected:
  void SetUp() override {
    // Reports may arrive from the queue's worker threads, so they are kept under mutex.
    SessionLog::setReporter([this](const SessionLog::Report& r) {
      std::lock_guard lock(mutex);
      reports.push_back(r);
    });
    KynDNSRequest::setResolver([this](const std::string& name) -> std::optional<std::string> {
      ++lookups;
      if (name == "svc.example") return std::string("1.2.3.4");
      if (name == "six.example") return std::string("::1");
      return std::nullopt;
    });
  }

  // Runs the main loop until the resolutions under way have been handed back.
  void settle() {
    auto dns = KynDNSMgr::sharedInstance();
    // The queue emptying means every resolution has posted its hand-back; the drain then runs
    // those hand-backs on the main loop.
    ASSERT_TRUE(platform::RunLoop::main()->runUntil([&] { return dns->opQueue()->operationCount() == 0; }));
    platform::RunLoop::main()->drain();
  }

  std::vector<SessionLog::Report> reported() {
    std::lock_guard lock(mutex);
    return reports;
  }

  std::atomic<int> lookups{0};
  std::mutex mutex;
  std::vector<SessionLog::Report> reports;
};

TEST_F(KynDNSMgrTest, AQuestionIsAnsweredByTheNextOneAfterItsResolution) {
  auto dns = KynDNSMgr::sharedInstance();
  // The first question records an empty answer under "1_nil_svc.example" and starts a resolution;
  // the second finds that entry and starts none, so lookups ends at 1.
  EXPECT_EQ(dns->getIPbyDNS("svc.example", 1, std::nullopt), std::nullopt);
  EXPECT_EQ(dns->dnsIPDict(), (std::map<std::string, std::string>{{"1_nil_svc.example", ""}}));
  EXPECT_EQ(dns->getIPbyDNS("svc.example", 1, std::nullopt), std::nullopt) << "a resolution is running";
  settle();
  EXPECT_EQ(lookups.load(), 1);
  EXPECT_EQ(dns->getIPbyDNS("svc.example", 1, std::nullopt), "1.2.3.4");
  // An absent domain is answered with none and does not start a resolution, which is why only one
  // report follows.
  EXPECT_EQ(dns->getIPbyDNS(std::nullopt, 1, std::nullopt), std::nullopt);
  auto r = reported();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].command, "kyn.internal.dnsresolve");
  EXPECT_EQ(r[0].ret, 0);
  EXPECT_EQ(r[0].serverip, "1.2.3.4");
  EXPECT_EQ(r[0].port, 0);
  // A missing bssid shows as an empty field in the detail.
  EXPECT_EQ(r[0].detail, "apn:1, bssid:, domain:svc.example");
}

TEST_F(KynDNSMgrTest, EveryAccessPointHasItsOwnAnswers) {
  auto dns = KynDNSMgr::sharedInstance();
  dns->getIPbyDNS("svc.example", 4, std::string("aa:bb"));
  settle();
  EXPECT_EQ(dns->getIPbyDNS("svc.example", 4, std::string("aa:bb")), "1.2.3.4");
  EXPECT_TRUE(dns->dnsIPDict().count("4_aa:bb_svc.example"));
  // The bssid is part of the key, so cc:dd is a new question and causes the second lookup.
  EXPECT_EQ(dns->getIPbyDNS("svc.example", 4, std::string("cc:dd")), std::nullopt);
  settle();
  EXPECT_EQ(lookups.load(), 2);
  EXPECT_EQ(reported().back().detail, "apn:4, bssid:cc:dd, domain:svc.example");
}

TEST_F(KynDNSMgrTest, ANetworkChangeDropsWifiWithoutBssidAndUnansweredQuestions) {
  auto dns = KynDNSMgr::sharedInstance();
  // Of these four entries, apnChange keeps the apn 1 one and the apn 4 one with a bssid; it drops
  // the apn 4 one without a bssid and the one that is not an address.
  dns->update("1.1.1.1", "svc.example", 1, std::nullopt);
  dns->update("4.4.4.4", "svc.example", 4, std::string("aa:bb"));
  dns->update("4.4.4.5", "svc.example", 4, std::nullopt);
  dns->update("not an address", "other.example", 2, std::nullopt);
  kyntest::useNoNetwork();
  EXPECT_EQ(dns->getIPbyDNS("late.example", 2, std::nullopt), std::nullopt);
  // With no network the question is neither answered nor recorded.
  EXPECT_FALSE(dns->dnsIPDict().count("2_nil_late.example")) << "nothing is asked without network";
  kyntest::useCarrier(2);
  // With a carrier the question is recorded with an empty answer, and apnChange then drops it as
  // unanswered.
  EXPECT_EQ(dns->getIPbyDNS("late.example", 2, std::nullopt), std::nullopt);
  dns->apnChange();
  EXPECT_EQ(dns->dnsIPDict(),
            (std::map<std::string, std::string>{{"1_nil_svc.example", "1.1.1.1"}, {"4_aa:bb_svc.example", "4.4.4.4"}}));
  EXPECT_TRUE(dns->isResolvedAddressOf("svc.example", "4.4.4.4"));
  // The domain must match whole: "vc.example" is not taken as matching "svc.example".
  EXPECT_FALSE(dns->isResolvedAddressOf("vc.example", "4.4.4.4"));
  dns->reset();
  EXPECT_TRUE(dns->dnsIPDict().empty());
  // Lets the resolution started for late.example finish before the next test.
  settle();
}

TEST_F(KynDNSMgrTest, AFailedNameIsResolvedAgainAfterTheRetryDelay) {
  // A manual clock lets the test step exactly to the retry delay.
  platform::ManualClockScope clock;
  auto dns = KynDNSMgr::sharedInstance();
  // A name with no answer and a name with an IPv6 answer both count as failures.
  for (const std::string name : {"none.example", "six.example"}) {
    SCOPED_TRACE(name);
    const int before = lookups.load();
    EXPECT_EQ(dns->getIPbyDNS(name, 3, std::nullopt), std::nullopt);
    settle();
    EXPECT_EQ(reported().back().ret, -606);
    EXPECT_EQ(dns->dnsIPDict().at("3_nil_" + name), "") << "the failure is kept for a while";
    // One second short of the delay, the failure is still served without a lookup; at the full
    // delay a second lookup happens. If kRetryDelay were 60, the lookup would come at 60 s and not
    // at 59 s.
    clock->advanceSeconds(KynDNSMgr::kRetryDelay - 1);
    EXPECT_EQ(dns->getIPbyDNS(name, 3, std::nullopt), std::nullopt);
    settle();
    EXPECT_EQ(lookups.load(), before + 1);
    clock->advanceSeconds(1);
    EXPECT_EQ(dns->getIPbyDNS(name, 3, std::nullopt), std::nullopt);
    settle();
    EXPECT_EQ(lookups.load(), before + 2) << "asked again on the same network";
  }
}

TEST_F(KynDNSMgrTest, AResolutionWhoseLoopIsGoneStillFinishes) {
  auto queue = platform::OperationQueue::create("test");
  auto request = std::make_shared<KynDNSRequest>("svc.example");
  std::atomic<bool> delivered{false};
  {
    // The loop dies at the end of this block, so the request's weak reference expires before it
    // runs.
    auto loop = std::make_shared<platform::RunLoop>();
    request->setCallBackThread(loop);
    request->setCompletion([&](const std::shared_ptr<KynDNSRequest>&) { delivered = true; });
  }
  queue->addOperation(request);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(request->isFinished());
  EXPECT_FALSE(delivered.load());
  // The resolution still completes and sets ip_, even though the completion never ran.
  EXPECT_EQ(request->ip(), "1.2.3.4");
}

// ---- questions asked on the request thread, which is replaced while their answers are on the way ----

bool cachedAs(const std::string& key, const std::string& ip) {
  // A copy of the dictionary, taken at the moment of the call.
  auto dict = KynDNSMgr::sharedInstance()->dnsIPDict();
  auto found = dict.find(key);
  return found != dict.end() && found->second == ip;
}

TEST_F(KynDNSMgrTest, AResolutionUnderWayAtAHandOverIsCachedByTheSuccessor) {
  // The flag is shared-owned because the resolver stays installed, and may be called, after this
  // test's locals are gone.
  auto resolving = std::make_shared<std::atomic<bool>>(false);
  platform::testing::Gate answer;
  // The resolver blocks until the gate opens, so the thread hand-over happens while the lookup is
  // in progress.
  KynDNSRequest::setResolver([resolving, wait = answer.waiter()](const std::string&) -> std::optional<std::string> {
    *resolving = true;
    wait();
    return std::string("1.2.3.4");
  });
  Request::performOnRequestThread([] { KynDNSMgr::sharedInstance()->getIPbyDNS("svc.example", 1, std::nullopt); });
  ASSERT_TRUE(kyntest::pumpMainUntil([&] { return resolving->load(); }));
  ASSERT_TRUE(kyntest::handOverRequestThread());
  // The answer arrives only after the request thread has been replaced, so it has to be cached
  // through the successor's loop.
  answer.open();
  EXPECT_TRUE(kyntest::pumpMainUntil([] { return cachedAs("1_nil_svc.example", "1.2.3.4"); }));
}

TEST_F(KynDNSMgrTest, AnAnswerLeftOnTheGivenUpLoopIsTakenByTheSuccessor) {
  // Kept so the test can wait on the thread that is about to be given up.
  const auto given = Request::threadForRequest();
  platform::testing::Gate stuck;
  // The answer comes while the request thread is inside this task, which then ends the thread.
  Request::performOnRequestThread([wait = stuck.waiter()] {
    KynDNSMgr::sharedInstance()->getIPbyDNS("svc.example", 1, std::nullopt);
    wait();
    throw std::runtime_error("request thread given up");
  });
  // A pending task on the given-up loop is the hand-back waiting there.
  ASSERT_TRUE(kyntest::pumpMainUntil([&] { return given->pendingTasks() > 0; }));
  stuck.open();
  ASSERT_TRUE(kyntest::successorHasTakenOver(given));
  EXPECT_TRUE(kyntest::pumpMainUntil([] { return cachedAs("1_nil_svc.example", "1.2.3.4"); }));
  // The successor takes the existing answer instead of asking again.
  EXPECT_EQ(lookups.load(), 1);
}

}  // namespace

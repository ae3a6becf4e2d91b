// The session manager's decisions after a failed session (next address, stop, the no-route wait
// on the manual clock) and redirects, which are followed only to addresses of our own lists.
#include <gtest/gtest.h>

#include <mutex>

#include "devserver/upload/UploadDevServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/TestSupport.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Session/UploadSessionMgr.h"
#include "upload/tests/UploadLoopbackConfig.h"

using platform::Reachability;

namespace {

// Records what the manager reports: whether an address model was found, whether each successful
// session was a redirect, and failure codes (-100 when none is given).
class SessionMgrTestDelegate : public UpSessionMgrDelegate {
 public:
  void sessionMgrNotifyIpFind(UploadSessionMgr&, UploadSession*, bool hasModel, const std::string&) override {
    ipFinds.push_back(hasModel);
  }
  void sessionMgrNotifySuccess(UploadSessionMgr&, UploadSession* session, const std::string&) override {
    successes.push_back(session ? session->isRedirect() : false);
  }
  void sessionMgrNotifyFail(UploadSessionMgr&, UploadSession*, std::optional<int32_t> ret, const std::string&,
                            const std::string&) override {
    fails.push_back(ret.value_or(-100));
  }
  void sessionMgrNotifyData(UploadSessionMgr&, UploadSession*, const platform::Data&) override {}
  void sessionMgrNotifySendResultState(UploadSessionMgr&, UploadSession*, int32_t, int64_t, const std::string&) override {}
  void sessionMgrNotifyProgress(UploadSessionMgr&, UploadSession*, int64_t, int64_t) override {}
  void sessionMgrNotifyApnChanged(UploadSessionMgr&, UploadSession*, int32_t state, int32_t) override {
    apnStates.push_back(state);
  }
  std::vector<bool> ipFinds;
  std::vector<bool> successes;
  std::vector<int32_t> fails;
  std::vector<int32_t> apnStates;
};

// Each test runs against a loopback dev server, with the upload config pointed at its port. Log
// lines are gathered under a mutex that logged() also takes.
class UploadSessionMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    uploadtest::useLoopbackUploadPorts({server.port()});
    KSUploadConfigManager::setLogDelegate(
        [this](int, const std::string& line) {
          std::lock_guard<std::mutex> guard(logMutex);
          lines.push_back(line);
        },
        3);
    mgr.setDelegate(&delegate);
  }
  // The delegate is detached before clear(), so callbacks raised while sessions are torn down do
  // not reach the recorder. Logging is unhooked before the server stops.
  void TearDown() override {
    mgr.setDelegate(nullptr);
    mgr.clear();
    KSUploadConfigManager::setLogDelegate(nullptr, 0);
    server.stop();
  }
  // Pumps the main run loop in 5 ms slices for up to 10 s of real time, returning as soon as the
  // condition holds, and re-checks it once after the deadline.
  bool wait(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (platform::RunLoop::main()->runUntil(condition, std::chrono::milliseconds(5))) return true;
    }
    return condition();
  }
  bool logged(const std::string& text) {
    std::lock_guard<std::mutex> guard(logMutex);
    for (const auto& l : lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Reports a failed attempt of a session that is not one of the manager's.
  void failWith(int32_t result) {
    KSUpIpInfo model;
    model.ip = "127.0.0.1";
    model.port = 1;
    // Port 1 is arbitrary. The manager only sees the result reported for this session.
    auto session = UploadSession::create(model, &mgr, {});
    mgr.upSessionResult(*session, result, std::nullopt, "failed");
  }

  UploadDevServer server;
  SessionMgrTestDelegate delegate;
  UploadSessionMgr mgr;
  std::mutex logMutex;
  std::vector<std::string> lines;
};

}  // namespace

// Whether a failure moves to the next address depends on the result and the network. Reset and
// connect timeout go on over WiFi. With no network, connect timeout, socket error and
// host-unreachable stop, while handshake timeout still moves on. Host-unreachable is instead
// delayed (next test).
TEST_F(UploadSessionMgrTest, NextAddressOrStopByResultAndNetwork) {
  struct Case {
    int32_t result;
    Reachability::Status network;
    bool next;
  };
  const std::vector<Case> cases = {
      {kUpResultSocketReset, Reachability::Status::ReachableViaWiFi, true},
      {kUpResultConnectTimeout, Reachability::Status::ReachableViaWiFi, true},
      {kUpResultConnectTimeout, Reachability::Status::NotReachable, false},
      {kUpResultSocketError, Reachability::Status::NotReachable, false},
      {kUpResultHandshakeTimeout, Reachability::Status::NotReachable, true},
      {kUpResultHostNotReach, Reachability::Status::NotReachable, false},
  };
  for (const auto& c : cases) {
    Reachability::setNetworkStatus(c.network);
    delegate.ipFinds.clear();
    failWith(c.result);
    EXPECT_EQ(!delegate.ipFinds.empty(), c.next) << c.result;
    // clear() resets the manager so each case starts from no sessions.
    mgr.clear();
  }
}

// With a 9-second no-route wait on the manual clock, nothing happens at 8.9 s and the next address
// is tried at 9.0 s. That attempt then hand-shakes with the dev server in real time.
TEST_F(UploadSessionMgrTest, NoRouteWaitsNineSecondsOnTheClockThenTriesTheNextAddress) {
  KSUploadConfigManager::sharedInstance().appConfig().photoUploadCfg->noRouteToHostTimeoutSeconds = 9;
  platform::ManualClockScope clock;
  failWith(kUpResultHostNotReach);
  EXPECT_TRUE(mgr.isWaiting());
  EXPECT_TRUE(delegate.ipFinds.empty());
  clock->advanceSeconds(8.9);
  // drain() runs the timers that the clock advance made due.
  platform::RunLoop::main()->drain();
  EXPECT_TRUE(delegate.ipFinds.empty());
  clock->advanceSeconds(0.1);
  platform::RunLoop::main()->drain();
  ASSERT_EQ(delegate.ipFinds.size(), 1u);
  EXPECT_TRUE(delegate.ipFinds[0]);
  ASSERT_TRUE(wait([&] { return !delegate.successes.empty(); }));
}

TEST_F(UploadSessionMgrTest, RedirectFollowedOnlyToAnAllowedAddress) {
  struct Case {
    uint32_t ipv4;
    bool followed;
  };
  for (const Case& c : {Case{0xCB007109u /* 203.0.113.9 */, false}, Case{0x7F000001u /* 127.0.0.1 */, true}}) {
    // Each redirect entry gives an address, the dev server's port and 0.
    server.setRedirect({{c.ipv4, static_cast<uint16_t>(server.port()), 0}});
    delegate.successes.clear();
    lines.clear();
    mgr.start();
    const size_t want = c.followed ? 2 : 1;
    ASSERT_TRUE(wait([&] { return delegate.successes.size() >= want; })) << c.ipv4;
    EXPECT_EQ(logged("redirect refused"), !c.followed);
    if (c.followed) {
      EXPECT_TRUE(delegate.successes[1]);  // the redirect session hand-shook
      // The status is refreshed before currentSession is read.
      mgr.updateSessionStatus();
      ASSERT_TRUE(mgr.currentSession());
      EXPECT_TRUE(mgr.currentSession()->isRedirect());
    }
    mgr.clear();
  }
}

// Whether the first session is dropped by clear() or by moving to the next address, it must be
// freed once the run loop drains. The expired weak_ptr shows the manager keeps no reference to it.
TEST_F(UploadSessionMgrTest, CancelledSessionsAreReleasedNotKeptUntilTeardown) {
  for (bool byClear : {true, false}) {
    delegate.successes.clear();
    mgr.start();
    ASSERT_TRUE(wait([&] { return !delegate.successes.empty(); })) << byClear;
    ASSERT_FALSE(mgr.sessions().empty());
    std::weak_ptr<UploadSession> first = mgr.sessions().front();
    if (byClear) {
      mgr.clear();
    } else {
      // Dropped for the next address (the request's reconnect); a new session hand-shakes.
      mgr.runNextSessionExternal();
      ASSERT_TRUE(wait([&] { return delegate.successes.size() >= 2; }));
    }
    // Lets any release deferred to the run loop happen before the check.
    platform::RunLoop::main()->drain();
    EXPECT_TRUE(first.expired()) << byClear;
    mgr.clear();
  }
}

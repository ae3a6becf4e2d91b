// Between the moment the facade takes a success (its tickets in memory, its stores asked of the
// writer) and the moment it tells the delegate (once those stores are on disk), the app may still
// call in: a reset, another request, a clearing, the facade let go. The writer is held from the
// moment the server issues the tickets, so the window lasts as long as the test wants. Whatever is
// called in it, the delegate hears each request once at most, never a success after its request
// was given up, and the facade is usable afterwards. A clearing of what the success stored in the
// window gives the success up, as a reset does.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/Clock.h"
#include "platform/testing/Gate.h"

namespace {

using namespace facadetest;
using platform::Data;
using platform::Value;

const std::string kWindowAccount = std::to_string(OrvoLoginServer::kTestUin);
const Value kWindowPassword = Value(OrvoLoginServer::kTestPassword);

// Holds the stores' writer from the moment the server issues tickets, once.
class WriterHeldAtIssue {
 public:
  explicit WriterHeldAtIssue(OrvoLoginServer& server) : server_(server) {
    server.setTicketsIssuedHandler([this](const OrvoLoginServer::IssuedTickets& t) {
      std::lock_guard lock(mutex_);
      if (armed_) {
        armed_ = false;
        OrvoStoreWriter::shared().run("test: hold", gate_.waiter());
      }
      st_ = t.st;
    });
  }
  ~WriterHeldAtIssue() {
    gate_.open();
    server_.setTicketsIssuedHandler(nullptr);
  }
  Data issuedSt() {
    std::lock_guard lock(mutex_);
    return st_;
  }
  void release() { gate_.open(); }

 private:
  OrvoLoginServer& server_;
  platform::testing::Gate gate_;
  std::mutex mutex_;
  bool armed_ = true;
  Data st_;
};

// The ST of the account the SDK holds in memory for the app.
Data stInMemory(const std::string& account) {
  auto info = orvo_platform_info_shared();
  if (!info) return {};
  auto it = info->sigDictionary().find(account);
  if (it == info->sigDictionary().end() || !it->second) return {};
  auto st = it->second->sigByAppid(kAppid, "ST");
  return st ? st->sig() : Data();
}

// Runs the main loop until the facade has taken the issued tickets (in memory), the writer held.
bool answerTaken(WriterHeldAtIssue& held) {
  return pumpUntil([&] {
    const Data st = held.issuedSt();
    return !st.empty() && stInMemory(kWindowAccount) == st;
  });
}

// The main loop turns a while, the writer free: whatever is to be told is told.
void settle() {
  OrvoStoreWriter::shared().waitForWrites();
  pumpUntil([] { return false; }, 300ms);
}

std::vector<std::string> names(const std::vector<Report>& reports) {
  std::vector<std::string> out;
  for (const auto& r : reports) out.push_back(r.name);
  return out;
}

class FacadeTellingWindow : public ::testing::Test {
 public:
  void SetUp() override {
    sdk = OrvoSdk::initWithBasicInfo("1.0.0.0", 1, delegate);
    ASSERT_TRUE(waitForPing(*sdk));
  }
  int32_t startLogin() { return sdk->loginWithPasswd(kWindowAccount, kAppid, kWindowPassword, kBitmap, 1); }

  Servers servers;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<OrvoSdk> sdk;
};

// Each call in the window, and what the delegate hears of the login then: the login's success
// once, or nothing when the app gave the login up; the next login is told once.
TEST_F(FacadeTellingWindow, CallsInTheWindowLeaveOneTellingAtMost) {
  struct Case {
    const char* name;
    std::function<void(FacadeTellingWindow&)> inWindow;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"nothing", [](FacadeTellingWindow&) {}, {"success"}},
      {"reset", [](FacadeTellingWindow& t) { t.sdk->resetLoginProcess(); }, {}},
      {"another login (busy)",
       [](FacadeTellingWindow& t) { EXPECT_EQ(t.startLogin(), OrvoSdk::kResultBusy); },
       {"success"}},
      {"an exchange (busy)",
       [](FacadeTellingWindow& t) {
         EXPECT_EQ(t.sdk->loginByExchangeSig(kWindowAccount, 0, kAppid, kBitmap), OrvoSdk::kResultBusy);
       },
       {"success"}},
      {"let go", [](FacadeTellingWindow& t) { t.sdk.reset(); }, {}},
      // A clearing of what the success stored gives it up: never told of a login the disk no longer
      // holds (the clearing waits for the held writer at most its bound).
      {"clearing the account", [](FacadeTellingWindow& t) { t.sdk->clearUserLoginData(kWindowAccount); }, {}},
      {"clearing the ksid", [](FacadeTellingWindow& t) { t.sdk->clearKsid(); }, {}},
      {"clearing another account", [](FacadeTellingWindow& t) { t.sdk->clearUserLoginData("10009"); }, {"success"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!sdk) SetUp();
    delegate->reports.clear();
    {
      WriterHeldAtIssue held(servers.login());
      ASSERT_EQ(startLogin(), 0);
      ASSERT_TRUE(answerTaken(held));
      pumpUntil([] { return false; }, 50ms);
      EXPECT_TRUE(delegate->reports.empty()) << "told before its stores were written";
      c.inWindow(*this);
      held.release();
      settle();
    }
    EXPECT_EQ(names(delegate->reports), c.told);
    if (!sdk) continue;
    EXPECT_EQ(sdk->userLoginProcess()->iLoginState(), 0);
    delegate->reports.clear();
    ASSERT_EQ(startLogin(), 0);
    ASSERT_TRUE(delegate->waitFor(1));
    settle();
    EXPECT_EQ(names(delegate->reports), std::vector<std::string>{"success"});
  }
}

// A disk that hangs holds the telling back at most kTellWait (on the platform clock), then the
// success is told all the same, once.
TEST_F(FacadeTellingWindow, AHangingDiskHoldsTheTellingBackAtMostItsBound) {
  platform::ManualClockScope clock;
  WriterHeldAtIssue held(servers.login());
  ASSERT_EQ(startLogin(), 0);
  ASSERT_TRUE(answerTaken(held));
  clock->advance(OrvoSdk::kTellWait - 1ms);
  pumpUntil([] { return false; }, 50ms);
  EXPECT_TRUE(delegate->reports.empty());
  clock->advance(1ms);
  EXPECT_TRUE(delegate->waitFor(1));
  held.release();
  settle();
  EXPECT_EQ(names(delegate->reports), std::vector<std::string>{"success"});
  EXPECT_EQ(sdk->userLoginProcess()->iLoginState(), 0);
}

}  // namespace

namespace {

class FacadeTellingWindowV2 : public ::testing::Test {
 public:
  void SetUp() override {
    sdk = OrvoSdk_v2::initWithBasicInfo_v2("1.0.0.0");
    ASSERT_TRUE(waitForPing(*sdk));
  }
  int32_t startLogin() {
    return sdk->getUserSigAndBasicInfoByLogin_v2(kWindowAccount, kAppid, kBitmap, kWindowPassword, 1, delegate);
  }
  Servers servers;
  std::shared_ptr<RecordingDelegate2> delegate = std::make_shared<RecordingDelegate2>();
  std::shared_ptr<OrvoSdk_v2> sdk;
};

// The same for the second facade, whose own busy mark lasts until the telling.
TEST_F(FacadeTellingWindowV2, CallsInTheWindowLeaveOneTellingAtMost) {
  struct Case {
    const char* name;
    std::function<void(FacadeTellingWindowV2&)> inWindow;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"nothing", [](FacadeTellingWindowV2&) {}, {"success"}},
      {"reset", [](FacadeTellingWindowV2& t) { t.sdk->resetLoginProcess_v2(); }, {}},
      {"a request from memory (busy)",
       [](FacadeTellingWindowV2& t) {
         EXPECT_EQ(t.sdk->getUserSigAndBasicInfo_v2(kWindowAccount, kAppid, kBitmap, 0, 64, t.delegate),
                   OrvoSdk::kResultBusy);
       },
       {"success"}},
      {"let go", [](FacadeTellingWindowV2& t) { t.sdk.reset(); }, {}},
      {"clearing the account", [](FacadeTellingWindowV2& t) { t.sdk->clearUserLoginData_v2(kWindowAccount); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!sdk) SetUp();
    delegate->reports.clear();
    {
      WriterHeldAtIssue held(servers.login());
      ASSERT_EQ(startLogin(), 0);
      ASSERT_TRUE(answerTaken(held));
      pumpUntil([] { return false; }, 50ms);
      EXPECT_TRUE(delegate->reports.empty()) << "told before its stores were written";
      c.inWindow(*this);
      held.release();
      settle();
    }
    std::vector<std::string> told;
    for (const auto& r : delegate->reports) told.push_back(r.name);
    EXPECT_EQ(told, c.told);
    if (!sdk) continue;
    EXPECT_FALSE(sdk->isInProcoess_v2());
    delegate->reports.clear();
    ASSERT_EQ(startLogin(), 0);
    ASSERT_TRUE(delegate->waitFor(1));
    settle();
    ASSERT_EQ(delegate->reports.size(), 1u);
    EXPECT_EQ(delegate->reports[0].name, "success");
  }
}

}  // namespace

// The login bridge between taking B2 (stored in the cache table, the result set) and telling the
// app (once the table is on disk): what the app hears when it logs out, resets, logs in again or
// asks for a ticket in that window. The stores' writer is held from the server's "kyn.login".

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "KynSDK/LoginMgr/tests/LoginMgrTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/testing/Gate.h"

namespace {

using namespace logintest;

class LoginMgrTellingWindow : public LoginFixture {
 public:
  using LoginFixture::mgr;
  using LoginFixture::startLogin;
};

// Each call in the window and what the app hears of the login: nothing once it logged out or
// reset, the newer login's success once when it logged in again, the success once otherwise.
TEST_F(LoginMgrTellingWindow, CallsInTheWindowLeaveOneTellingAtMost) {
  struct Case {
    const char* name;
    std::function<void(LoginMgrTellingWindow&)> inWindow;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"nothing", [](LoginMgrTellingWindow&) {}, {"succeed"}},
      {"logout", [](LoginMgrTellingWindow& t) { t.mgr->logout(); }, {}},
      {"reset", [](LoginMgrTellingWindow& t) { t.mgr->resetLogin(); }, {}},
      {"login again", [](LoginMgrTellingWindow& t) { EXPECT_EQ(t.startLogin(true), 0); }, {"succeed"}},
      {"a ticket asked (a conflict, refused quietly)",
       [](LoginMgrTellingWindow& t) { EXPECT_EQ(t.mgr->getOrvoSig(kUinText, 0x230C0, "test"), 0); },
       {"succeed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::Gate gate;
    std::atomic<bool> held{false};
    std::atomic<bool> armed{true};
    server->setHandler("kyn.login", [&](const KynDevRequest& request) {
      if (armed.exchange(false)) {
        OrvoStoreWriter::shared().run("test: hold", gate.waiter());
        held = true;
      }
      return server->builtInReply(request);
    });
    delegate->events.clear();
    ASSERT_EQ(startLogin(true), 0);
    ASSERT_TRUE(pump([&] { return held && mgr->loginRes() == 1; }, 20s));
    EXPECT_TRUE(delegate->events.empty());
    c.inWindow(*this);
    gate.open();
    OrvoStoreWriter::shared().waitForWrites();
    // Until what is to be told was told (a new login's success takes its own round trips), then a
    // few turns more for anything told too many times.
    pump([&] { return delegate->events.size() >= c.told.size(); }, 20s);
    OrvoStoreWriter::shared().waitForWrites();
    pump([] { return false; }, 200ms);
    EXPECT_EQ(delegate->names(), c.told);
    // A login the app was never told of is not left stored as logged in.
    if (c.told.empty()) {
      EXPECT_NE(mgr->loginRes(), 1);
    }
    server->setHandler("kyn.login", nullptr);
    mgr->resetLogin();
    pump([] { return false; }, 200ms);
  }
}

}  // namespace

#pragma once
// Support of the login bridge's tests: the account SDK's login server and the long-connection
// server on loopback (the long-connection server accepts every ST ticket the login server issues),
// the request layer in place, and a login delegate that records what it hears.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/LoginMgr/KynLoginDelegate.h"
#include "KynSDK/LoginMgr/LoginMgr.h"
#include "KynSDK/LoginMgr/LoginUserInfo.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/RequestMgr/RequestLayer.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"

namespace logintest {

using namespace std::chrono_literals;

constexpr uint32_t kUin = OrvoLoginServer::kTestUin;
const std::string kUinText = std::to_string(kUin);
const std::string kPassword = OrvoLoginServer::kTestPassword;

struct LoginEvent {
  std::string name;  // "succeed", "failed", "picture"
  std::optional<platform::Value> dict;
  std::optional<std::string> account;
  std::shared_ptr<LoginUserInfo> info;
  platform::Data picture;

  int64_t sdkcode() const { return dict ? (*dict)["sdkcode"].int64Value() : 0; }
  int64_t bizcode() const { return dict ? (*dict)["bizcode"].int64Value() : 0; }
};

class RecordingLoginDelegate : public KynLoginDelegate {
 public:
  bool loginSucceed(const platform::Value& dict, const std::shared_ptr<LoginUserInfo>& info) override {
    events.push_back({"succeed", dict, std::nullopt, info, {}});
    return true;
  }
  bool loginFailed(const std::optional<platform::Value>& dict, const std::optional<std::string>& account) override {
    events.push_back({"failed", dict, account, nullptr, {}});
    return true;
  }
  bool needVerifyCode(const platform::Data& picture) override {
    events.push_back({"picture", std::nullopt, std::nullopt, nullptr, picture});
    return true;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
  }
  std::vector<LoginEvent> events;
};

// Both servers, the request layer and the bridge (made after the servers, so the account SDK
// talks to the login server).
class LoginFixture : public kyntest::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    orvo = std::make_unique<facadetest::Servers>();
    orvo->login().setTicketsIssuedHandler([accounts = server->sharedAccounts()](const auto& issued) {
      accounts->addST(issued.st, issued.stKey, issued.uin);
    });
    RequestLayer::install();
    mgr = LoginMgr::sharedInstance();
    ASSERT_TRUE(facadetest::waitForPing(*mgr->getOrvoSdk()));
    delegate = std::make_shared<RecordingLoginDelegate>();
  }
  void TearDown() override {
    LoginMgr::resetForTesting();
    mgr.reset();
    Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
    Request::resetForTesting();
    RequestMgr::resetForTesting();
    orvo.reset();
    SessionFixture::TearDown();
  }

  // Starts a password login of the test account (plain password, remembered, auto login).
  int32_t startLogin(bool force = false) {
    return mgr->login(kUinText, platform::Value(kPassword), false, true, true, force, delegate);
  }
  bool waitForEvents(size_t count, std::chrono::milliseconds limit = 20s) {
    return pump([&] { return delegate->events.size() >= count; }, limit);
  }
  // A password login through to the stored B2 ticket.
  void loginFully() {
    ASSERT_EQ(startLogin(), 0);
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(delegate->events.back().name, "succeed");
    delegate->events.clear();
  }
  size_t loginRequests(uint16_t subCommand) const {
    size_t n = 0;
    for (const auto& r : orvo->login().requests())
      if (r.head.wCommand == OrvoLoginServer::kCmdLogin && r.subCommand == subCommand) ++n;
    return n;
  }

  std::unique_ptr<facadetest::Servers> orvo;
  std::shared_ptr<LoginMgr> mgr;
  std::shared_ptr<RecordingLoginDelegate> delegate;
};

}  // namespace logintest

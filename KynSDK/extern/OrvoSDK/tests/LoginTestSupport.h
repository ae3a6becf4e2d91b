#pragma once
// Support for the tests of the login protocol engine, the adapter and the transfer channel: a
// login server of the devserver that the SDK's server lists point at, a delegate that records
// what the engine reports, and a small stand-in for the login facade (what it files before a
// login and how it turns the reply's tickets into the ticket dictionary).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkFacade.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/tests/LoopbackLoginSettings.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoProtocol.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoSelfCallBackProcotol.h"
#include "KynSDK/extern/OrvoSDK/Protocol/ProcessCallback.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemUserAppidSig.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "platform/foundation/RunLoop.h"

namespace orvotest {

using namespace std::chrono_literals;

constexpr uint32_t kAppid = 16;
constexpr auto kPatience = 20s;  // real time allowed for loopback traffic

// Runs the main loop until the condition holds (real-time limit). Polls, since the condition
// may turn on a server thread without waking the loop.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
  auto loop = platform::RunLoop::main();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    loop->runOnce(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs the main loop until the login server has recorded `count` requests.
inline bool waitForServer(const OrvoLoginServer& server, size_t count) {
  return pumpUntil([&] { return server.requestCount() >= count; });
}

// A login server on loopback, with every server list of the SDK pointing at it: binary rows and
// the fixed host at its TCP port, the HTTP entry and the transfer channel's port at its fronts.
// Set up before the SDK's shared platform information is first taken.
class LoginServerScope {
 public:
  explicit LoginServerScope(uint16_t timeout = 10) : server_(std::make_shared<OrvoLoginServer>()) {
    server_->start();
    pointSettingsAtLoginServer(server_->port(), server_->httpPort(), timeout);
  }
  ~LoginServerScope() { server_->stop(); }
  OrvoLoginServer& operator*() { return *server_; }
  OrvoLoginServer* operator->() { return server_.get(); }
  const std::shared_ptr<OrvoLoginServer>& server() const { return server_; }

 private:
  std::shared_ptr<OrvoLoginServer> server_;
};

// One call the engine made on its delegate.
struct EngineCall {
  std::string name;  // "success", "failed", "error", "picture", "challenge", "sms"
  int32_t result = 0;
  std::shared_ptr<OrvoErrInfo> errInfo;
};

class RecordingDelegate : public OrvoSelfCallBackProcotol, public ProcessCallback {
 public:
  void caculateChallenge() override { add({"challenge", 0, nullptr}); }
  void protocolLoginSuccessSig(const platform::Value&, const platform::Value&, const platform::Value&) override {
    add({"success", 0, nullptr});
  }
  void protocolLoginFailed(int32_t result, const std::shared_ptr<OrvoErrInfo>& info) override {
    add({"failed", result, info});
  }
  void protocolLoginError(int32_t result, const std::shared_ptr<OrvoErrInfo>& info) override {
    add({"error", result, info});
  }
  void protocolShowPicture(const platform::Value&) override { add({"picture", 0, nullptr}); }
  void protocolInputSmsCode(uint32_t, uint32_t, const std::optional<std::string>&) override {
    add({"sms", 0, nullptr});
  }
  void networkInfo(const OrvoNetStepInfo& info) override { steps.push_back(info); }

  bool waitForCalls(size_t count) {
    return pumpUntil([&] { return calls.size() >= count; });
  }
  const EngineCall& last() const { return calls.back(); }

  std::vector<EngineCall> calls;
  std::vector<OrvoNetStepInfo> steps;
  // Runs after each call is recorded (a facade calling back into the engine).
  std::function<void(const EngineCall&)> onCall;

 private:
  void add(EngineCall call) {
    calls.push_back(call);
    if (onCall) onCall(calls.back());
  }
};

// What the login facade does around the engine, as far as these tests need it.
class TestLoginFacade : public OrvoSdkFacade {
 public:
  static constexpr uint32_t kAppVersion = 0x01020003;  // "1.2.0.3"

  TestLoginFacade() {
    held = orvo_platform_info_acquire();
    delegate = std::make_shared<RecordingDelegate>();
    engine = OrvoProtocol::initWithClientVer(8001, kAppVersion, 1, delegate);
    fileStartupTlvs();
  }
  ~TestLoginFacade() override {
    engine.reset();
    orvo_platform_info_release(held);
  }

  // The basic TLVs 0x100, 0x142, 0x147 and 0x107 of the facade's creation, then the login's app.
  void fileStartupTlvs(uint32_t appid = kAppid);
  // A password login as the facade runs it: name TLV for a name account, the ticket bitmap, the
  // TGTGT ticket, then the request. Answers the engine's answer.
  int32_t loginWithPasswd(const std::string& account, const std::string& password, uint32_t uin);
  // The tickets of the last successful login, filed like the facade does (ST, TGT, D2 with keys).
  void takeTickets(uint32_t uin);

  // OrvoSdkFacade
  std::shared_ptr<OrvoUserInfo> getBasicUserInfo(const std::string& account) const override;
  MemUserAppidSig::SigDictionary sdkSigDictionary() const override { return sigs; }
  bool isNameAccount(const std::string& account) const override;
  platform::Value sdkNameDictionary() const override { return names; }
  uint32_t serverTime() const override { return engine ? engine->serverTime() : 0; }
  uint32_t sdkPubNoForApp() const override { return kAppVersion; }
  uint32_t sdkClientTypeForApp() const override { return 1; }

  std::shared_ptr<RecordingDelegate> delegate;
  std::shared_ptr<OrvoProtocol> engine;
  std::shared_ptr<MemSig> tgtgt;
  MemUserAppidSig::SigDictionary sigs;
  platform::Value names = platform::Value::emptyDictionary();
  std::shared_ptr<OrvoPlatformInfo> held;
};

// The ticket of the result list under a tag for the app, as bytes (empty when missing).
platform::Data resultTicket(const OrvoProtocol& engine, uint16_t tag, uint32_t appid = kAppid);

// A TLV as the server sends it, from its kind's object.
platform::Data encodedTlv(const std::shared_ptr<OrvoTlv>& tlv);

}  // namespace orvotest

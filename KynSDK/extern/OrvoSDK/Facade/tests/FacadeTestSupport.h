#pragma once
// Support for the facade tests: the devserver's login and log services with every server list of
// the SDK pointing at them, delegates that record what the two facades report, and a way to run
// the main loop until something happened.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/tests/LoopbackLoginSettings.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoCallbackProtocol.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoCallbackProtocol_v2.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk_v2.h"
#include "devserver/OrvoLogServer.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"

namespace facadetest {

using namespace std::chrono_literals;

constexpr uint32_t kAppid = 549000910;
constexpr uint32_t kBitmap = 0x230C0;  // TGT, ST, SKEY, SIG64, VKEY
constexpr auto kPatience = 20s;        // real time allowed for loopback traffic

// Runs the main loop until the condition holds (real-time limit).
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
  return platform::RunLoop::main()->runUntil(done, limit);
}

// Runs the main loop until a condition that other threads change holds, looking every 10 ms.
inline bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    platform::RunLoop::main()->runOnce(std::chrono::milliseconds(10));
  }
  return true;
}

// The login server and the log service on loopback, set up before the SDK's shared platform
// information is first taken.
class Servers {
 public:
  Servers() : login_(std::make_shared<OrvoLoginServer>()), log_(std::make_shared<OrvoLogServer>()) {
    login_->start();
    log_->start();
    orvotest::pointSettingsAtLoginServer(login_->port(), login_->httpPort());
    OrvoSdkSettings::setLogServiceHost("127.0.0.1:" + std::to_string(log_->port()));
  }
  ~Servers() {
    log_->stop();
    login_->stop();
  }
  OrvoLoginServer& login() { return *login_; }
  OrvoLogServer& log() { return *log_; }
  // Lets the log service open uploads made under the tickets the login server issued.
  void shareTicketKey(const platform::Data& st) {
    if (auto key = login_->ticketKey(st)) log_->addTicketKey(st, *key);
  }

 private:
  std::shared_ptr<OrvoLoginServer> login_;
  std::shared_ptr<OrvoLogServer> log_;
};

// One report of the base facade to its delegate.
struct Report {
  std::string name;  // "success", "failed", "picture", "sms", "smsError"
  int32_t code = 0;
  OrvoCallbackProtocol::SigArray sigs;
  std::shared_ptr<OrvoUserInfo> info;
  std::optional<platform::Data> passwdSig;
  std::shared_ptr<OrvoErrInfo> errInfo;
  std::string text;
  platform::Data data;
  uint32_t holdTime = 0;
  uint32_t timeout = 0;
};

class RecordingDelegate : public OrvoCallbackProtocol {
 public:
  bool loginSuccessSig(const SigArray& sigs, const std::shared_ptr<OrvoUserInfo>& info,
                       const std::optional<platform::Data>& passwdSig) override {
    Report r;
    r.name = "success";
    r.sigs = sigs;
    r.info = info;
    r.passwdSig = passwdSig;
    return add(std::move(r));
  }
  bool loginFailedWithErrInfo(int32_t code, const std::shared_ptr<OrvoErrInfo>& errInfo) override {
    Report r;
    r.name = "failed";
    r.code = code;
    r.errInfo = errInfo;
    return add(std::move(r));
  }
  bool showPicture(const platform::Data& picture) override {
    Report r;
    r.name = "picture";
    r.data = picture;
    return add(std::move(r));
  }
  bool inputSmsCode(uint32_t holdTime, uint32_t timeout, const std::string& phoneNo) override {
    Report r;
    r.name = "sms";
    r.holdTime = holdTime;
    r.timeout = timeout;
    r.text = phoneNo;
    return add(std::move(r));
  }
  bool inputSmsCodeError(const std::string& msg) override {
    Report r;
    r.name = "smsError";
    r.text = msg;
    return add(std::move(r));
  }

  bool waitFor(size_t count) {
    return pumpUntil([&] { return reports.size() >= count; });
  }
  const Report& last() const { return reports.back(); }

  std::vector<Report> reports;
  // Runs after each report is recorded.
  std::function<void(const Report&)> onReport;

 private:
  bool add(Report r) {
    reports.push_back(std::move(r));
    if (onReport) onReport(reports.back());
    return true;
  }
};

// A delegate that answers only the older failure call.
class MessageOnlyDelegate : public OrvoCallbackProtocol {
 public:
  bool loginFailedWithMsg(int32_t code, const std::string& msg) override {
    codes.push_back(code);
    messages.push_back(msg);
    return true;
  }
  std::vector<int32_t> codes;
  std::vector<std::string> messages;
};

// One report of the second facade to its caller.
struct Report2 {
  std::string name;  // "password", "picture", "sms", "success", "failed", "smsError"
  int32_t code = 0;
  std::optional<std::string> account;
  OrvoCallbackProtocol_v2::SigArray sigs;
  std::shared_ptr<OrvoUserInfo> info;
  std::shared_ptr<OrvoErrInfo> errInfo;
  platform::Data data;
  uint32_t nextTime = 0;
  uint32_t timeout = 0;
  std::string text;
};

class RecordingDelegate2 : public OrvoCallbackProtocol_v2 {
 public:
  bool inputPassword_v2(OrvoSdk_v2&, const std::optional<std::string>& account) override {
    if (!answersPassword) return false;
    Report2 r;
    r.name = "password";
    r.account = account;
    return add(std::move(r));
  }
  bool showPicture_v2(OrvoSdk_v2&, const platform::Data& picData) override {
    Report2 r;
    r.name = "picture";
    r.data = picData;
    return add(std::move(r));
  }
  bool inputSmsCode_v2(OrvoSdk_v2&, uint32_t nextTime, uint32_t timeout, const std::string& phoneNo) override {
    Report2 r;
    r.name = "sms";
    r.nextTime = nextTime;
    r.timeout = timeout;
    r.text = phoneNo;
    return add(std::move(r));
  }
  bool loginSuccessSig_v2(OrvoSdk_v2&, const SigArray& sigs, const std::shared_ptr<OrvoUserInfo>& info) override {
    Report2 r;
    r.name = "success";
    r.sigs = sigs;
    r.info = info;
    return add(std::move(r));
  }
  bool loginFailed_v2WithErrInfo(OrvoSdk_v2&, int32_t rst, const std::shared_ptr<OrvoErrInfo>& errInfo) override {
    Report2 r;
    r.name = "failed";
    r.code = rst;
    r.errInfo = errInfo;
    return add(std::move(r));
  }
  bool inputSmsCodeError(const std::string& msg) override {
    Report2 r;
    r.name = "smsError";
    r.text = msg;
    return add(std::move(r));
  }

  bool waitFor(size_t count) {
    return pumpUntil([&] { return reports.size() >= count; });
  }
  const Report2& last() const { return reports.back(); }

  bool answersPassword = true;
  std::vector<Report2> reports;

 private:
  bool add(Report2 r) {
    reports.push_back(std::move(r));
    return true;
  }
};

// The body of the login process report's data (00 01, length, zlib stream of JSON); none when
// the data does not read as such.
std::optional<platform::Value> reportBody(const platform::Data& data);

// Waits until the facade's initial ping has ended (answered or failed).
inline bool waitForPing(const OrvoSdk& sdk) {
  return pumpUntil([&] { return sdk.userLoginProcess()->hasPingServer(); });
}

// The names of the tickets of an array, in order.
inline std::vector<std::string> namesOf(const OrvoCallbackProtocol::SigArray& sigs) {
  std::vector<std::string> names;
  for (const auto& sig : sigs) names.push_back(sig ? sig->sigName() : "(null)");
  return names;
}

}  // namespace facadetest

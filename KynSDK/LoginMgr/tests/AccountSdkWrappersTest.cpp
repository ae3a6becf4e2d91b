// The account SDK wrappers over the login bridge's facade: a QR-code login approved end to end
// under the service's app id, with the account SDK reporting to the app's delegate.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "KynSDK/LoginMgr/KynQRCodeSdk.h"
#include "KynSDK/LoginMgr/tests/LoginMgrTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceSettings.h"
#include "devserver/orvo/OrvoTranServices.h"

namespace {

using namespace logintest;

// Turns each QR delegate callback into one string in calls, in arrival order, so the test can
// check both order and values. An absent app text prints as "-".
class QRRecorder : public QRCodeDelegate {
 public:
  void qrCodeVerify_succ(uint32_t t, const Text& app) override {
    calls.push_back(fmt::format("verify_succ {} {}", t, app.value_or("-")));
  }
  void qrCodeVerify_failed(int32_t code, const Text&) override {
    calls.push_back(fmt::format("verify_failed {}", code));
  }
  void qrCodeConfirm_succ(uint32_t t, const Text& app) override {
    calls.push_back(fmt::format("confirm_succ {} {}", t, app.value_or("-")));
  }
  void qrCodeConfirm_failed(int32_t code, const Text&) override {
    calls.push_back(fmt::format("confirm_failed {}", code));
  }
  void qrCodeFailed(int32_t code, const Text&) override { calls.push_back(fmt::format("failed {}", code)); }
  std::vector<std::string> calls;
};

class AccountSdkWrappersTest : public LoginFixture {};

TEST_F(AccountSdkWrappersTest, QRCodeLoginIsVerifiedAndConfirmed) {
  // The QR service is installed on the devserver's login server before logging in, so it can
  // record every QR request it receives.
  auto services = OrvoTranServices::install(orvo->login());
  loginFully();
  auto recorder = std::make_shared<QRRecorder>();
  KynQRCodeSdk qr(recorder);
  const std::string code = std::string("http://") + OrvoServiceSettings::kDefaultQRCodeLoginHost +
                           "/login?f=549000910&k=QUJDREVGR0hJSktMTU5PUA";

  // A link on another host is refused with 2 and records no callback, since calls[0] below is the
  // verify success.
  EXPECT_EQ(qr.verifyQRCode("http://elsewhere.invalid/?k=QUJD", kUinText), 2);
  ASSERT_EQ(qr.verifyQRCode(code, kUinText), 0);
  // Verification answers asynchronously, so pump runs the loop until the recorder holds the first
  // call.
  ASSERT_TRUE(pump([&] { return recorder->calls.size() >= 1; }));
  EXPECT_EQ(recorder->calls[0],
            fmt::format("verify_succ {} {}", OrvoTranServices::kQRStTime, OrvoTranServices::kQRAppName));
  ASSERT_EQ(qr.confirmQRCode(code, std::nullopt), 0);
  ASSERT_TRUE(pump([&] { return recorder->calls.size() >= 2; }));
  EXPECT_EQ(recorder->calls[1].rfind("confirm_succ", 0), 0u);
  // The service saw exactly two QR requests, the verify and the confirm. The refused link sent
  // nothing.
  EXPECT_EQ(services->received(OrvoTranServices::kRoleQRCode).size(), 2u);
}

}  // namespace

// The first-generation registration facade end to end against the devserver: phone number with an
// SMS code, the picture step, the up-SMS query, and refusals and failures.

#include <fmt/format.h>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterSdk.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterState.h"
#include "KynSDK/extern/OrvoSDK/Services/tests/ServicesTestSupport.h"

namespace {

using namespace svctest;
using platform::Data;

// Runs the first-generation register facade against the devserver's scripted register service and
// checks which delegate callback each reply leads to. StepRecorder turns each delegate call into
// one line of text, with "-" for an absent text. The fixture's next() waits for one new line and
// returns it, so a test alternates a facade call with the callback that call should produce. A
// facade call returns 0 when it goes ahead. services->scriptResult picks the register role's
// reply, and step() reads the shared registration state to see which step the facade waits in. A
// return of 6 marks a call the current step refuses.
class StepRecorder : public OrvoRegisterStepDelegate {
 public:
  void regStep0_secc() override { add("check_secc"); }
  void regStep0_accountFailed(const Text& n) override { add("check_failed " + n.value_or("-")); }
  void regStep1_secc(const Text& info) override { add("step1_secc " + info.value_or("-")); }
  void regStep1_needPic(const platform::Data& picture) override {
    add("need_pic " + std::string(picture.begin(), picture.end()));
  }
  void regStep1_upSms(const Text& number, const Text& message) override {
    add(fmt::format("up_sms {} [{}]", number.value_or("-"), message.value_or("-")));
  }
  void regStep1_jumpUrl(const Text& url) override { add("jump " + url.value_or("-")); }
  void regStep1_notRecvUpSms(uint16_t a, uint16_t b) override { add(fmt::format("not_recv {} {}", a, b)); }
  void regStep1_nextResentTime(uint16_t a, uint16_t b) override { add(fmt::format("resend_time {} {}", a, b)); }
  void regStep2_secc() override { add("step2_secc"); }
  void regStep2_codeFailed(const Text&) override { add("step2_code_failed"); }
  void regStep3_secc(const std::string& account, const std::string& pwd) override {
    add(fmt::format("step3_secc {} {}", account, pwd));
  }
  void regStep3_pwdFailed(const Text&) override { add("step3_pwd_failed"); }
  void regFailed(int32_t code, const Text& msg) override { add(fmt::format("failed {} {}", code, msg.value_or("-"))); }
  // True once at least n calls are recorded; the wait itself is pumpUntil's, and its false result
  // is passed on.
  bool waitFor(size_t n) {
    return pumpUntil([&] { return calls.size() >= n; });
  }
  std::vector<std::string> calls;

 private:
  void add(std::string s) { calls.push_back(std::move(s)); }
};

class RegisterStepService : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // The recorder is handed in as the delegate, so every callback of the facade lands in
    // recorder->calls.
    sdk = OrvoRegisterSdk::initWithRegOrvoSdk(facade, 86, 2, kAppid, recorder);
  }
  void TearDown() override {
    // The register SDK is dropped before the base fixture's teardown, which drops the login facade
    // it was built on.
    sdk.reset();
    ServiceTest::TearDown();
  }
  // Asks for exactly one call beyond those already recorded and returns the newest. On a timeout
  // it returns "(nothing)", so a missing callback fails the EXPECT with a readable value instead
  // of reading an empty vector.
  std::string next() {
    const size_t n = recorder->calls.size() + 1;
    return recorder->waitFor(n) ? recorder->calls.back() : "(nothing)";
  }
  // The registration state is process-wide; the reset hooks put regStep back at its default
  // between tests.
  static int32_t step() { return OrvoRegisterState::shared().regStep; }
  std::shared_ptr<StepRecorder> recorder = std::make_shared<StepRecorder>();
  std::shared_ptr<OrvoRegisterSdk> sdk;
};

TEST_F(RegisterStepService, PhoneNumberWithSmsCode) {
  ASSERT_EQ(sdk->registerCheckAccount("13800000000", 1), 0);
  EXPECT_EQ(next(), "check_secc");
  ASSERT_EQ(sdk->registerSubmitPhoneNo("13800000000", "暖窝", "1.0"), 0);
  EXPECT_EQ(next(), "step1_secc 短信已发送");
  // Records go out with version 0.
  EXPECT_EQ(be16(services->received(OrvoTranServices::kRoleRegister).back(), 3), 0);
  // A wrong code is answered with step2_code_failed and the flow stays at the code step, so the
  // right code can still be submitted next.
  ASSERT_EQ(sdk->registerSubmitSmsCode("000000"), 0);
  EXPECT_EQ(next(), "step2_code_failed");
  ASSERT_EQ(sdk->registerSubmitSmsCode(OrvoTranServices::kRegSmsCode), 0);
  EXPECT_EQ(next(), "step2_secc");
  // The account request is sealed under the code the last record holds.
  ASSERT_EQ(sdk->registerGetAccount("secret"), 0);
  EXPECT_EQ(next(), "step3_secc 13800000000 secret");
  // A finished registration files the new account's ksid under the phone number in the shared
  // platform info.
  EXPECT_EQ(orvo_platform_info_shared()->ksidForUser("13800000000"), platform::dataFromString("ksid-20002"));
}

TEST_F(RegisterStepService, PictureStep) {
  EXPECT_EQ(sdk->registerCheckPicCode(OrvoTranServices::kRegPicCode, 1), 6);  // no picture asked for
  // With result 1 the phone-number submission is answered with a picture request, and the state
  // moves to step 2.
  services->scriptResult(OrvoTranServices::kRoleRegister, 1);
  ASSERT_EQ(sdk->registerSubmitPhoneNo("13800000000", "暖窝", "1.0"), 0);
  EXPECT_EQ(next(), fmt::format("need_pic {}", OrvoTranServices::kRegPicture));
  EXPECT_EQ(step(), 2);
  EXPECT_EQ(sdk->registerSubmitPhoneNo("13800000000", "暖窝", "1.0"), 6);  // only the picture now
  // Each wrong picture code gets a fresh picture, and the next check may only be sent after that
  // answer arrives.
  ASSERT_EQ(sdk->registerCheckPicCode("xxxx", 1), 0);
  EXPECT_EQ(sdk->registerCheckPicCode("xxxx", 1), 6);  // one at a time
  EXPECT_EQ(next(), fmt::format("need_pic {}", OrvoTranServices::kRegPicture));
  ASSERT_EQ(sdk->registerCheckPicCode(OrvoTranServices::kRegPicCode, 1), 0);
  EXPECT_EQ(next(), "step1_secc 短信已发送");
  // Once the picture passes, the SMS goes out and the state is back at step 0.
  EXPECT_EQ(step(), 0);
}

TEST_F(RegisterStepService, UpSmsWithTheServersMessage) {
  // With result 2 the submission is answered with an up-SMS request carrying the server's number
  // and message text.
  services->scriptResult(OrvoTranServices::kRoleRegister, 2);
  ASSERT_EQ(sdk->registerSubmitPhoneNo("13800000000", "暖窝", "1.0"), 0);
  EXPECT_EQ(next(), "up_sms 10690000 []");  // the server's own message, no digits of ours
  ASSERT_EQ(sdk->registerCheckUpSmsState("13800000000"), 0);
  EXPECT_EQ(next(), "not_recv 10 300");
  // Step 3 is the up-SMS wait. The state query keeps reporting not received until the devserver is
  // given the upstream SMS.
  EXPECT_EQ(step(), 3);
  services->deliverUpSms("123456");
  ASSERT_EQ(sdk->registerCheckUpSmsState("13800000000"), 0);
  // After delivery the same query finishes step 1, with no info text.
  EXPECT_EQ(next(), "step1_secc -");
}

// Each case scripts one reply code and checks two things: the delegate call it reaches, and that
// the step is back at 0, so no failure leaves the registration waiting.
TEST_F(RegisterStepService, ReplyCodesReachTheirDelegateCalls) {
  const uint32_t role = OrvoTranServices::kRoleRegister;
  struct Case {
    const char* name;
    uint8_t code;
    std::function<int32_t()> call;
    std::string expected;
  } cases[] = {
      {"account taken", 1, [&] { return sdk->registerCheckAccount("13800000000", 1); }, "check_failed 注册服务"},
      {"jump to the web", 3, [&] { return sdk->registerSubmitPhoneNo("13800000000", "a", "1"); }, "jump -"},
      {"resend later", 5, [&] { return sdk->registerResendSms(); }, "resend_time 60 600"},
      {"code refused otherwise", 9, [&] { return sdk->registerSubmitSmsCode("1"); }, "failed 16 注册服务"},
      {"password refused", 126, [&] { return sdk->registerGetAccount("pw"); }, "step3_pwd_failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services->scriptResult(role, c.code);
    ASSERT_EQ(c.call(), 0);
    EXPECT_EQ(next(), c.expected);
    EXPECT_EQ(step(), 0);
  }
}

TEST_F(RegisterStepService, RefusalsAndFailures) {
  // No token: refused, and the registration stays idle.
  EXPECT_EQ(sdk->registerGetAccount("secret"), 6);
  EXPECT_EQ(step(), 0);
  EXPECT_EQ(sdk->registerResendSms(), 6);
  // An account of 300 characters is refused at once with 17, and the state stays idle.
  EXPECT_EQ(sdk->registerCheckAccount(std::string(300, '1'), 1), 17);
  EXPECT_EQ(step(), 0);

  // A normal check first, so the failure below comes from the scripted reply and not from the
  // state.
  ASSERT_EQ(sdk->registerCheckAccount("13800000000", 1), 0);
  EXPECT_EQ(next(), "check_secc");
  services->scriptResult(OrvoTranServices::kRoleRegister, 2);  // known to the newer facade only
  ASSERT_EQ(sdk->registerCheckAccount("13800000000", 1), 0);
  EXPECT_EQ(next(), "failed 16 注册服务");
  // Times for a record that has none.
  services->scriptResult(OrvoTranServices::kRoleRegister, 5);
  ASSERT_EQ(sdk->registerSubmitPhoneNo("13800000000", "a", "1"), 0);
  EXPECT_EQ(next(), "failed 17 -");
  // Resending still goes out after the failed submission and finishes step 1 as usual.
  ASSERT_EQ(sdk->registerResendSms(), 0);
  EXPECT_EQ(next(), "step1_secc 短信已发送");
  // This time the failure is scripted on the login server's tran command, not in the register
  // service. It reaches the delegate as failed 16 with no message and leaves the step at 0.
  OrvoLoginScript s;
  s.command = OrvoLoginServer::kCmdTran;
  s.tranReplyCode = 3;
  server->script(s);
  ASSERT_EQ(sdk->registerSubmitPhoneNo("13800000000", "a", "1"), 0);
  EXPECT_EQ(next(), "failed 16 -");
  EXPECT_EQ(step(), 0);
}

}  // namespace

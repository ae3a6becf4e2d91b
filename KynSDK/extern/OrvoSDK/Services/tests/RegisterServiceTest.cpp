// Registration: packet encodings and reply decoding of the seven steps, and the second-generation
// facade end to end against the devserver (phone number with SMS down and up, e-mail with its
// activation link, refusals).

#include <fmt/format.h>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterSdk_v2.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceSettings.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x1.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x2.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x3.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x4.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x6.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x7.h"
#include "KynSDK/extern/OrvoSDK/Services/tests/ServicesTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

namespace {

using namespace svctest;
using platform::Data;

// A reply packet: STX, length (+ `lengthDelta`), version 1, command, no extension, body, ETX.
Data regReply(uint16_t cmd, const Data& body, int lengthDelta = 0) {
  // 9 counts the fixed bytes around the body: STX 1, length 2, version 2, command 2, extension 1
  // and ETX 1.
  Data out;
  orvoAppendU8(out, 0x02);
  orvoAppendU16(out, static_cast<uint16_t>(body.size() + 9 + lengthDelta));
  orvoAppendU16(out, 1);
  orvoAppendU16(out, cmd);
  orvoAppendU8(out, 0);
  orvoAppendBytes(out, body);
  orvoAppendU8(out, 0x03);
  return out;
}

// The tail of each reply body built here: a u8 token length, that many zero bytes, then the
// u16-length notice "n".
Data tokenAndNotice(size_t tokenLength = 4) {
  Data out;
  orvoAppendU8(out, static_cast<uint8_t>(tokenLength));
  orvoAppendZeros(out, tokenLength);
  orvoAppendText16(out, "n");
  return out;
}

int32_t decode(RegisterCmd& cmd, const Data& bytes) {
  const uint8_t* cursor = bytes.data();
  int32_t left = static_cast<int32_t>(bytes.size());
  return cmd.decode(&cursor, &left);
}

TEST(RegisterCmdWire, RequestLengths) {
  RegisterCmd_0x7 check;
  check.setQueryStr("abcdefghij");
  Data c;
  ASSERT_EQ(check.encode(c), 0);
  // The 10-character query adds 10 to 19 fixed bytes.
  EXPECT_EQ(c.size(), 29u);
  EXPECT_EQ(be16(c, 1), 29);
  EXPECT_EQ(c.front(), 0x02);
  EXPECT_EQ(c.back(), 0x03);

  RegisterCmd_0x2 pic;
  pic.setTokenData(Data(20, 1));
  pic.setVerifyCode("abcd");
  pic.setPicSigData(Data(32, 2));
  Data p;
  ASSERT_EQ(pic.encode(p), 0);
  // 20 token + 4 code + 32 signature bytes = 56, plus 18 fixed bytes.
  EXPECT_EQ(p.size(), 74u);
  EXPECT_EQ(be16(p, 1), 74);

  RegisterCmd_0x3 upSms;
  upSms.setWVer(2);
  Data u;
  ASSERT_EQ(upSms.encode(u), 0);
  // With version 2, the up-SMS check encodes to no bytes while still returning 0.
  EXPECT_TRUE(u.empty());

  // Over-long fields are refused rather than wrapped.
  check.setQueryStr(std::string(256, 'a'));
  Data tooLong;
  EXPECT_EQ(check.encode(tooLong), -1);
  RegisterCmd_0x6 account;
  account.setUserPwd(std::string(250, 'p'));  // the enciphered block would pass 255 bytes
  EXPECT_EQ(account.encode(tooLong), -1);
  // Neither refused encode wrote anything into the buffer.
  EXPECT_TRUE(tooLong.empty());
}

TEST(RegisterCmdWire, AccountRequestKeyFollowsTheToken) {
  RegisterCmd_0x6 email;
  email.setUserPwd("pw");
  email.setRegAccount("a@b.cn");
  Data e;
  ASSERT_EQ(email.encode(e), 0);
  const Data builtIn = platform::dataFromString(OrvoServiceSettings::kDefaultRegisterKey);
  // With no token, the account request is sealed with the built-in register key.
  EXPECT_EQ(Data(email.key().begin(), email.key().end()), builtIn);
  // Body: token length 0, block length, block.
  Data block(e.begin() + 14, e.end() - 1);
  // Offset 12 holds the token length, here 0, and 13 the length of the sealed block running up to
  // the ETX.
  EXPECT_EQ(e[12], 0);
  EXPECT_EQ(e[13], block.size());
  EXPECT_TRUE(lumoDecryptData(block, builtIn).has_value());

  // The setting changes the key for commands encoded afterwards.
  OrvoServiceSettings::setRegisterKey("0123456789abcdef");
  RegisterCmd_0x6 configured;
  Data k;
  ASSERT_EQ(configured.encode(k), 0);
  EXPECT_EQ(Data(configured.key().begin(), configured.key().end()), platform::dataFromString("0123456789abcdef"));

  RegisterCmd_0x6 sms;
  sms.setTokenData(Data{1, 2});
  sms.setMsgCode("123456");
  Data s;
  ASSERT_EQ(sms.encode(s), 0);
  // Once a token is present the key no longer equals the built-in key.
  EXPECT_NE(Data(sms.key().begin(), sms.key().end()), builtIn);
}

TEST(RegisterCmdWire, ReplyDecoding) {
  // A step reply body: u8 result code, u16 section length, the section, then token and notice.
  auto withCode = [](uint8_t code, const Data& section) {
    Data b;
    orvoAppendU8(b, code);
    orvoAppendU16(b, static_cast<uint16_t>(section.size()));
    orvoAppendBytes(b, section);
    orvoAppendBytes(b, tokenAndNotice());
    return b;
  };
  // A section with the two u16 times that step 3 exposes as wNextCheckTime 10 and wTotalTimeOver
  // 300.
  Data times;
  orvoAppendU16(times, 10);
  orvoAppendU16(times, 300);
  // A section that is only a u16-length-prefixed blob of 10 bytes, skipped by steps that allow
  // code 255.
  Data skipped;
  orvoAppendU16(skipped, 10);
  orvoAppendZeros(skipped, 10);

  struct Case {
    const char* name;
    std::shared_ptr<RegisterCmd> record;
    Data reply;
    int32_t expected;
  } cases[] = {
      {"step 1, plain", std::make_shared<RegisterCmd_0x1>(), regReply(1, withCode(0, {})), 0},
      {"length one more", std::make_shared<RegisterCmd_0x1>(), regReply(1, withCode(0, {}), 1), -1},
      {"length one less", std::make_shared<RegisterCmd_0x1>(), regReply(1, withCode(0, {}), -1), -1},
      {"step 1, code 4 with a section", std::make_shared<RegisterCmd_0x1>(), regReply(1, withCode(4, times)), -1},
      {"step 1, code 4 without a section", std::make_shared<RegisterCmd_0x1>(), regReply(1, withCode(4, {})), 0},
      {"step 3, code 4", std::make_shared<RegisterCmd_0x3>(), regReply(3, withCode(4, times)), 0},
      {"step 4, code 4 with a section", std::make_shared<RegisterCmd_0x4>(), regReply(4, withCode(4, times)), -1},
      {"step 2, code 255 skipped", std::make_shared<RegisterCmd_0x2>(), regReply(2, withCode(255, skipped)), 0},
      {"step 4, code 255 skipped", std::make_shared<RegisterCmd_0x4>(), regReply(4, withCode(255, skipped)), 0},
      {"step 1, code 255", std::make_shared<RegisterCmd_0x1>(), regReply(1, withCode(255, skipped)), -1},
      {"notice longer than the data", std::make_shared<RegisterCmd_0x7>(), regReply(7, Data{0, 0, 9, 'n'}), -1},
  };
  // The rows show code 4 with a section is accepted only by step 3, and code 255 only by steps 2
  // and 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(*c.record, c.reply), c.expected);
  }
  RegisterCmd_0x3 check;
  ASSERT_EQ(decode(check, regReply(3, withCode(4, times))), 0);
  EXPECT_EQ(check.wNextCheckTime(), 10);
  EXPECT_EQ(check.wTotalTimeOver(), 300);

  RegisterCmd_0x1 longToken;
  // Code 0 with an empty section, then a token length of 200; past 127, it must still be read as
  // unsigned.
  Data b{0, 0, 0};
  orvoAppendU8(b, 200);
  orvoAppendZeros(b, 200);
  orvoAppendText16(b, "");
  ASSERT_EQ(decode(longToken, regReply(1, b)), 0);
  EXPECT_EQ(longToken.tokenData().size(), 200u);
}

TEST(RegisterCmdWire, AccountReplyWithItems) {
  RegisterCmd_0x6 record;
  record.setUserPwd("pw");
  Data ignored;
  ASSERT_EQ(record.encode(ignored), 0);  // fills the key
  Data inner;
  orvoAppendU8(inner, 2);
  orvoAppendZeros(inner, 2);
  orvoServiceAppendU64(inner, 20002);
  orvoAppendBytes16(inner, Data(90, 7));  // long enough for a section past 127 bytes
  // Two items follow, each a type byte, a length byte and its bytes: five zero bytes, then the
  // link read back as jumpEmailUrl.
  orvoAppendU8(inner, 2);
  orvoAppendU8(inner, 7);
  orvoAppendU8(inner, 5);
  orvoAppendZeros(inner, 5);
  orvoAppendU8(inner, 4);
  orvoAppendU8(inner, 8);
  orvoAppendBytes(inner, platform::dataFromString("http://x"));
  // Sealed with the key that encode filled in, which decode uses to open the block.
  auto sealed = lumoEncryptData(inner, record.key());
  ASSERT_TRUE(sealed);
  // Over 127 bytes, so the u8 block length below has its high bit set.
  ASSERT_GT(sealed->size(), 127u);
  // Result code 0 with the sealed block behind a single length byte, then the token and notice.
  Data body{0};
  orvoAppendU8(body, static_cast<uint8_t>(sealed->size()));
  orvoAppendBytes(body, *sealed);
  orvoAppendBytes(body, tokenAndNotice());
  ASSERT_EQ(decode(record, regReply(6, body)), 0);
  EXPECT_TRUE(record.hasAccount());
  EXPECT_EQ(record.llUin(), 20002u);
  EXPECT_EQ(record.freeSigData().size(), 90u);
  EXPECT_EQ(record.jumpEmailUrl(), "http://x");
}

class RegRecorder : public OrvoRegisterDelegate {
 public:
  void regCheck_secc(bool f) override { add(fmt::format("check_secc {}", f)); }
  void regCheck_accountFailed(bool f, const Text&) override { add(fmt::format("check_failed {}", f)); }
  void regReqSmsCode_secc(const Text& info) override { add("sms_secc " + info.value_or("-")); }
  void regReqSmsCode_needUpSms(const Text& number, const std::string& message) override {
    // Keeps the message so a test can deliver it later as the up-SMS.
    upSms = message;
    add("need_up_sms " + number.value_or("-"));
  }
  void regReqSmsCode_nextResentTime(uint16_t a, uint16_t b) override { add(fmt::format("resend_time {} {}", a, b)); }
  void regReqFailed_jumpUrl(const Text& url) override { add("jump " + url.value_or("-")); }
  void regCheckUpSms_secc() override { add("up_sms_secc"); }
  void regCheckUpSms_notRecv(uint16_t a, uint16_t b) override { add(fmt::format("up_sms_not_recv {} {}", a, b)); }
  void regCheckUpSms_codeFailed(const Text&) override { add("up_sms_failed"); }
  void regCheckSmsCode_secc() override { add("sms_code_secc"); }
  void regCheckSmsCode_codeFailed(const Text&) override { add("sms_code_failed"); }
  void regGetAcctount_secc(const std::string& a, const std::string& n, const std::string& p) override {
    add(fmt::format("account_secc {} {} {}", a, n, p));
  }
  void regGetAcctount_pwdFailed(const Text&) override { add("pwd_failed"); }
  void regEmailActivation_secc(const std::string& url) override { add("email_activation " + url); }
  void regFailed(int32_t code, const Text& msg) override { add(fmt::format("failed {} {}", code, msg.value_or("-"))); }
  bool waitFor(size_t n) {
    return pumpUntil([&] { return calls.size() >= n; });
  }
  std::vector<std::string> calls;
  std::string upSms;

 private:
  void add(std::string s) { calls.push_back(std::move(s)); }
};

class RegisterService : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    sdk = OrvoRegisterSdk_v2::initWithRegOrvoSdk(facade, 86, 2, kAppid, recorder);
  }
  void TearDown() override {
    sdk.reset();
    ServiceTest::TearDown();
  }
  // Waits for one more callback and returns it, or "(nothing)" so a timeout shows up as a
  // mismatch.
  std::string next() {
    const size_t n = recorder->calls.size() + 1;
    return recorder->waitFor(n) ? recorder->calls.back() : "(nothing)";
  }
  std::shared_ptr<RegRecorder> recorder = std::make_shared<RegRecorder>();
  std::shared_ptr<OrvoRegisterSdk_v2> sdk;
};

TEST_F(RegisterService, PhoneNumberWithSmsCode) {
  ASSERT_EQ(sdk->registerCheckAccount("13800000000", 1), 0);
  // 6 refuses a step while the account check is still in flight.
  EXPECT_EQ(sdk->registerSubmitPhoneNo("13800000000", "暖窝", "1.0"), 6);  // a step in flight
  EXPECT_EQ(next(), "check_secc true");
  // The phone-number step must use the account that was checked.
  EXPECT_EQ(sdk->registerSubmitPhoneNo("13900000000", "暖窝", "1.0"), 6);  // not the checked account
  ASSERT_EQ(sdk->registerSubmitPhoneNo("13800000000", "暖窝", "1.0"), 0);
  EXPECT_EQ(next(), "sms_secc 短信已发送");
  ASSERT_EQ(sdk->registerSubmitSmsCode("000000"), 0);
  EXPECT_EQ(next(), "sms_code_failed");
  ASSERT_EQ(sdk->registerSubmitSmsCode(OrvoTranServices::kRegSmsCode), 0);
  EXPECT_EQ(next(), "sms_code_secc");
  ASSERT_EQ(sdk->registerGetAccount("secret"), 0);
  EXPECT_EQ(next(), "account_secc 13800000000 20002 secret");
  // A successful account step also stores the account's ksid under the user name.
  EXPECT_EQ(orvo_platform_info_shared()->ksidForUser("13800000000"), platform::dataFromString("ksid-20002"));
}

TEST_F(RegisterService, UpSmsIsAskedUntilItArrives) {
  // The server answers the phone-number step with code 2, which asks for an up-SMS.
  services->scriptResult(OrvoTranServices::kRoleRegister, 2);
  EXPECT_EQ(sdk->registerCheckUpSmsState("13800000000"), 6);  // before any code 2
  ASSERT_EQ(sdk->registerSubmitPhoneNo("13800000000", "暖窝", "1.0"), 0);
  EXPECT_EQ(next(), "need_up_sms 10690000");
  // The message to send up is six digits.
  ASSERT_EQ(recorder->upSms.size(), 6u);
  EXPECT_EQ(recorder->upSms.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(sdk->registerResendSms(), 6);
  ASSERT_EQ(sdk->registerCheckUpSmsState("13800000000"), 0);
  // A second query is refused until the first has answered.
  EXPECT_EQ(sdk->registerCheckUpSmsState("13800000000"), 6);  // one query at a time
  EXPECT_EQ(next(), "up_sms_not_recv 10 300");
  services->deliverUpSms(recorder->upSms);
  ASSERT_EQ(sdk->registerCheckUpSmsState("13800000000"), 0);
  EXPECT_EQ(next(), "up_sms_secc");
}

TEST_F(RegisterService, EmailWithActivationLink) {
  // 18 refuses both malformed addresses before anything is sent.
  EXPECT_EQ(sdk->registerCheckAccount("lover@example", 3), 18);
  EXPECT_EQ(sdk->registerCheckAccount("lover@example.travel", 3), 18);
  ASSERT_EQ(sdk->registerCheckAccount("lover@example.com", 3), 0);
  EXPECT_EQ(next(), "check_secc true");
  // An activation link is refused before the account step has run.
  EXPECT_FALSE(sdk->registerEmailHandleOpenURL("twynhome://reg_end?uin=20002&email=lover%40example.com"));
  ASSERT_EQ(sdk->registerGetAccount("secret"), 0);
  EXPECT_EQ(next(), "email_activation https://reg.orvo.invalid/activate?uin=20002");

  struct Case {
    const char* url;
    bool accepted;
  } links[] = {
      {"twynhome://reg_end?email=lover%40example.com&uin=20002", true},
      {"twynhome://reg_end?uin=20002&email=lover%40example.com", true},
      {"twynhome://reg_end?uin=20002", false},
      {"twynhome://other?uin=20002&email=lover%40example.com", false},
      {"twynhome://reg_end?uin=30003&email=lover%40example.com", false},
      {"twynhome://reg_end?uin=20002&email=eve%40example.com", false},
  };
  for (const auto& c : links) {
    SCOPED_TRACE(c.url);
    const size_t before = recorder->calls.size();
    EXPECT_EQ(sdk->registerEmailHandleOpenURL(c.url), c.accepted);
    // An accepted link produces exactly one callback; a refused one produces none. It needs the
    // reg_end path, the uin and the email, in either order.
    EXPECT_EQ(recorder->calls.size(), before + (c.accepted ? 1 : 0));
  }
  EXPECT_EQ(recorder->calls.back(), "account_secc lover@example.com 20002 secret");
}

TEST_F(RegisterService, RefusedCallsLeaveTheRegistrationUsable) {
  // Without a token from a phone-number step there is nothing to resend or check.
  EXPECT_EQ(sdk->registerResendSms(), 6);  // no token yet
  EXPECT_EQ(sdk->registerSubmitSmsCode("1"), 6);
  EXPECT_EQ(sdk->registerCheckAccount(std::string(300, '1'), 1), 17);  // cannot be encoded
  // A request dropped by resetRegProcess gets no answer; the next one goes out.
  ASSERT_EQ(sdk->registerSubmitPhoneNo("13800000000", "a", "1"), 0);
  // The in-flight phone-number request is dropped, so the next callback answers the check.
  sdk->resetRegProcess();
  ASSERT_EQ(sdk->registerCheckAccount("13800000000", 1), 0);
  EXPECT_EQ(next(), "check_secc true");

  // Result 9 reaches the delegate as failure 16 with the server's notice.
  services->scriptResult(OrvoTranServices::kRoleRegister, 9);
  ASSERT_EQ(sdk->registerSubmitPhoneNo("13800000000", "a", "1"), 0);
  EXPECT_EQ(next(), "failed 16 注册服务");
  services->scriptRaw(OrvoTranServices::kRoleRegister, Data{2, 0, 1});
  ASSERT_EQ(sdk->registerSubmitPhoneNo("13800000000", "a", "1"), 0);
  EXPECT_EQ(next(), "failed 17 -");
  OrvoLoginScript s;
  s.command = OrvoLoginServer::kCmdTran;
  // A transfer reply code of 3 gives failure 16 without a message.
  s.tranReplyCode = 3;
  server->script(s);
  ASSERT_EQ(sdk->registerSubmitPhoneNo("13800000000", "a", "1"), 0);
  EXPECT_EQ(next(), "failed 16 -");
}

}  // namespace

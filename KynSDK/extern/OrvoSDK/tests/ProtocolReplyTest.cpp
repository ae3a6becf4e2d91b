// The login engine's replies from the devserver's login server: each reply code's delegate call
// and texts, the error record of TLV 0x146, malformed replies, retries after network failures
// alternating socket and HTTP, the ping's server time and next server, the server tip, and the
// error-log days a TLV 0x150 asks for.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <set>

#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLogProtocol_v2.h"
#include "KynSDK/extern/OrvoSDK/Server/RemortServerList.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11d.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x130.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x146.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x149.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x150.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x17.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_Buff.h"
#include "KynSDK/extern/OrvoSDK/tests/LoginTestSupport.h"
#include "devserver/OrvoLogServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

namespace {

using namespace orvotest;
using platform::Data;
using Script = OrvoLoginScript;

// The account number comes from the login server's own constant, so the engine and the devserver
// agree on it. Every login below sends it with the name "10001".
constexpr uint32_t kUin = OrvoLoginServer::kTestUin;
const std::string kPassword = OrvoLoginServer::kTestPassword;

// Scripts one reply to the login command with sub-command 9. Every other field keeps its default,
// so each test changes only the reply code, form or TLVs it checks. Sub-commands 3 and 8 are
// scripted further down for the picture and SMS refreshes.
Script loginScript() {
  Script s;
  s.command = OrvoLoginServer::kCmdLogin;
  s.subCommand = 9;
  return s;
}

// Builds an encoded 0x146 error record. The arguments go in as code, title, message, info type and
// info text. The test that reads them back uses wErrorAddType and sErrorAdd for the last two,
// which are the fields set here through setWErrorInfoType and setSErrorInfo.
Data tlv146(uint16_t code, const std::string& title, const std::string& msg, uint16_t type, const std::string& add) {
  auto t = std::make_shared<OrvoTlv_0x146>();
  t->setWErrorCode(code);
  t->setSErrorTitle(title);
  t->setSErrorMsg(msg);
  t->setWErrorInfoType(type);
  t->setSErrorInfo(add);
  return encodedTlv(t);
}

// Builds an encoded 0x149 tip. The link travels in the other-info field, and the tip test expects
// a tap to open it when the type is 1 and the scheme is http or https.
Data tlv149(uint16_t type, const std::string& title, const std::string& content, const std::string& link) {
  auto t = std::make_shared<OrvoTlv_0x149>();
  t->setWTipsType(type);
  t->setSTipsTitle(title);
  t->setSTipsContent(content);
  t->setSOtherInfo(link);
  return encodedTlv(t);
}

// Builds an encoded 0x150 log request. As the log-day cases use it, bit n of the bitmap asks for
// the day n days back, so 0x5 means today and two days ago. The net value selects the upload rule:
// 0 means any network, 1 means Wi-Fi only, and 2 means no upload.
Data tlv150(uint32_t bitmap, int8_t net) {
  auto t = std::make_shared<OrvoTlv_0x150>();
  t->setDwBitmap(bitmap);
  t->setCNet(net);
  return encodedTlv(t);
}

// The messages of every log site, as the app's log delegate hears them.
class LogCapture : public OrvoLogProtocol_v2 {
 public:
  // Only the message text is kept. The first three arguments are dropped, so tests can match a
  // line by its prefix alone.
  void log(const std::string&, const std::string&, int32_t, const std::string& msg) override { lines.push_back(msg); }
  // rfind(prefix, 0) == 0 is a starts-with test: the search is anchored at position 0, so a prefix
  // found later in the line does not count.
  size_t count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  // Holds the messages in the order they arrived. The log-day test clears it before each login, so
  // every case sees only the lines of its own reply.
  std::vector<std::string> lines;
};

class OrvoReplies : public ::testing::Test {
 protected:
  // Puts reachability back to Wi-Fi and clears the application and alert state before every test.
  // Without this, a status set by the log-day cases or an alert left open by the tip cases would
  // carry into the next test.
  void SetUp() override {
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    platform::Application::resetForTesting();
    platform::AlertView::resetForTesting();
  }
  // A password login of the test account; waits for the engine's report.
  const EngineCall& login(TestLoginFacade& facade, const std::string& password = kPassword) {
    // The call count is taken before the login so that waitForCalls waits for exactly one new
    // delegate call from this login, not for one left by an earlier login on the same facade.
    const size_t calls = facade.delegate->calls.size();
    EXPECT_EQ(facade.loginWithPasswd("10001", password, kUin), 0);
    EXPECT_TRUE(facade.delegate->waitForCalls(calls + 1));
    return facade.delegate->last();
  }

  // Each test gets its own scripted login server. Tests push scripts into it with script() and
  // read what it received through requests() and connectionCount().
  LoginServerScope server;
};

TEST_F(OrvoReplies, EachReplyCodeLeadsToItsCallAndDefaultText) {
  const std::string pwd = "帐号或密码错误，请重新输入。";
  const std::string account = "请输入正确的帐号。";
  const std::string longAgo = "您长时间没有登录，为确保安全，请重新输入密码。";
  // Each row gives the reply code sent, the delegate method expected, its result, and the error
  // code and default message in errInfo, plus the engine's replyCodeActionType afterwards. For
  // example, 0x0f gives "failed" with result 16, error code 18 and action type 1, the same values
  // as a wrong password apart from its own text.
  struct Row {
    uint8_t code;
    std::string call;
    int32_t result;
    uint16_t errorCode;
    std::string message;
    int32_t actionType;
  } rows[] = {
      {0x01, "failed", 16, 18, pwd, 1},
      {0x02, "picture", 0, 0, "", 0},
      {0x03, "challenge", 0, 0, "", 0},
      {0x05, "failed", 16, 18, account, 1},
      {0x06, "failed", 19, 18, "请您稍后重试。", 0},
      {0x07, "failed", 19, 18, "登录失败。", 0},  // not in the table: "OTHER ERROR"
      {0x0c, "failed", 16, 18, pwd, 1},
      {0x0f, "failed", 16, 18, longAgo, 1},
      {0x10, "failed", 16, 18, longAgo, 1},
      {0x12, "failed", 16, 18, account, 1},
      {0x2b, "failed", 16, 18, pwd, 1},
      {0x2c, "failed", 16, 18, pwd, 1},
      {0x9a, "failed", 1, 18, "网络超时，请稍后重试", 0},
      {0xa0, "sms", 0, 0, "", 0},
      {0xa1, "error", 18, 18, "短信频率限制，请稍后重试。", 0},
      {0xa2, "error", 18, 18, "短信获取失败，请稍后重试。", 0},
      {0xa3, "error", 163, 163, "短信验证码错误，请确认后重新输入。", 0},
      {0xb0, "failed", 16, 18, pwd, 1},
      {0xee, "failed", 19, 18, "登录失败。", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(fmt::format("reply code 0x{:x}", row.code));
    TestLoginFacade facade;
    Script s = loginScript();
    s.replyCode = row.code;
    server->script(s);
    const EngineCall& call = login(facade);
    EXPECT_EQ(call.name, row.call);
    EXPECT_EQ(call.result, row.result);
    // Rows for picture, challenge and sms carry zeros and an empty text, and those calls bring no
    // errInfo. The text checks therefore run only for calls that carry one, and each of them has
    // the same title.
    if (call.errInfo) {
      EXPECT_EQ(call.errInfo->wErrorCode(), row.errorCode);
      EXPECT_EQ(call.errInfo->sErrorTitle(), "登录失败");
      EXPECT_EQ(call.errInfo->sErrorMsg(), row.message);
    }
    // After every reply, the engine keeps the raw reply code, and nowFunction is back at 0 with
    // nothing in flight. Exactly one step is reported, and its wRst equals the reply code.
    EXPECT_EQ(facade.engine->cReplyCode(), row.code);
    EXPECT_EQ(facade.engine->replyCodeActionType(), row.actionType);
    EXPECT_EQ(facade.engine->nowFunction(), 0);
    ASSERT_EQ(facade.delegate->steps.size(), 1u);
    EXPECT_EQ(facade.delegate->steps[0].wRst, row.code);
  }
}

TEST_F(OrvoReplies, TheServersErrorRecordReplacesTheDefaults) {
  // 0x44 is in none of the table rows, yet the server's record still wins. The record replaces the
  // defaults for failures, network timeouts and SMS errors alike.
  for (uint8_t code : {0x01, 0x06, 0x9a, 0xa1, 0xa3, 0x44}) {
    SCOPED_TRACE(code);
    TestLoginFacade facade;
    Script s = loginScript();
    s.replyCode = code;
    s.tlvs.push_back(tlv146(77, "标题", "消息", 3, "附加"));
    server->script(s);
    const EngineCall& call = login(facade);
    ASSERT_TRUE(call.errInfo);
    EXPECT_EQ(call.errInfo->wErrorCode(), 77);
    EXPECT_EQ(call.errInfo->sErrorTitle(), "标题");
    EXPECT_EQ(call.errInfo->sErrorMsg(), "消息");
    EXPECT_EQ(call.errInfo->wErrorAddType(), 3);
    EXPECT_EQ(call.errInfo->sErrorAdd(), "附加");
  }
}

// The script answers only the first login, so the second one gets the server's default success.
// The action type set by 0x0f is still 1 after that success, and only resetProtocol clears it.
TEST_F(OrvoReplies, TheActionTypeStaysUntilTheReset) {
  TestLoginFacade facade;
  Script s = loginScript();
  s.replyCode = 0x0f;
  server->script(s);
  EXPECT_EQ(login(facade).name, "failed");
  EXPECT_EQ(login(facade).name, "success");
  EXPECT_EQ(facade.engine->replyCodeActionType(), 1);
  facade.engine->resetProtocol();
  EXPECT_EQ(facade.engine->replyCodeActionType(), 0);
}

TEST_F(OrvoReplies, ALoginWithAWrongPasswordIsRefusedByTheServer) {
  TestLoginFacade facade;
  // A wrong password gets result 16, the same as reply code 0x01 in the table. No 0x114 ticket is
  // filed.
  const EngineCall& call = login(facade, "not-the-password");
  EXPECT_EQ(call.name, "failed");
  EXPECT_EQ(call.result, 16);
  auto requests = server->requests();
  // The block is sealed under a key made from the password: it does not open.
  EXPECT_FALSE(requests.back().passwordBlockRead);
  EXPECT_FALSE(requests.back().passwordMatched);
  EXPECT_FALSE(facade.engine->sigTlvDictByTag(0x114));
}

// Every case is a reply the engine cannot parse. Each must give result 6, error code 6, one step
// with wRst -2006, and a dropped socket adapter.
TEST_F(OrvoReplies, MalformedRepliesFailWith6AndCloseTheConnection) {
  struct Case {
    const char* name;
    Script::Form form;
  } cases[] = {
      {"wrong start byte", Script::Form::BadStart},
      {"no end byte", Script::Form::BadEnd},
      {"length below 17", Script::Form::LengthBelowMinimum},
      {"length above the cap", Script::Form::LengthAboveCap},
      {"body under another key", Script::Form::WrongKey},
      {"body too short for the reply code", Script::Form::ShortBody},
      {"TLV count beyond the TLVs", Script::Form::BadTlvList},
      {"0x119 under another key than the A1 key", Script::Form::Wrong119Key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestLoginFacade facade;
    Script s = loginScript();
    s.form = c.form;
    server->script(s);
    const size_t connections = server->connectionCount();
    const EngineCall& call = login(facade);
    EXPECT_EQ(call.name, "failed");
    EXPECT_EQ(call.result, 6);
    ASSERT_TRUE(call.errInfo);
    EXPECT_EQ(call.errInfo->wErrorCode(), 6);
    EXPECT_EQ(call.errInfo->sErrorTitle(), "登录失败");
    EXPECT_EQ(call.errInfo->sErrorMsg(), "登录失败请稍后重试");
    ASSERT_EQ(facade.delegate->steps.size(), 1u);
    EXPECT_EQ(facade.delegate->steps[0].wRst, -2006);
    EXPECT_EQ(facade.delegate->steps[0].acErrorStr, "return pkg error");
    // The stream is out of step: the connection is gone, and the next request makes a new one.
    EXPECT_EQ(facade.engine->socketAdapter(), nullptr);
    EXPECT_EQ(login(facade).name, "success");
    // The count grows by two: one connection for the failed login and a new one for the next
    // login, because the broken connection is not reused.
    EXPECT_EQ(server->connectionCount(), connections + 2);
  }
}

TEST_F(OrvoReplies, PingAnswerGivesTheServerTimeAndANextServerOnlyWhenWellFormed) {
  // The manual clock fixes "now", and the server is set 300 seconds ahead. The 300 must show up
  // unchanged in serverTime once the ping is answered.
  platform::ManualClockScope clock(1767225600.0);
  server->setServerTime(1767225600 + 300);
  struct Case {
    const char* name;
    std::string host;
    uint16_t port;
    bool taken;
  } cases[] = {
      {"a host name", "login3.example.com", 8000, true},
      {"a dotted address", "10.0.0.7", 443, true},
      {"no port", "login3.example.com", 0, false},
      {"too long for the host field", std::string(32, 'a'), 443, false},
      {"not a host", "evil/../../host", 443, false},
      {"an empty label", "login..example.com", 443, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the built-in table: no server confirmed before.
    OrvoPlatformInfo::resetForTesting();
    for (const char* set : {"ServerSetFor3G", "ServerSetForWifi", "ServerSetFor3GHttp", "ServerSetForWifiHttp"}) {
      platform::FileManager::removeItem(OrvoPlatformInfo::dataSafeFilePathWithName(set));
    }
    TestLoginFacade facade;
    server->setNextServer(std::make_pair(c.host, c.port));
    EXPECT_EQ(facade.engine->serverTime(), 0u);
    // Before any ping, the engine must not show an answered ping. After pingServer returns 0,
    // hasPingServer is still false, because the answer only arrives with the delegate call.
    EXPECT_FALSE(facade.engine->hasPingServer() && facade.engine->cPingRst() == OrvoProtocol::kPingAnswered);
    EXPECT_EQ(facade.engine->pingServer(), 0);
    EXPECT_FALSE(facade.engine->hasPingServer());
    ASSERT_TRUE(facade.delegate->waitForCalls(1));
    EXPECT_EQ(facade.delegate->last().name, "success");
    EXPECT_EQ(facade.engine->cPingRst(), OrvoProtocol::kPingAnswered);
    EXPECT_EQ(facade.engine->serverTime(), 1767225600u + 300u);
    EXPECT_EQ(facade.engine->dwClientIP(), 0x7F000001u);

    auto set = orvo_platform_info_shared()->stServerinfo()->stServerSetForWifi();
    const auto& first = set->astHostList()[0];
    // An accepted next server goes to the front of the Wi-Fi set, and the previous first entry
    // moves to index 1. A rejected host leaves the test server first with its own port. The
    // rejected hosts are: port 0, 32 characters (too long for the host field), a path, and an
    // empty label.
    if (c.taken) {
      EXPECT_EQ(first.acHostName, c.host);
      EXPECT_EQ(first.wPort, c.port);
      EXPECT_EQ(set->astHostList()[1].acHostName, "127.0.0.1");
    } else {
      EXPECT_EQ(first.acHostName, "127.0.0.1");
      EXPECT_EQ(first.wPort, server->port());
    }
  }
}

// 0x130 sets dwDiffTime to the server time minus the clock: 90 = (start + 90) - start. serverTime
// stays 0, because only a ping answer sets it, and the 0x130 itself is not kept in the basic
// store.
TEST_F(OrvoReplies, ServerTimeTlvMovesTheClockDifferenceButAnswersNoPing) {
  platform::ManualClockScope clock(1767225600.0);
  TestLoginFacade facade;
  auto time = std::make_shared<OrvoTlv_0x130>();
  time->setDwTime(1767225600 + 90);
  Script s = loginScript();
  s.tlvs.push_back(encodedTlv(time));
  server->script(s);
  EXPECT_EQ(login(facade).name, "success");
  EXPECT_EQ(facade.engine->dwDiffTime(), 90);
  EXPECT_EQ(facade.engine->serverTime(), 0u);
  EXPECT_FALSE(facade.engine->basicTlvByTag(0x130));
  // Tickets inside 0x119 are filed under the login's app id.
  auto tgt = facade.engine->sigTlvDictByTag(0x10a);
  ASSERT_TRUE(tgt);
  // Tickets are keyed by the app id written as text, so the login's app id 16 appears as the key
  // "16".
  EXPECT_EQ(tgt->count("16"), 1u);
}

// A reply that fails to decode (its 0x119 under another key, or a TLV list cut short) leaves the
// engine as it was: the server time, the ping state, tickets and the other TLVs it carried before
// the fault are not filed. Its outer list is readable by anyone who saw the request's key.
TEST_F(OrvoReplies, AReplyThatFailsToDecodeFilesNothingItCarried) {
  // Every value here differs from what a decoded reply would leave. The 0x17 time is 5000 ahead,
  // its client IP is nonzero, the 0x130 time is 7000 ahead, and there is a 0x10a ticket and a
  // 0x146 record. Any one of them being filed would fail a check below.
  platform::ManualClockScope clock(1767225600.0);
  auto answer = std::make_shared<OrvoTlv_0x17>();
  answer->setDwTime(1767225600 + 5000);
  answer->setDwClientIP(0x0A000001);
  auto time = std::make_shared<OrvoTlv_0x130>();
  time->setDwTime(1767225600 + 7000);
  const Data ticket = OrvoLoginScript::encoded(0x10a, platform::dataFromString("forged-tgt"));
  const Data error = tlv146(77, "forged", "forged", 0, "");
  for (auto form : {Script::Form::Wrong119Key, Script::Form::BadTlvList}) {
    SCOPED_TRACE(static_cast<int>(form));
    TestLoginFacade facade;
    Script s = loginScript();
    s.form = form;
    // Assigning tlvs replaces the extra list for this case. keepDefaultTlvs keeps its default
    // here, unlike the tests that clear it.
    s.tlvs = {encodedTlv(answer), encodedTlv(time), ticket, error};
    server->script(s);
    const EngineCall& call = login(facade);
    EXPECT_EQ(call.name, "failed");
    EXPECT_EQ(call.result, 6);
    EXPECT_NE(facade.engine->cPingRst(), OrvoProtocol::kPingAnswered);
    EXPECT_EQ(facade.engine->dwDiffTime(), 0);
    EXPECT_EQ(facade.engine->serverTime(), 0u);
    EXPECT_EQ(facade.engine->dwClientIP(), 0u);
    EXPECT_FALSE(facade.engine->sigTlvDictByTag(0x10a));
    EXPECT_FALSE(facade.engine->basicTlvByTag(0x146));
    EXPECT_FALSE(facade.engine->basicTlvByTag(0x17));
    // The next reply that decodes is taken whole.
    EXPECT_EQ(login(facade).name, "success");
    auto tgt = facade.engine->sigTlvDictByTag(0x10a);
    ASSERT_TRUE(tgt);
    ASSERT_EQ(tgt->count("16"), 1u);
    auto issued = std::dynamic_pointer_cast<OrvoTlv_Buff>(tgt->at("16"));
    ASSERT_TRUE(issued);
    EXPECT_NE(issued->acSigBuff(), platform::dataFromString("forged-tgt"));
  }
}

// Tickets and their keys are taken only from inside 0x119, under the A1 key: the rest of a reply
// is under a key that travelled in the request.
TEST_F(OrvoReplies, TicketsOutside0x119AreNotTaken) {
  const Data forgedTgt = platform::dataFromString("forged-tgt");
  const Data forgedD2 = platform::dataFromString("forged-d2");
  auto appKey = std::make_shared<OrvoTlv_0x11d>();
  appKey->setDwAppid(16);
  const std::vector<Data> forged = {OrvoLoginScript::encoded(0x10a, forgedTgt),
                                    OrvoLoginScript::encoded(0x10d, Data(16, 0x11)),
                                    OrvoLoginScript::encoded(0x143, forgedD2),
                                    OrvoLoginScript::encoded(0x305, Data(16, 0x22)), encodedTlv(appKey)};
  // Returns the bytes filed under the tag for app "16". It returns nullopt when the tag has no
  // dictionary, the dictionary has no "16", or the entry is not a buffer TLV.
  auto filed = [](TestLoginFacade& facade, uint16_t tag) -> std::optional<Data> {
    auto byApp = facade.engine->sigTlvDictByTag(tag);
    if (!byApp || !byApp->count("16")) return std::nullopt;
    auto bytes = std::dynamic_pointer_cast<OrvoTlv_Buff>(byApp->at("16"));
    return bytes ? std::optional<Data>(bytes->acSigBuff()) : std::nullopt;
  };
  {
    SCOPED_TRACE("beside the server's own tickets");
    TestLoginFacade facade;
    Script s = loginScript();
    s.tlvs = forged;
    server->script(s);
    EXPECT_EQ(login(facade).name, "success");
    ASSERT_TRUE(filed(facade, 0x10a));
    EXPECT_NE(*filed(facade, 0x10a), forgedTgt);
    ASSERT_TRUE(filed(facade, 0x143));
    EXPECT_NE(*filed(facade, 0x143), forgedD2);
    // A nullopt compares unequal to any Data, so these two checks pass both when the tag is absent
    // and when it holds the server's own bytes. They only fail if the outer bytes were filed.
    EXPECT_NE(filed(facade, 0x10d), Data(16, 0x11));
    EXPECT_NE(filed(facade, 0x305), Data(16, 0x22));
    EXPECT_FALSE(facade.engine->sigTlvDictByTag(0x11d));
  }
  {
    // A success that hands out tickets carries them under the A1 key; without it the reply proves
    // nothing.
    SCOPED_TRACE("alone, in a success without 0x119");
    TestLoginFacade facade;
    Script s = loginScript();
    s.replyCode = 0;
    // Clearing keepDefaultTlvs leaves only the outer list, so the success carries no 0x119. The
    // reply is then treated like a malformed one: result 6, and none of the five tags is filed in
    // either store.
    s.keepDefaultTlvs = false;
    s.tlvs = forged;
    server->script(s);
    const EngineCall& call = login(facade);
    EXPECT_EQ(call.name, "failed");
    EXPECT_EQ(call.result, 6);
    for (uint16_t tag : {0x10a, 0x10d, 0x143, 0x305, 0x11d}) {
      SCOPED_TRACE(tag);
      EXPECT_FALSE(facade.engine->sigTlvDictByTag(tag));
      EXPECT_FALSE(facade.engine->basicTlvByTag(tag));
    }
  }
}

// Asking for another picture or SMS code is a step of a login under way: a success in answer to it
// hands out no tickets under the A1 key, so its outer list (readable by anyone who saw the
// request's key) proves nothing and the login is not a success.
TEST_F(OrvoReplies, ASuccessAnsweringAnotherPictureOrSmsCodeWithout0x119IsNotALoginSuccess) {
  for (uint16_t subCommand : {uint16_t{3}, uint16_t{8}}) {
    SCOPED_TRACE(subCommand);
    TestLoginFacade facade;
    // An 8-byte 0x104 buffer is put in the basic store before each refresh, the same setup the
    // resend test below uses before refreshPic.
    auto session = std::make_shared<OrvoTlv_Buff>(0x104);
    session->setAcSigBuff(Data(8, 1));
    facade.engine->addBasicTlv(session);
    Script s;
    s.command = OrvoLoginServer::kCmdLogin;
    s.subCommand = subCommand;
    s.replyCode = 0;
    s.keepDefaultTlvs = false;
    server->script(s);
    // Sub-command 3 answers refreshPic and sub-command 8 answers refreshSmsCode. The script
    // matches each refresh call to its own request.
    ASSERT_EQ(subCommand == 3 ? facade.engine->refreshPic() : facade.engine->refreshSmsCode(), 0);
    ASSERT_TRUE(facade.delegate->waitForCalls(1));
    EXPECT_NE(facade.delegate->last().name, "success");
  }
}

// The server puts the account's ksid, main name, profile and ticket priority inside 0x119 with the
// tickets. The same tags in the outer list (anyone who saw the request's key can add them, after
// the server's 0x119 so that they are filed last) are not taken.
TEST_F(OrvoReplies, KsidNameProfileAndPriorityOutside0x119AreNotTaken) {
  const Data forgedKsid = platform::dataFromString("forged-ksid-0001");
  Data name;
  // The name bytes are a u32 0, then a u8 length of 6 (the length of "forged"), then the text. The
  // profile ends with the same length-and-text pair after its u16 and two bytes.
  orvoAppendU32(name, 0);
  orvoAppendU8(name, 6);
  orvoAppendBytes(name, platform::dataFromString("forged"));
  Data priority;
  orvoAppendU32(priority, 9);
  orvoAppendU32(priority, 1);
  orvoAppendU16(priority, 0);
  Data profile;
  orvoAppendU16(profile, 0);
  orvoAppendU8(profile, 99);
  orvoAppendU8(profile, 1);
  orvoAppendU8(profile, 6);
  orvoAppendBytes(profile, platform::dataFromString("forged"));
  TestLoginFacade facade;
  Script s = loginScript();
  s.replyCode = 0;
  s.keepDefaultTlvs = false;
  // The server's 0x119 (under the A1 key) with a ticket; the rest comes from the path.
  s.innerTlvs = {OrvoLoginScript::encoded(0x10a, platform::dataFromString("server-tgt"))};
  s.tlvs = {OrvoLoginScript::encoded(0x108, forgedKsid), OrvoLoginScript::encoded(0x118, name),
            OrvoLoginScript::encoded(0x11a, profile), OrvoLoginScript::encoded(0x11f, priority)};
  server->script(s);
  EXPECT_EQ(login(facade).name, "success");
  for (uint16_t tag : {0x108, 0x118, 0x11a, 0x11f}) {
    SCOPED_TRACE(fmt::format("0x{:x}", tag));
    EXPECT_FALSE(facade.engine->basicTlvByTag(tag)) << "filed from the outer list";
  }
}

TEST_F(OrvoReplies, APingThatKeepsTimingOutIsSentFourTimesAlternatingTransports) {
  platform::ManualClockScope clock;
  // With once cleared, the drop stays in force for every ping, so each of the four attempts goes
  // unanswered.
  Script silent = Script::fault(Script::Action::Drop, OrvoLoginServer::kCmdPing);
  silent.once = false;
  server->script(silent);
  TestLoginFacade facade;
  ASSERT_EQ(facade.engine->pingServer(), 0);
  // Each round waits for the attempt-th request, checks that the delegate is still silent, then
  // moves the manual clock 10 seconds so that attempt times out and the next one is sent. Only
  // after the fourth timeout does the failure reach the delegate.
  for (size_t attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(waitForServer(*server, attempt));
    platform::RunLoop::main()->drain();
    EXPECT_TRUE(facade.delegate->calls.empty());
    clock->advanceSeconds(10);
    platform::RunLoop::main()->drain();
  }
  ASSERT_TRUE(facade.delegate->waitForCalls(1));
  const EngineCall& call = facade.delegate->last();
  EXPECT_EQ(call.name, "failed");
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.errInfo->sErrorMsg(), "网络错误");
  EXPECT_EQ(facade.engine->cPingRst(), OrvoProtocol::kPingFailed);
  // The failure gives result 1 with a network error text and the failed ping state. retryTimes is
  // back at 0, so a later ping starts counting from scratch.
  EXPECT_EQ(facade.engine->retryTimes(), 0);

  auto requests = server->requests();
  ASSERT_EQ(requests.size(), 4u);
  using T = OrvoLoginRequest::Transport;
  std::vector<T> transports;
  for (const auto& r : requests) transports.push_back(r.transport);
  EXPECT_EQ(transports, (std::vector<T>{T::Tcp, T::Http, T::Tcp, T::Http}));
  // The attempt number does not travel in the request head: cRetryTimes is 0 in all four requests,
  // while the steps count wTry from 0 to 3. cNetwork follows the transport: 0 for TCP, 1 for HTTP.
  for (const auto& r : requests) EXPECT_EQ(r.head.cRetryTimes, 0);
  ASSERT_EQ(facade.delegate->steps.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(facade.delegate->steps[i].wRst, -2001);
    EXPECT_EQ(facade.delegate->steps[i].wTry, i);
    EXPECT_EQ(facade.delegate->steps[i].cNetwork, i % 2);
  }
}

TEST_F(OrvoReplies, ALoginIsResentOnceThenFails) {
  Script reset = loginScript();
  reset.action = Script::Action::Reset;
  // Two resets cover the first send over TCP and its single resend over HTTP. The login then fails
  // with result 1 after two requests, not four as for the ping.
  server->script(reset);
  server->script(reset);
  TestLoginFacade facade;
  const EngineCall& call = login(facade);
  EXPECT_EQ(call.name, "failed");
  EXPECT_EQ(call.result, 1);
  auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].transport, OrvoLoginRequest::Transport::Tcp);
  EXPECT_EQ(requests[1].transport, OrvoLoginRequest::Transport::Http);
  // The resend carries the same password block.
  EXPECT_EQ(requests[0].values.at(0x106), requests[1].values.at(0x106));

  // One failure only: the resend goes through.
  server->script(reset);
  EXPECT_EQ(login(facade).name, "success");
}

TEST_F(OrvoReplies, OnlyPingNameToUinAndLoginAreResent) {
  TestLoginFacade facade;
  auto session = std::make_shared<OrvoTlv_Buff>(0x104);
  session->setAcSigBuff(Data(8, 1));
  facade.engine->addBasicTlv(session);
  // One reset of the refresh request gives result 1 at once. The server saw exactly one request,
  // so the refresh is not resent.
  Script reset = Script::fault(Script::Action::Reset, OrvoLoginServer::kCmdLogin);
  server->script(reset);
  ASSERT_EQ(facade.engine->refreshPic(), 0);
  ASSERT_TRUE(facade.delegate->waitForCalls(1));
  EXPECT_EQ(facade.delegate->last().result, 1);
  EXPECT_EQ(server->requestCount(), 1u);
}

TEST_F(OrvoReplies, AnUnreachableHostFailsAtOnceWith5) {
  Script silent = Script::fault(Script::Action::Drop, OrvoLoginServer::kCmdLogin);
  server->script(silent);
  TestLoginFacade facade;
  ASSERT_EQ(facade.loginWithPasswd("10001", kPassword, kUin), 0);
  ASSERT_TRUE(waitForServer(*server, 1));
  // The drop leaves the login in flight. The disconnect is then delivered directly to the engine
  // with a host-unreachable error.
  auto adapter = facade.engine->socketAdapter();
  facade.engine->onSocketDidDisconnectWithError(
      *adapter, platform::NetError(platform::NetErrorKind::HostUnreachable, platform::NetError::kPosixDomain,
                                   platform::NetError::kEHOSTUNREACH, "No route to host"));
  // The failure arrives during the call itself, with no wait. It has result 5 and the
  // no-connection text, the step carries the error's own text, nothing is resent, and nowFunction
  // is back at 0.
  ASSERT_EQ(facade.delegate->calls.size(), 1u);
  EXPECT_EQ(facade.delegate->last().result, 5);
  EXPECT_EQ(facade.delegate->last().errInfo->sErrorMsg(), "网络无连接");
  EXPECT_EQ(facade.delegate->steps.back().acErrorStr, "No route to host");
  EXPECT_EQ(facade.engine->nowFunction(), 0);
  EXPECT_EQ(server->requestCount(), 1u);
}

TEST_F(OrvoReplies, ANetworkFailureWithNothingInFlightFailsNothing) {
  TestLoginFacade facade;
  EXPECT_EQ(login(facade).name, "success");
  const size_t steps = facade.delegate->steps.size();
  auto adapter = facade.engine->socketAdapter();
  ASSERT_TRUE(adapter);
  facade.engine->onSocketDidDisconnectWithError(
      *adapter, platform::NetError::socket(platform::NetErrorKind::ClosedByPeer, "closed by the server"));
  // The only call is the earlier success, and no step is added, because a disconnect with no
  // request in flight has nothing to fail.
  EXPECT_EQ(facade.delegate->calls.size(), 1u);
  EXPECT_EQ(facade.delegate->steps.size(), steps);
  // The next request connects anew.
  EXPECT_EQ(login(facade).name, "success");
}

TEST_F(OrvoReplies, TheServerTipShowsAnAlertAndOpensOnlyWebLinks) {
  struct Case {
    const char* name;
    uint16_t type;
    std::string link;
    bool opened;
  } cases[] = {
      {"https link", 1, "https://twyn.example/notice", true},
      {"http link, upper-case scheme", 1, "HTTP://twyn.example/notice", true},
      {"script link", 1, "javascript:alert(1)", false},
      {"file link", 1, "file:///etc/passwd", false},
      {"another app's scheme", 1, "parley://pay?amount=1", false},
      {"empty link", 1, "", false},
      {"tip of another type", 2, "https://twyn.example/notice", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Application::resetForTesting();
    platform::AlertView::resetForTesting();
    TestLoginFacade facade;
    Script s = loginScript();
    // The tip goes inside 0x119. Each case resets the application and alert state first, because
    // the opened URLs and visible alerts are shared across facades.
    s.innerTlvs.push_back(tlv149(c.type, "公告", "服务器维护", c.link));
    server->script(s);
    EXPECT_EQ(login(facade).name, "success");
    // Shown on a later turn of the main queue.
    ASSERT_TRUE(pumpUntil([] { return !platform::AlertView::visibleAlerts().empty(); }));
    auto alerts = platform::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "公告");
    EXPECT_EQ(alerts[0]->message(), "服务器维护");
    ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
    // Tapping the single button opens the link only for type 1 with an http or https scheme,
    // matched in any case. Script, file, other-app and empty links open nothing, and so does a
    // type-2 tip even with a web link.
    alerts[0]->tapButtonAtIndex(0);
    const auto& opened = platform::Application::sharedApplication()->openedURLs();
    if (c.opened) {
      EXPECT_EQ(opened, std::vector<std::string>{c.link});
    } else {
      EXPECT_TRUE(opened.empty());
    }
    // The tip survives a reset, as the one TLV of a reply that does.
    facade.engine->resetProtocol();
    EXPECT_TRUE(facade.engine->basicTlvByTag(0x149));
  }
}

TEST_F(OrvoReplies, LogDaysAskedByTheServerAreUploadedByNetworkRule) {
  platform::ManualClockScope clock(1767268800.0);  // 2026-01-01 12:00 UTC
  auto capture = std::make_shared<LogCapture>();
  // The capture receives every log line. The cases below read the days asked for from the lines
  // starting with "upload log of day ".
  OrvoLog::setLogDelegate(capture);
  OrvoLog::setLogLevel(3);
  const std::string today = ErrorLogReport::dayText(1767268800.0);
  const std::string twoDaysAgo = ErrorLogReport::dayText(1767268800.0 - 2 * 86400.0);
  const std::string day31 = ErrorLogReport::dayText(1767268800.0 - 31 * 86400.0);
  struct Case {
    const char* name;
    uint32_t bitmap;
    int8_t net;
    platform::Reachability::Status status;
    std::set<std::string> days;
  } cases[] = {
      {"any network, bits 0 and 2", 0x5, 0, platform::Reachability::Status::ReachableViaWWAN, {today, twoDaysAgo}},
      {"Wi-Fi only, on Wi-Fi", 0x1, 1, platform::Reachability::Status::ReachableViaWiFi, {today}},
      {"Wi-Fi only, on a mobile network", 0x5, 1, platform::Reachability::Status::ReachableViaWWAN, {}},
      {"no upload", 0x5, 2, platform::Reachability::Status::ReachableViaWiFi, {}},
      {"bit 31 alone", 0x80000000u, 0, platform::Reachability::Status::ReachableViaWiFi, {day31}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Reachability::setNetworkStatus(c.status);
    TestLoginFacade facade;
    Script s = loginScript();
    s.tlvs.push_back(tlv150(c.bitmap, c.net));
    server->script(s);
    capture->lines.clear();
    EXPECT_EQ(login(facade).name, "success");
    std::set<std::string> asked;
    for (const auto& line : capture->lines) {
      // 18 is the length of "upload log of day ", so substr(18) keeps only the day text that
      // follows it.
      if (line.rfind("upload log of day ", 0) == 0) asked.insert(line.substr(18));
    }
    EXPECT_EQ(asked, c.days);
    // Asked once: the request does not outlive the reply that carried it.
    EXPECT_FALSE(facade.engine->basicTlvByTag(0x150));
  }
}

// One batch of an error-log day file: u32 length, then the zlib stream of the lines.
Data dayFile(const std::string& lines) {
  // compressBound gives the largest size compress can need. compress writes the real size back
  // into size, and the buffer is cut to that size.
  uLongf size = compressBound(static_cast<uLong>(lines.size()));
  Data packed(size);
  compress(packed.data(), &size, reinterpret_cast<const Bytef*>(lines.data()), static_cast<uLong>(lines.size()));
  packed.resize(size);
  // The length goes first, most significant byte first. A stream of 31 bytes gives the prefix 00
  // 00 00 1F.
  Data file{static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
            static_cast<uint8_t>(size)};
  platform::append(file, packed);
  return file;
}

TEST_F(OrvoReplies, AskedLogDaysReachTheLogService) {
  platform::ManualClockScope clock(1767268800.0);
  OrvoLogServer logService;
  ASSERT_TRUE(logService.start());
  // The engine is pointed at the local log service, on the port it was given when it started.
  OrvoSdkSettings::setLogServiceHost(fmt::format("127.0.0.1:{}", logService.port()));
  TestLoginFacade facade;
  const std::string twoDaysAgo = ErrorLogReport::dayText(1767268800.0 - 2 * 86400.0);
  const std::string path =
      ErrorLogReport::_filePathWithDirName(ErrorLogReport::_dirPath(), ErrorLogReport::_dayByBase64(twoDaysAgo));
  ASSERT_TRUE(platform::FileManager::writeAtomically(path, dayFile("a line of two days ago\n")));

  Script s = loginScript();
  // 0x4 sets only bit 2, meaning two days ago, and net 0 allows any network. Exactly that file
  // should be uploaded.
  s.tlvs.push_back(tlv150(0x4, 0));
  server->script(s);
  EXPECT_EQ(login(facade).name, "success");
  ASSERT_TRUE(logService.waitForUploads(1, kPatience));
  auto uploads = logService.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].type, 1);
  EXPECT_EQ(uploads[0].appid, kAppid);
  // The upload carries type 1, the login's app id, and the file's lines without the trailing
  // newline.
  EXPECT_EQ(uploads[0].lines, std::vector<std::string>{"a line of two days ago"});
  logService.stop();
}

}  // namespace

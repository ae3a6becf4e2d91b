// The base facade against the devserver's login server over loopback: password logins with a
// number and a name account, the busy rule, logins waiting for the initial ping, the picture, SMS
// and challenge steps, failures, and ticket exchange by TGT and by D2.

#include <gtest/gtest.h>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Server/RemortServerList.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x100.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"

namespace {

using namespace facadetest;
using platform::Data;
using platform::Value;

// The test account's number, its decimal text, its name and its password, all as the login server
// holds them; the facade's calls take the account as text, so kFacadeLoginUinText is the form
// passed to them.
constexpr uint32_t kUin = OrvoLoginServer::kTestUin;
const std::string kFacadeLoginUinText = std::to_string(kUin);
const std::string kName = OrvoLoginServer::kTestName;
const Value kPassword = Value(OrvoLoginServer::kTestPassword);

// Reads four bytes at `at` as one big-endian number, for example 00 00 00 10 gives 16. When fewer
// than four bytes are left it returns 0, so a missing or short TLV fails the comparison that uses
// it instead of reading past the end.
uint32_t u32At(const Data& bytes, size_t at) {
  if (bytes.size() < at + 4) return 0;
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// The 16-byte MD5 digest of the text's bytes. It is handed in as data under flag 3, where the
// facade takes the password already digested.
Data facadeLoginMd5Of(const std::string& text) {
  Data out(16);
  orvo_md5(out.data(), reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  return out;
}

// Each test gets its own loopback servers, a delegate that records every report and, through
// SetUp, a facade whose initial ping has already ended.
class FacadeLogin : public ::testing::Test {
 protected:
  // A facade whose initial ping has ended.
  std::shared_ptr<OrvoSdk> makeSdk(std::shared_ptr<OrvoCallbackProtocol> to = nullptr, bool waitPing = true) {
    // Without a delegate of its own the facade reports to the shared recording one. waitPing false
    // returns at once, which lets the FacadeBeforePing tests call in while the ping is still out.
    auto sdk = OrvoSdk::initWithBasicInfo("1.0.0.0", 1, to ? to : delegate);
    if (waitPing) {
      EXPECT_TRUE(waitForPing(*sdk));
    }
    return sdk;
  }
  void SetUp() override { sdk = makeSdk(); }

  // The requests of the login command with this sub-command.
  std::vector<OrvoLoginRequest> requests(uint16_t subCommand, uint16_t command = OrvoLoginServer::kCmdLogin) {
    std::vector<OrvoLoginRequest> found;
    for (auto& r : servers.login().requests()) {
      // For the login command the sub-command must match as well. For any other command it is
      // ignored, so requests(0, kCmdPing) returns every ping whatever its sub-command field holds.
      if (r.head.wCommand == command && (command != OrvoLoginServer::kCmdLogin || r.subCommand == subCommand)) {
        found.push_back(r);
      }
    }
    return found;
  }
  // The login process's state: which kind of login is running, or kStateNone when none is.
  int32_t state() const { return sdk->userLoginProcess()->iLoginState(); }
  std::shared_ptr<MemUserAppidSig> sigSet(const std::string& uinText) {
    // Takes the facade's uin-to-ticket-set dictionary and returns the set for this uin, or null
    // when the uin has none.
    auto sigs = sdk->sdkSigDictionary();
    auto it = sigs.find(uinText);
    return it == sigs.end() ? nullptr : it->second;
  }
  // A successful login of the test account, flag 1 (remembered).
  void loginOnce(int32_t flag = 1) {
    // The count of reports before the call, so the wait is for exactly one more report, whatever
    // earlier steps of the test left.
    size_t before = delegate->reports.size();
    ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, flag), 0);
    ASSERT_TRUE(delegate->waitFor(before + 1));
    ASSERT_EQ(delegate->last().name, "success");
  }

  Servers servers;  // before the SDK takes its platform information
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<OrvoSdk> sdk;
};

TEST_F(FacadeLogin, NumberAccountLogsInWhileASecondLoginIsRefused) {
  // The uin text carries a leading space and a trailing tab. The call still succeeds, and the
  // request that goes out names kUin (checked below), so the text is taken without that
  // whitespace.
  ASSERT_EQ(sdk->loginWithPasswd(" " + kFacadeLoginUinText + "\t", kAppid, kPassword, kBitmap, 1), 0);
  EXPECT_EQ(state(), OrvoSdk::kStateLogin);
  // A second login, an exchange or a step while the first runs: busy, the first goes on.
  EXPECT_EQ(sdk->loginWithPasswd("10002", kAppid, Value("other"), kBitmap, 0), OrvoSdk::kResultBusy);
  EXPECT_EQ(sdk->loginWithPasswd("10002", kAppid, Value("other"), kBitmap, {16, 32}, 0), OrvoSdk::kResultBusy);
  EXPECT_EQ(sdk->loginByExchangeSig(kFacadeLoginUinText, 0, kAppid, kBitmap), OrvoSdk::kResultBusy);
  EXPECT_EQ(sdk->loginByExchangeSig(kFacadeLoginUinText, 0, kAppid, kBitmap, {16}), OrvoSdk::kResultBusy);
  EXPECT_EQ(sdk->checkPictureAndLogin(kFacadeLoginUinText, "abcd"), OrvoSdk::kResultBusy);
  // A single report arrives: the refused calls add none, and the running login is not disturbed by
  // them.
  ASSERT_TRUE(delegate->waitFor(1));

  const Report& r = delegate->last();
  ASSERT_EQ(r.name, "success");
  // A password login hands the delegate three tickets, in the order TGT, ST, D2.
  EXPECT_EQ(namesOf(r.sigs), (std::vector<std::string>{"TGT", "ST", "D2"}));
  ASSERT_TRUE(r.info);
  EXPECT_EQ(r.info->dwUserUin(), kUin);
  EXPECT_EQ(r.info->sUserMainAccount(), kName);
  EXPECT_EQ(r.info->sNickName(), OrvoLoginServer::kTestNick);
  EXPECT_EQ(r.info->cAge(), 20);
  // Flag 1 remembers the password: the ticket is sealed under the keychain's key and stored.
  ASSERT_TRUE(r.passwdSig);
  // The process's shared platform information, where the facade keeps the remembered ticket, the
  // ksid and the key the ticket file is sealed under.
  auto info = orvo_platform_info_shared();
  EXPECT_EQ(info->pwdSigUser(kUin), r.passwdSig);
  EXPECT_TRUE(info->ksidFromKeyChain());
  EXPECT_EQ(info->tgtgtKeyFromKeyChain()->size(), 16u);
  EXPECT_NE(info->lastLoginTime(), 0u);
  EXPECT_EQ(sdk->sdkNameDictionary()[Value(kName)], Value(kFacadeLoginUinText));

  // The tickets with their keys, in the set of the uin, and in the ticket file.
  auto set = sigSet(kFacadeLoginUinText);
  ASSERT_TRUE(set);
  for (const char* name : {"TGT", "ST", "D2"}) {
    auto sig = set->sigByAppid(kAppid, name);
    ASSERT_TRUE(sig) << name;
    EXPECT_FALSE(sig->sig().empty()) << name;
    // Each ticket's key must be the one the server issued with that ticket, so the reply was read
    // correctly.
    EXPECT_EQ(servers.login().ticketKey(sig->sig()), sig->sigKey()) << name;
  }
  EXPECT_EQ(set->topPriorityAppid(), kAppid);
  OrvoStoreWriter::shared().waitForWrites();  // the tickets are stored off the main thread
  // The file must open under the key the keychain holds now; a null result would mean the file and
  // the key went out of step.
  auto file = platform::FileManager::contentsAtPath(info->sigFilePath());
  ASSERT_TRUE(file);
  auto stored = OrvoPlatformInfo::sigDictionaryFromFile(*file, info->tgtgtKeyFromKeyChain());
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->count(kFacadeLoginUinText));
  EXPECT_EQ(state(), OrvoSdk::kStateNone);

  // What went out: the ping, then one login with the uin and the bitmap plus TGT and ST.
  auto logins = requests(9);
  // Sub-command 9 is the password login: exactly one went out, so the refused calls sent nothing.
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].head.dwUin, kUin);
  EXPECT_TRUE(logins[0].passwordMatched);
  EXPECT_EQ(u32At(logins[0].values[0x100], 6), kAppid);
  // Bits 0x40 and 0x80 are added to whatever kBitmap holds, so the login always asks for TGT and
  // ST as well.
  EXPECT_EQ(u32At(logins[0].values[0x100], 18), kBitmap | 0xC0);
  EXPECT_EQ(requests(0, OrvoLoginServer::kCmdPing).size(), 1u);

  // The step records went to the server over the transfer channel under the new ST.
  ASSERT_TRUE(pumpUntil([&] { return !requests(0, OrvoLoginServer::kCmdTran).empty(); }));
  auto report = requests(0, OrvoLoginServer::kCmdTran)[0];
  EXPECT_EQ(report.role, 85u);
  EXPECT_EQ(report.appid, kAppid);
  EXPECT_EQ(report.st, set->sigByAppid(kAppid, "ST")->sig());
  ASSERT_TRUE(report.data);
  auto body = reportBody(*report.data);
  ASSERT_TRUE(body);
  // The refused calls left the running login's record alone: a ping and one login, both ended.
  std::vector<std::string> records;
  for (const auto& record : (*body)["lst"].array()) {
    // Each record is flattened to type:email:rst1. The ping has no account, hence "ping::0"; rst1
    // "0" marks an ended step.
    records.push_back(record["type"].string() + ":" + record["email"].string() + ":" + record["rst1"].string());
  }
  EXPECT_EQ(records, (std::vector<std::string>{"ping::0", "login:" + kFacadeLoginUinText + ":0"}));
  auto processLog = sdk->userLoginProcess()->processLog();
  // The batch is out until the server answers it; pending records can be checked only once it is
  // back.
  ASSERT_TRUE(pumpUntil([&] { return !processLog->isBatchOut(); }));
  EXPECT_TRUE(processLog->pendingRecords().empty());
}

// Every line of the SDK's logs, from the error-log sink and the log delegate.
class LineCollector : public OrvoErrorLogSink, public OrvoLogProtocol_v2 {
 public:
  int32_t writeLog(const std::string& line) override {
    lines.push_back(line);
    return 0;
  }
  // The sink is tied to no account.
  uint32_t uin_() const override { return 0; }
  void log(const std::string&, const std::string&, int32_t, const std::string& msg) override { lines.push_back(msg); }
  std::vector<std::string> lines;
};

TEST_F(FacadeLogin, LogsNeverCarryKeysOrTickets) {
  auto collector = std::make_shared<LineCollector>();
  OrvoLog::setErrorLogSink(collector);
  OrvoLog::setLogDelegate(collector);
  // The log level is raised before any login, so the lines collected cover every operation below.
  OrvoSdk::setLogLevel(4);
  std::vector<Data> secrets;
  // Takes the ticket and key of TGT, ST and D2 after each operation, because each operation may
  // replace them with new ones.
  auto keep = [&] {
    auto set = sigSet(kFacadeLoginUinText);
    for (const char* name : {"TGT", "ST", "D2"}) {
      secrets.push_back(set->sigByAppid(kAppid, name)->sig());
      secrets.push_back(set->sigByAppid(kAppid, name)->sigKey());
    }
  };
  loginOnce(1);
  keep();
  auto info = orvo_platform_info_shared();
  secrets.push_back(*info->tgtgtKeyFromKeyChain());
  secrets.push_back(*info->pwdSigUser(kUin));
  // Flag kFlagPwdSig with an empty password logs in with the remembered ticket, and a fresh
  // remembered ticket is stored, so it is collected again.
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, Value(), kBitmap, OrvoSdk::kFlagPwdSig), 0);
  ASSERT_TRUE(delegate->waitFor(2));
  keep();
  secrets.push_back(*info->pwdSigUser(kUin));
  ASSERT_EQ(sdk->loginByExchangeSig(kFacadeLoginUinText, 0, kAppid, kBitmap), 0);
  ASSERT_TRUE(delegate->waitFor(3));
  ASSERT_EQ(delegate->last().name, "success");
  keep();
  auto set = sigSet(kFacadeLoginUinText);
  ASSERT_EQ(sdk->loginByExchangeSigByD2(set->sigByAppid(kAppid, "TGT"), set->sigByAppid(kAppid, "D2"), kFacadeLoginUinText, kAppid,
                                        kBitmap, {}),
            0);
  ASSERT_TRUE(delegate->waitFor(4));
  keep();
  // The error-log sink is let go before the lines are scanned.
  OrvoLog::setErrorLogSink(nullptr);

  // Requires a real amount of output, so a scan over almost no lines cannot pass by default.
  ASSERT_GT(collector->lines.size(), 50u);
  for (const Data& secret : secrets) {
    ASSERT_GE(secret.size(), 16u);
    // Only the first 12 bytes are searched, in three forms. Raw text and hex (24 characters) cover
    // the whole head. Base64 of 12 bytes is 16 characters; its first 12 characters encode the
    // first 9 bytes and do not depend on what follows, so they show up in any base64 of the full
    // secret.
    const Data head(secret.begin(), secret.begin() + 12);
    for (const std::string& form :
         {platform::stringFromData(head), platform::hexString(head), platform::base64Encode(head).substr(0, 12)}) {
      for (const std::string& line : collector->lines) {
        ASSERT_EQ(line.find(form), std::string::npos) << line;
      }
    }
  }
}

// A name, not a number, starts in kStateNameToUin. Sub-command 4 asks the server for the uin, with
// uin 0 and the name in TLV 0x112; then sub-command 9 logs in under the uin.
TEST_F(FacadeLogin, NameAccountIsResolvedByTheServerFirst) {
  ASSERT_EQ(sdk->loginWithPasswd(kName, kAppid, kPassword, kBitmap, 0), 0);
  EXPECT_EQ(state(), OrvoSdk::kStateNameToUin);
  ASSERT_TRUE(delegate->waitFor(1));
  ASSERT_EQ(delegate->last().name, "success");
  EXPECT_EQ(delegate->last().info->dwUserUin(), kUin);
  EXPECT_FALSE(delegate->last().passwdSig);  // flag 0 remembers nothing

  auto names = requests(4);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].head.dwUin, 0u);
  EXPECT_EQ(platform::stringFromData(names[0].values[0x112]), kName);
  auto logins = requests(9);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].head.dwUin, kUin);
  EXPECT_EQ(platform::stringFromData(logins[0].values[0x112]), kName);
  EXPECT_TRUE(logins[0].passwordMatched);
  EXPECT_EQ(sdk->sdkNameDictionary()[Value(kName)], Value(kFacadeLoginUinText));
  EXPECT_TRUE(sigSet(kFacadeLoginUinText));
  EXPECT_EQ(sdk->getBasicUserInfo(kName)->dwUserUin(), kUin);

  // The next login of the name goes straight to the password.
  ASSERT_EQ(sdk->loginWithPasswd(kName, kAppid, kPassword, kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(2));
  EXPECT_EQ(delegate->last().name, "success");
  EXPECT_EQ(requests(4).size(), 1u);
  EXPECT_EQ(requests(9).size(), 2u);
}

// A failed login under a name drops the name's entry from the dictionary, so the third login asks
// the server again and sub-command 4 reaches a count of two.
TEST_F(FacadeLogin, RefusedNameLosesItsUinAndTheStepsAreUploaded) {
  ASSERT_EQ(sdk->loginWithPasswd(kName, kAppid, kPassword, kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  ASSERT_EQ(delegate->last().name, "success");
  // The success's records go out first (a report while a batch is out does nothing).
  auto processLog = sdk->userLoginProcess()->processLog();
  // The success's batch must be back first: while a batch is out a new report is dropped, and the
  // failure's records would not be posted.
  ASSERT_TRUE(pollUntil([&] { return !processLog->isBatchOut(); }));

  ASSERT_EQ(sdk->loginWithPasswd(kName, kAppid, Value("wrong password"), kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(2));
  ASSERT_EQ(delegate->last().name, "failed");
  // Code 16 is what the facade reports for a wrong password, with the server's message in errInfo.
  EXPECT_EQ(delegate->last().code, 16);
  ASSERT_TRUE(delegate->last().errInfo);
  EXPECT_EQ(delegate->last().errInfo->sErrorMsg(), "帐号或密码错误，请重新输入。");
  EXPECT_FALSE(sdk->sdkNameDictionary().contains(Value(kName)));
  EXPECT_EQ(state(), OrvoSdk::kStateNone);
  // The records of the failed run went out through the log upload, under the account's ST.
  ASSERT_TRUE(servers.log().waitForPosts(1, kPatience));
  ASSERT_TRUE(pollUntil([&] { return !processLog->isBatchOut(); }));

  // So the next login of the name asks the server again.
  ASSERT_EQ(sdk->loginWithPasswd(kName, kAppid, kPassword, kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(3));
  EXPECT_EQ(delegate->last().name, "success");
  EXPECT_EQ(requests(4).size(), 2u);
}

TEST_F(FacadeLogin, FailureUploadCarriesTheRecordsUnderTheAccountsTicket) {
  // The successful login leaves an ST. The servers are handed it, and the failure's upload must
  // carry exactly that ticket for the account and appid.
  loginOnce();
  auto st = sigSet(kFacadeLoginUinText)->sigByAppid(kAppid, "ST");
  servers.shareTicketKey(st->sig());
  ASSERT_TRUE(pollUntil([&] { return !sdk->userLoginProcess()->processLog()->isBatchOut(); }));

  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, Value("wrong password"), kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(2));
  ASSERT_TRUE(servers.log().waitForUploads(1, kPatience));
  auto upload = servers.log().uploads()[0];
  EXPECT_EQ(upload.type, 0);
  EXPECT_EQ(upload.uin, kUin);
  EXPECT_EQ(upload.appid, kAppid);
  EXPECT_EQ(upload.st, st->sig());
  ASSERT_GT(upload.log.size(), 4u);
  EXPECT_EQ(upload.log[1], 0x01);
}

TEST_F(FacadeLogin, PasswordIsCutToSixteenCharacters) {
  struct Case {
    // Each case uses its own uin, so the accounts added one after another do not clash.
    uint32_t uin;
    const char* stored;  // what the server holds
    const char* typed;   // what the user typed
  };
  // Case one: 20 ASCII characters typed, the first 16 stored. Case two: 6 characters (10 UTF-8
  // bytes), under the limit and left whole. Case three: 19 characters typed, 16 stored; those 16
  // are 48 UTF-8 bytes, so a cut at 16 bytes would end inside a character and the digest would not
  // match.
  const Case cases[] = {
      {20002, "abcdefghijklmnop", "abcdefghijklmnopqrst"},
      // The digest covers the whole UTF-8 text; the cut counts characters, not bytes.
      {20003, "密码twyn", "密码twyn"},
      {20004, "我们的小窝我们的小窝我们的小窝一", "我们的小窝我们的小窝我们的小窝一二三四"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    servers.login().addAccount(c.uin, c.stored);
    size_t before = delegate->reports.size();
    ASSERT_EQ(sdk->loginWithPasswd(std::to_string(c.uin), kAppid, Value(c.typed), kBitmap, 0), 0);
    ASSERT_TRUE(delegate->waitFor(before + 1));
    EXPECT_EQ(delegate->last().name, "success");
    // passwordMatched on the latest login request shows the digest the server received equals that
    // of the stored text.
    EXPECT_TRUE(requests(9).back().passwordMatched);
  }
}

TEST_F(FacadeLogin, FixedServerWarnsAndKeyItemAccessors) {
  // A fixed server address makes the facade warn with an alert. The alert is queued on the main
  // queue, so none is visible right after the call and one appears once the loop is pumped.
  sdk->setRemortServer("127.0.0.1", servers.login().port());
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());  // shown from the main queue
  ASSERT_TRUE(pumpUntil([] { return !platform::AlertView::visibleAlerts().empty(); }));
  auto alert = platform::AlertView::visibleAlerts()[0];
  EXPECT_EQ(alert->title(), "来自OrvoSDK的提醒");
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
  EXPECT_EQ(sdk->sdkServerInfo()->wHostType(), 20);
  // The timeout set here is read straight back from the server info.
  sdk->setOrvoTimeout(7);
  EXPECT_EQ(sdk->sdkServerInfo()->wHostTimeOut(), 7);

  // No ksid before any login. A login creates one of 37 characters, and clearKsid empties it
  // again.
  EXPECT_EQ(sdk->ksidString(), "");
  loginOnce();
  const std::string ksid = sdk->ksidString();
  EXPECT_EQ(ksid.size(), 1 + 32 + 3 + 1u);  // "<" 16 bytes in groups of four ">"
  EXPECT_EQ(ksid.front(), '<');
  sdk->clearKsid();
  EXPECT_EQ(sdk->ksidString(), "");
  EXPECT_EQ(sdk->sdkVerForApp(), 0x01000000u);
  EXPECT_EQ(sdk->sdkPubNoForApp(), 0x01000000u);
  EXPECT_EQ(sdk->sdkClientTypeForApp(), 1u);
  EXPECT_NE(sdk->serverTime(), 0u);
}

TEST_F(FacadeLogin, DigestPasswordsAndTheRememberedTicket) {
  // Flag 3: the MD5 given as data, remembered.
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, Value(facadeLoginMd5Of(OrvoLoginServer::kTestPassword)), kBitmap, 3), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  ASSERT_EQ(delegate->last().name, "success");
  ASSERT_TRUE(delegate->last().passwdSig);

  // Flag 16 with no password: the stored ticket logs in, and is stored anew.
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, Value(), kBitmap, OrvoSdk::kFlagPwdSig), 0);
  ASSERT_TRUE(delegate->waitFor(2));
  ASSERT_EQ(delegate->last().name, "success");
  // The remembered ticket alone is enough for the server to accept the password.
  EXPECT_TRUE(requests(9).back().passwordMatched);
  EXPECT_TRUE(delegate->last().passwdSig);
  EXPECT_TRUE(sdk->hasRememberPwdSig(kFacadeLoginUinText));
  // After a success the current login's dictionary no longer holds an "ltype" value.
  EXPECT_EQ(sdk->userLoginProcess()->curLoginDic()["ltype"], Value());

  // Wrong argument types are refused before anything else.
  EXPECT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, Value(Data(16, 1)), kBitmap, 1), OrvoSdk::kResultRefused);
  EXPECT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, Value("text"), kBitmap, 2), OrvoSdk::kResultRefused);
  EXPECT_EQ(state(), OrvoSdk::kStateNone);
}

TEST_F(FacadeLogin, RememberedTicketThatCannotBeOpenedGivesFive) {
  // Account 10003 has no remembered ticket, so the call fails synchronously with kResultBadPwdSig
  // and leaves a record whose rst1 is "5".
  ASSERT_EQ(sdk->loginWithPasswd("10003", kAppid, Value(), kBitmap, OrvoSdk::kFlagPwdSig), OrvoSdk::kResultBadPwdSig);
  EXPECT_EQ(state(), OrvoSdk::kStateNone);
  EXPECT_EQ(sdk->userLoginProcess()->processLog()->pendingRecords().back()["rst1"], Value("5"));
  // A damaged ticket handed in gives the same.
  ASSERT_EQ(sdk->loginWithPasswd("10003", kAppid, Value(Data(64, 7)), kBitmap, OrvoSdk::kFlagPwdSig),
            OrvoSdk::kResultBadPwdSig);
  // Neither case sent a login or reached the delegate: the failure is known before anything goes
  // out.
  EXPECT_TRUE(requests(9).empty());
  EXPECT_TRUE(delegate->reports.empty());
}

TEST_F(FacadeLogin, FailuresReachTheDelegateWithTheFacadesCodes) {
  struct Case {
    const char* what;
    OrvoLoginScript script;
    int32_t code;
  };
  // A script is used once by default. Keeping it on makes the retry be reset as well, so the
  // connection drops on both tries.
  auto always = [](OrvoLoginScript s) {
    s.once = false;
    return s;
  };
  // The server's codes 0x01, 0x06 and the unknown 0x77 all reach the delegate as 16. The time-out
  // 0x9a, a reply sealed under the wrong key and a connection dropped on both tries all reach it
  // as 1.
  std::vector<Case> cases = {
      {"wrong password (16)", OrvoLoginScript::code(0x01, OrvoLoginServer::kCmdLogin), 16},
      {"server information error (19)", OrvoLoginScript::code(0x06, OrvoLoginServer::kCmdLogin), 16},
      {"unknown reply code (19)", OrvoLoginScript::code(0x77, OrvoLoginServer::kCmdLogin), 16},
      {"server time-out (1)", OrvoLoginScript::code(0x9a, OrvoLoginServer::kCmdLogin), 1},
      {"unreadable reply (6)", OrvoLoginScript::malformed(OrvoLoginScript::Form::WrongKey, OrvoLoginServer::kCmdLogin),
       1},
      {"connection dropped twice (1)",
       always(OrvoLoginScript::fault(OrvoLoginScript::Action::Reset, OrvoLoginServer::kCmdLogin)), 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Scripts are cleared before each case, so one case's failure does not carry into the next.
    servers.login().clearScripts();
    servers.login().script(c.script);
    size_t before = delegate->reports.size();
    ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), 0);
    ASSERT_TRUE(delegate->waitFor(before + 1));
    EXPECT_EQ(delegate->last().name, "failed");
    EXPECT_EQ(delegate->last().code, c.code);
    EXPECT_EQ(state(), OrvoSdk::kStateNone);
    // After each failure nothing is left in flight, so the next case's login is not refused as
    // busy.
    EXPECT_EQ(sdk->userLoginProcess()->iInProcess(), 0);
  }
  servers.login().clearScripts();
}

TEST_F(FacadeLogin, DelegateWithoutErrorInfoGetsTheMessage) {
  // A delegate with no error-info callback still gets the code and the server's message.
  auto plain = std::make_shared<MessageOnlyDelegate>();
  sdk->setDelegate(plain);
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, Value("wrong password"), kBitmap, 0), 0);
  ASSERT_TRUE(pumpUntil([&] { return !plain->codes.empty(); }));
  EXPECT_EQ(plain->codes[0], 16);
  EXPECT_EQ(plain->messages[0], "帐号或密码错误，请重新输入。");
}

TEST_F(FacadeLogin, StepOperationsOutsideALoginAreRefused) {
  EXPECT_EQ(sdk->checkPictureAndLogin(kFacadeLoginUinText, "abcd"), OrvoSdk::kResultBusy);
  EXPECT_EQ(sdk->refreshPictureData(kFacadeLoginUinText), OrvoSdk::kResultBusy);
  EXPECT_EQ(sdk->checkSmsCodeAndLogin(kFacadeLoginUinText, "123456"), OrvoSdk::kResultBusy);
  EXPECT_EQ(sdk->refreshSmsCode(kFacadeLoginUinText), OrvoSdk::kResultBusy);
  // The step calls sent nothing: the only request the server saw is SetUp's ping.
  EXPECT_EQ(servers.login().requestCount(), 1u);  // the ping alone
}

TEST_F(FacadeLogin, PictureStep) {
  // The server requires a picture code for this account. Sub-command 2 checks a code and
  // sub-command 3 asks for a new picture; each of them, wrong or not, is answered with another
  // picture until the right code is given.
  servers.login().requireSteps(kUin, {OrvoLoginStep::pictureCode("abcd")});
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  ASSERT_EQ(delegate->last().name, "picture");
  EXPECT_EQ(delegate->last().data, (Data{0x89, 'P', 'N', 'G'}));
  // The login waits in its state with nothing in flight.
  EXPECT_EQ(state(), OrvoSdk::kStateLogin);
  EXPECT_EQ(sdk->userLoginProcess()->iInProcess(), 0);

  // A wrong code: the server shows another picture.
  ASSERT_EQ(sdk->checkPictureAndLogin("ignored", "zzzz"), 0);
  ASSERT_TRUE(delegate->waitFor(2));
  ASSERT_EQ(delegate->last().name, "picture");
  // Another picture on request.
  ASSERT_EQ(sdk->refreshPictureData("ignored"), 0);
  ASSERT_TRUE(delegate->waitFor(3));
  ASSERT_EQ(delegate->last().name, "picture");
  ASSERT_EQ(sdk->checkPictureAndLogin("ignored", "abcd"), 0);
  ASSERT_TRUE(delegate->waitFor(4));
  ASSERT_EQ(delegate->last().name, "success");
  EXPECT_EQ(namesOf(delegate->last().sigs), (std::vector<std::string>{"TGT", "ST", "D2"}));
  EXPECT_EQ(requests(2).size(), 2u);
  EXPECT_EQ(requests(3).size(), 1u);
  // The steps were recorded on the login's record, which went to the server after the success.
  ASSERT_TRUE(pumpUntil([&] { return !requests(0, OrvoLoginServer::kCmdTran).empty(); }));
  auto body = reportBody(requests(0, OrvoLoginServer::kCmdTran)[0].data.value_or(Data()));
  ASSERT_TRUE(body);
  const Value* login = nullptr;
  for (const auto& record : (*body)["lst"].array()) {
    if (record["type"] == Value("login")) login = &record;
  }
  ASSERT_TRUE(login);
  EXPECT_EQ((*login)["rst1"], Value("0"));
  EXPECT_EQ((*login)["email"], Value(kFacadeLoginUinText));
  std::vector<std::string> subs, results;
  for (const auto& step : (*login)["log"].array()) {
    subs.push_back(step["sub"].string());
    results.push_back(step["rst2"].string());
  }
  // The login's record logs every request it made, 0x9, 0x2, 0x3, 0x2. rst2 is 2 for each step
  // that ended in another picture and 0 for the final success.
  EXPECT_EQ(subs, (std::vector<std::string>{"0x9", "0x2", "0x3", "0x2"}));
  EXPECT_EQ(results, (std::vector<std::string>{"2", "2", "2", "0"}));
}

TEST_F(FacadeLogin, SmsStep) {
  // The hold time, the time-out and the masked phone number are handed to the delegate as the
  // server sent them.
  auto step = OrvoLoginStep::smsCode("123456");
  step.holdTime = 45;
  step.timeout = 300;
  step.phoneNo = "139****0001";
  step.wrongCodeText = "验证码不对，请重新输入";
  servers.login().requireSteps(kUin, {step});
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  ASSERT_EQ(delegate->last().name, "sms");
  EXPECT_EQ(delegate->last().holdTime, 45u);
  EXPECT_EQ(delegate->last().timeout, 300u);
  EXPECT_EQ(delegate->last().text, "139****0001");
  EXPECT_EQ(state(), OrvoSdk::kStateLogin);

  // A wrong code: the server's own text, the login stays open and its records are uploaded.
  ASSERT_EQ(sdk->checkSmsCodeAndLogin("ignored", "000000"), 0);
  ASSERT_TRUE(delegate->waitFor(2));
  ASSERT_EQ(delegate->last().name, "smsError");
  EXPECT_EQ(delegate->last().text, "验证码不对，请重新输入");
  EXPECT_EQ(state(), OrvoSdk::kStateLogin);
  ASSERT_TRUE(servers.log().waitForPosts(1, kPatience));

  ASSERT_EQ(sdk->refreshSmsCode("ignored"), 0);
  ASSERT_TRUE(delegate->waitFor(3));
  ASSERT_EQ(delegate->last().name, "sms");
  ASSERT_EQ(sdk->checkSmsCodeAndLogin("ignored", "123456"), 0);
  ASSERT_TRUE(delegate->waitFor(4));
  ASSERT_EQ(delegate->last().name, "success");
  // Sub-command 7 checks a code (the wrong one, then the right one) and sub-command 8 asks for a
  // new SMS.
  EXPECT_EQ(requests(7).size(), 2u);
  EXPECT_EQ(requests(8).size(), 1u);
}

TEST_F(FacadeLogin, ChallengeIsSolvedAndAnswered) {
  // The server sends G=2, N=101, Y=7, and the facade searches for an X with G^X mod N = Y. Here
  // 2^9 = 512, and 512 - 5 * 101 = 7, so X = 9.
  servers.login().requireSteps(kUin, {OrvoLoginStep::challenge({2}, {101}, {7}, {5})});
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  ASSERT_EQ(delegate->last().name, "success");
  auto answers = requests(6);
  ASSERT_EQ(answers.size(), 1u);
  // 0x123: G, N, Y as received, X = 9, the milliseconds spent and two reserved bytes.
  Data expected{0, 1, 2, 0, 1, 101, 0, 1, 7, 0, 1, 9};
  const Data& value = answers[0].values[0x123];
  ASSERT_EQ(value.size(), expected.size() + 6);
  EXPECT_EQ(Data(value.begin(), value.begin() + 12), expected);
}

TEST_F(FacadeLogin, ChallengeWithoutAnAnswerFailsTheLogin) {
  // 2^x mod 101 is never 0: nothing is sent back.
  servers.login().requireSteps(kUin, {OrvoLoginStep::challenge({2}, {101}, {0}, {5})});
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  ASSERT_EQ(delegate->last().name, "failed");
  EXPECT_EQ(delegate->last().code, 17);
  EXPECT_EQ(delegate->last().errInfo->sErrorMsg(), "登录失败请稍后重试");
  EXPECT_TRUE(requests(6).empty());
  EXPECT_EQ(state(), OrvoSdk::kStateNone);
  // A new login is accepted at once.
  servers.login().requireSteps(kUin, {});
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(2));
  EXPECT_EQ(delegate->last().name, "success");
}

TEST_F(FacadeLogin, AChallengeWithOversizedNumbersFailsAtOnce) {
  // 3000-byte numbers are above what the facade takes, so it fails the login with
  // kResultChallengeFailed without searching or sending any answer.
  const Data huge(3000, 0x7F);
  servers.login().requireSteps(kUin, {OrvoLoginStep::challenge({2}, huge, huge, huge)});
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  ASSERT_EQ(delegate->last().name, "failed");
  EXPECT_EQ(delegate->last().code, OrvoSdk::kResultChallengeFailed);
  EXPECT_TRUE(requests(6).empty());
  EXPECT_EQ(state(), OrvoSdk::kStateNone);
}

TEST_F(FacadeLogin, TheChallengeSearchLeavesTheMainThreadFreeAndEndsWithAReset) {
  // The largest numbers taken (a 1024-bit exponent on every try), and no answer: the whole search
  // (10,001 tries, seconds of work) runs unless stopped.
  const Data n(OrvoSdk::kMaxChallengeOperandBytes, 0xFF);
  const Data s(OrvoSdk::kMaxChallengeOperandBytes, 0x7F);
  servers.login().requireSteps(kUin, {OrvoLoginStep::challenge({3}, n, {0}, s)});
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), 0);
  // Waits until the login is out, so the server's challenge is on its way and the search runs
  // meanwhile.
  ASSERT_TRUE(pumpUntil([&] { return requests(9).size() == 1; }));
  // The main loop keeps turning while the search runs; no other step may start meanwhile.
  platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(delegate->reports.empty());
  // A step call during the search is refused as busy.
  EXPECT_EQ(sdk->checkPictureAndLogin("", "x"), OrvoSdk::kResultBusy);
  // A reset abandons it: nothing is answered, nothing reaches the delegate.
  EXPECT_TRUE(sdk->resetLoginProcess());
  platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(delegate->reports.empty());
  EXPECT_TRUE(requests(6).empty());
  servers.login().requireSteps(kUin, {});
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  EXPECT_EQ(delegate->last().name, "success");
}

TEST_F(FacadeLogin, StepsInARow) {
  // A challenge followed by a picture: the facade answers the challenge without telling the
  // delegate, so the first report is the picture.
  servers.login().requireSteps(kUin, {OrvoLoginStep::challenge({3}, {0x01, 0x00, 0x01}, {0xDC, 0xBB}, {0x01, 0x22}),
                                      OrvoLoginStep::pictureCode("qwer")});
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  ASSERT_EQ(delegate->last().name, "picture");
  ASSERT_EQ(sdk->checkPictureAndLogin("", "qwer"), 0);
  ASSERT_TRUE(delegate->waitFor(2));
  EXPECT_EQ(delegate->last().name, "success");
}

TEST_F(FacadeLogin, ExchangeByTgtAndByD2) {
  loginOnce();
  auto set = sigSet(kFacadeLoginUinText);
  auto oldTgt = set->sigByAppid(kAppid, "TGT")->sig();
  auto oldSt = set->sigByAppid(kAppid, "ST")->sig();

  // By TGT, with by-appid 0: the top-priority app's TGT.
  ASSERT_EQ(sdk->loginByExchangeSig(kFacadeLoginUinText, 0, kAppid, kBitmap), 0);
  EXPECT_EQ(state(), OrvoSdk::kStateExchange);
  // During an exchange a password login is refused as busy, just as during a login.
  EXPECT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), OrvoSdk::kResultBusy);
  ASSERT_TRUE(delegate->waitFor(2));
  ASSERT_EQ(delegate->last().name, "success");
  EXPECT_FALSE(delegate->last().passwdSig);  // an exchange never remembers a password
  auto exchanges = requests(10);
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].values[0x10a], oldTgt);
  EXPECT_EQ(exchanges[0].head.dwUin, kUin);
  // The set fetched before the exchange shows the new ST: the facade updates that same set instead
  // of replacing it.
  EXPECT_NE(set->sigByAppid(kAppid, "ST")->sig(), oldSt);
  EXPECT_EQ(state(), OrvoSdk::kStateNone);

  // By D2, with the caller's tickets.
  auto tgt = set->sigByAppid(kAppid, "TGT");
  auto d2 = set->sigByAppid(kAppid, "D2");
  ASSERT_TRUE(tgt && d2);
  const Data d2Bytes = d2->sig();
  // The exchange by D2 uses the tickets passed in. Sub-command 11 carries D2 in TLV 0x143, and the
  // stored D2 is replaced by a new one.
  ASSERT_EQ(sdk->loginByExchangeSigByD2(tgt, d2, kFacadeLoginUinText, kAppid, kBitmap, {}), 0);
  EXPECT_EQ(state(), OrvoSdk::kStateExchangeD2);
  ASSERT_TRUE(delegate->waitFor(3));
  ASSERT_EQ(delegate->last().name, "success");
  auto byD2 = requests(11);
  ASSERT_EQ(byD2.size(), 1u);
  EXPECT_EQ(byD2[0].values[0x143], d2Bytes);
  EXPECT_NE(set->sigByAppid(kAppid, "D2")->sig(), d2Bytes);
}

TEST_F(FacadeLogin, ExchangesWithoutTicketsAreRefused) {
  // An account without tickets, and any account given as a name, is refused at once. So is an
  // exchange by D2 missing its TGT or its D2, even when the tickets themselves are passed in.
  EXPECT_EQ(sdk->loginByExchangeSig("10009", 0, kAppid, kBitmap), OrvoSdk::kResultRefused);
  EXPECT_EQ(sdk->loginByExchangeSig(kName, 0, kAppid, kBitmap), OrvoSdk::kResultRefused);
  auto tgt = std::make_shared<MemSig>("TGT", kAppid, Data(48, 1), Data(16, 2));
  auto d2 = std::make_shared<MemSig>("D2", kAppid, Data(64, 3), Data(16, 4));
  EXPECT_EQ(sdk->loginByExchangeSigByD2(tgt, d2, kName, kAppid, kBitmap, {}), OrvoSdk::kResultRefused);
  EXPECT_EQ(sdk->loginByExchangeSigByD2(nullptr, d2, kFacadeLoginUinText, kAppid, kBitmap, {}), OrvoSdk::kResultRefused);
  EXPECT_EQ(sdk->loginByExchangeSigByD2(tgt, nullptr, kFacadeLoginUinText, kAppid, kBitmap, {}), OrvoSdk::kResultRefused);
  EXPECT_EQ(state(), OrvoSdk::kStateNone);
  EXPECT_TRUE(requests(10).empty());
  EXPECT_TRUE(requests(11).empty());
  // The refusals leave an "exchgD2" record with rst1 "16" in the pending log, even though nothing
  // was sent.
  auto pending = sdk->userLoginProcess()->processLog()->pendingRecords();
  ASSERT_FALSE(pending.empty());
  EXPECT_EQ(pending.back()["type"], Value("exchgD2"));
  EXPECT_EQ(pending.back()["rst1"], Value("16"));
}

TEST_F(FacadeLogin, ExchangeForAnotherAppGivesItsStInTheArray) {
  loginOnce();
  // The other app's ST comes in 0x11d inside the reply; the login's own ST comes first.
  Data other;
  // The 0x11d value is built as a 4-byte appid (16), a 16-byte key, a 2-byte length (32) and a
  // 32-byte ticket, 54 bytes in all.
  for (uint8_t b : {0x00, 0x00, 0x00, 0x10}) other.push_back(b);  // appid 16
  Data key(16, 0x6b), ticket(32, 0x74);
  platform::append(other, key);  // a fixed 16-byte key
  other.push_back(0);
  other.push_back(32);
  platform::append(other, ticket);
  OrvoLoginScript s;
  s.command = OrvoLoginServer::kCmdLogin;
  s.subCommand = 10;
  s.innerTlvs.push_back(OrvoLoginScript::encoded(0x11d, other));
  // The script adds that value to the next exchange reply (sub-command 10). The exchange asks for
  // appid 16, so the reply's extra ST is stored for appid 16 and reported last.
  servers.login().script(s);
  ASSERT_EQ(sdk->loginByExchangeSig(kFacadeLoginUinText, 0, kAppid, kBitmap, {16}), 0);
  ASSERT_TRUE(delegate->waitFor(2));
  ASSERT_EQ(delegate->last().name, "success");
  EXPECT_EQ(namesOf(delegate->last().sigs), (std::vector<std::string>{"TGT", "ST", "D2", "ST"}));
  EXPECT_EQ(delegate->last().sigs.back()->dwAppid(), 16u);
  auto st16 = sigSet(kFacadeLoginUinText)->sigByAppid(16, "ST");
  ASSERT_TRUE(st16);
  EXPECT_EQ(st16->sig(), ticket);
  EXPECT_EQ(st16->sigKey(), key);
}

class FacadeBeforePing : public FacadeLogin {
 protected:
  // No facade is made here. Each test makes its own with waitPing false, so its calls arrive
  // before the ping has ended.
  void SetUp() override {}
};

TEST_F(FacadeBeforePing, LoginWaitsForThePingAndThenGoesOut) {
  // The ping reply is held back 200 ms, so the login arrives while the ping is still out.
  servers.login().script([] {
    auto s = OrvoLoginScript::code(0, OrvoLoginServer::kCmdPing);
    s.delay = 200ms;
    return s;
  }());
  sdk = makeSdk(nullptr, false);
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), 0);
  // The login waits in kStateLoginWaitPing, a second one is refused as busy, and a single login
  // goes out once the ping ends.
  EXPECT_EQ(state(), OrvoSdk::kStateLoginWaitPing);
  EXPECT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), OrvoSdk::kResultBusy);
  ASSERT_TRUE(delegate->waitFor(1));
  EXPECT_EQ(delegate->last().name, "success");
  EXPECT_EQ(requests(9).size(), 1u);
}

TEST_F(FacadeBeforePing, FailedPingStillSendsTheWaitingLogin) {
  auto drop = OrvoLoginScript::fault(OrvoLoginScript::Action::Reset, OrvoLoginServer::kCmdPing);
  // Every ping is reset. The facade tries the ping again, then sends the waiting login anyway;
  // serverTime stays 0 because no ping was answered.
  drop.once = false;
  servers.login().script(drop);
  sdk = makeSdk(nullptr, false);
  ASSERT_EQ(sdk->loginWithPasswd(kFacadeLoginUinText, kAppid, kPassword, kBitmap, 0), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  EXPECT_EQ(delegate->last().name, "success");
  EXPECT_GE(requests(0, OrvoLoginServer::kCmdPing).size(), 2u);
  EXPECT_EQ(sdk->serverTime(), 0u);
}

TEST_F(FacadeBeforePing, WaitingExchangeGoesOutOrFailsWithThePing) {
  // Tickets from a first facade.
  sdk = makeSdk();
  loginOnce();

  servers.login().script([] {
    auto s = OrvoLoginScript::code(0, OrvoLoginServer::kCmdPing);
    s.delay = 200ms;
    return s;
  }());
  // All three facades report to the same delegate, so the counts go on from the first facade's
  // login.
  auto second = makeSdk(nullptr, false);
  ASSERT_EQ(second->loginByExchangeSig(kFacadeLoginUinText, 0, kAppid, kBitmap), 0);
  EXPECT_EQ(second->userLoginProcess()->iLoginState(), OrvoSdk::kStateExchangeWaitPing);
  ASSERT_TRUE(delegate->waitFor(2));
  EXPECT_EQ(delegate->last().name, "success");
  EXPECT_EQ(requests(10).size(), 1u);

  // When the ping fails, the waiting exchange is reported failed.
  auto drop = OrvoLoginScript::fault(OrvoLoginScript::Action::Reset, OrvoLoginServer::kCmdPing);
  drop.once = false;
  servers.login().script(drop);
  // With the ping failing, the waiting exchange is reported failed with code 1 and never sent: the
  // count of sub-command 10 stays one.
  auto third = makeSdk(nullptr, false);
  ASSERT_EQ(third->loginByExchangeSig(kFacadeLoginUinText, 0, kAppid, kBitmap), 0);
  ASSERT_TRUE(delegate->waitFor(3));
  EXPECT_EQ(delegate->last().name, "failed");
  EXPECT_EQ(delegate->last().code, 1);
  EXPECT_EQ(third->userLoginProcess()->iLoginState(), OrvoSdk::kStateNone);
  EXPECT_EQ(requests(10).size(), 1u);
}

// A facade of an earlier test is let go only after the reset between tests and the next facade's
// creation: the next facade keeps the platform information it took.
TEST_F(FacadeLogin, AFacadeLetGoAfterAResetLeavesTheNextFacadesPlatformInfo) {
  // A weak pointer, so the test can see when the earlier facade is actually freed.
  std::weak_ptr<OrvoSdk> earlier = sdk;
  const auto earlierInfo = orvo_platform_info_shared();
  // After the reset, the next facade takes new platform information, which must differ from the
  // earlier facade's.
  OrvoPlatformInfo::resetForTesting();
  auto later = makeSdk();
  const auto laterInfo = orvo_platform_info_shared();
  ASSERT_TRUE(laterInfo);
  ASSERT_NE(laterInfo, earlierInfo);
  sdk.reset();
  // Drops the fixture's facade and turns the main loop until it is freed; work still queued may
  // hold it until then.
  ASSERT_TRUE(platform::RunLoop::main()->runUntil([&] { return earlier.expired(); }));
  EXPECT_EQ(orvo_platform_info_shared(), laterInfo);
  // Freeing the earlier facade left both the shared info and the current platform facts pointing
  // at the later facade's information.
  EXPECT_EQ(OrvoPlatformFacts::current(), laterInfo);
  // The fixture holds the later facade from here on.
  sdk = later;
}

}  // namespace

// The network service's login facade: remembered-account flags and their file, login flags and
// password types, the busy mark, other appids, requests by allow level and the local checks,
// against the devserver's login server.

#include <gtest/gtest.h>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

namespace {

using namespace facadetest;
using platform::Data;
using platform::Value;

// Every test logs in as the login server's built-in test account, with its uin and password.
constexpr uint32_t kFacadeV2Uin = OrvoLoginServer::kTestUin;
// The account as text, the form that the facade's account parameters and the flag table take.
const std::string kUinText = std::to_string(kFacadeV2Uin);
const std::string kPasswordText = OrvoLoginServer::kTestPassword;

// Fills 16 bytes with the MD5 digest of the text's bytes; this hashed form is the password that
// flags 2, 3 and 4 take.
Data md5Of(const std::string& text) {
  Data out(16);
  orvo_md5(out.data(), reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  return out;
}

// The password object a login flag takes.
Value passwordFor(int32_t flag, const std::string& password = kPasswordText) {
  // Flags 0, 1 and 5 take the plain text. Flags 6 and above log in with the remembered ticket and
  // take an empty Value. Everything else gets the digest: for example, flag 3 gets
  // md5Of(password), and so does any negative flag.
  if (flag == 0 || flag == 1 || flag == 5) return Value(password);
  if (flag >= 6) return Value();
  return Value(md5Of(password));
}

// Each test gets fresh loopback servers, a recording delegate and a new v2 facade.
class FacadeV2 : public ::testing::Test {
 protected:
  void SetUp() override { makeSdk(); }
  // The facade's initial ping must end before any step of the test runs. The function is called
  // again after sdk.reset() to check what a new facade reads back from the file.
  void makeSdk() {
    sdk = OrvoSdk_v2::initWithBasicInfo_v2("1.0.0.0");
    ASSERT_TRUE(waitForPing(*sdk));
    info = orvo_platform_info_shared();
  }
  // A login started and awaited; answers the report's name.
  std::string login(const std::string& account, int32_t flag, const Value& pwd) {
    // The report count is taken before the start, so the wait looks for exactly one report after
    // it, whatever came earlier.
    size_t before = delegate->reports.size();
    int32_t result = sdk->getUserSigAndBasicInfoByLogin_v2(account, kAppid, kBitmap, pwd, flag, delegate);
    // A nonzero start result means the facade refused the login locally. It comes back as "start
    // N", so that a failed comparison shows the code.
    if (result != 0) return "start " + std::to_string(result);
    // waitFor gives up after kPatience, 20 s of real time, without the report.
    if (!delegate->waitFor(before + 1)) return "no report";
    return delegate->last().name;
  }
  std::string login(const std::string& account, int32_t flag) { return login(account, flag, passwordFor(flag)); }
  // Reads the remembered-account flag from the facade's table in memory; nullopt when the account
  // has no entry.
  std::optional<std::string> flagOf(const std::string& account) const {
    const Value* flag = sdk->userLoginInfo().find(Value(account));
    if (!flag) return std::nullopt;
    return flag->string();
  }
  // The table as stored, once the writer has written what the facade asked.
  std::optional<Value> storedTable() const {
    // Waits for the store writer's pending writes first, so the file holds the latest flag change.
    OrvoStoreWriter::shared().waitForWrites();
    return platform::PropertyList::readFromFile(sdk->filePath());
  }
  // Counts the login-command requests the server received with this sub-command. The tests use 9
  // for password and ticket logins and 10 for exchanges.
  size_t requestCount(uint16_t subCommand) {
    size_t n = 0;
    for (const auto& r : servers.login().requests()) {
      if (r.head.wCommand == OrvoLoginServer::kCmdLogin && r.subCommand == subCommand) ++n;
    }
    return n;
  }

  // Declared first, so the servers are built before the facade and destroyed after it.
  Servers servers;
  std::shared_ptr<RecordingDelegate2> delegate = std::make_shared<RecordingDelegate2>();
  std::shared_ptr<OrvoSdk_v2> sdk;
  std::shared_ptr<OrvoPlatformInfo> info;
};

TEST_F(FacadeV2, FirstLoginsSetTheFlagOnSuccessOnly) {
  struct Case {
    int32_t flag;
    const char* after;
    bool remembered;
  };
  // Each case holds the login flag, the flag text expected after success, and whether a remembered
  // ticket should exist. Flags 1 and 3 leave "11", flags 4 and 5 leave "12", and flags 0 and 2
  // leave "0" with no ticket.
  const Case cases[] = {{0, "0", false}, {1, "11", true}, {2, "0", false},
                        {3, "11", true}, {4, "12", true}, {5, "12", true}};
  // Each case uses a fresh uin, 30001 to 30006, added to the server, so every login is the first
  // one of its account.
  uint32_t uin = 30000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    const std::string account = std::to_string(++uin);
    servers.login().addAccount(uin, kPasswordText);
    ASSERT_EQ(sdk->getUserSigAndBasicInfoByLogin_v2(account, kAppid, kBitmap, passwordFor(c.flag), c.flag, delegate),
              0);
    // lastLoginUser is already set at the start, while the flag appears only with the success
    // report.
    EXPECT_FALSE(flagOf(account));  // no flag is written at the start of a first login
    EXPECT_EQ(sdk->lastLoginUser(), account);
    ASSERT_TRUE(delegate->waitFor(delegate->reports.size() + 1));
    ASSERT_EQ(delegate->last().name, "success");
    EXPECT_EQ(flagOf(account), std::string(c.after));
    EXPECT_EQ(sdk->hasPasswordSig_v2(account), c.remembered);
    EXPECT_EQ(sdk->hasRememberPwdSig(account), c.remembered);
    EXPECT_FALSE(sdk->isInProcoess_v2());
    auto stored = storedTable();
    ASSERT_TRUE(stored);
    // The stored property list maps each account to its flag text, and "lastUser" to the latest
    // account.
    EXPECT_EQ((*stored)[Value(account)], Value(c.after));
    EXPECT_EQ((*stored)[Value("lastUser")], Value(account));
  }
}

TEST_F(FacadeV2, RememberedTicketLoginsAndFlagChanges) {
  ASSERT_EQ(login(kUinText, 1), "success");
  EXPECT_EQ(flagOf(kUinText), "11");
  // Flags 7 and 8 log in with the remembered ticket.
  ASSERT_EQ(login(kUinText, 7), "success");
  EXPECT_EQ(flagOf(kUinText), "11");
  ASSERT_EQ(login(kUinText, 8), "success");
  EXPECT_EQ(flagOf(kUinText), "12");
  EXPECT_TRUE(sdk->isAutoLogin_v2(kUinText));
  // Flag 0 keeps "12" at its start, and leaves "0" without a ticket after success.
  ASSERT_EQ(sdk->getUserSigAndBasicInfoByLogin_v2(kUinText, kAppid, kBitmap, passwordFor(0), 0, delegate), 0);
  EXPECT_EQ(flagOf(kUinText), "12");
  ASSERT_TRUE(delegate->waitFor(delegate->reports.size() + 1));
  EXPECT_EQ(flagOf(kUinText), "0");
  EXPECT_FALSE(sdk->hasRememberPwdSig(kUinText));
  EXPECT_FALSE(sdk->isRemeberPassword_v2(kUinText));
  EXPECT_FALSE(sdk->isAutoLogin_v2(kUinText));
  // From "0", a start writes the flag of the new login at once.
  ASSERT_EQ(sdk->getUserSigAndBasicInfoByLogin_v2(" " + kUinText, kAppid, kBitmap, passwordFor(5), 5, delegate), 0);
  EXPECT_EQ(flagOf(kUinText), "2");
  EXPECT_EQ((*storedTable())[Value(kUinText)], Value("2"));
  ASSERT_TRUE(delegate->waitFor(delegate->reports.size() + 1));
  EXPECT_EQ(flagOf(kUinText), "12");
  // Flag 6: the remembered ticket, then "0" and no ticket.
  ASSERT_EQ(login(kUinText, 6), "success");
  EXPECT_EQ(flagOf(kUinText), "0");
  EXPECT_FALSE(sdk->hasRememberPwdSig(kUinText));
}

TEST_F(FacadeV2, ClearingAnAccountKeepsItsAutoLogin) {
  ASSERT_EQ(login(kUinText, 5), "success");
  EXPECT_EQ(flagOf(kUinText), "12");
  // Clearing removes the tickets and the ticket set, but turns "12" into "2", so the auto-login
  // and remember-password queries still answer true.
  EXPECT_TRUE(sdk->clearUserLoginData_v2("  " + kUinText));
  EXPECT_EQ(flagOf(kUinText), "2");
  EXPECT_TRUE(sdk->isAutoLogin_v2(kUinText));
  EXPECT_TRUE(sdk->isRemeberPassword_v2(kUinText));
  EXPECT_FALSE(sdk->hasPasswordSig_v2(kUinText));
  EXPECT_FALSE(sdk->hasRememberPwdSig(kUinText));
  EXPECT_FALSE(info->sigDictionary().count(kUinText));
  EXPECT_EQ((*storedTable())[Value(kUinText)], Value("2"));

  // switchUser_v2 forgets the tickets only.
  ASSERT_EQ(login(kUinText, 1), "success");
  // The "11" flag stays; only the account's ticket set is removed.
  EXPECT_TRUE(sdk->switchUser_v2(kUinText));
  EXPECT_EQ(flagOf(kUinText), "11");
  EXPECT_FALSE(info->sigDictionary().count(kUinText));
}

TEST_F(FacadeV2, PasswordTypeMustFitTheFlag) {
  // 16 is the start result when the password type does not fit the flag: digest data with flag 1,
  // text with flag 3 and text with flag 9 all get it.
  EXPECT_EQ(sdk->getUserSigAndBasicInfoByLogin_v2(kUinText, kAppid, kBitmap, Value(md5Of(kPasswordText)), 1, delegate),
            16);
  // What the start stored stays; nothing went out.
  EXPECT_EQ(sdk->loginUserAccount(), kUinText);
  EXPECT_EQ(sdk->lastLoginUser(), kUinText);
  EXPECT_EQ(sdk->getUserSigAndBasicInfoByLogin_v2(kUinText, kAppid, kBitmap, Value(kPasswordText), 3, delegate), 16);
  EXPECT_EQ(sdk->getUserSigAndBasicInfoByLogin_v2(kUinText, kAppid, kBitmap, Value(kPasswordText), 9, delegate), 16);
  EXPECT_EQ(requestCount(9), 0u);
  EXPECT_FALSE(sdk->isInProcoess_v2());
  // No password passes the check (the server refuses the empty one).
  ASSERT_EQ(login(kUinText, 0, Value()), "failed");
  EXPECT_EQ(delegate->last().code, 16);
  EXPECT_FALSE(sdk->isInProcoess_v2());
}

TEST_F(FacadeV2, BusyUntilResetAndTenOtherAppidsAtMost) {
  std::vector<uint32_t> others;
  // Twelve other appids, 101 to 112; the facade keeps only the first ten.
  for (uint32_t i = 1; i <= 12; ++i) others.push_back(100 + i);
  ASSERT_EQ(sdk->getUserSigAndBasicInfoByLogin_v2(kUinText, kAppid, kBitmap, others, passwordFor(1), 1, delegate), 0);
  EXPECT_TRUE(sdk->isInProcoess_v2());
  EXPECT_EQ(sdk->loginOtherNum(), 10u);
  EXPECT_EQ(sdk->loginOtherAppids(), std::vector<uint32_t>(others.begin(), others.begin() + 10));
  // applst lists the ten kept appids as lowercase hex, separated by commas: 101 is 0x65 and 110 is
  // 0x6e.
  EXPECT_EQ(sdk->userLoginProcess()->curLoginDic()["applst"],
            Value("0x65,0x66,0x67,0x68,0x69,0x6a,0x6b,0x6c,0x6d,0x6e"));

  // While a login is in process, each of the three kinds of start (login, exchange and by allow
  // level) returns 6.
  EXPECT_EQ(sdk->getUserSigAndBasicInfoByLogin_v2(kUinText, kAppid, kBitmap, passwordFor(1), 1, delegate), 6);
  EXPECT_EQ(sdk->getUserSigAndBasicInfoByExchage_v2(kUinText, kAppid, kBitmap, delegate), 6);
  EXPECT_EQ(sdk->getUserSigAndBasicInfo_v2(kUinText, kAppid, kBitmap, 0, 64, delegate), 6);

  // The reset clears the busy mark, the stored account and the login state, so the next login goes
  // through.
  EXPECT_TRUE(sdk->resetLoginProcess_v2());
  EXPECT_FALSE(sdk->isInProcoess_v2());
  EXPECT_FALSE(sdk->loginUserAccount());
  EXPECT_EQ(sdk->userLoginProcess()->iLoginState(), 0);
  ASSERT_EQ(login(kUinText, 1), "success");
  // With kBitmap, the tickets arrive as TGT, ST and D2, in that order.
  EXPECT_EQ(namesOf(delegate->last().sigs), (std::vector<std::string>{"TGT", "ST", "D2"}));
  ASSERT_TRUE(delegate->last().info);
  EXPECT_EQ(delegate->last().info->dwUserUin(), kFacadeV2Uin);
}

// Each test starts with the account logged in by flag 5 ("12") and its tickets valid for a day.
// The process log's batch upload has finished and the reports are cleared, so waitFor(1) means the
// test's own first report.
class FacadeV2Allow : public FacadeV2 {
 protected:
  void SetUp() override {
    FacadeV2::SetUp();
    // Tickets valid for a day; the device's last password login needs no renewal.
    info->setSigVailidateTime(86400, 0x10a);
    info->setSigVailidateTime(86400, 0x106);
    ASSERT_EQ(login(kUinText, 5), "success");  // remembered, auto-login
    ASSERT_EQ(flagOf(kUinText), "12");
    // pollUntil is used because the batch state changes on other threads.
    ASSERT_TRUE(pollUntil([&] { return !sdk->userLoginProcess()->processLog()->isBatchOut(); }));
    delegate->reports.clear();
  }
};

TEST_F(FacadeV2Allow, Level64AnswersFromMemoryAfterTheCallReturns) {
  const size_t before = servers.login().requestCount();
  // Level 64 with 0xC0 (TGT 0x40 and ST 0x80) is answered from the held tickets. The call returns
  // before any report, the report comes later from the main loop with the names ST then TGT, and
  // no request reaches the server.
  ASSERT_EQ(sdk->getUserSigAndBasicInfo_v2(kUinText, kAppid, 0xC0, 0xFFFFFFFF, 64, delegate), 0);
  EXPECT_TRUE(delegate->reports.empty());
  EXPECT_FALSE(sdk->isInProcoess_v2());
  ASSERT_TRUE(delegate->waitFor(1));
  ASSERT_EQ(delegate->last().name, "success");
  EXPECT_EQ(namesOf(delegate->last().sigs), (std::vector<std::string>{"ST", "TGT"}));
  EXPECT_EQ(delegate->last().info->dwUserUin(), kFacadeV2Uin);
  EXPECT_EQ(servers.login().requestCount(), before);
  EXPECT_TRUE(sdk->checkLocalSigValid_v2(kUinText, kAppid, 0x40));
}

TEST_F(FacadeV2Allow, Level48ExchangesEvenWithEveryTicketHeld) {
  // Level 48 still sends exactly one exchange, sub-command 10, and the facade stays busy until it
  // ends.
  ASSERT_EQ(sdk->getUserSigAndBasicInfo_v2(kUinText, kAppid, 0x20000, 0, 48, delegate), 0);
  EXPECT_TRUE(sdk->isInProcoess_v2());
  ASSERT_TRUE(delegate->waitFor(1));
  ASSERT_EQ(delegate->last().name, "success");
  EXPECT_EQ(requestCount(10), 1u);
  EXPECT_EQ(flagOf(kUinText), "12");  // an exchange leaves the flags alone
}

TEST_F(FacadeV2Allow, Level32LogsInWithTheRememberedTicket) {
  const size_t logins = requestCount(9);
  ASSERT_EQ(sdk->getUserSigAndBasicInfo_v2(kUinText, kAppid, kBitmap, 0, 32, delegate), 0);
  // Level 32 picks flag 8, the remembered-ticket login, which is sent as one sub-command 9
  // request.
  EXPECT_EQ(sdk->loginFlag(), 8);
  ASSERT_TRUE(delegate->waitFor(1));
  ASSERT_EQ(delegate->last().name, "success");
  EXPECT_EQ(requestCount(9), logins + 1);
  EXPECT_EQ(flagOf(kUinText), "12");

  // A ticket that cannot be opened: the caller is asked for a password, or gets 5.
  info->setSavePwdSigToConfig(Data(48, 0x5a), kFacadeV2Uin);
  // When the ticket cannot be used, the delegate's inputPassword_v2 is called and the start
  // returns 0. Once the delegate declines by returning false, the start returns 5 instead.
  ASSERT_EQ(sdk->getUserSigAndBasicInfo_v2(kUinText, kAppid, kBitmap, 0, 32, delegate), 0);
  ASSERT_EQ(delegate->last().name, "password");
  EXPECT_EQ(delegate->last().account, kUinText);
  delegate->answersPassword = false;
  EXPECT_EQ(sdk->getUserSigAndBasicInfo_v2(kUinText, kAppid, kBitmap, 0, 32, delegate), 5);
}

TEST_F(FacadeV2Allow, LowerLevelsAskForThePassword) {
  const size_t before = servers.login().requestCount();
  // Level 0 asks for the password before the call returns, with no request sent. Level 64 with no
  // account asks the same, with an empty account in the report.
  ASSERT_EQ(sdk->getUserSigAndBasicInfo_v2(kUinText, kAppid, kBitmap, 0, 0, delegate), 0);
  ASSERT_EQ(delegate->reports.size(), 1u);
  EXPECT_EQ(delegate->last().name, "password");
  EXPECT_EQ(delegate->last().account, kUinText);
  ASSERT_EQ(sdk->getUserSigAndBasicInfo_v2(std::nullopt, kAppid, kBitmap, 0, 64, delegate), 0);
  EXPECT_FALSE(delegate->last().account);
  EXPECT_EQ(servers.login().requestCount(), before);

  // The caller answers with loginWithPasswd_v2, which keeps the stored request.
  ASSERT_EQ(sdk->loginWithPasswd_v2(kUinText, passwordFor(1), 1, nullptr), 0);
  EXPECT_FALSE(sdk->isInProcoess_v2());
  ASSERT_TRUE(delegate->waitFor(3));
  EXPECT_EQ(delegate->last().name, "success");
  // "12" stayed through the start; the success writes by the login's flag.
  EXPECT_EQ(flagOf(kUinText), "11");
}

TEST_F(FacadeV2, LocalChecksWithoutAPasswordLogin) {
  // From here the clock is manual, so advanceSeconds moves time by exact amounts.
  platform::ManualClockScope clock(1767225600.0);
  // A hand-built ticket set for the account, made without any login: one TGT for kAppid, priority
  // 1, held for 86400 s.
  auto set = MemUserAppidSig::initWithBasicInfo(0, 0, 1);
  set->setUserUin(kFacadeV2Uin);
  set->setSig(std::make_shared<MemSig>("TGT", kAppid, Data(48, 1), Data(16, 2)));
  set->setPriority(1, 86400, kAppid);
  info->sigDictionary()[kUinText] = set;
  // 0x10a is given 7200 s and 0x106 is given 3600 s.
  info->setSigVailidateTime(7200, 0x10a);
  info->setSigVailidateTime(3600, 0x106);

  // A valid TGT on a device without a recorded password login.
  ASSERT_EQ(info->lastLoginTime(), 0u);
  // No password login is recorded (lastLoginTime is 0), so the valid TGT alone is enough.
  EXPECT_FALSE(sdk->isNeedLoginWithPasswd_v2(kUinText, kAppid));
  EXPECT_TRUE(sdk->checkLocalSigValid_v2(kUinText, kAppid, 0x40));
  EXPECT_FALSE(sdk->checkLocalSigValid_v2(kUinText, kAppid, 0x80));  // no ST
  EXPECT_FALSE(sdk->checkLocalSigValid_v2(kUinText, kAppid, 0x8));   // a bit without a name
  // An unknown name, and appid 16 for which no ticket is held, both need a password login.
  EXPECT_TRUE(sdk->isNeedLoginWithPasswd_v2("twynlover", kAppid));
  EXPECT_TRUE(sdk->isNeedLoginWithPasswd_v2(kUinText, 16));

  // A recorded password login counts for the validity of 0x106.
  info->resetLastLoginInfo();
  // 1800 s after the recorded login, that login is within the 3600 s of 0x106; at 5400 s it is
  // not.
  clock->advanceSeconds(1800);
  EXPECT_FALSE(sdk->isNeedLoginWithPasswd_v2(kUinText, kAppid));
  clock->advanceSeconds(3600);
  EXPECT_TRUE(sdk->isNeedLoginWithPasswd_v2(kUinText, kAppid));
  // The TGT expires by its own validity.
  clock->advanceSeconds(3600);
  EXPECT_FALSE(sdk->checkLocalSigValid_v2(kUinText, kAppid, 0x40));
}

TEST_F(FacadeV2, PictureAndSmsStepsReachTheCaller) {
  // The server asks first for the picture code "wxyz", then for the SMS code "8642". Its hold time
  // of 30 s and timeout of 120 s arrive as nextTime and timeout in the sms report.
  auto sms = OrvoLoginStep::smsCode("8642");
  sms.holdTime = 30;
  sms.timeout = 120;
  servers.login().requireSteps(kFacadeV2Uin, {OrvoLoginStep::pictureCode("wxyz"), sms});
  ASSERT_EQ(sdk->getUserSigAndBasicInfoByLogin_v2(kUinText, kAppid, kBitmap, passwordFor(0), 0, delegate), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  ASSERT_EQ(delegate->last().name, "picture");
  EXPECT_EQ(delegate->last().data, (Data{0x89, 'P', 'N', 'G'}));
  EXPECT_TRUE(sdk->isInProcoess_v2());
  // A refresh brings a second picture report; the right answer then moves the login to the SMS
  // step, as the third report.
  ASSERT_EQ(sdk->refreshPictureData_v2(nullptr), 0);
  ASSERT_TRUE(delegate->waitFor(2));
  ASSERT_EQ(sdk->checkPictureAndLogin_v2("wxyz", nullptr), 0);
  ASSERT_TRUE(delegate->waitFor(3));
  ASSERT_EQ(delegate->last().name, "sms");
  EXPECT_EQ(delegate->last().nextTime, 30u);
  EXPECT_EQ(delegate->last().timeout, 120u);
  // The wrong code "1111" brings smsError (4), a refresh brings a new sms report (5), and the
  // right code brings success (6).
  ASSERT_EQ(sdk->checkSmsCodeAndLogin_v2("1111", nullptr), 0);
  ASSERT_TRUE(delegate->waitFor(4));
  EXPECT_EQ(delegate->last().name, "smsError");
  ASSERT_EQ(sdk->refreshSmsCode_v2(nullptr), 0);
  ASSERT_TRUE(delegate->waitFor(5));
  ASSERT_EQ(sdk->checkSmsCodeAndLogin_v2("8642", nullptr), 0);
  ASSERT_TRUE(delegate->waitFor(6));
  EXPECT_EQ(delegate->last().name, "success");
  EXPECT_FALSE(sdk->isInProcoess_v2());
  // A flag 0 login leaves "0", even after passing the extra steps.
  EXPECT_EQ(flagOf(kUinText), "0");
}

TEST_F(FacadeV2, TableSurvivesANewFacadeAndADamagedFile) {
  // Flag 4 leaves "12". The new facade reads both that flag and the last user back from the file.
  ASSERT_EQ(login(kUinText, 4), "success");
  sdk.reset();
  makeSdk();
  EXPECT_EQ(flagOf(kUinText), "12");
  EXPECT_EQ(sdk->lastLoginUser(), kUinText);

  // A file that is not a property list: an empty table, replaced at the next flag change.
  sdk.reset();
  // The table file is overwritten with text that is not a property list. The new facade then has
  // no entry for the account, yet isAutoLogin_v2 still answers true for it.
  ASSERT_TRUE(platform::FileManager::writeAtomically(OrvoPlatformInfo::dataSafeFilePathWithName("userLoginInfo"),
                                                     platform::dataFromString("garbage")));
  makeSdk();
  EXPECT_FALSE(flagOf(kUinText));
  EXPECT_TRUE(sdk->isAutoLogin_v2(kUinText));
  ASSERT_EQ(login(kUinText, 1), "success");
  // The next flag change writes the file again, as a table holding the new flag.
  EXPECT_EQ((*storedTable())[Value(kUinText)], Value("11"));
}

}  // namespace

// The login bridge's rules: login flags, the current account and its uin, the B2 records by
// account or uin, tickets by type, the outcome codes of the account SDK's results, the hooks it
// installs, and its archivable records.

#include <gtest/gtest.h>

#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/LoginMgr/KynMemSig.h"
#include "KynSDK/LoginMgr/tests/LoginMgrTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "KynSDK/extern/OrvoSDK/Sig/OrvoUserInfo.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoErrInfo.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using namespace logintest;

// Checks the login bridge against the account SDK's loopback login server through the shared
// fixture, which builds the bridge, both servers and a delegate that records each "succeed",
// "failed" or "picture" it hears. Most tests either log in fully first or use loginThatWaits to
// hold the bridge in kLogin. They then call the SDK's callbacks on the bridge directly and check
// the delegate's events, the login state, loginRes and the current account. The B2 tests store a
// record by hand and read it back through setCurAccount. The last test round-trips the archivable
// user info and ticket through the keyed archiver.
class LoginMgrTest : public LoginFixture {
 protected:
  // A login that stays in state 1: the login server drops every password login.
  void loginThatWaits() {
    // The drop is scripted for every login command, not only the first (once is cleared below), so
    // no retry can complete and the state stays kLogin until the test ends the login itself.
    OrvoLoginScript drop = OrvoLoginScript::fault(OrvoLoginScript::Action::Drop, OrvoLoginServer::kCmdLogin);
    drop.once = false;
    orvo->login().script(drop);
    ASSERT_EQ(startLogin(), 0);
    ASSERT_EQ(mgr->loginState(), LoginMgr::kLogin);
  }
};

// The test account has no remembered ticket yet, so the flag comes from the three booleans alone.
// Remember raises the flag, md5 picks between the two families, and autoLogin without remember
// changes nothing: (false,false,true) gives 0 like (false,false,false), and (true,false,true)
// gives 2 like (true,false,false).
TEST_F(LoginMgrTest, LoginFlagWithoutARememberedTicket) {
  ASSERT_FALSE(mgr->hasPwdSig(kUinText));
  struct Row {
    bool md5, remember, autoLogin;
    int32_t flag;
  };
  for (const Row& row :
       {Row{false, false, false, 0}, Row{false, true, false, 1}, Row{false, true, true, 5}, Row{true, false, false, 2},
        Row{true, true, false, 3}, Row{true, true, true, 4}, Row{false, false, true, 0}, Row{true, false, true, 2}}) {
    SCOPED_TRACE(testing::Message() << row.md5 << row.remember << row.autoLogin);
    EXPECT_EQ(mgr->getLoginFlag(kUinText, row.md5, row.remember, row.autoLogin, false), row.flag);
  }
  // The two-argument form gives the same flags as remember and autoLogin both set: 5 for a plain
  // password, 4 for md5.
  EXPECT_EQ(mgr->getLoginFlag(kUinText, false), 5);
  EXPECT_EQ(mgr->getLoginFlag(kUinText, true), 4);
}

TEST_F(LoginMgrTest, CurrentAccountAndUin) {
  // Same account: nothing changes (the uin set by the login stays).
  loginFully();
  EXPECT_EQ(mgr->getCurUin(), kUin);
  mgr->setCurAccount(kUinText);
  EXPECT_EQ(mgr->getCurUin(), kUin);

  // An account the account SDK knows nothing of has no uin; a known one gets its uin back.
  mgr->setCurAccount(std::string("stranger"));
  EXPECT_EQ(mgr->curAccount(), "stranger");
  // curAccount takes the unknown name as it is, but with no account SDK record behind it the uin
  // is 0.
  EXPECT_EQ(mgr->getCurUin(), 0u);
  mgr->setCurAccount(kUinText);
  EXPECT_EQ(mgr->getCurUin(), kUin);

  // An account whose uin is below 10000 leaves the uin empty.
  orvo->login().addAccount(9999, "small-pass", "smalluser");
  ASSERT_EQ(mgr->login("smalluser", platform::Value(std::string("small-pass")), false, true, true, true, delegate), 0);
  ASSERT_TRUE(waitForEvents(1));
  ASSERT_TRUE(mgr->loginUserInfoByAccount("smalluser"));
  EXPECT_EQ(mgr->loginUserInfoByAccount("smalluser")->dwUserUin(), 9999u);
  // Switching away first is needed because setting the same account again changes nothing, as the
  // first block shows; the uin is only worked out again on a real change.
  mgr->setCurAccount(kUinText);
  mgr->setCurAccount(std::string("smalluser"));
  EXPECT_EQ(mgr->getCurUin(), 0u);
}

TEST_F(LoginMgrTest, AccountCannotChangeDuringALogin) {
  // While the login is in kLogin, setCurAccount is ignored; once resetLogin returns the bridge to
  // kIdle, the same call takes effect.
  loginThatWaits();
  mgr->setCurAccount(std::string("other"));
  EXPECT_EQ(mgr->curAccount(), kUinText);
  mgr->resetLogin();
  EXPECT_EQ(mgr->loginState(), LoginMgr::kIdle);
  mgr->setCurAccount(std::string("other"));
  EXPECT_EQ(mgr->curAccount(), "other");
}

// One record is stored under both an account name and a uin text. Lookup matches either one
// exactly, so "1234", a prefix of the uin, finds nothing.
TEST_F(LoginMgrTest, B2RecordIsFoundByAccountOrUin) {
  const platform::Data b2 = platform::dataFromString("b2-ticket");
  const platform::Data key(16, 0x4b);
  mgr->storeB2(b2, key, std::string("alice"), std::string("12345"));

  EXPECT_FALSE(mgr->getB2());  // no current account
  struct Row {
    const char* account;
    bool found;
  };
  for (const Row& row : {Row{"alice", true}, Row{"12345", true}, Row{"bob", false}, Row{"1234", false}}) {
    SCOPED_TRACE(row.account);
    mgr->setCurAccount(std::string(row.account));
    EXPECT_EQ(mgr->getB2().has_value(), row.found);
    EXPECT_EQ(mgr->getB2Key().has_value(), row.found);
    if (row.found) {
      EXPECT_EQ(*mgr->getB2(), b2);
      EXPECT_EQ(*mgr->getB2Key(), key);
    }
  }
  // A new B2 replaces the old one whatever account it belonged to; it survives a new bridge.
  mgr->storeB2(platform::dataFromString("b2-bob"), key, std::string("bob"), std::nullopt);
  // Both singletons are dropped and a fresh shared instance is taken, so the lookups below cannot
  // come from the old bridge's memory. "alice" now misses because the bob record replaced hers.
  LoginMgr::resetForTesting();
  CacheTable::resetForTesting();
  mgr = LoginMgr::sharedInstance();
  mgr->setCurAccount(std::string("alice"));
  EXPECT_FALSE(mgr->getB2());
  mgr->setCurAccount(std::string("bob"));
  EXPECT_EQ(mgr->getB2(), platform::dataFromString("b2-bob"));
}

TEST_F(LoginMgrTest, TicketsByType) {
  // Before any login there is no current account, so no ticket type is returned.
  EXPECT_FALSE(mgr->getMemSigByType(LoginMgr::kSigTGT));  // no account
  loginFully();
  // The login server issues TGT and ST (SKEY and VKEY are asked for by name all the same).
  for (uint32_t type : {LoginMgr::kSigTGT, LoginMgr::kSigST}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(mgr->getMemSigByType(type));
  }
  // Zero, all bits set, kSigSIG64 and the other listed types are not among those the login server
  // issued, so each returns nothing.
  for (uint32_t type : {0u, 0x1u, LoginMgr::kSigSIG64, 0x10000u, 0x230C0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(mgr->getMemSigByType(type));
  }
  // The request thread reads the copy the bridge keeps.
  std::optional<platform::Data> fromThread;
  std::atomic<bool> done{false};
  // The same lookup runs on the request thread. pump keeps the main loop turning until the atomic
  // done flag is set, then the two reads are compared.
  Request::performOnRequestThread([&] {
    fromThread = mgr->getMemSigByType(LoginMgr::kSigTGT);
    done = true;
  });
  ASSERT_TRUE(pump([&] { return done.load(); }));
  EXPECT_EQ(fromThread, mgr->getMemSigByType(LoginMgr::kSigTGT));
}

// Each row injects an SDK failure result into a waiting login. The single "failed" event carries
// the mapped sdkcode and the raw result as bizcode: results 1 and 19 give -704; 2, 5 and 16 give
// -703; 7 and 0xa3 give -701.
TEST_F(LoginMgrTest, AccountSdkFailuresMapToOutcomeCodes) {
  struct Row {
    int32_t result;
    int64_t sdkcode;
  };
  for (const Row& row :
       {Row{1, -704}, Row{19, -704}, Row{2, -703}, Row{5, -703}, Row{16, -703}, Row{7, -701}, Row{0xa3, -701}}) {
    SCOPED_TRACE(row.result);
    delegate->events.clear();
    // Clearing the previous row's scripts before loginThatWaits adds its own keeps one drop script
    // in place per row.
    orvo->login().clearScripts();
    loginThatWaits();
    auto info = std::make_shared<OrvoErrInfo>();
    // The message set here reaches the delegate unchanged under "bizdesc".
    info->setSErrorMsg("密码错误");
    mgr->loginFailed_v2WithErrInfo(*mgr->getOrvoSdk(), row.result, info);
    ASSERT_EQ(delegate->names(), std::vector<std::string>{"failed"});
    EXPECT_EQ(delegate->events[0].sdkcode(), row.sdkcode);
    EXPECT_EQ(delegate->events[0].bizcode(), row.result);
    EXPECT_EQ((*delegate->events[0].dict)["bizdesc"].string(), "密码错误");
    // After a failure the bridge is idle, holds no current account and has cancelled its login
    // timer.
    EXPECT_EQ(mgr->loginState(), LoginMgr::kIdle);
    EXPECT_EQ(mgr->curAccount(), std::nullopt);
    EXPECT_FALSE(mgr->hasLoginTimer());
  }
}

// A success callback with an empty ticket list is turned into a failure with sdkcode -706, and it
// leaves loginRes 0 with no B2 request pending.
TEST_F(LoginMgrTest, LoginSuccessWithoutTicketsFails) {
  loginThatWaits();
  auto info = std::make_shared<OrvoUserInfo>();
  info->setDwUserUin(kUin);
  mgr->loginSuccessSig_v2(*mgr->getOrvoSdk(), {}, info);
  ASSERT_EQ(delegate->names(), std::vector<std::string>{"failed"});
  EXPECT_EQ(delegate->events[0].sdkcode(), -706);
  EXPECT_EQ(mgr->loginRes(), 0);
  EXPECT_FALSE(mgr->b2Req());
}

// With no password login in progress, checkVerifyCode sends nothing to the login server and tells
// the delegate nothing; settle lets queued work run before the request counts are compared.
TEST_F(LoginMgrTest, PictureCodeOnlyDuringAPasswordLogin) {
  const size_t before = orvo->login().requestCount();
  mgr->checkVerifyCode("abcd");
  settle();
  EXPECT_EQ(orvo->login().requestCount(), before);
  EXPECT_TRUE(delegate->events.empty());
}

// storeB2 followed by setCurAccount publishes the B2 and its key through KynLoginKeys::current().
// Resetting the bridge clears them and brings the data store's uin back to 0.
TEST_F(LoginMgrTest, HooksFollowTheBridge) {
  const platform::Data b2 = platform::dataFromString("b2");
  const platform::Data key(16, 1);
  mgr->storeB2(b2, key, kUinText, kUinText);
  mgr->setCurAccount(kUinText);
  EXPECT_EQ(KynLoginKeys::current().b2, b2);
  EXPECT_EQ(KynLoginKeys::current().b2Key, key);
  LoginMgr::resetForTesting();
  EXPECT_FALSE(KynLoginKeys::current().b2);
  EXPECT_EQ(DataStore::sharedInstance()->getCurUin(), 0u);
}

// Results 1, 19 and 6 are ignorable; 0, 2, 5, 16 and 17 are not.
TEST_F(LoginMgrTest, IgnorableResults) {
  for (int32_t result : {1, 19, 6}) EXPECT_TRUE(LoginMgr::isErrorCanBeIgnored(result)) << result;
  for (int32_t result : {0, 2, 5, 16, 17}) EXPECT_FALSE(LoginMgr::isErrorCanBeIgnored(result)) << result;
}

// An ignorable failure (19) during a ticket exchange ends only the exchange. The state goes to
// kIdle, but loginRes stays 1, the account stays current, no relogin notification is posted and
// the delegate hears nothing.
TEST_F(LoginMgrTest, IgnorableExchangeFailureKeepsTheLogin) {
  loginFully();
  int relogins = 0;
  // The observer counts relogin notifications; its token is kept in scope for the whole test.
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      Request::kNeedReloginNotification, platform::Value(), [&](const platform::Notification&) { ++relogins; });
  OrvoLoginScript drop = OrvoLoginScript::fault(OrvoLoginScript::Action::Drop, OrvoLoginServer::kCmdLogin);
  drop.once = false;
  orvo->login().script(drop);
  // getOrvoSig with kRenewSigMap starts an exchange (kExchange). The dropped login command keeps
  // it from finishing, so the test decides the outcome through the callback below.
  ASSERT_EQ(mgr->getOrvoSig(kUinText, LoginMgr::kRenewSigMap, "test"), 0);
  ASSERT_EQ(mgr->loginState(), LoginMgr::kExchange);
  mgr->loginFailed_v2WithErrInfo(*mgr->getOrvoSdk(), 19, nullptr);
  settle();
  EXPECT_EQ(mgr->loginState(), LoginMgr::kIdle);
  EXPECT_EQ(mgr->loginRes(), 1);
  EXPECT_EQ(mgr->curAccount(), kUinText);
  EXPECT_EQ(relogins, 0);
  EXPECT_TRUE(delegate->events.empty());
}

// The SDK asking for the password during an exchange drops the whole login. It produces exactly
// one relogin notification, state kIdle, loginRes 0, no current account, and nothing told to the
// delegate.
TEST_F(LoginMgrTest, PasswordAskedDuringAnExchangeEndsInARelogin) {
  loginFully();
  int relogins = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      Request::kNeedReloginNotification, platform::Value(), [&](const platform::Notification&) { ++relogins; });
  OrvoLoginScript drop = OrvoLoginScript::fault(OrvoLoginScript::Action::Drop, OrvoLoginServer::kCmdLogin);
  drop.once = false;
  orvo->login().script(drop);
  ASSERT_EQ(mgr->getOrvoSig(kUinText, LoginMgr::kRenewSigMap, "test"), 0);
  mgr->inputPassword_v2(*mgr->getOrvoSdk(), kUinText);
  ASSERT_TRUE(pump([&] { return relogins == 1; }));
  EXPECT_EQ(mgr->loginState(), LoginMgr::kIdle);
  EXPECT_EQ(mgr->loginRes(), 0);
  EXPECT_EQ(mgr->curAccount(), std::nullopt);
  EXPECT_TRUE(delegate->events.empty());
}

// This test needs no servers. LoginUserInfo is built from an OrvoUserInfo, and its class is
// registered before archiving. Each field must round-trip, including values at the top of their
// ranges: a uin above 2^31 and a face id of 65535.
TEST(LoginRecordsTest, UserInfoAndTicketArchiveUnderTheirKeys) {
  OrvoUserInfo orvoInfo;
  orvoInfo.setDwUserUin(4000000001u);
  orvoInfo.setSUserMainAccount("twynlover");
  orvoInfo.setWFaceId(65535);
  orvoInfo.setCAge(30);
  orvoInfo.setCGender(2);
  orvoInfo.setSNickName("小暖");
  LoginUserInfo info(&orvoInfo);
  LoginUserInfo::registerClass();
  auto archived = platform::KeyedArchiver::archivedData(std::make_shared<LoginUserInfo>(info));
  auto back = platform::KeyedUnarchiver::unarchiveObjectOfClass<LoginUserInfo>(archived);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->dwUserUin(), 4000000001u);
  EXPECT_EQ(back->sUserMainAccount(), "twynlover");
  EXPECT_EQ(back->wFaceId(), 65535);
  EXPECT_EQ(back->cAge(), 30);
  EXPECT_EQ(back->cGender(), 2);
  EXPECT_EQ(back->sNickName(), "小暖");

  // The ticket passes through KynMemSig::fromMemSig. Its name, app id, ticket bytes and 16-byte
  // key must all come back after unarchiving.
  MemSig sig("ST", 549000910u, platform::dataFromString("ticket"), platform::Data(16, 7));
  auto copy = KynMemSig::fromMemSig(sig);
  KynMemSig::registerClass();
  auto sigArchive = platform::KeyedArchiver::archivedData(copy);
  auto sigBack = platform::KeyedUnarchiver::unarchiveObjectOfClass<KynMemSig>(sigArchive);
  ASSERT_TRUE(sigBack);
  EXPECT_EQ(sigBack->sigName(), "ST");
  EXPECT_EQ(sigBack->dwAppid(), 549000910);
  EXPECT_EQ(sigBack->sig(), platform::dataFromString("ticket"));
  EXPECT_EQ(sigBack->sigKey(), platform::Data(16, 7));
}

}  // namespace

// The base facade's local ticket queries: whether a password login is needed, the ticket array
// with its bit order, basic information, the remembered ticket and forgetting an account.

#include <gtest/gtest.h>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"

namespace {

using namespace facadetest;
using platform::Data;

class LocalQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk = OrvoSdk::initWithBasicInfo("1.0.0.0", 1, delegate);
    ASSERT_TRUE(waitForPing(*sdk));
    info = orvo_platform_info_shared();
  }
  // A ticket set for the uin, filed under its text.
  std::shared_ptr<MemUserAppidSig> account(uint32_t uin) {
    auto set = MemUserAppidSig::initWithBasicInfo(0, 0, 1);
    set->setUserUin(uin);
    info->sigDictionary()[std::to_string(uin)] = set;
    return set;
  }
  static std::shared_ptr<MemSig> ticket(const char* name, uint32_t appid) {
    return std::make_shared<MemSig>(name, appid, platform::dataFromString(std::string(name) + "-ticket"),
                                    Data(16, 0x4b));
  }
  // Tickets for the app, fresh, valid for an hour, with the priority.
  static void hold(const std::shared_ptr<MemUserAppidSig>& set, uint32_t appid,
                   std::initializer_list<const char*> names, uint32_t priority = 1) {
    for (const char* name : names) set->setSig(ticket(name, appid));
    set->setPriority(priority, 3600, appid);
  }

  Servers servers;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<OrvoSdk> sdk;
  std::shared_ptr<OrvoPlatformInfo> info;
};

TEST_F(LocalQueries, NeedForAPasswordLogin) {
  auto set = account(10001);
  hold(set, 16, {"TGT"});
  EXPECT_FALSE(sdk->isNeedLoginWithPasswd("10001", 16));
  // The TGT of the top-priority app serves another app too.
  EXPECT_FALSE(sdk->isNeedLoginWithPasswd(" 10001 ", 99));
  EXPECT_TRUE(sdk->isNeedLoginWithPasswd("10002", 16));
  EXPECT_TRUE(sdk->isNeedLoginWithPasswd("twynlover", 16));
  info->setNameToConfig("twynlover", 10001);
  EXPECT_FALSE(sdk->isNeedLoginWithPasswd("twynlover", 16));
  // Tickets without a TGT.
  auto other = account(10003);
  hold(other, 16, {"ST"});
  EXPECT_TRUE(sdk->isNeedLoginWithPasswd("10003", 16));
}

TEST_F(LocalQueries, TicketArrayInBitOrder) {
  auto set = account(10001);
  hold(set, 16, {"TGT", "ST", "VKEY", "ST_NEW", "SKEY"});
  OrvoSdk::SigArray sigs;
  // A4 is missing: nothing is appended.
  EXPECT_FALSE(sdk->userSigArray(sigs, "10001", 16, 0x41, {}, -1));
  EXPECT_TRUE(sigs.empty());
  set->setSig(ticket("A4", 16));
  EXPECT_TRUE(sdk->userSigArray(sigs, "10001", 16, 0x41, {}, -1));
  EXPECT_EQ(namesOf(sigs), (std::vector<std::string>{"A4", "TGT"}));

  sigs.clear();
  EXPECT_TRUE(sdk->userSigArray(sigs, "10001", 16, 0x40 | 0x80 | 0x1000 | 0x10000 | 0x20000 | 0x1, {}, -1));
  EXPECT_EQ(namesOf(sigs), (std::vector<std::string>{"A4", "ST", "SKEY", "VKEY", "ST_NEW", "TGT"}));

  // D2, SID and the other-app bit are never gathered.
  sigs.clear();
  EXPECT_TRUE(sdk->userSigArray(sigs, "10001", 16, 0x40000 | 0x80000 | 0x400, {}, -1));
  EXPECT_TRUE(sigs.empty());

  // With ST, the ST of each other app follows; a missing one ends the array there.
  hold(set, 32, {"ST"}, 2);
  sigs.clear();
  EXPECT_FALSE(sdk->userSigArray(sigs, "10001", 16, 0x80, {32, 48}, -1));
  ASSERT_EQ(sigs.size(), 2u);
  EXPECT_EQ(sigs[1]->dwAppid(), 32u);
}

TEST_F(LocalQueries, ExpiryIsTestedUnlessMinusOne) {
  auto set = account(10001);
  hold(set, 16, {"TGT"});
  set->setPriority(1, 0, 16);  // expires now
  OrvoSdk::SigArray sigs;
  EXPECT_FALSE(sdk->userSigArray(sigs, "10001", 16, 0x40, {}, 0));
  EXPECT_TRUE(sdk->userSigArray(sigs, "10001", 16, 0x40, {}, -1));
  set->setPriority(1, 3600, 16);
  sigs.clear();
  EXPECT_TRUE(sdk->userSigArray(sigs, "10001", 16, 0x40, {}, 0));
  // An unknown name, an unknown uin.
  EXPECT_FALSE(sdk->userSigArray(sigs, "twynlover", 16, 0x40, {}, -1));
  EXPECT_FALSE(sdk->userSigArray(sigs, "10009", 16, 0x40, {}, -1));
}

TEST_F(LocalQueries, BasicInformationAndTheRememberedTicket) {
  auto set = account(10001);
  set->userInfo()->setSNickName("小暖");
  EXPECT_EQ(sdk->getBasicUserInfo("10001"), set->userInfo());
  EXPECT_FALSE(sdk->getBasicUserInfo("twynlover"));
  info->setNameToConfig("twynlover", 10001);
  EXPECT_EQ(sdk->getBasicUserInfo("twynlover")->sNickName(), "小暖");

  EXPECT_FALSE(sdk->hasRememberPwdSig("twynlover"));
  info->setSavePwdSigToConfig(Data(40, 9), 10001);
  EXPECT_TRUE(sdk->hasRememberPwdSig("twynlover"));
  EXPECT_TRUE(sdk->hasRememberPwdSig("10001"));
  sdk->clearRememberPwdSig("twynlover");
  EXPECT_FALSE(sdk->hasRememberPwdSig("10001"));
}

TEST_F(LocalQueries, ForgettingAnAccount) {
  auto set = account(10001);
  hold(set, 16, {"TGT", "ST"});
  hold(set, 32, {"ST"});
  info->setNameToConfig("twynlover", 10001);

  EXPECT_TRUE(sdk->clearUserLoginData("twynlover", 16));
  EXPECT_FALSE(set->sigByAppid(16, "TGT"));
  EXPECT_TRUE(set->sigByAppid(32, "ST"));
  EXPECT_TRUE(sdk->clearUserLoginData("nobody-known", 32));

  EXPECT_TRUE(sdk->clearUserLoginData("twynlover"));
  EXPECT_FALSE(info->sigDictionary().count("10001"));
  EXPECT_FALSE(info->nameDictionary().contains(platform::Value("twynlover")));

  account(10002);
  EXPECT_TRUE(sdk->clearUserLoginData(" 10002"));
  EXPECT_FALSE(info->sigDictionary().count("10002"));
}

}  // namespace

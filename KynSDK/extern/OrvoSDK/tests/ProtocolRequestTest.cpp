// The login engine's requests as the devserver's login server receives them: TLVs in order and
// count per command, the frame and its head, and the request-side rules (missing TLVs, no server,
// the app ids, the reset).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvFactory.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x100.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x116.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x123.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x127.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x141.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x149.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x18.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x2.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_Buff.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_String.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"
#include "KynSDK/extern/OrvoSDK/tests/LoginTestSupport.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Reachability.h"

namespace {

using namespace orvotest;
using platform::Data;
using Tags = std::vector<uint16_t>;

// Reads a recorded TLV value with its kind's decoder.
template <typename Kind>
std::shared_ptr<Kind> decoded(const OrvoLoginRequest& request, uint16_t tag) {
  auto it = request.values.find(tag);
  if (it == request.values.end()) return nullptr;
  Data bytes{static_cast<uint8_t>(it->second.size() >> 8), static_cast<uint8_t>(it->second.size())};
  platform::append(bytes, it->second);
  auto tlv = std::dynamic_pointer_cast<Kind>(OrvoTlvFactory::initTlvWithTag(tag));
  const uint8_t* cursor = bytes.data();
  int32_t left = static_cast<int32_t>(bytes.size());
  if (!tlv || tlv->decode(&cursor, &left) != 0) return nullptr;
  return tlv;
}

std::shared_ptr<OrvoTlv> buff(uint16_t tag, const std::string& value) {
  auto tlv = std::make_shared<OrvoTlv_Buff>(tag);
  tlv->setAcSigBuff(platform::dataFromString(value));
  return tlv;
}

std::shared_ptr<MemSig> ticket(const char* name, const std::string& sig, const std::string& key) {
  return std::make_shared<MemSig>(name, kAppid, platform::dataFromString(sig), platform::dataFromString(key));
}

class OrvoRequests : public ::testing::Test {
 protected:
  void SetUp() override { platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi); }

  // Sends one request and waits until the server has it and the engine has reported.
  OrvoLoginRequest exchange(TestLoginFacade& facade, const std::function<int32_t()>& send) {
    const size_t calls = facade.delegate->calls.size();
    const size_t seen = server->requestCount();
    EXPECT_EQ(send(), OrvoProtocol::kSent);
    EXPECT_TRUE(waitForServer(*server, seen + 1));
    EXPECT_TRUE(facade.delegate->waitForCalls(calls + 1));
    return server->requests().back();
  }

  LoginServerScope server;
};

TEST_F(OrvoRequests, EachCommandWritesItsTlvsInOrder) {
  TestLoginFacade facade;
  auto info = orvo_platform_info_shared();
  ASSERT_TRUE(info->setKsidToConfig(platform::dataFromString("ksid-of-10001"), "10001"));
  ASSERT_TRUE(info->setKsidToConfig(platform::dataFromString("ksid-of-name"), "twynlover"));
  OrvoProtocol& engine = *facade.engine;
  engine.setPkgHeadUin(10001);
  auto name = std::make_shared<OrvoTlv_String>(0x112);
  name->setSString("twynlover");
  auto tgtgt = std::make_shared<MemSig>();
  Data passwordMd5(16, 0x11);
  ASSERT_TRUE(engine.genTGTGTbyPasswd(passwordMd5, 10001, 1, tgtgt.get()));
  auto tgt = ticket("TGT", "tgt-bytes", "tgt-key-0123456789");
  auto d2 = ticket("D2", "d2-bytes", "d2-key");

  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::function<int32_t()> send;
    uint16_t command;
    uint16_t subCommand;
    Tags tags;
  } cases[] = {
      {"ping", [] {}, [&] { return engine.pingServer(); }, 0x811, 0, {0x18, 0x141}},
      {"first password login of a name account",
       [&] { engine.addBasicTlv(name); },
       [&] { return engine.loginWithPasswd(tgtgt); },
       0x810,
       9,
       {0x108, 0x100, 0x107, 0x116, 0x112, 0x142, 0x144, 0x145, 0x106}},
      {"name to uin", [] {}, [&] { return engine.nameToUin(); }, 0x810, 4, {0x108, 0x100, 0x107, 0x116, 0x112}},
      {"login with the step's session ticket",
       [&] { engine.addBasicTlv(buff(0x104, "session")); },
       [&] { return engine.loginWithPasswd(tgtgt); },
       0x810,
       9,
       {0x104, 0x112, 0x142, 0x144, 0x145, 0x106}},
      {"check picture",
       [&] {
         auto code = std::make_shared<OrvoTlv_0x2>();
         code->setWPicSigVer(2);
         code->setSCode("abcd");
         code->setAcEncryptKey(platform::dataFromString("picsig"));
         engine.addBasicTlv(code);
       },
       [&] { return engine.checkPic(); },
       0x810,
       2,
       {0x104, 0x2}},
      {"refresh picture", [] {}, [&] { return engine.refreshPic(); }, 0x810, 3, {0x104}},
      {"challenge answer",
       [&] {
         auto answer = std::make_shared<OrvoTlv_0x123>();
         answer->setX(Data{1, 2});
         engine.addBasicTlv(answer);
       },
       [&] { return engine.checkChallenge(15); },
       0x810,
       6,
       {0x104, 0x123}},
      {"check SMS code",
       [&] {
         auto code = std::make_shared<OrvoTlv_0x127>();
         code->setMsgCode("123456");
         engine.addBasicTlv(code);
       },
       [&] { return engine.checkSmsCode(); },
       0x810,
       7,
       {0x104, 0x127}},
      {"refresh SMS code", [] {}, [&] { return engine.refreshSmsCode(); }, 0x810, 8, {0x104}},
      {"exchange by TGT",
       [] {},
       [&] { return engine.exchangeSig(tgt); },
       0x810,
       10,
       {0x108, 0x100, 0x142, 0x144, 0x145, 0x116, 0x10a}},
      {"exchange by D2 (0x144 prepared, not sent)",
       [] {},
       [&] { return engine.exchangeSigByD2(tgt, d2); },
       0x810,
       11,
       {0x108, 0x100, 0x10a, 0x143, 0x116, 0x142}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    OrvoLoginRequest request = exchange(facade, c.send);
    EXPECT_TRUE(request.error.empty()) << request.error;
    EXPECT_EQ(request.head.wCommand, c.command);
    EXPECT_EQ(request.subCommand, c.subCommand);
    EXPECT_EQ(request.tags, c.tags);
    EXPECT_EQ(request.tlvCount, c.tags.size());
    // The frame: its length field, its head and the key it carries.
    EXPECT_EQ(request.frameLength, request.frame.size());
    EXPECT_EQ(request.frame.size(), request.cipherLength + 45);
    EXPECT_EQ(request.head.wVersion, 8001);
    EXPECT_EQ(request.head.wSeq_num, 0);
    EXPECT_EQ(request.head.dwUin, 10001u);
    EXPECT_EQ(request.head.cExtVer, 3);
    EXPECT_EQ(request.head.cCmdVer, 0);
    EXPECT_EQ(request.head.cRetryTimes, 0);
    EXPECT_EQ(request.head.dwClientType, 1u);
    EXPECT_EQ(request.head.dwPubNo, TestLoginFacade::kAppVersion);
    EXPECT_EQ(request.head.dwInstanceID, 0u);
    EXPECT_EQ(request.key, Data(engine.sKey().begin(), engine.sKey().end()));
  }

  // What a few of them carried.
  auto requests = server->requests();
  auto ping = decoded<OrvoTlv_0x141>(requests[0], 0x141);
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->sOperator(), "Unknown");
  EXPECT_EQ(ping->wNetType(), TryServerSet::kHostWifi);
  auto ksid = decoded<OrvoTlv_Buff>(requests[1], 0x108);
  ASSERT_TRUE(ksid);
  EXPECT_EQ(ksid->acSigBuff(), platform::dataFromString("ksid-of-10001"));
  EXPECT_EQ(requests[1].values.at(0x106), tgtgt->sig());
  EXPECT_EQ(decoded<OrvoTlv_Buff>(requests[2], 0x108)->acSigBuff(), platform::dataFromString("ksid-of-name"));
  EXPECT_EQ(requests[9].values.at(0x10a), platform::dataFromString("tgt-bytes"));
  EXPECT_EQ(requests[10].values.at(0x143), platform::dataFromString("d2-bytes"));
  // The D2 exchange's reply is read under the MD5 of the D2's key.
  Data d2Md5(16);
  orvo_md5(d2Md5.data(), reinterpret_cast<const uint8_t*>("d2-key"), 6);
  EXPECT_EQ(Data(engine.A1_Key().begin(), engine.A1_Key().end()), d2Md5);
}

TEST_F(OrvoRequests, WithoutAKsidTheLoginWritesSevenTlvsAndThePingNamesTheCarrier) {
  platform::Carrier::setCarrierName("中国移动");
  TestLoginFacade facade;
  auto ping = exchange(facade, [&] { return facade.engine->pingServer(); });
  EXPECT_EQ(decoded<OrvoTlv_0x141>(ping, 0x141)->sOperator(), "中国移动");

  auto login = exchange(facade, [&] { return facade.loginWithPasswd("10001", "wrong", 10001); });
  EXPECT_EQ(login.tags, (Tags{0x100, 0x107, 0x116, 0x142, 0x144, 0x145, 0x106}));
  EXPECT_EQ(decoded<OrvoTlv_Buff>(login, 0x145)->acSigBuff().size(), 16u);
}

TEST_F(OrvoRequests, AMissingTlvSendsNothing) {
  TestLoginFacade facade;
  OrvoProtocol& engine = *facade.engine;
  EXPECT_EQ(engine.checkPic(), OrvoProtocol::kTlvMissing);  // no 0x104 yet
  EXPECT_EQ(engine.nowFunction(), OrvoProtocol::kFunctionCheckPic);
  // The connection it started is there for the next request.
  ASSERT_TRUE(pumpUntil([&] { return engine.socketAdapter()->isConnected(); }));
  engine.addBasicTlv(buff(0x104, "session"));
  EXPECT_EQ(engine.checkPic(), OrvoProtocol::kTlvMissing);  // no 0x2
  EXPECT_EQ(engine.checkChallenge(3), OrvoProtocol::kTlvMissing);
  EXPECT_EQ(engine.checkSmsCode(), OrvoProtocol::kTlvMissing);
  EXPECT_EQ(engine.nameToUin(), OrvoProtocol::kTlvMissing);  // no 0x112
  EXPECT_EQ(engine.loginWithPasswd(nullptr), OrvoProtocol::kTlvMissing);

  // The TGTGT needs TLV 0x100; without a ticket to fill there is none.
  auto bare = OrvoProtocol::initWithClientVer(8001, 1, 1, facade.delegate);
  MemSig tgtgt;
  EXPECT_FALSE(bare->genTGTGTbyPasswd(Data(16, 1), 10001, 0, &tgtgt));
  EXPECT_FALSE(engine.genTGTGTbyPasswd(Data(16, 1), 10001, 0, nullptr));
  // Without 0x147 there is no 0x144, so no login.
  EXPECT_FALSE(bare->genEncryptBody_0x144(MemSig("TGTGT", 0, Data(), Data(16, 1))));

  platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(server->requestCount(), 0u);
  EXPECT_TRUE(facade.delegate->calls.empty());
}

TEST_F(OrvoRequests, AppidsAndUinGoWhereTheyBelong) {
  TestLoginFacade facade;
  auto bare = OrvoProtocol::initWithClientVer(8001, 1, 1, facade.delegate);
  bare->setLoginAppid(16, 2);  // no TLV 0x100: nothing changes
  EXPECT_EQ(bare->dwSigAppid(), 0u);

  OrvoProtocol& engine = *facade.engine;
  EXPECT_EQ(engine.dwSigAppid(), kAppid);
  EXPECT_EQ(std::dynamic_pointer_cast<OrvoTlv_0x100>(engine.basicTlvByTag(0x100))->dwAppID(), kAppid);
  engine.setPkgHeadUin(4242);
  EXPECT_EQ(std::dynamic_pointer_cast<OrvoTlv_0x18>(engine.basicTlvByTag(0x18))->dwUin(), 4242u);

  auto tlv116 = std::dynamic_pointer_cast<OrvoTlv_0x116>(engine.basicTlvByTag(0x116));
  std::vector<uint32_t> twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  engine.setOtherAppidList(twelve, 12, 0);  // a bitmap of 0 changes nothing
  EXPECT_EQ(tlv116->cAppidNum(), 0);
  engine.setOtherAppidList(twelve, 12, 0x40);
  EXPECT_EQ(tlv116->cAppidNum(), 10);  // cut at ten
  EXPECT_EQ(tlv116->dwGetAppSig(), 0x40u);
  EXPECT_EQ(tlv116->adwAppidWithIndex(9), 10u);

  auto ping = exchange(facade, [&] { return engine.pingServer(); });
  EXPECT_EQ(decoded<OrvoTlv_0x18>(ping, 0x18)->dwUin(), 4242u);
  EXPECT_EQ(ping.head.dwUin, 4242u);
}

TEST_F(OrvoRequests, ResetKeepsOnlyTheStartupTlvs) {
  TestLoginFacade facade;
  OrvoProtocol& engine = *facade.engine;
  engine.setOtherAppidList({7, 8}, 2, 0x40);
  for (uint16_t tag : {0x104, 0x105, 0x108, 0x144, 0x145, 0x150}) engine.addBasicTlv(buff(tag, "x"));
  auto tip = std::make_shared<OrvoTlv_0x149>();
  engine.addBasicTlv(tip);
  engine.addBasicTlv(buff(0x10a, "tgt"));
  ASSERT_TRUE(engine.sigTlvDictByTag(0x10a));

  EXPECT_TRUE(engine.resetProtocol());
  std::set<std::string> kept;
  for (const auto& [key, tlv] : engine.basicInfoTlvList()) kept.insert(key);
  EXPECT_EQ(kept, (std::set<std::string>{"0x100", "0x107", "0x116", "0x142", "0x147", "0x149", "0x18"}));
  auto tlv116 = std::dynamic_pointer_cast<OrvoTlv_0x116>(engine.basicTlvByTag(0x116));
  EXPECT_EQ(tlv116->cAppidNum(), 0);
  EXPECT_EQ(tlv116->dwGetAppSig(), 0u);
  EXPECT_FALSE(engine.sigTlvDictByTag(0x10a));
  EXPECT_EQ(engine.socketAdapter(), nullptr);
  EXPECT_EQ(engine.cPingRst(), OrvoProtocol::kPingFailed);  // never pinged counts as abandoned
  EXPECT_EQ(engine.dwSigAppid(), kAppid);
}

TEST(OrvoRequestsWithoutServers, NoServerInTheListAnswers5AndChangesNothing) {
  OrvoSdkSettings::setServerTable(OrvoSdkSettings::ServerTable{});
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  TestLoginFacade facade;
  EXPECT_EQ(facade.engine->pingServer(), OrvoProtocol::kNotConnected);
  EXPECT_EQ(facade.engine->nowFunction(), 0);
  EXPECT_EQ(facade.engine->cPingRst(), OrvoProtocol::kPingNever);
  EXPECT_EQ(facade.engine->connectToRemortServer(), 5);
  EXPECT_TRUE(facade.delegate->calls.empty());
}

}  // namespace

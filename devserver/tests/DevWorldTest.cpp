// The devserver's account world: an account logs in through the account SDK's facade against its
// login server, and the ST ticket it gets opens "kyn.login" on its long-connection server; a
// logged-in connection gets business replies and pushes.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "Brio/hxp/PUSHAPI.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "KynSDK/Protocol/RequestDataPacker.h"
#include "KynSDK/Protocol/tests/KynLoopbackClient.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoCallbackProtocol_v2.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk_v2.h"
#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "devserver/cgi/CgiMemorialDay.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/RunLoop.h"

namespace {

using kyntest::LoopbackClient;
using platform::Data;

// The app id every facade login passes; the world reports it back with the A2 ticket.
constexpr uint32_t kAppid = 549000910;
constexpr uint32_t kBitmap = 0x230C0;  // TGT, ST, SKEY, SIG64, VKEY

// Runs the main loop until a condition that server threads change holds (real-time limit).
bool pollUntil(const std::function<bool()>& done) {
  // The deadline is in real time. Each turn runs the main loop for up to 10 ms, so callbacks
  // posted there run while the condition is checked again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    platform::RunLoop::main()->runOnce(std::chrono::milliseconds(10));
  }
  return true;
}

// length goes in as the buffer's capacity and comes back as the bytes written. A value that does
// not fit in 64 KiB fails the expectation.
template <typename T>
Data bare(const T& value) {
  std::vector<char> buffer(64 * 1024);
  int32_t length = static_cast<int32_t>(buffer.size());
  EXPECT_EQ(PackUvo(value, buffer.data(), length), 0);
  return Data(buffer.begin(), buffer.begin() + length);
}

// Returns nullopt when UnpackUvo reports an error, so callers can assert on a reply that does not
// decode.
template <typename T>
std::optional<T> unbare(const std::vector<char>& bytes) {
  T value;
  if (UnpackUvo(bytes.data(), static_cast<int32_t>(bytes.size()), value) != 0) return std::nullopt;
  return value;
}

// What the facade reports of one login.
class LoginOutcome : public OrvoCallbackProtocol_v2 {
 public:
  // Keeps the ST and TGT signatures with their keys; the TGT goes into a2. ended is set on success
  // and on failure, which is what login() waits on.
  bool loginSuccessSig_v2(OrvoSdk_v2&, const SigArray& sigs, const std::shared_ptr<OrvoUserInfo>&) override {
    for (const auto& sig : sigs) {
      if (sig && sig->sigName() == "ST") {
        st = sig->sig();
        stKey = sig->sigKey();
      }
      if (sig && sig->sigName() == "TGT") {
        a2 = sig->sig();
        a2Key = sig->sigKey();
      }
    }
    ended = true;
    succeeded = true;
    return true;
  }
  // On failure only the code is recorded, and st stays empty.
  bool loginFailed_v2WithErrInfo(OrvoSdk_v2&, int32_t rst, const std::shared_ptr<OrvoErrInfo>&) override {
    result = rst;
    ended = true;
    return true;
  }
  bool ended = false;
  bool succeeded = false;
  int32_t result = 0;
  Data st;
  Data stKey;
  Data a2;
  Data a2Key;
};

class DevWorldTest : public KynTest {
 protected:
  // Every server-table row, the fixed host, the HTTP login port and the transfer port point the
  // SDK at the world's login server on loopback. App and device info go into the store before the
  // facade is created.
  void SetUp() override {
    ASSERT_TRUE(world.start());
    const uint16_t port = world.loginServer()->port();
    OrvoSdkSettings::ServerTable table;
    for (auto& row : table) row = ServerHostEntry{"127.0.0.1", port, 10};
    OrvoSdkSettings::setServerTable(table);
    OrvoSdkSettings::setDefaultFixedHost(ServerHostEntry{"127.0.0.1", port, 10});
    OrvoSdkSettings::setLoginHttpPort(world.loginServer()->httpPort());
    OrvoSdkSettings::setTranPort(port);
    auto store = DataStore::sharedInstance();
    store->setAppInfo(std::make_shared<AppInfo>(1000005, "Twynhome", "1.0", "V1_IPH_TWHM_1.0"));
    store->setDeviceInfo("model=x86_64");
    sdk = OrvoSdk_v2::initWithBasicInfo_v2("1.0.0.0");
  }
  // Undoes SetUp in reverse. The facade goes first, then the world stops and the main loop is
  // drained of posted callbacks. Finally the process-wide key provider, settings, platform info
  // and error log are reset for the next test.
  void TearDown() override {
    sdk.reset();
    world.stop();
    platform::RunLoop::main()->drain();
    KynLoginKeys::setProvider(nullptr);
    OrvoSdkSettings::resetForTesting();
    OrvoPlatformInfo::resetForTesting();
    OrvoPlatformFacts::setCurrent(nullptr);
    ErrorLogReport::resetForTesting();
    KynTest::TearDown();
  }

  // A password login through the facade; its outcome.
  std::shared_ptr<LoginOutcome> login(uint32_t uin, const std::string& password) {
    auto outcome = std::make_shared<LoginOutcome>();
    // A return of 0 means the request was accepted. The outcome arrives later on the main loop,
    // which runUntil turns for up to 20 s.
    EXPECT_EQ(sdk->getUserSigAndBasicInfoByLogin_v2(std::to_string(uin), kAppid, kBitmap, platform::Value(password), 0,
                                                    outcome),
              0);
    EXPECT_TRUE(platform::RunLoop::main()->runUntil([&] { return outcome->ended; }, std::chrono::seconds(20)));
    return outcome;
  }

  // A request packet of the account under the current keys.
  static Data packet(uint64_t uin, const std::string& command, uint8_t enc, const Data& body, int64_t seqNo) {
    RequestDataPacker packer;
    packer.setCommand(command);
    packer.setEnc(enc);
    packer.setSeqNo(seqNo);
    packer.setUin(uin);
    EXPECT_TRUE(packer.doPack(body));
    return packer.generateRequestData().value_or(Data());
  }
  // Returns nullptr when no packet was read, so a time-out or a close shows up as a failed
  // assertion rather than a crash.
  static std::unique_ptr<HXP_PROTOCAL::HxpDownstream> open(const std::optional<Data>& packet, uint8_t enc) {
    if (!packet) return nullptr;
    auto wrapper = KynPacketWrapper::forRequest(enc);
    return kyn_unpack(*packet, *wrapper);
  }

  // "kyn.login" over the connection under the ST ticket; the keys then hold the B2 ticket.
  std::optional<HXP_SERVICE::KynCmdLoginRsp> kynLogin(LoopbackClient& client, uint64_t uin, const Data& st,
                                                      const Data& stKey) {
    // The provider first hands out the ST keys for the login. It is then replaced with keys that
    // also hold B2 and its key, which later kKynEncB2 packets need.
    KynLoginKeys keys;
    keys.st = st;
    keys.stKey = stKey;
    KynLoginKeys::setProvider([keys] { return keys; });
    EXPECT_TRUE(client.send(packet(uin, "kyn.login", kKynEncST, bare(HXP_SERVICE::KynCmdLoginReq()), 1)));
    auto down = open(client.readPacket(), kKynEncST);
    if (!down) return std::nullopt;
    auto rsp = unbare<HXP_SERVICE::KynCmdLoginRsp>(down->BusiBuff);
    // A reply without B2, or with a GtKeyB2 that is not 16 bytes, counts as a failed login.
    if (!rsp || rsp->B2.empty() || rsp->GtKeyB2.size() != 16) return std::nullopt;
    keys.b2 = Data(rsp->B2.begin(), rsp->B2.end());
    keys.b2Key = Data(rsp->GtKeyB2.begin(), rsp->GtKeyB2.end());
    KynLoginKeys::setProvider([keys] { return keys; });
    return rsp;
  }

  DevWorld world;
  std::shared_ptr<OrvoSdk_v2> sdk;
};

TEST_F(DevWorldTest, EveryAccountLogsInAndItsStOpensKynLogin) {
  // The world starts with exactly four accounts.
  ASSERT_EQ(world.accounts().size(), 4u);
  for (const auto& account : world.accounts()) {
    SCOPED_TRACE(account.uin);
    auto outcome = login(account.uin, account.password);
    ASSERT_TRUE(outcome->succeeded) << outcome->result;
    ASSERT_FALSE(outcome->st.empty());
    // The long-connection server knows the ticket as the account's.
    auto known = world.kynServer()->accounts().st(outcome->st);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->uin, account.uin);
    EXPECT_EQ(known->key, outcome->stKey);

    LoopbackClient client(world.kynServer()->tcpPorts().front());
    ASSERT_TRUE(client.connected());
    auto rsp = kynLogin(client, account.uin, outcome->st, outcome->stKey);
    ASSERT_TRUE(rsp);
    // The B2 the client received must be the latest one the server issued for this account.
    auto issued = world.kynServer()->accounts().latestB2(account.uin);
    ASSERT_TRUE(issued);
    EXPECT_EQ(Data(rsp->B2.begin(), rsp->B2.end()), issued->first);
  }
}

TEST_F(DevWorldTest, TheWorldKnowsEveryA2TheLoginServerIssuedAndWhose) {
  const auto first = world.accounts().front();
  const auto second = world.accounts().back();
  auto one = login(first.uin, first.password);
  auto two = login(second.uin, second.password);
  ASSERT_TRUE(one->succeeded && two->succeeded);
  ASSERT_FALSE(one->a2.empty());
  // Each login issues its own A2 ticket.
  ASSERT_NE(one->a2, two->a2);

  auto known = world.a2(one->a2);
  ASSERT_TRUE(known);
  EXPECT_EQ(known->uin, first.uin);
  EXPECT_EQ(known->appid, kAppid);
  EXPECT_EQ(known->key, one->a2Key);
  // checkA2 accepts only the pairing of an A2 with the uin it was issued to.
  EXPECT_TRUE(world.checkA2(first.uin, one->a2));
  EXPECT_TRUE(world.checkA2(second.uin, two->a2));
  // Another account's ticket, a ticket never issued, or an ST in the A2's place are refused.
  EXPECT_FALSE(world.checkA2(second.uin, one->a2));
  EXPECT_FALSE(world.checkA2(first.uin, platform::dataFromString("A2-NEVER-ISSUED")));
  EXPECT_FALSE(world.checkA2(first.uin, one->st));
  EXPECT_FALSE(world.checkA2(first.uin, Data{}));
}

TEST_F(DevWorldTest, NoTicketWithoutTheRightPassword) {
  const auto account = world.accounts().back();
  // A wrong password ends the login with a failure, no ST, and no B2 issued for the account.
  auto refused = login(account.uin, account.password + "x");
  ASSERT_TRUE(refused->ended);
  EXPECT_FALSE(refused->succeeded);
  EXPECT_TRUE(refused->st.empty());
  EXPECT_FALSE(world.kynServer()->accounts().latestB2(account.uin));

  // A ticket the login server never issued opens nothing (the server notes it and stays silent).
  KynLoginKeys keys;
  keys.st = platform::dataFromString("ST-NEVER-ISSUED");
  // The key's bytes do not matter here, because the server cannot find the ticket at all.
  keys.stKey = Data(16, 0x11);
  KynLoginKeys::setProvider([keys] { return keys; });
  LoopbackClient client(world.kynServer()->tcpPorts().front());
  ASSERT_TRUE(client.send(packet(account.uin, "kyn.login", kKynEncST, bare(HXP_SERVICE::KynCmdLoginReq()), 1)));
  // No reply ever comes, so the test watches the server's error list instead of reading the
  // connection.
  auto noted = [&] {
    for (const auto& error : world.kynServer()->errors())
      if (error == "unknown ST ticket") return true;
    return false;
  };
  EXPECT_TRUE(pollUntil(noted));
  EXPECT_FALSE(world.kynServer()->accounts().latestB2(account.uin));
}

TEST_F(DevWorldTest, BusinessHandlerAndPushesReachTheLoggedInConnection) {
  const auto account = world.accounts().front();
  auto outcome = login(account.uin, account.password);
  ASSERT_TRUE(outcome->succeeded);
  LoopbackClient client(world.kynServer()->tcpPorts().front());
  ASSERT_TRUE(kynLogin(client, account.uin, outcome->st, outcome->stKey));

  // The reply names the command and the logged-in account's uin, so the check below sees both how
  // the request was routed and whose it was.
  world.setBusinessHandler([](const KynDevRequest& request) {
    return KynDevReply::with(platform::dataFromString(request.command() + ":" + std::to_string(request.accountUin)));
  });
  // Uses sequence number 2, after the login's 1, and the B2 encryption set up by kynLogin.
  ASSERT_TRUE(client.send(packet(account.uin, "twyn.cgireq.mainpage", kKynEncB2, platform::dataFromString("hi"), 2)));
  auto reply = open(client.readPacket(), kKynEncB2);
  ASSERT_TRUE(reply);
  EXPECT_EQ(std::string(reply->BusiBuff.begin(), reply->BusiBuff.end()), "twyn.cgireq.mainpage:10001");

  // Two pushes: each message of a push is later than the push's time, and the second push's time
  // is later than the first push's last message, so a client that keeps the last push time
  // delivers every message once.
  EXPECT_EQ(world.push(account.uin + 1, {platform::dataFromString("not yours")}), 0u);
  // push returns how many connections received it. It is 0 for the other account, which has no
  // logged-in connection, and 1 here.
  ASSERT_EQ(world.push(account.uin, {platform::dataFromString("one"), platform::dataFromString("two")}), 1u);
  ASSERT_EQ(world.push(account.uin, {platform::dataFromString("three")}), 1u);
  std::vector<PUSHAPI::Push> pushes;
  for (int i = 0; i < 2; ++i) {
    auto down = open(client.readPacket(), kKynEncB2);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->ServiceCmd, "kyn.push");
    auto push = unbare<PUSHAPI::Push>(down->BusiBuff);
    ASSERT_TRUE(push);
    pushes.push_back(*push);
  }
  ASSERT_EQ(pushes[0].MsgList.size(), 2u);
  ASSERT_EQ(pushes[1].MsgList.size(), 1u);
  EXPECT_NE(pushes[0].Uid, pushes[1].Uid);
  std::vector<std::string> delivered;
  // stored plays the client's last kept push time, starting at 0. messagesToDispatch yields only
  // the messages it treats as newer than that time.
  uint32_t stored = 0;
  for (const auto& push : pushes) {
    for (const auto& message : PUSHAPI::messagesToDispatch(push.MsgList, stored))
      delivered.emplace_back(message.Data.begin(), message.Data.end());
    stored = push.PushTime;
  }
  EXPECT_EQ(delivered, (std::vector<std::string>{"one", "two", "three"}));

  // Every sender frames its pushes the same way on this server: two reminders and a world push
  // in one second are all delivered after the pushes before them.
  ASSERT_EQ(pushMemorialDayReminder(*world.kynServer(), account.uin, 89, 7, "a"), 1u);
  ASSERT_EQ(pushMemorialDayReminder(*world.kynServer(), account.uin, 90, 8, "b"), 1u);
  ASSERT_EQ(world.push(account.uin, {platform::dataFromString("four")}), 1u);
  size_t later = 0;
  for (int i = 0; i < 3; ++i) {
    auto down = open(client.readPacket(), kKynEncB2);
    ASSERT_TRUE(down);
    auto push = unbare<PUSHAPI::Push>(down->BusiBuff);
    ASSERT_TRUE(push);
    later += PUSHAPI::messagesToDispatch(push->MsgList, stored).size();
    stored = push->PushTime;
  }
  EXPECT_EQ(later, 3u);

  // The acknowledgement is kept for the account of the ticket, unanswered; the logoff is
  // answered with an empty body, not by the business handler.
  PUSHAPI::PushRsp ack;
  // Acknowledges the second push by its Uid and push time.
  ack.Uid = pushes[1].Uid;
  ack.PushTime = pushes[1].PushTime;
  ASSERT_TRUE(client.send(packet(account.uin, "kyn.pushrsp", kKynEncB2, bare(ack), 3)));
  // The acknowledgement gets no reply, so the logoff's answer is the next packet read from the
  // connection.
  ASSERT_TRUE(client.send(packet(account.uin, "kyn.logoff", kKynEncNone, Data(), 4)));
  auto logoff = open(client.readPacket(), kKynEncNone);
  ASSERT_TRUE(logoff);
  EXPECT_EQ(logoff->ServiceCmd, "kyn.logoff");
  EXPECT_TRUE(logoff->BusiBuff.empty());
  // Exactly one acknowledgement is recorded, holding the account's uin, the push's Uid as text,
  // and its push time.
  auto acks = world.acknowledgements();
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].uin, account.uin);
  EXPECT_EQ(acks[0].uid, std::string(pushes[1].Uid.begin(), pushes[1].Uid.end()));
  EXPECT_EQ(acks[0].pushTime, pushes[1].PushTime);
}

}  // namespace

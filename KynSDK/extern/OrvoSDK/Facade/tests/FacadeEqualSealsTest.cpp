// Genuine answers sealed alike. The login server seals with fixed random bytes (its test setting),
// as a server's seals of equal plaintexts under one key come out byte for byte alike now and then:
// the same transfer question answered twice, and the same ticket exchange answered twice with the
// same tickets, give byte-identical sealed blocks (the payload under the ST key, the ticket list
// 0x119 under the TGT's key). Both answers are taken, over the socket and over HTTP.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Server/RemortServerList.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemUserAppidSig.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol_v2.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranSdk.h"
#include "platform/foundation/Reachability.h"

namespace {

using namespace facadetest;
using platform::Data;

const std::string kAccount = std::to_string(OrvoLoginServer::kTestUin);
constexpr uint32_t kOtherAppid = kAppid + 7;
constexpr uint32_t kRole = 118;

class TranAnswers : public OrvoTranCallbackProtocol_v2 {
 public:
  void tranSuccess_v2(OrvoTranSdk&, const Data& data) override { answers.push_back(platform::stringFromData(data)); }
  void tranFailed_v2(OrvoTranSdk&, int32_t result, const std::optional<std::string>&) override {
    answers.push_back("failed " + std::to_string(result));
  }
  std::vector<std::string> answers;
};

// The value of the first TLV with the tag in a login reply's body (sub-command, code, count, TLVs).
Data tlvOfLoginReply(const Data& body, uint16_t tag) {
  size_t at = 5;
  while (at + 4 <= body.size()) {
    const uint16_t t = static_cast<uint16_t>(body[at] << 8 | body[at + 1]);
    const size_t length = static_cast<size_t>(body[at + 2] << 8 | body[at + 3]);
    if (at + 4 + length > body.size()) break;
    if (t == tag)
      return Data(body.begin() + static_cast<long>(at + 4), body.begin() + static_cast<long>(at + 4 + length));
    at += 4 + length;
  }
  return {};
}

// What a transfer reply's body carries after its reserved bytes: the payload as sealed.
Data payloadOfTranReply(const Data& body) {
  if (body.size() < 5 || body.size() < 5u + body[4]) return {};
  return Data(body.begin() + 5 + body[4], body.end());
}

// Encoded TLV with a fixed value.
Data fixed(uint16_t tag, size_t length, uint8_t fill) {
  return OrvoLoginScript::encoded(tag, Data(length, fill));
}

class FacadeEqualSeals : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    servers.login().setFixedSeal(true);
    sdk = OrvoSdk::initWithBasicInfo("1.0.0.0", 1, delegate);
    ASSERT_TRUE(waitForPing(*sdk));
    ASSERT_EQ(sdk->loginWithPasswd(kAccount, kAppid, platform::Value(OrvoLoginServer::kTestPassword), kBitmap, 0), 0);
    ASSERT_TRUE(delegate->waitFor(1));
    ASSERT_EQ(delegate->last().name, "success");
    tran = OrvoTranSdk::initWithOrvoSdk(sdk, tranAnswers);
  }
  void TearDown() override {
    useHttp(false);
    tran.reset();
    sdk.reset();
  }
  static void useHttp(bool on) {
    auto list = orvo_platform_info_shared()->stServerinfo();
    if ((list->wNetworkType() == TryServerSet::NETWORK_TYPE_HTTP) != on) list->switchNetworkType();
  }
  // The server answers the next exchange with these tickets for the other app (as a server does
  // while the ones it gave are still good).
  void scriptSameTickets() {
    OrvoLoginScript s;
    s.command = OrvoLoginServer::kCmdLogin;
    s.subCommand = 10;
    s.keepDefaultTlvs = false;
    s.innerTlvs = {fixed(0x10a, 48, 0x31), fixed(0x10d, 16, 0x32), fixed(0x114, 40, 0x33),
                   fixed(0x10e, 16, 0x34), fixed(0x143, 64, 0x35), fixed(0x305, 16, 0x36)};
    servers.login().script(s);
  }

  Servers servers;  // before the SDK takes its platform information
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<OrvoSdk> sdk;
  std::shared_ptr<TranAnswers> tranAnswers = std::make_shared<TranAnswers>();
  std::shared_ptr<OrvoTranSdk> tran;
};

TEST_F(FacadeEqualSeals, TheSameAnswerSealedAlikeTwiceIsTakenBothTimes) {
  struct Row {
    const char* name;
    bool http;
    // Asks once; what the caller heard.
    std::function<std::string()> ask;
    // The sealed block of the reply to the request.
    std::function<Data(const OrvoLoginRequest&)> sealed;
  };
  auto transfer = [&](bool rvf) {
    return [this, rvf]() -> std::string {
      const size_t before = tranAnswers->answers.size();
      const Data question = platform::dataFromString("my balance");
      const int32_t sent = rvf ? tran->sendToOrvoTranRVF(kAccount, kAppid, kRole, question)
                               : tran->sendToOrvoTran(kAccount, kAppid, kRole, question);
      if (sent != 0) return "not sent " + std::to_string(sent);
      if (!pumpUntil([&] { return tranAnswers->answers.size() > before; })) return "no answer";
      return tranAnswers->answers.back();
    };
  };
  auto exchange = [&]() -> std::string {
    scriptSameTickets();
    const size_t before = delegate->reports.size();
    const int32_t sent = sdk->loginByExchangeSig(kAccount, kAppid, kOtherAppid, kBitmap);
    if (sent != 0) return "not sent " + std::to_string(sent);
    if (!delegate->waitFor(before + 1)) return "no answer";
    auto set = sdk->sdkSigDictionary()[kAccount];
    auto st = set ? set->sigByAppid(kOtherAppid, "ST") : nullptr;
    return delegate->last().name + (st && st->sig() == Data(40, 0x33) ? " with the ST" : " without the ST");
  };
  auto tranPayload = [](const OrvoLoginRequest& r) { return payloadOfTranReply(r.replyBody); };
  auto ticketList = [](const OrvoLoginRequest& r) { return tlvOfLoginReply(r.replyBody, 0x119); };
  const Row rows[] = {
      {"transfer under the ST, socket", false, transfer(false), tranPayload},
      {"transfer of an RVF block under the ST, socket", false, transfer(true), tranPayload},
      {"exchange by TGT for another app, socket", false, exchange, ticketList},
      {"transfer under the ST, HTTP", true, transfer(false), tranPayload},
      {"transfer of an RVF block under the ST, HTTP", true, transfer(true), tranPayload},
      {"exchange by TGT for another app, HTTP", true, exchange, ticketList},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    useHttp(row.http);
    servers.login().clearRequests();
    const std::string first = row.ask();
    const std::string second = row.ask();
    const bool isExchange = std::string(row.name).rfind("exchange", 0) == 0;
    const std::string expected = isExchange ? "success with the ST" : "my balance";
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);

    // Two answers, on the carrier of the row, whose sealed blocks are byte for byte alike.
    auto requests = servers.login().requests();
    std::vector<OrvoLoginRequest> answered;
    for (const auto& r : requests) {
      if (r.replyCode == std::optional<uint8_t>(0) &&
          (isExchange ? r.head.wCommand == OrvoLoginServer::kCmdLogin && r.subCommand == 10
                      : r.head.wCommand == OrvoLoginServer::kCmdTran && r.role == kRole))
        answered.push_back(r);
    }
    ASSERT_EQ(answered.size(), 2u);
    const auto carrier = row.http ? OrvoLoginRequest::Transport::Http : OrvoLoginRequest::Transport::Tcp;
    EXPECT_EQ(answered[0].transport, carrier);
    EXPECT_EQ(answered[1].transport, carrier);
    const Data a = row.sealed(answered[0]), b = row.sealed(answered[1]);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(answered[0].key, answered[1].key);  // each request under a key of its own
  }
}

// The same question asked many times (a balance polled), each answer's payload sealed byte for byte
// alike under the ST: every one is answered, over the socket and over HTTP.
TEST_F(FacadeEqualSeals, TheSameTransferAskedManyTimesIsAnsweredEveryTime) {
  constexpr int kAsks = 30;
  const Data question = platform::dataFromString("my balance");
  for (bool http : {false, true}) {
    SCOPED_TRACE(http ? "HTTP" : "socket");
    useHttp(http);
    tranAnswers->answers.clear();
    for (int i = 0; i < kAsks; ++i) {
      ASSERT_EQ(tran->sendToOrvoTran(kAccount, kAppid, kRole, question), 0) << "ask " << i;
      ASSERT_TRUE(pumpUntil([&] { return tranAnswers->answers.size() > static_cast<size_t>(i); })) << "ask " << i;
    }
    EXPECT_EQ(tranAnswers->answers, std::vector<std::string>(kAsks, "my balance"));
  }
}

}  // namespace

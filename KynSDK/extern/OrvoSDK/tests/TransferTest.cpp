// The transfer channel against the devserver's login server: the body of each transfer type, the
// tickets it takes from the facade, its answers and size limits, reply decoding, the one resend
// and the failures.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLogProtocol_v2.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol_v2.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranSdk.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/tests/LoginTestSupport.h"
#include "platform/foundation/Reachability.h"

namespace {

using namespace orvotest;
using platform::Data;
using Script = OrvoLoginScript;

// Role value sent with every transfer; tests check that it comes back unchanged in the decoded
// request and in its RVF block.
constexpr uint32_t kRole = 118;

// One delegate callback, with the protocol form ("v1" or "v2") that delivered it. data is filled
// only on success, and msg only when the failure callback passes one.
struct Outcome {
  std::string kind;  // "success" or "failed"
  std::string form;  // "v1" or "v2"
  int32_t result = 0;
  std::optional<std::string> msg;
  Data data;
};

class Results {
 public:
  // Runs the run loop through pumpUntil until at least n callbacks are recorded, and returns
  // pumpUntil's result.
  bool waitFor(size_t n) {
    return pumpUntil([&] { return outcomes.size() >= n; });
  }
  std::vector<Outcome> outcomes;
};

// Implements only the second protocol form, so every callback it records is tagged "v2".
class V2Delegate : public OrvoTranCallbackProtocol_v2, public Results {
 public:
  void tranSuccess_v2(OrvoTranSdk&, const Data& data) override { outcomes.push_back({"success", "v2", 0, {}, data}); }
  void tranFailed_v2(OrvoTranSdk&, int32_t result, const std::optional<std::string>& msg) override {
    outcomes.push_back({"failed", "v2", result, msg, {}});
  }
};

class V1Delegate : public OrvoTranCallbackProtocol, public Results {
 public:
  void tranSuccessWithData(const Data& data) override { outcomes.push_back({"success", "v1", 0, {}, data}); }
  void tranFailed(int32_t result, const std::optional<std::string>& msg) override {
    outcomes.push_back({"failed", "v1", result, msg, {}});
  }
};

// Implements both forms. The test below uses it to show which form the SDK calls when both are
// available.
class BothDelegate : public OrvoTranCallbackProtocol, public OrvoTranCallbackProtocol_v2, public Results {
 public:
  void tranSuccessWithData(const Data& data) override { outcomes.push_back({"success", "v1", 0, {}, data}); }
  void tranFailed(int32_t result, const std::optional<std::string>& msg) override {
    outcomes.push_back({"failed", "v1", result, msg, {}});
  }
  void tranSuccess_v2(OrvoTranSdk&, const Data& data) override { outcomes.push_back({"success", "v2", 0, {}, data}); }
  void tranFailed_v2(OrvoTranSdk&, int32_t result, const std::optional<std::string>& msg) override {
    outcomes.push_back({"failed", "v2", result, msg, {}});
  }
};

class OrvoTransfer : public ::testing::Test {
 protected:
  // Logs in through the facade and takes its tickets, so the ST and TGT for kAppid exist before
  // the transfer SDK is built. The login engine is disconnected and the server's request log is
  // cleared, so later requests and lastRequest see only transfer traffic.
  void SetUp() override {
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    facade = std::make_shared<TestLoginFacade>();
    orvo_platform_info_shared()->setDwMyVer(0x01020003);
    ASSERT_EQ(facade->loginWithPasswd("10001", OrvoLoginServer::kTestPassword, OrvoLoginServer::kTestUin), 0);
    ASSERT_TRUE(facade->delegate->waitForCalls(1));
    ASSERT_EQ(facade->delegate->last().name, "success");
    facade->takeTickets(OrvoLoginServer::kTestUin);
    facade->engine->disconnect();
    server->clearRequests();
    st = facade->sigs["10001"]->sigByAppid(kAppid, "ST");
    tgt = facade->sigs["10001"]->sigByAppid(kAppid, "TGT");
    ASSERT_TRUE(st && tgt);
    sdk = OrvoTranSdk::initWithOrvoSdk(facade, delegate);
  }
  void TearDown() override {
    // The transfer SDK was built from the facade and is released first.
    sdk.reset();
    facade.reset();
  }
  // Returns an empty request when none was recorded, so field checks fail instead of indexing an
  // empty list.
  OrvoLoginRequest lastRequest() {
    auto all = server->requests();
    return all.empty() ? OrvoLoginRequest{} : all.back();
  }

  // Declared first, so it is destroyed after the SDK and facade members declared below it.
  LoginServerScope server;
  std::shared_ptr<TestLoginFacade> facade;
  std::shared_ptr<V2Delegate> delegate = std::make_shared<V2Delegate>();
  std::shared_ptr<OrvoTranSdk> sdk;
  std::shared_ptr<MemSig> st;
  std::shared_ptr<MemSig> tgt;
};

TEST_F(OrvoTransfer, EachTypeSendsItsBodyAndGetsItsPayloadBack) {
  const Data data = platform::dataFromString("注册请求");
  // type is the transfer type the server decodes, uin is the expected head uin (0 for accountless
  // sends), and withTicket says whether the ST and appid should travel in the body.
  struct Case {
    const char* name;
    std::function<int32_t()> send;
    uint8_t type;
    uint32_t uin;
    bool withTicket;
  } cases[] = {
      {"type 0, no account", [&] { return sdk->sendToOrvoTran(0u, kRole, data); }, 0, 0, false},
      {"type 1, the ST of the account", [&] { return sdk->sendToOrvoTran("10001", kAppid, kRole, data); }, 1, 10001,
       true},
      {"type 2, RVF under the ST", [&] { return sdk->sendToOrvoTranRVF("10001", kAppid, kRole, data); }, 2, 10001,
       true},
      {"type 3, RVF without an account", [&] { return sdk->sendToOrvoTranRVF(0u, kRole, data); }, 3, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = delegate->outcomes.size();
    ASSERT_EQ(c.send(), 0);
    EXPECT_TRUE(sdk->isInTranProcess());
    ASSERT_TRUE(delegate->waitFor(before + 1));
    const Outcome& outcome = delegate->outcomes.back();
    EXPECT_EQ(outcome.kind, "success");
    EXPECT_EQ(outcome.form, "v2");
    EXPECT_EQ(outcome.data, data);
    EXPECT_FALSE(sdk->isInTranProcess());
    // Once the result is delivered the socket adapter is gone, so each case opens a new
    // connection.
    EXPECT_EQ(sdk->transport()->socketAdapter(), nullptr);  // one connection per request

    OrvoLoginRequest request = lastRequest();
    EXPECT_TRUE(request.error.empty()) << request.error;
    EXPECT_EQ(request.head.wCommand, 0x812);
    EXPECT_EQ(request.head.dwUin, c.uin);
    EXPECT_EQ(request.head.wVersion, 8001);
    // The frame is the cipher text plus 45 bytes of framing around it.
    EXPECT_EQ(request.frame.size(), request.cipherLength + 45);
    EXPECT_EQ(request.tranType, c.type);
    EXPECT_EQ(request.role, kRole);
    // Accountless types 0 and 3 send appid 0 and an empty ST.
    EXPECT_EQ(request.appid, c.withTicket ? kAppid : 0u);
    EXPECT_EQ(request.st, c.withTicket ? st->sig() : Data());
    EXPECT_EQ(request.payloadLength, request.payload.size());
    ASSERT_TRUE(request.data);
    EXPECT_EQ(*request.data, data);
    if (c.type == 0) {
      // Plain: the server time, then the data.
      EXPECT_EQ(request.payload.size(), data.size() + 4);
      EXPECT_EQ(Data(request.payload.begin() + 4, request.payload.end()), data);
    }
    if (c.type >= 2) {
      ASSERT_TRUE(request.rvf);
      const auto& rvf = *request.rvf;
      // The RVF total length excludes its own 4-byte field, and the head length counts from 8
      // bytes in. The TGT field is 4 bytes plus the TGT, so type 3, which has no TGT, gives
      // exactly 4. Type 3 also sends the uin as the text "0".
      EXPECT_EQ(rvf.totalLength, rvf.blockLength - 4);
      EXPECT_EQ(rvf.headLength, rvf.headEnd - 8);
      EXPECT_EQ(rvf.uinText, c.type == 2 ? "10001" : "0");
      EXPECT_EQ(rvf.tgt, c.type == 2 ? tgt->sig() : Data());
      EXPECT_EQ(rvf.tgtFieldLength, c.type == 2 ? tgt->sig().size() + 4 : 4u);
      EXPECT_EQ(rvf.appVersion, 0x01020003u);
      EXPECT_EQ(rvf.role, kRole);
      EXPECT_EQ(rvf.guid, orvo_platform_info_shared()->guid());
    }
  }
}

TEST_F(OrvoTransfer, TheFirstProtocolFormServesDelegatesWithoutTheSecond) {
  auto v1 = std::make_shared<V1Delegate>();
  // v1 implements only the first form, so it is the form used.
  sdk->setTranDelegate(v1);
  ASSERT_EQ(sdk->sendToOrvoTran(0u, kRole, Data{1, 2}), 0);
  ASSERT_TRUE(v1->waitFor(1));
  EXPECT_EQ(v1->outcomes[0].form, "v1");

  auto both = std::make_shared<BothDelegate>();
  sdk->setTranDelegate(both);
  server->script([] {
    Script s;
    s.command = OrvoLoginServer::kCmdTran;
    // Reply code 3 ends the request as a failure with result 16 and no message. It reaches
    // BothDelegate through the v2 callback.
    s.tranReplyCode = 3;
    return s;
  }());
  ASSERT_EQ(sdk->sendToOrvoTran(0u, kRole, Data{1, 2}), 0);
  ASSERT_TRUE(both->waitFor(1));
  EXPECT_EQ(both->outcomes[0].form, "v2");
  EXPECT_EQ(both->outcomes[0].kind, "failed");
  EXPECT_EQ(both->outcomes[0].result, 16);
  EXPECT_FALSE(both->outcomes[0].msg);
}

TEST_F(OrvoTransfer, SendAnswersWithoutSending) {
  // Busy: the first request is still waiting.
  Script silent = Script::fault(Script::Action::Drop, OrvoLoginServer::kCmdTran);
  server->script(silent);
  ASSERT_EQ(sdk->sendToOrvoTran("10001", kAppid, kRole, Data{1}), 0);
  EXPECT_EQ(sdk->sendToOrvoTran("10001", kAppid, kRole, Data{2}), OrvoTranSdk::kBusy);
  // The busy check applies to accountless sends as well as keyed ones.
  EXPECT_EQ(sdk->sendToOrvoTran(0u, kRole, Data{2}), OrvoTranSdk::kBusy);
  ASSERT_TRUE(waitForServer(*server, 1));
  // resetTranProcess reports true for a request that was in progress, and it frees the channel for
  // the checks below.
  EXPECT_TRUE(sdk->resetTranProcess());
  EXPECT_FALSE(sdk->isInTranProcess());

  // No data comes before any ticket is looked up.
  EXPECT_EQ(sdk->sendToOrvoTran("nobody-at-all", kAppid, kRole, std::nullopt), OrvoTranSdk::kNoData);
  EXPECT_EQ(sdk->sendToOrvoTranRVF(0u, kRole, std::nullopt), OrvoTranSdk::kNoData);
  // Accounts without the tickets.
  EXPECT_EQ(sdk->sendToOrvoTran("nobody-at-all", kAppid, kRole, Data{1}), OrvoTranSdk::kNoTicket);
  EXPECT_EQ(sdk->sendToOrvoTran("10002", kAppid, kRole, Data{1}), OrvoTranSdk::kNoTicket);
  EXPECT_EQ(sdk->sendToOrvoTran("10001", 99, kRole, Data{1}), OrvoTranSdk::kNoTicket);
  facade->sigs["10001"]->userSigList()->appidSig(kAppid);
  // Account 20002 holds an ST but no TGT, which is enough for a plain keyed send but not for RVF.
  auto onlySt = std::make_shared<MemUserAppidSig>();
  onlySt->setSig(st);
  facade->sigs["20002"] = onlySt;
  EXPECT_EQ(sdk->sendToOrvoTranRVF("20002", kAppid, kRole, Data{1}), OrvoTranSdk::kNoTicket);
  // Only the dropped request ever reached the server: every refusal above returned without
  // sending.
  EXPECT_EQ(server->requestCount(), 1u);

  // A name account goes through the name dictionary.
  facade->names.set(platform::Value("twynlover"), platform::Value("10001"));
  ASSERT_EQ(sdk->sendToOrvoTran("twynlover", kAppid, kRole, Data{7}), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  EXPECT_EQ(delegate->outcomes[0].data, Data{7});
  EXPECT_EQ(lastRequest().head.dwUin, 10001u);
}

TEST_F(OrvoTransfer, PlainDataUpTo31996BytesFitsItsArea) {
  // 31996 data bytes plus the 4-byte time fill the plain payload area of 32000 bytes.
  Data largest(31996, 0x5a);
  ASSERT_EQ(sdk->sendToOrvoTran(0u, kRole, largest), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  EXPECT_EQ(delegate->outcomes[0].data, largest);
  EXPECT_EQ(lastRequest().payload.size(), 32000u);

  // One byte more would make a 32001-byte payload, so the send is refused before anything is sent.
  EXPECT_EQ(sdk->sendToOrvoTran(0u, kRole, Data(31997, 0x5a)), OrvoTranSdk::kNoData);
  // Enciphered, the payload grows: what does not fit its area is refused as well.
  EXPECT_EQ(sdk->sendToOrvoTran("10001", kAppid, kRole, Data(31996, 0x5a)), OrvoTranSdk::kNoData);
  EXPECT_EQ(sdk->sendToOrvoTranRVF(0u, kRole, Data(32000, 0x5a)), OrvoTranSdk::kNoData);
  EXPECT_EQ(server->requestCount(), 1u);
  EXPECT_FALSE(sdk->isInTranProcess());
}

TEST_F(OrvoTransfer, RepliesAreReadByTheirOwnType) {
  // Each case starts from a script that answers the transfer command with a well-formed reply, and
  // changes one part of it.
  auto tranScript = [] {
    Script s;
    s.command = OrvoLoginServer::kCmdTran;
    return s;
  };
  struct Case {
    const char* name;
    Script script;
    std::string kind;
    int32_t result;
    std::optional<std::string> msg;
    Data data;
  } cases[] = {
      {"type 1 under the ST key", tranScript(), "success", 0, {}, platform::dataFromString("ping")},
      // The body's key travels in the request: only the ST key proves an answer to a keyed request.
      {"type 0 plain to a type-1 request",
       [&] {
         Script s = tranScript();
         s.tranType = 0;
         s.tranPayload = platform::dataFromString("as is");
         return s;
       }(),
       "failed",
       16,
       "rsp pkg error",
       {}},
      {"type 3 plain to a type-1 request",
       [&] {
         Script s = tranScript();
         s.tranType = 3;
         s.tranPayload = platform::dataFromString("as is");
         return s;
       }(),
       "failed",
       16,
       "rsp pkg error",
       {}},
      {"type 2 under the ST key to a type-1 request",
       [&] {
         Script s = tranScript();
         s.tranType = 2;
         return s;
       }(),
       "success",
       0,
       {},
       platform::dataFromString("ping")},
      {"reserved bytes skipped, data length ignored",
       [&] {
         Script s = tranScript();
         s.tranReserved = Data{9, 9, 9};
         s.tranDataLength = 999;
         return s;
       }(),
       "success",
       0,
       {},
       platform::dataFromString("ping")},
      {"a non-zero reply code",
       [&] {
         Script s = tranScript();
         s.tranReplyCode = 1;
         return s;
       }(),
       "failed",
       16,
       {},
       {}},
      {"reserved length past the end",
       [&] {
         Script s = tranScript();
         s.tranPayload = Data{};
         s.tranReservedLength = 200;
         return s;
       }(),
       "failed",
       16,
       "rsp pkg error",
       {}},
      {"payload not under the ST key",
       [&] {
         Script s = tranScript();
         s.tranPayload = Data(16, 1);
         s.rawPayload = true;
         return s;
       }(),
       "failed",
       16,
       "rsp pkg error",
       {}},
  };
  // n counts callbacks across all cases, since the delegate keeps every outcome.
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->script(c.script);
    ASSERT_EQ(sdk->sendToOrvoTran("10001", kAppid, kRole, platform::dataFromString("ping")), 0);
    ASSERT_TRUE(delegate->waitFor(++n));
    // Pumping once more after the expected callback gives a second callback the chance to arrive;
    // the next line then catches it.
    platform::RunLoop::main()->runOnce(std::chrono::milliseconds(20));
    ASSERT_EQ(delegate->outcomes.size(), n);  // one call per request
    const Outcome& o = delegate->outcomes.back();
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.msg, c.msg);
    EXPECT_EQ(o.data, c.data);
    // The reply code the transport stored is back to 0 once the result is delivered, even after
    // the case with reply code 1.
    EXPECT_EQ(sdk->transport()->cReplyCode(), 0);  // reset by the result
  }
}

TEST_F(OrvoTransfer, MalformedFramesFailWith16) {
  size_t n = 0;
  // (A length of up to 0xFFFF is the channel's own limit: the field's.)
  for (auto form : {Script::Form::BadStart, Script::Form::BadEnd, Script::Form::LengthBelowMinimum,
                    Script::Form::WrongKey, Script::Form::ShortBody}) {
    SCOPED_TRACE(static_cast<int>(form));
    // Each form breaks one part of the reply frame. Every form ends with result 16 and the message
    // "rsp pkg error".
    Script s = Script::malformed(form, OrvoLoginServer::kCmdTran);
    server->script(s);
    ASSERT_EQ(sdk->sendToOrvoTran("10001", kAppid, kRole, Data{1}), 0);
    ASSERT_TRUE(delegate->waitFor(++n));
    EXPECT_EQ(delegate->outcomes.back().result, 16);
    EXPECT_EQ(delegate->outcomes.back().msg, "rsp pkg error");
  }
}

TEST_F(OrvoTransfer, OneResendOnTheOtherTransportThenFailure) {
  // A reset on the TCP connection makes the SDK send the request once more over HTTP, with a newly
  // generated key.
  Script reset = Script::fault(Script::Action::Reset, OrvoLoginServer::kCmdTran);
  server->script(reset);
  ASSERT_EQ(sdk->sendToOrvoTran("10001", kAppid, kRole, Data{4}), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  EXPECT_EQ(delegate->outcomes[0].kind, "success");
  auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].transport, OrvoLoginRequest::Transport::Tcp);
  EXPECT_EQ(requests[1].transport, OrvoLoginRequest::Transport::Http);
  EXPECT_NE(requests[0].key, requests[1].key);  // a new key for the resend
  EXPECT_EQ(requests[1].data, Data{4});

  // Scripting two resets fails both the TCP attempt and the HTTP resend, so the delegate gets
  // result 1 with no message.
  server->script(reset);
  server->script(reset);
  ASSERT_EQ(sdk->sendToOrvoTran("10001", kAppid, kRole, Data{5}), 0);
  ASSERT_TRUE(delegate->waitFor(2));
  platform::RunLoop::main()->runOnce(std::chrono::milliseconds(20));
  ASSERT_EQ(delegate->outcomes.size(), 2u);
  EXPECT_EQ(delegate->outcomes[1].kind, "failed");
  EXPECT_EQ(delegate->outcomes[1].result, 1);
  EXPECT_FALSE(delegate->outcomes[1].msg);
  // Two requests per transfer: two for the first send and two for this one.
  EXPECT_EQ(server->requestCount(), 4u);
}

TEST_F(OrvoTransfer, AConnectionClosedWithoutAnErrorEndsTheRequest) {
  Script silent = Script::fault(Script::Action::Drop, OrvoLoginServer::kCmdTran);
  server->script(silent);
  ASSERT_EQ(sdk->sendToOrvoTran("10001", kAppid, kRole, Data{1}), 0);
  ASSERT_TRUE(waitForServer(*server, 1));
  // The dropped request reached the server but got no answer; the connection is closed here only
  // once it is known to be up.
  ASSERT_TRUE(pumpUntil([&] { return sdk->transport()->socketAdapter()->isConnected(); }));
  sdk->transport()->disconnect();
  ASSERT_TRUE(delegate->waitFor(1));
  // A close with no error still ends the request, with result 1, and clears the in-progress state.
  EXPECT_EQ(delegate->outcomes[0].result, 1);
  EXPECT_FALSE(sdk->isInTranProcess());
  // And the channel works again.
  ASSERT_EQ(sdk->sendToOrvoTran("10001", kAppid, kRole, Data{2}), 0);
  ASSERT_TRUE(delegate->waitFor(2));
  EXPECT_EQ(delegate->outcomes[1].data, Data{2});
}

TEST_F(OrvoTransfer, TheChannelHasAPortOfItsOwn) {
  // The lists name a port where nothing listens; the channel goes to its own port all the same.
  OrvoPlatformInfo::resetForTesting();
  auto table = OrvoSdkSettings::serverTable();
  // Every row now points at port 1; the fresh SDK still reaches the fake server over TCP, so the
  // transfer does not take its port from this table.
  for (auto& row : table) row.wPort = 1;
  OrvoSdkSettings::setServerTable(table);
  auto fresh = OrvoTranSdk::initWithOrvoSdk(facade, delegate);
  ASSERT_EQ(fresh->sendToOrvoTran("10001", kAppid, kRole, Data{3}), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  EXPECT_EQ(delegate->outcomes[0].kind, "success");
  EXPECT_EQ(lastRequest().transport, OrvoLoginRequest::Transport::Tcp);
}

TEST_F(OrvoTransfer, TheTraceNeverCarriesTheBody) {
  class Capture : public OrvoLogProtocol_v2 {
   public:
    void log(const std::string&, const std::string&, int32_t, const std::string& msg) override { text += msg + "\n"; }
    std::string text;
  };
  auto capture = std::make_shared<Capture>();
  OrvoLog::setLogDelegate(capture);
  // Level 4 makes the packing message appear, which shows that the capture received the transfer's
  // log lines.
  OrvoLog::setLogLevel(4);
  const Data secret = platform::dataFromString("secret-data-of-the-caller");
  ASSERT_EQ(sdk->sendToOrvoTran("10001", kAppid, kRole, secret), 0);
  ASSERT_TRUE(delegate->waitFor(1));
  EXPECT_NE(capture->text.find("Tran Body pack finished len"), std::string::npos);
  // Checks for the first 16 hex characters, which are the first 8 bytes of the ST. The body text
  // is checked separately on the next line.
  EXPECT_EQ(capture->text.find(platform::hexString(st->sig()).substr(0, 16)), std::string::npos);
  EXPECT_EQ(capture->text.find("secret-data-of-the-caller"), std::string::npos);
}

}  // namespace

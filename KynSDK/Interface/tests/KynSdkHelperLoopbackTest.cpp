// The facade end to end: the account logs in through the account SDK's login server and the
// long-connection devserver on loopback, business requests go out and come back on the main
// queue, and the server's pushes (packets of their own and heartbeat-carried) reach every push
// receiver once, in time order, each push acknowledged with "kyn.pushrsp".

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "Brio/hxp/PUSHAPI.h"
#include "KynSDK/Interface/KynDeviceTokenDelegate.h"
#include "KynSDK/Interface/KynPushDelegate.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logic/PushLogic.h"
#include "KynSDK/LoginMgr/tests/LoginMgrTestSupport.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/HeartBeatMgr.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

namespace {

using namespace logintest;

// Records every outcome of one business request: replies as text, and failures and retry questions
// by their "sdkcode" entry. offMain turns true if a reply or failure arrives off the main thread;
// retry questions are not checked for the thread.
class KynSdkHelperLoopbackOutcomes : public KynTransferDelegate {
 public:
  void didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) override {
    if (!platform::RunLoop::isMainThread()) offMain = true;
    replies.push_back(platform::stringFromData(piece->data()));
  }
  void didSendDataFail(const platform::Value& dict, int32_t) override {
    if (!platform::RunLoop::isMainThread()) offMain = true;
    failures.push_back(dict["sdkcode"].int64Value());
  }
  // Answers false, which the drop test reads as "do not send again", and logs the code so the test
  // can see the question was asked exactly once.
  std::optional<bool> didRetry(const platform::Value& dict, int32_t) override {
    retries.push_back(dict["sdkcode"].int64Value());
    return false;
  }
  // The sum of all three lists, so pump(count() > 0) stops at the first outcome of any kind, not
  // only at a reply.
  size_t count() const { return replies.size() + failures.size() + retries.size(); }
  std::vector<std::string> replies;
  std::vector<int64_t> failures;
  std::vector<int64_t> retries;
  bool offMain = false;
};

// Push receiver that keeps each message as text in arrival order and flags any delivery off the
// main thread.
class Receiver : public KynPushDelegate {
 public:
  void didPushArrived(const platform::Data& message) override {
    if (!platform::RunLoop::isMainThread()) offMain = true;
    got.push_back(platform::stringFromData(message));
  }
  std::vector<std::string> got;
  bool offMain = false;
};

// Builds a push with the fixed Uid "push-id" and one message per (time, text) pair, kept in the
// order given; the acknowledgement checks compare against this Uid and the given push time.
PUSHAPI::Push makePush(uint32_t pushTime, const std::vector<std::pair<uint32_t, std::string>>& messages) {
  PUSHAPI::Push push;
  push.Uid = {'p', 'u', 's', 'h', '-', 'i', 'd'};
  push.PushTime = pushTime;
  for (const auto& [time, data] : messages) {
    PUSHAPI::STMsg m;
    m.MsgTime = time;
    m.Data.assign(data.begin(), data.end());
    push.MsgList.push_back(m);
  }
  return push;
}

// Each test gets a server that echoes a business body back prefixed with "echo:", and the shared
// facade, which the reset hook clears before every test.
class KynSdkHelperLoopbackTest : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    server->setBusinessHandler([](const KynDevRequest& request) {
      return KynDevReply::with(platform::dataFromString("echo:" + platform::stringFromData(request.body)));
    });
    facade = KynSdkHelper::sharedInstance();
  }

  // A password login through the facade, up to the stored B2 ticket.
  void loginThroughFacade() {
    // These ASSERTs end only this helper, not the calling test; login answers 0 at once, and the
    // real outcome is the single "succeed" event on the fixture's delegate.
    ASSERT_EQ(facade->login(kUinText, kPassword, false, delegate), 0);
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(delegate->names(), std::vector<std::string>{"succeed"});
  }
  // One echoed business request (the connection then speaks for the account under B2).
  std::string roundTrip(const std::string& text, bool requireLogin = true) {
    auto outcomes = std::make_shared<KynSdkHelperLoopbackOutcomes>();
    // The five-argument overload with false sends without A2 or the B2 key, so it also works
    // before any login.
    int32_t seq = requireLogin ? facade->sendData(platform::dataFromString(text), "twyn.cgireq", 10, outcomes)
                               : facade->sendData(platform::dataFromString(text), "twyn.cgireq", 10, outcomes, false);
    EXPECT_GT(seq, 0);
    // Waits for the first outcome only; when that is not a reply, the empty string returned makes
    // the caller's comparison with the echo fail.
    EXPECT_TRUE(pump([&] { return outcomes->count() > 0; }));
    EXPECT_FALSE(outcomes->offMain);
    EXPECT_TRUE(outcomes->failures.empty());
    return outcomes->replies.empty() ? std::string() : outcomes->replies.front();
  }
  // Decodes every "kyn.pushrsp" request the server has seen, in the server's order; a body that
  // fails to unpack fails the expectation but still adds a default-built entry.
  std::vector<PUSHAPI::PushRsp> acknowledgements() const {
    std::vector<PUSHAPI::PushRsp> out;
    for (const auto& r : server->requests()) {
      if (r.command() != "kyn.pushrsp") continue;
      PUSHAPI::PushRsp rsp;
      EXPECT_EQ(UnpackUvo(reinterpret_cast<const char*>(r.body.data()), static_cast<int32_t>(r.body.size()), rsp), 0);
      out.push_back(rsp);
    }
    return out;
  }

  std::shared_ptr<KynSdkHelper> facade;
};

TEST_F(KynSdkHelperLoopbackTest, LoginTicketsAndABusinessRequestThroughTheFacade) {
  loginThroughFacade();
  EXPECT_EQ(facade->getCurrentAccount(), kUinText);
  ASSERT_TRUE(facade->getCurrentUserInfo());
  EXPECT_EQ(facade->getCurrentUserInfo()->dwUserUin(), kUin);
  EXPECT_TRUE(facade->isUserLogin(kUinText));
  // A uin one above the logged-in one must not count as logged in.
  EXPECT_FALSE(facade->isUserLogin(std::to_string(kUin + 1)));

  // The enciphered A2 opens under the B2 key to the A2 ticket.
  auto a2 = facade->getA2();
  auto b2Key = facade->getB2Key();
  ASSERT_TRUE(a2 && b2Key);
  auto enc = facade->getEncA2();
  ASSERT_TRUE(enc);
  // The enciphered form must differ from A2 itself and decrypt under the B2 key back to it.
  EXPECT_NE(*enc, *a2);
  EXPECT_EQ(lumoDecryptData(*enc, *b2Key), a2);
  // The B2 the facade holds is the newest one the login server issued for this uin.
  EXPECT_EQ(facade->getB2(), server->accounts().latestB2(kUin)->first);

  auto outcomes = std::make_shared<KynSdkHelperLoopbackOutcomes>();
  int32_t seq = facade->sendData(platform::dataFromString("hello"), "twyn.cgireq.chat", 10, outcomes);
  ASSERT_GT(seq, 0);
  ASSERT_TRUE(pump([&] { return outcomes->count() > 0; }));
  EXPECT_EQ(outcomes->replies, std::vector<std::string>{"echo:hello"});
  EXPECT_FALSE(outcomes->offMain);
  // Its timing record, taken once.
  auto info = facade->getRequestInfo(seq);
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["command"].string(), "twyn.cgireq.chat");
  EXPECT_EQ((*info)["uin"].int64Value(), 0);
  EXPECT_EQ((*info)["kynsdk_version"].string(), "1.0");
  EXPECT_FALSE(facade->getRequestInfo(seq));
}

TEST_F(KynSdkHelperLoopbackTest, ALoginARequestAndHeartbeatsLogNoErrorLines) {
  std::mutex mutex;
  std::vector<std::string> errors;
  size_t heartbeatReplies = 0;
  // Collects every level-0 line as an error and counts "processHeartbeatResp" lines; the mutex
  // guards both, because lines can be logged from threads other than this one.
  KynLogger::setLineObserverForTesting([&](int32_t level, const std::string& file, const std::string& message) {
    std::lock_guard lock(mutex);
    if (level == 0) errors.push_back(file + ": " + message);
    if (message == "processHeartbeatResp") ++heartbeatReplies;
  });
  loginThroughFacade();
  EXPECT_EQ(roundTrip("hi"), "echo:hi");
  // Heartbeats answered without a configuration, then with one as bytes and compressed.
  using Form = KynDevServer::HeartbeatConfig::Form;
  const std::vector<std::optional<Form>> forms = {std::nullopt, Form::Bytes, Form::Compressed};
  // Each round sets the server's heartbeat configuration (none, plain bytes, compressed, each with
  // its own cookie), forces one heartbeat on the request thread, and waits until the reply counter
  // passes i, so every round adds exactly one answered heartbeat.
  for (size_t i = 0; i < forms.size(); ++i) {
    if (forms[i]) {
      KynDevServer::HeartbeatConfig config;
      config.form = *forms[i];
      config.cookie = "cookie-" + std::to_string(i);
      server->setHeartbeatConfig(config);
    } else {
      server->setHeartbeatConfig(std::nullopt);
    }
    Request::performOnRequestThread([] { HeartBeatMgr::instance()->performHeartBeat(); });
    ASSERT_TRUE(pump([&] {
      std::lock_guard lock(mutex);
      return heartbeatReplies > i;
    }));
  }
  // Cleared before the captured locals go out of scope; a later log line would otherwise reach a
  // lambda holding references to dead stack variables.
  KynLogger::setLineObserverForTesting(nullptr);
  std::string listed;
  for (const auto& e : errors) listed += e + "\n";
  EXPECT_TRUE(errors.empty()) << listed;
}

TEST_F(KynSdkHelperLoopbackTest, ASendWithoutLoginGoesOutBeforeAnyLoginUnderTheZeroKey) {
  EXPECT_EQ(roundTrip("anonymous", false), "echo:anonymous");
  // With no login at all, exactly one "twyn.cgireq" request must reach the server, and it must use
  // the well-known zero-key mode.
  size_t zeroKey = 0;
  for (const auto& r : server->requests()) {
    if (r.command() == "twyn.cgireq") {
      EXPECT_EQ(r.head.enc, kKynEncWellKnownZeroKey);
      ++zeroKey;
    }
  }
  EXPECT_EQ(zeroKey, 1u);
}

TEST_F(KynSdkHelperLoopbackTest, PushesReachEveryReceiverOnceInTimeOrderAndAreAcknowledged) {
  loginThroughFacade();
  ASSERT_EQ(roundTrip("hi"), "echo:hi");
  // With the stored push time at 4, the message timed 3 below is expected to be skipped and those
  // timed 5 and 9 handed out.
  DataStore::sharedInstance()->setPushTime(4);
  auto first = std::make_shared<Receiver>();
  auto second = std::make_shared<Receiver>();
  facade->registerPushReceiver(first, false);
  facade->registerPushReceiver(second, false);
  // Registering the same receiver again must not add it twice, so first still hears each message
  // once.
  facade->registerPushReceiver(first, false);

  ASSERT_EQ(server->push(kUin, makePush(20, {{5, "a"}, {3, "b"}, {5, "c"}, {9, "d"}})), 1u);
  ASSERT_TRUE(pump([&] { return first->got.size() >= 3 && second->got.size() >= 3 && !acknowledgements().empty(); }));
  // Worked case: times 5, 3, 5, 9 against stored 4 give "a", "c", "d"; the two messages at 5 keep
  // their list order, and the stored time then becomes the push's own 20.
  EXPECT_EQ(first->got, (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(second->got, (std::vector<std::string>{"a", "c", "d"}));
  auto acks = acknowledgements();
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].PushTime, 20u);
  EXPECT_EQ(std::string(acks[0].Uid.begin(), acks[0].Uid.end()), "push-id");
  EXPECT_EQ(DataStore::sharedInstance()->pushTime(), 20u);

  // A heartbeat reply carries the next push; only the receiver still registered hears it.
  facade->registerPushReceiver(first, true);
  // Stored time is now 20, so "hb" at 25 is handed out while "d" at 9 is not repeated.
  server->queueHeartbeatPush(kUin, makePush(30, {{25, "hb"}, {9, "d"}}));
  Request::performOnRequestThread([] { HeartBeatMgr::instance()->performHeartBeat(); });
  ASSERT_TRUE(pump([&] { return second->got.size() >= 4 && acknowledgements().size() >= 2; }));
  EXPECT_EQ(second->got.back(), "hb");
  EXPECT_EQ(acknowledgements()[1].PushTime, 30u);

  // An older push is acknowledged, but hands out nothing again and keeps the stored time.
  ASSERT_EQ(server->push(kUin, makePush(10, {{9, "d"}, {15, "older"}})), 1u);
  ASSERT_TRUE(pump([&] { return acknowledgements().size() >= 3; }));
  ASSERT_EQ(roundTrip("after"), "echo:after");  // anything pending on the main queue has run
  EXPECT_EQ(first->got, (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(second->got, (std::vector<std::string>{"a", "c", "d", "hb"}));
  EXPECT_EQ(DataStore::sharedInstance()->pushTime(), 30u);
  EXPECT_FALSE(first->offMain || second->offMain);
}

TEST_F(KynSdkHelperLoopbackTest, APushOutsideTheAccountsKeyReachesNoReceiver) {
  loginThroughFacade();
  ASSERT_EQ(roundTrip("hi"), "echo:hi");
  DataStore::sharedInstance()->setPushTime(4);
  auto receiver = std::make_shared<Receiver>();
  facade->registerPushReceiver(receiver, false);

  // Forged: the right uin and command, but in a mode anyone can write.
  std::vector<char> buffer(1024);
  int32_t length = static_cast<int32_t>(buffer.size());
  // length goes in as the buffer's capacity and comes back as the packed size, which is why the
  // forged bytes end at begin() + length.
  ASSERT_EQ(PackUvo(makePush(50, {{40, "forged"}}), buffer.data(), length), 0);
  const platform::Data forged(buffer.begin(), buffer.begin() + length);
  // Sent once with no encryption and once under the zero key; neither copy may reach the receiver
  // or be acknowledged, as the single acknowledgement below shows.
  for (uint8_t enc : {kKynEncNone, kKynEncWellKnownZeroKey}) {
    SCOPED_TRACE(static_cast<int>(enc));
    ASSERT_EQ(server->pushRaw(kUin, "kyn.push", forged, enc), 1u);
  }
  // The genuine push that follows on the same connection is the first one handed out.
  ASSERT_EQ(server->push(kUin, makePush(20, {{5, "real"}})), 1u);
  ASSERT_TRUE(pump([&] { return !receiver->got.empty() && !acknowledgements().empty(); }));
  ASSERT_EQ(roundTrip("after"), "echo:after");
  EXPECT_EQ(receiver->got, std::vector<std::string>{"real"});
  ASSERT_EQ(acknowledgements().size(), 1u);
  EXPECT_EQ(acknowledgements()[0].PushTime, 20u);
  EXPECT_EQ(DataStore::sharedInstance()->pushTime(), 20u);
}

TEST_F(KynSdkHelperLoopbackTest, ADropAfterSendingAnswersTheCallerOnce) {
  loginThroughFacade();
  // The server resets the connection whenever "twyn.cgireq" arrives, so the request fails after it
  // has been sent.
  server->misbehaveOn("twyn.cgireq", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset));
  auto outcomes = std::make_shared<KynSdkHelperLoopbackOutcomes>();
  ASSERT_GT(facade->sendData(platform::dataFromString("x"), "twyn.cgireq", 10, outcomes), 0);
  ASSERT_TRUE(pump([&] { return !outcomes->failures.empty(); }));
  // Asked whether to send again (answered NO), then told of the failure, once.
  EXPECT_EQ(outcomes->retries, std::vector<int64_t>{-808});
  EXPECT_EQ(outcomes->failures, std::vector<int64_t>{-808});
  // A later round trip shows the connection recovers, and the unchanged failure count shows the
  // dropped request got no second, late failure.
  EXPECT_EQ(roundTrip("again"), "echo:again");
  EXPECT_EQ(outcomes->failures.size(), 1u);
}

}  // namespace

namespace {

// Device-token delegate recording each result in order and flagging any call off the main thread.
class TokenResult : public KynDeviceTokenDelegate {
 public:
  void didSetDeviceToken(bool success) override {
    if (!platform::RunLoop::isMainThread()) offMain = true;
    results.push_back(success);
  }
  std::vector<bool> results;
  bool offMain = false;
};

TEST_F(KynSdkHelperLoopbackTest, ThePushRegistrationAnswersTheDelegateItWasMadeWith) {
  loginThroughFacade();
  std::atomic<int> calls{0};
  // Checks that every registration carries the hexadecimal token as text; calls counts
  // registrations so only the first is accepted with uid "u-1", and later ones are refused with
  // kynCode 2400.
  server->setHandler("kyn.push.register", [&](const KynDevRequest& request) {
    HXP_SERVICE::KynCmdPushRegisterReq req;
    UnpackUvo(reinterpret_cast<const char*>(request.body.data()), static_cast<int32_t>(request.body.size()), req);
    EXPECT_EQ(std::string(req.DeviceToken.begin(), req.DeviceToken.end()), "0a1b2c3d");
    // The first registration is accepted with a uid, the second refused.
    if (calls++ > 0) {
      KynDevReply refused;
      refused.kynCode = 2400;
      return refused;
    }
    HXP_SERVICE::KynCmdPushRegisterRsp rsp;
    rsp.Uid = {'u', '-', '1'};
    std::vector<char> buffer(256);
    int32_t length = static_cast<int32_t>(buffer.size());
    PackUvo(rsp, buffer.data(), length);
    return KynDevReply::with(platform::Data(buffer.begin(), buffer.begin() + length));
  });

  auto accepted = std::make_shared<TokenResult>();
  facade->setDeviceToken("0a1b2c3d", true, accepted);
  // True right after the call, before the server has answered.
  EXPECT_TRUE(facade->isRegisterPush());
  ASSERT_TRUE(pump([&] { return !accepted->results.empty(); }));
  EXPECT_EQ(accepted->results, std::vector<bool>{true});
  // The uid from the accepted reply and the token are both kept in the data store.
  EXPECT_EQ(DataStore::sharedInstance()->uid(), platform::dataFromString("u-1"));
  EXPECT_EQ(DataStore::sharedInstance()->deviceToken(), "0a1b2c3d");

  // Two registrations under way answer their own delegates.
  auto refused = std::make_shared<TokenResult>();
  auto third = std::make_shared<TokenResult>();
  facade->setDeviceToken("0a1b2c3d", true, refused);
  // Both registrations are refused; each result must reach the delegate it was made with, not the
  // last one given, and the first delegate hears nothing more.
  facade->setDeviceToken("0a1b2c3d", false, third);
  ASSERT_TRUE(pump([&] { return !refused->results.empty() && !third->results.empty(); }));
  EXPECT_EQ(refused->results, std::vector<bool>{false});
  EXPECT_EQ(third->results, std::vector<bool>{false});
  EXPECT_EQ(accepted->results.size(), 1u);
  EXPECT_FALSE(accepted->offMain || refused->offMain || third->offMain);
}

}  // namespace

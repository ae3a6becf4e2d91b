// A business request through the request manager, the request thread and a real session to the
// long-connection devserver on loopback, and its reply back on the main queue; what the server
// says of the account's ticket, and a request thread replaced while a connection is open.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/Protocol/RequestUtil.h"
#include "KynSDK/Protocol/tests/KynProtocolTestSupport.h"
#include "KynSDK/RequestMgr/RequestLayer.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/RequestThreadMonitor.h"
#include "KynSDK/RequestMgr/ServiceRequests.h"
#include "KynSDK/RequestMgr/TransferRequest.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"
#include "platform/foundation/Clock.h"

namespace {

class Delegate : public KynTransferDelegate {
 public:
  void didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) override {
    onMain = platform::RunLoop::isMainThread();
    replies.push_back(platform::stringFromData(piece->data()));
  }
  void didSendDataFail(const platform::Value& dict, int32_t) override {
    failures.push_back(dict["sdkcode"].int64Value());
  }
  std::vector<std::string> replies;
  std::vector<int64_t> failures;
  bool onMain = false;
};

class RequestLoopbackTest : public kyntest::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    DataStore::setCurrentUinProvider([] { return kyntest::FakeRequestLayer::kUin; });
    RequestLayer::install();
  }
  void TearDown() override {
    // The sessions live on the request thread: stop it before they go.
    Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
    Request::resetForTesting();
    DataStore::setCurrentUinProvider(nullptr);
    SessionFixture::TearDown();
  }
};

TEST_F(RequestLoopbackTest, BusinessRequestIsAnsweredOnTheMainQueue) {
  server->setBusinessHandler([](const KynDevRequest& request) {
    return KynDevReply::with(platform::dataFromString("echo:" + platform::stringFromData(request.body)));
  });
  auto delegate = std::make_shared<Delegate>();
  auto request = TransferRequest::create(platform::dataFromString("hello"), "twyn.cgireq");
  request->setTimeout(10);
  request->setDelegate(delegate);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  ASSERT_TRUE(pump([&] { return !delegate->replies.empty() || !delegate->failures.empty(); }));
  ASSERT_EQ(delegate->replies, std::vector<std::string>{"echo:hello"});
  EXPECT_TRUE(delegate->onMain);
  EXPECT_TRUE(pump([&] { return RequestMgr::sharedInstance()->pendingRequestCount() == 0; }));
}

}  // namespace

namespace {

TEST_F(RequestLoopbackTest, ServerCodesOverTheWire) {
  // 1053 once: the request is sent again and its second reply is delivered.
  std::atomic<int> calls{0};
  server->setBusinessHandler([&](const KynDevRequest&) {
    KynDevReply reply = KynDevReply::with(platform::dataFromString("second"));
    if (calls++ == 0) reply.kynCode = 1053;
    return reply;
  });
  auto delegate = std::make_shared<Delegate>();
  auto request = TransferRequest::create(platform::dataFromString("x"), "twyn.cgireq");
  request->setDelegate(delegate);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  ASSERT_TRUE(pump([&] { return !delegate->replies.empty() || !delegate->failures.empty(); }));
  EXPECT_EQ(delegate->replies, std::vector<std::string>{"second"});
  EXPECT_EQ(calls.load(), 2);

  for (auto [code, sdk] : {std::pair<short, int64_t>{1054, -810}, {2400, -804}, {1903, -603}}) {
    SCOPED_TRACE(code);
    server->setBusinessHandler([code = code](const KynDevRequest&) {
      KynDevReply reply = KynDevReply::with(platform::dataFromString("body"));
      reply.kynCode = code;
      return reply;
    });
    auto d = std::make_shared<Delegate>();
    auto r = TransferRequest::create(platform::dataFromString("x"), "twyn.cgireq");
    r->setDelegate(d);
    RequestMgr::sharedInstance()->enqueueRequest(r);
    ASSERT_TRUE(pump([&] { return !d->replies.empty() || !d->failures.empty(); }));
    EXPECT_EQ(d->failures, std::vector<int64_t>{sdk});
  }
}

}  // namespace

namespace {

class B2Listener : public KynB2LoginDelegate {
 public:
  void didB2LoginSuccess(const platform::Value& info) override { success = info; }
  void didB2LoginFail(const std::optional<platform::Value>& dict) override {
    failed = dict.value_or(platform::Value());
  }
  std::optional<platform::Value> success;
  std::optional<platform::Value> failed;
};

class LogoffListener : public KynLogoffDelegate {
 public:
  void didLogoffSuccess() override { done = true; }
  void didLogoffFail(const platform::Value&) override { failedOnce = true; }
  bool done = false;
  bool failedOnce = false;
};

TEST_F(RequestLoopbackTest, B2FetchUnderTheStTicketAndLogoff) {
  const platform::Data st = platform::dataFromString("ST-TICKET-10001");
  const platform::Data stKey(16, 0x53);
  server->accounts().addST(st, stKey, kyntest::FakeRequestLayer::kUin);
  KynLoginKeys keys = KynLoginKeys::current();
  keys.st = st;
  keys.stKey = stKey;
  KynLoginKeys::setProvider([keys] { return keys; });

  auto listener = std::make_shared<B2Listener>();
  auto b2 = B2Request::create();
  b2->setDelegate(listener);
  RequestMgr::sharedInstance()->enqueueRequest(b2);
  ASSERT_TRUE(pump([&] { return listener->success || listener->failed; }));
  ASSERT_TRUE(listener->success);
  EXPECT_EQ((*listener->success)["gtkey_b2"].data().size(), 16u);
  auto issued = server->accounts().latestB2(kyntest::FakeRequestLayer::kUin);
  ASSERT_TRUE(issued);
  EXPECT_EQ((*listener->success)["b2"].data(), issued->first);

  auto logoffListener = std::make_shared<LogoffListener>();
  auto logoff = LogoffRequest::create();
  logoff->setDelegate(logoffListener);
  RequestMgr::sharedInstance()->enqueueRequest(logoff);
  ASSERT_TRUE(pump([&] { return logoffListener->done || logoffListener->failedOnce; }));
  EXPECT_TRUE(logoffListener->done);
  EXPECT_EQ(requestsOf("kyn.logoff"), 1u);
}

}  // namespace

namespace {

TEST_F(RequestLoopbackTest, StreamedReplyArrivesPieceByPieceAndEndsWithTheTail) {
  server->setBusinessHandler([](const KynDevRequest&) {
    KynDevReply reply;
    reply.units = {platform::dataFromString("one"), platform::dataFromString("two"), platform::dataFromString("three")};
    reply.compressUnits = true;
    return reply;
  });
  class Marking : public Delegate {
   public:
    void didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) override {
      Delegate::didReceviedData(piece);
      marks.emplace_back(piece->isFirst(), piece->isFinish());
    }
    std::vector<std::pair<bool, bool>> marks;
  };
  auto marking = std::make_shared<Marking>();
  auto request = TransferRequest::create(platform::dataFromString("stream please"), "twyn.cgireq");
  request->setCanRecvTLV(true);
  request->setDelegate(marking);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  ASSERT_TRUE(pump([&] { return marking->replies.size() == 3 || !marking->failures.empty(); }));
  EXPECT_EQ(marking->replies, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(marking->marks, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {false, true}}));
  EXPECT_TRUE(pump([&] { return request->isFinished(); }));
}

}  // namespace

namespace {

TEST_F(RequestLoopbackTest, ADropAfterSendingAnswersTheCallerWith808) {
  // Over TCP only: an HTTP exchange that fails is a packet not delivered, and goes out again (below).
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  KynDevMisbehaviour close;
  close.kind = KynDevMisbehaviour::Kind::CloseReset;
  server->misbehaveOn("twyn.cgireq", close);
  auto delegate = std::make_shared<Delegate>();
  auto request = TransferRequest::create(platform::dataFromString("x"), "twyn.cgireq");
  request->setDelegate(delegate);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  ASSERT_TRUE(pump([&] { return !delegate->replies.empty() || !delegate->failures.empty(); }));
  EXPECT_EQ(delegate->failures, std::vector<int64_t>{-808});
  EXPECT_TRUE(pump([&] { return request->isFinished(); }));
}

TEST_F(RequestLoopbackTest, AnHttpExchangeCutOffIsSentAgainAndAnswered) {
  useCandidates({}, {{"127.0.0.1", http(0)}});
  server->setBusinessHandler([](const KynDevRequest& request) {
    return KynDevReply::with(platform::dataFromString("echo:" + platform::stringFromData(request.body)));
  });
  server->misbehaveOn("twyn.cgireq", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset));
  auto delegate = std::make_shared<Delegate>();
  auto request = TransferRequest::create(platform::dataFromString("x"), "twyn.cgireq");
  request->setDelegate(delegate);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  ASSERT_TRUE(pump([&] { return !delegate->replies.empty() || !delegate->failures.empty(); }));
  EXPECT_EQ(delegate->replies, std::vector<std::string>{"echo:x"});
  EXPECT_TRUE(delegate->failures.empty());
  EXPECT_EQ(requestsOf("twyn.cgireq"), 2u);
}

}  // namespace

namespace {

class ShippedRequestLoopbackTest : public RequestLoopbackTest {
 protected:
  // Sends one echoed request and answers its reply ("" on failure).
  std::string roundTrip(const std::string& text, bool withoutLogin = false) {
    auto delegate = std::make_shared<Delegate>();
    auto request = TransferRequest::create(platform::dataFromString(text), "twyn.cgireq");
    if (withoutLogin) request->setWithoutLogin();
    request->setTimeout(10);
    request->setDelegate(delegate);
    RequestMgr::sharedInstance()->enqueueRequest(request);
    EXPECT_TRUE(pump([&] { return !delegate->replies.empty() || !delegate->failures.empty(); }));
    EXPECT_TRUE(delegate->failures.empty()) << delegate->failures.front();
    return delegate->replies.empty() ? std::string() : delegate->replies.front();
  }
  // What the session manager holds on the request thread.
  std::optional<std::string> carrierType() {
    std::optional<std::string> carrier;
    std::atomic<bool> read{false};
    Request::performOnRequestThread([&] {
      carrier = KynSessionMgr::instance()->carrierType();
      read = true;
    });
    EXPECT_TRUE(pump([&] { return read.load(); }));
    return carrier;
  }
  std::vector<KynDevRequest> handshakes() const {
    std::vector<KynDevRequest> out;
    for (const auto& r : server->requests())
      if (r.command() == "kyn.handshake") out.push_back(r);
    return out;
  }
};

TEST_F(ShippedRequestLoopbackTest, TheShippedHandshakeTakesTheRedirectAndTheCarrier) {
  server->setBusinessHandler([](const KynDevRequest& request) {
    return KynDevReply::with(platform::dataFromString("echo:" + platform::stringFromData(request.body)));
  });
  server->setClientInfo("1.2.3.4/80/x/y/7");
  server->setRedirect(KynDevServer::Redirect{"127.0.0.1", tcp(1), false, 1});
  useCandidates({{"127.0.0.1", tcp(0)}}, {});

  // The account holds its B2 ticket: the handshake goes out under it, and the reply is trusted.
  EXPECT_EQ(roundTrip("one"), "echo:one");
  ASSERT_TRUE(pump([&] { return handshakes().size() == 2; }));
  auto seen = handshakes();
  EXPECT_EQ(seen[0].localPort, tcp(0));
  EXPECT_EQ(seen[0].head.enc, kKynEncB2);
  EXPECT_EQ(seen[0].accountUin, kyntest::FakeRequestLayer::kUin);
  EXPECT_EQ(seen[1].localPort, tcp(1)) << "the redirect is followed";
  EXPECT_EQ(carrierType(), "7");
  // Once the follower stands, the traffic goes its way.
  ASSERT_TRUE(pump([&] { return roundTrip("two") == "echo:two" && server->requests().back().localPort == tcp(1); }));
}

TEST_F(ShippedRequestLoopbackTest, OnWifiTheCarrierIsStoredUnderTheNetworksBssid) {
  const std::string bssid = "aa:bb:cc:00:11:22";
  for (const auto& name : {IPInfoModel::serviceDomain(), IPInfoModel::cdnDomain()})
    KynDNSMgr::sharedInstance()->update("127.0.0.1", name, 4, bssid);
  kyntest::useWifi(bssid);
  server->setBusinessHandler([](const KynDevRequest& request) {
    return KynDevReply::with(platform::dataFromString("echo:" + platform::stringFromData(request.body)));
  });
  server->setClientInfo("1.2.3.4/80/x/y/7");
  EXPECT_FALSE(CacheTable::sharedInstance()->getWifiCarrierType(bssid));
  EXPECT_EQ(roundTrip("one"), "echo:one");
  EXPECT_EQ(CacheTable::sharedInstance()->getWifiCarrierType(bssid), "7");
}

TEST_F(ShippedRequestLoopbackTest, BeforeLoginTheHandshakeIsPlainAndFollowsOnlyAListedRedirect) {
  server->setBusinessHandler([](const KynDevRequest& request) {
    return KynDevReply::with(platform::dataFromString("echo:" + platform::stringFromData(request.body)));
  });
  KynLoginKeys::setProvider([] { return KynLoginKeys(); });
  server->setClientInfo("1.2.3.4/80/x/y/7");
  // 127.0.0.1 is one of the configured addresses.
  server->setRedirect(KynDevServer::Redirect{"127.0.0.1", tcp(1), false, 1});
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  EXPECT_EQ(roundTrip("one", true), "echo:one");
  ASSERT_TRUE(pump([&] { return handshakes().size() == 2; }));
  auto seen = handshakes();
  EXPECT_EQ(seen[0].head.enc, kKynEncNone);
  EXPECT_EQ(seen[1].localPort, tcp(1));
  EXPECT_EQ(carrierType(), std::nullopt) << "a plain reply proves no carrier";
}

}  // namespace

namespace {

TEST_F(ShippedRequestLoopbackTest, ARequestUnderWayWhenTheSessionsAreClearedGoesOutAgainOnTheNextSession) {
  // Over HTTP the packet stays with the connection until its reply comes.
  useCandidates({}, {{"127.0.0.1", http(0)}});
  std::atomic<int> calls{0};
  server->setBusinessHandler([&](const KynDevRequest& request) {
    ++calls;
    return KynDevReply::with(platform::dataFromString("echo:" + platform::stringFromData(request.body)));
  });
  server->misbehaveOn("twyn.cgireq", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::Silence));
  auto delegate = std::make_shared<Delegate>();
  auto request = TransferRequest::create(platform::dataFromString("held"), "twyn.cgireq");
  request->setTimeout(30);
  request->setDelegate(delegate);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  ASSERT_TRUE(pump([&] { return calls.load() == 1; }));

  Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
  ASSERT_TRUE(pump([&] { return !delegate->replies.empty() || !delegate->failures.empty(); }));
  EXPECT_EQ(delegate->replies, std::vector<std::string>{"echo:held"});
  EXPECT_TRUE(delegate->failures.empty());
  EXPECT_EQ(calls.load(), 2);
}

// The server's faults, each met by one request through the request layer; the next request on
// the same manager is answered at once.
TEST_F(ShippedRequestLoopbackTest, ServerFaultsEndTheRequestAndTheNextOneIsAnswered) {
  using Kind = KynDevMisbehaviour::Kind;
  platform::ManualClockScope clock;
  server->setBusinessHandler([](const KynDevRequest& request) {
    const std::string body = platform::stringFromData(request.body);
    KynDevReply reply = KynDevReply::with(platform::dataFromString("echo:" + body));
    if (body == "stream") reply.units = {platform::dataFromString("one"), platform::dataFromString("two")};
    return reply;
  });
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  ASSERT_EQ(roundTrip("warm-up"), "echo:warm-up");
  struct Case {
    const char* name;
    KynDevMisbehaviour fault;
    bool streamed;
    std::vector<std::string> replies;
    std::optional<int64_t> failure;
  };
  const std::vector<Case> cases = {
      {"clean close (FIN)", KynDevMisbehaviour::of(Kind::CloseFin), false, {}, Request::kDisconnected},
      {"reply cut in half", KynDevMisbehaviour::of(Kind::Truncate), false, {}, Request::kDisconnected},
      // A head without the magic is skipped; the connection finds the next packet.
      {"bad magic", KynDevMisbehaviour::of(Kind::BadMagic), false, {}, TransferRequest::kRecvTimeout},
      {"unit of 3 bytes", KynDevMisbehaviour::of(Kind::IllegalUnitLength), true, {}, Request::kDisconnected},
      {"delayed reply", KynDevMisbehaviour::delayBy(std::chrono::milliseconds(100)), false, {"echo:x"}, {}},
      {"reply in small writes", KynDevMisbehaviour::of(Kind::SplitWrites), false, {"echo:x"}, {}},
      // A reply that chose a weaker mode than its request is not taken: the request's time-out ends it.
      {"reply in another mode",
       KynDevMisbehaviour::otherMode(kKynEncWellKnownZeroKey),
       false,
       {},
       TransferRequest::kRecvTimeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->misbehaveOn("twyn.cgireq", c.fault);
    const size_t before = server->requests().size();
    auto delegate = std::make_shared<Delegate>();
    auto request = TransferRequest::create(platform::dataFromString(c.streamed ? "stream" : "x"), "twyn.cgireq");
    request->setCanRecvTLV(c.streamed);
    request->setTimeout(10);
    request->setDelegate(delegate);
    RequestMgr::sharedInstance()->enqueueRequest(request);
    if (c.failure == TransferRequest::kRecvTimeout) {
      ASSERT_TRUE(server->waitForRequests(before + 1, std::chrono::seconds(10)));
      settle();
      EXPECT_TRUE(delegate->replies.empty() && delegate->failures.empty());
      clock->advanceSeconds(11);
    }
    ASSERT_TRUE(pump([&] { return !delegate->replies.empty() || !delegate->failures.empty(); }));
    EXPECT_EQ(delegate->replies, c.replies);
    EXPECT_EQ(delegate->failures, c.failure ? std::vector<int64_t>{*c.failure} : std::vector<int64_t>{});
    EXPECT_EQ(roundTrip("next"), "echo:next");
  }
}

}  // namespace

namespace {

// The server's word on the account's ticket, and the request thread's hand-over, over the wire.
class TicketAndThreadLoopbackTest : public ShippedRequestLoopbackTest {
 protected:
  void SetUp() override {
    ShippedRequestLoopbackTest::SetUp();
    server->setBusinessHandler([](const KynDevRequest& request) {
      return KynDevReply::with(platform::dataFromString("echo:" + platform::stringFromData(request.body)));
    });
    useCandidates({{"127.0.0.1", tcp(0)}}, {});
    relogins_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        Request::kNeedReloginNotification, platform::Value(), [this](const platform::Notification&) { ++relogins; });
  }
  void TearDown() override {
    relogins_.reset();
    RequestThreadMonitor::resetForTesting();
    ShippedRequestLoopbackTest::TearDown();
  }

  std::shared_ptr<Delegate> send(const std::string& text) {
    auto delegate = std::make_shared<Delegate>();
    auto request = TransferRequest::create(platform::dataFromString(text), "twyn.cgireq");
    request->setTimeout(30);
    request->setDelegate(delegate);
    RequestMgr::sharedInstance()->enqueueRequest(request);
    return delegate;
  }
  // Hands a packet to the request layer as the session layer does, on the request thread.
  static void arrive(const platform::Data& packet, int32_t headSeqNo) {
    Request::performOnRequestThread([packet, headSeqNo] {
      RequestMgr::sharedInstance()->Notify(KynData::dataWithBytes(packet, headSeqNo, true, KynData::kTypePacket, 0));
    });
  }
  // A plain packet with a relogin code, as anyone on the path can make one.
  static platform::Data plainRelogin(int32_t seqNo) {
    auto down = kyntest::downstream("", "");
    down.Seq = seqNo;
    down.KynCode = KynDevServer::kCodeUnknownTicket;
    return kyntest::reply(kKynEncNone, platform::ByteView(), 0, down, 3, static_cast<uint32_t>(seqNo));
  }
  static bool ticketRefused() { return RequestUtil::isRefusedTicket(KynLoginKeys::current().b2); }

  int relogins = 0;

 private:
  platform::NotificationCenter::ObserverToken relogins_;
};

TEST_F(TicketAndThreadLoopbackTest, APlainReloginCodeIsTakenOnlyAsTheAnswerToTheHeartbeatStillAwaited) {
  ASSERT_EQ(roundTrip("one"), "echo:one");
  // The heartbeat that went out when the connection opened has had its reply.
  ASSERT_TRUE(pump([&] { return !reportsOf("kyn.internal.heartbeat").empty(); }));
  int32_t answeredHeartbeat = 0;
  for (const auto& r : server->requests())
    if (r.command() == "kyn.heartbeat") answeredHeartbeat = r.upstream.Seq;
  ASSERT_GT(answeredHeartbeat, 0);

  const std::pair<const char*, int32_t> forged[] = {
      {"the heartbeat answered already", answeredHeartbeat},
      {"a sequence number never sent", 900000},
      {"no sequence number", 0},
  };
  for (const auto& [name, seqNo] : forged) {
    SCOPED_TRACE(name);
    arrive(plainRelogin(seqNo), seqNo);
    // The account stays logged in: its ticket is still used and answered.
    EXPECT_EQ(roundTrip(name), std::string("echo:") + name);
    EXPECT_FALSE(ticketRefused());
  }
  settle();
  EXPECT_EQ(relogins, 0);

  // The server forgets the ticket (it restarted): the plain answer to the next heartbeat is its word.
  server->accounts().revokeB2(kyntest::FakeRequestLayer::kUin);
  Request::performOnRequestThread([] { HeartBeatMgr::instance()->performHeartBeat(); });
  ASSERT_TRUE(pump([&] { return relogins == 1; }));
  EXPECT_TRUE(ticketRefused());
}

// The heartbeat's number is in its clear head: anyone who read it can write a plain packet with no
// number in its head, that number in its body and a relogin code. It is not the heartbeat's answer
// (which is found by the head's number): the account keeps its ticket, and the heartbeat still
// waits for (and takes) the server's reply.
TEST_F(TicketAndThreadLoopbackTest, AReloginCodeNamingTheHeartbeatOnlyInItsBodyIsNotTheServersWord) {
  ASSERT_EQ(roundTrip("one"), "echo:one");
  ASSERT_TRUE(pump([&] { return !reportsOf("kyn.internal.heartbeat").empty(); }));
  const size_t reportsBefore = reportsOf("kyn.internal.heartbeat").size();
  server->heldReplies().hold("kyn.heartbeat", 1);
  Request::performOnRequestThread([] { HeartBeatMgr::instance()->performHeartBeat(); });
  ASSERT_TRUE(server->heldReplies().waitForHeld(1, std::chrono::seconds(10)));
  const auto held = server->heldReplies().held().front();
  ASSERT_EQ(held.command, "kyn.heartbeat");

  auto down = kyntest::downstream("kyn.x", "");
  down.Seq = static_cast<int32_t>(held.seqNo);
  down.KynCode = KynDevServer::kCodeUnknownTicket;
  ASSERT_TRUE(
      server->heldReplies().writeAhead(held.id, kyntest::reply(kKynEncNone, platform::ByteView(), 0, down, 3, 0)));
  EXPECT_EQ(roundTrip("after the forged packet"), "echo:after the forged packet");
  settle();
  EXPECT_EQ(relogins, 0);
  EXPECT_FALSE(ticketRefused());
  ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
  ASSERT_TRUE(pump([&] { return reportsOf("kyn.internal.heartbeat").size() == reportsBefore + 1; }));
  EXPECT_EQ(reportsOf("kyn.internal.heartbeat").back().ret, 0) << "the heartbeat's own reply is taken";
  EXPECT_EQ(relogins, 0);
}

TEST_F(TicketAndThreadLoopbackTest, RequestsUnderATicketTheServerNoLongerKnowsFailOnceEachAndTheAppIsToldOnce) {
  ASSERT_EQ(roundTrip("one"), "echo:one");
  server->accounts().revokeB2(kyntest::FakeRequestLayer::kUin);
  // Both go out under the ticket and get their own refusal; the first refusal fails the other one
  // as well.
  auto first = send("a");
  auto second = send("b");
  ASSERT_TRUE(pump([&] { return !first->failures.empty() && !second->failures.empty() && relogins > 0; }));
  settle();
  EXPECT_EQ(first->failures, std::vector<int64_t>{Request::kNeedRelogin});
  EXPECT_EQ(second->failures, std::vector<int64_t>{Request::kNeedRelogin});
  EXPECT_TRUE(first->replies.empty() && second->replies.empty());
  EXPECT_EQ(relogins, 1);
  EXPECT_TRUE(pump([&] { return RequestMgr::sharedInstance()->pendingRequestCount() == 0; }));
}

TEST_F(TicketAndThreadLoopbackTest, AGivenUpRequestThreadFinishesItsTaskBeforeItsSuccessorTakesTheConnectionOver) {
  ASSERT_EQ(roundTrip("before"), "echo:before");
  const auto given = Request::threadForRequest();
  const size_t heartbeatsBefore = requestsOf("kyn.heartbeat");

  // The request thread is inside a task (its heartbeat is due) when the watchdog judges it stuck.
  std::mutex mutex;
  std::condition_variable cv;
  bool go = false;
  std::atomic<bool> inTask{false}, taskDone{false}, successorRan{false}, successorRanDuringTask{false};
  Request::performOnRequestThread([&] {
    inTask = true;
    {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return go; });
    }
    HeartBeatMgr::instance()->performHeartBeat();
    successorRanDuringTask = successorRan.load();
    taskDone = true;
  });
  ASSERT_TRUE(pump([&] { return inTask.load(); }));
  RequestThreadMonitor::instance()->judgeValue();
  ASSERT_NE(Request::threadForRequest(), given);
  Request::performOnRequestThread([&] { successorRan = true; });
  // Sent from the successor.
  auto after = send("after");
  {
    std::lock_guard lock(mutex);
    go = true;
  }
  cv.notify_all();

  ASSERT_TRUE(pump([&] { return !after->replies.empty() || !after->failures.empty(); }));
  EXPECT_EQ(after->replies, std::vector<std::string>{"echo:after"});
  EXPECT_TRUE(taskDone);
  EXPECT_TRUE(successorRan);
  EXPECT_FALSE(successorRanDuringTask) << "the successor ran beside the thread it replaces";
  // The given-up thread's heartbeat went out on its own connection; the successor opened the
  // connection again and the heartbeat with it, and the old connection is closed.
  EXPECT_TRUE(pump([&] { return requestsOf("kyn.heartbeat") >= heartbeatsBefore + 2; }));
  EXPECT_TRUE(pump([&] { return server->openSessions(kyntest::FakeRequestLayer::kUin) == 1; }));
  EXPECT_EQ(roundTrip("later"), "echo:later");
}

}  // namespace

namespace {

// A packet whose head carries no sequence number finds its request by the one in its body, which
// anyone who read the request's head can write.
TEST_F(TicketAndThreadLoopbackTest, AKeylessPacketFoundByItsBodysNumberAnswersNoKeyedRequest) {
  ASSERT_EQ(roundTrip("warm-up"), "echo:warm-up");
  struct Forged {
    const char* name;
    short kynCode;
  };
  const Forged forged[] = {{"a body of its own", 0}, {"a relogin code", KynDevServer::kCodeUnknownTicket}};
  for (const auto& f : forged) {
    SCOPED_TRACE(f.name);
    server->heldReplies().hold("twyn.cgireq", 1);
    auto delegate = send(f.name);
    ASSERT_TRUE(server->heldReplies().waitForHeld(1, std::chrono::seconds(10)));
    const uint32_t seqNo = server->heldReplies().held().front().seqNo;
    auto down = kyntest::downstream("twyn.cgireq", "forged");
    down.Seq = static_cast<int32_t>(seqNo);
    down.KynCode = f.kynCode;
    arrive(kyntest::reply(kKynEncNone, platform::ByteView(), 0, down, 3, 0), 0);
    settle();
    EXPECT_TRUE(delegate->replies.empty() && delegate->failures.empty());
    EXPECT_EQ(relogins, 0);
    EXPECT_FALSE(ticketRefused());
    // The server's own reply is still the one heard.
    ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
    ASSERT_TRUE(pump([&] { return !delegate->replies.empty() || !delegate->failures.empty(); }));
    EXPECT_EQ(delegate->replies, std::vector<std::string>{std::string("echo:") + f.name});
    EXPECT_TRUE(delegate->failures.empty());
  }
}

// The request thread fails while a request waits for its reply (held at the server) and the main
// queue is busy: the successor's hand-over drops the sessions, and with them the exchange under
// way, before the caller hears of the failure.
class HandOverOutcomeLoopbackTest : public TicketAndThreadLoopbackTest {
 protected:
  // Answers once the successor has taken the service over and its long connection is open again,
  // with what that set off on the request thread run; the main loop does not run meanwhile.
  static bool failTheRequestThreadWithoutPumpingMain() {
    const auto failed = Request::threadForRequest();
    Request::performOnRequestThread([] { throw std::runtime_error("thrown in a request task"); });
    if (!waitOffMain([&] { return Request::threadForRequest() != failed; })) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool available = false;
    // Each look is a task of the request thread: it runs after what was posted there before it.
    for (int calmLooks = 0; calmLooks < 3 && std::chrono::steady_clock::now() < deadline;) {
      auto state = std::make_shared<std::atomic<int>>(-1);
      Request::performOnRequestThread([state] { *state = KynSessionMgr::instance()->state(); });
      if (!waitOffMain([&] { return state->load() >= 0; })) return false;
      available = *state == KynSessionMgr::kStateAvailable;
      calmLooks = available ? calmLooks + 1 : 0;
    }
    return available;
  }
  static bool waitOffMain(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
  void expectOneFailureAndOneRequest(const std::shared_ptr<Delegate>& delegate, size_t requestsBefore) {
    ASSERT_TRUE(pump([&] { return !delegate->failures.empty(); }));
    // The next request goes out on the successor's session; nothing of the failed one comes after it.
    EXPECT_EQ(roundTrip("after"), "echo:after");
    server->heldReplies().releaseAll();
    settle(std::chrono::milliseconds(200));
    EXPECT_EQ(delegate->failures, std::vector<int64_t>{Request::kDisconnected});
    EXPECT_TRUE(delegate->replies.empty());
    EXPECT_EQ(requestsOf("twyn.cgireq"), requestsBefore + 2) << "the failed request went out again";
    EXPECT_TRUE(pump([&] { return RequestMgr::sharedInstance()->pendingRequestCount() == 0; }));
  }
};

TEST_F(HandOverOutcomeLoopbackTest, ASentTcpRequestFailedAtAHandOverIsHeardOnceAndNeverAnswered) {
  ASSERT_EQ(roundTrip("warm-up"), "echo:warm-up");
  const size_t before = requestsOf("twyn.cgireq");
  server->heldReplies().hold("twyn.cgireq", 1);
  auto delegate = std::make_shared<Delegate>();
  auto request = TransferRequest::create(platform::dataFromString("held"), "twyn.cgireq");
  request->setTimeout(30);
  request->setDelegate(delegate);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  ASSERT_TRUE(server->heldReplies().waitForHeld(1, std::chrono::seconds(10)));
  ASSERT_TRUE(pump([&] { return request->sendSuccess(); }));
  ASSERT_TRUE(failTheRequestThreadWithoutPumpingMain());
  expectOneFailureAndOneRequest(delegate, before);
}

TEST_F(HandOverOutcomeLoopbackTest, AnHttpExchangeFailedAtAHandOverIsNeitherSentAgainNorAnswered) {
  useCandidates({}, {{"127.0.0.1", http(0)}});
  ASSERT_EQ(roundTrip("warm-up"), "echo:warm-up");
  const size_t before = requestsOf("twyn.cgireq");
  server->heldReplies().hold("twyn.cgireq", 1);
  auto delegate = send("held");
  ASSERT_TRUE(server->heldReplies().waitForHeld(1, std::chrono::seconds(10)));
  ASSERT_TRUE(failTheRequestThreadWithoutPumpingMain());
  expectOneFailureAndOneRequest(delegate, before);
}

}  // namespace

namespace {

// Someone on the path writes to the connection: packets and units under a request's number that
// none of the request's keys opens, and genuine replies moved under other numbers.
class OnThePathLoopbackTest : public TicketAndThreadLoopbackTest {
 protected:
  struct Sent {
    std::shared_ptr<Delegate> delegate;
    std::shared_ptr<Request> request;
    uint64_t heldId = 0;
    uint32_t seqNo = 0;
  };
  // Sends the text with its reply held at the server; `shape` sets what the request asks for
  // (sent without login, units) before it goes.
  Sent sendHeld(const std::string& text, const std::function<void(TransferRequest&)>& shape = {}) {
    const size_t before = server->heldReplies().held().size();
    server->heldReplies().hold("twyn.cgireq", 1);
    Sent sent;
    sent.delegate = std::make_shared<Delegate>();
    auto request = TransferRequest::create(platform::dataFromString(text), "twyn.cgireq");
    if (shape) shape(*request);
    request->setTimeout(30);
    request->setDelegate(sent.delegate);
    RequestMgr::sharedInstance()->enqueueRequest(request);
    sent.request = request;
    EXPECT_TRUE(server->heldReplies().waitForHeld(before + 1, std::chrono::seconds(10)));
    auto held = server->heldReplies().held();
    if (held.size() > before) {
      sent.heldId = held.back().id;
      sent.seqNo = held.back().seqNo;
    }
    return sent;
  }
  static bool heard(const Delegate& d) { return !d.replies.empty() || !d.failures.empty(); }
  // The request's wrapper as the request thread sees it, after what was posted there before.
  kyntest::WrapperState wrapperOf(const std::shared_ptr<Request>& request) {
    auto state = std::make_shared<std::optional<kyntest::WrapperState>>();
    auto read = std::make_shared<std::atomic<bool>>(false);
    Request::performOnRequestThread([request, state, read] {
      *state = kyntest::WrapperState::of(*request->wrapper());
      *read = true;
    });
    EXPECT_TRUE(pump([&] { return read->load(); }));
    return state->value_or(kyntest::WrapperState{});
  }
  // A packet under the request's number as someone on the path writes it.
  static platform::Data forgedHead(uint32_t seqNo, uint8_t enc, const platform::Data& key, uint32_t flags,
                                   const std::string& command = "twyn.cgireq") {
    auto down = kyntest::downstream(command, "forged head");
    down.Seq = static_cast<int32_t>(seqNo);
    return kyntest::reply(enc, key, flags, down, 3, seqNo);
  }
  static void setHeadSeqNo(platform::Data& packet, uint32_t seqNo) {
    ASSERT_GE(packet.size(), 36u);
    const size_t at = 32 + getUint16BE(packet.data() + 26);
    ASSERT_GE(packet.size(), at + 4);
    putUint32BE(seqNo, packet.data() + at);
  }

  struct Row {
    const char* name;
    std::function<std::vector<platform::Data>(uint32_t seqNo)> frames;
  };
  // A keyed request meets each row's frames, written to its connection just before the server's
  // own reply.
  static std::vector<Row> forgedStreams() {
    const uint32_t units = kKynFlagStreamedReply;
    return {
        {"a head in mode 0, a unit in the clear",
         [=](uint32_t n) {
           return std::vector<platform::Data>{forgedHead(n, kKynEncNone, {}, units),
                                              kyntest::streamUnit("forged", true)};
         }},
        {"a head in mode 2, units in the clear",
         [=](uint32_t n) {
           return std::vector<platform::Data>{forgedHead(n, kKynEncWellKnownZeroKey, platform::Data(16, 0), units),
                                              kyntest::streamUnit("forged one", false),
                                              kyntest::streamUnit("forged two", true)};
         }},
        // The head is the heartbeat manager's (and dropped there): the units reach the request
        // with no head of its own.
        {"units with no head of the request's",
         [=](uint32_t n) {
           return std::vector<platform::Data>{forgedHead(n, kKynEncNone, {}, units, "kyn.heartbeat"),
                                              kyntest::streamUnit("forged", true)};
         }},
        {"units after a dropped head (mode 1 under another key)",
         [=](uint32_t n) {
           return std::vector<platform::Data>{forgedHead(n, kKynEncB2, kyntest::key(0x77), units),
                                              kyntest::streamUnit("forged", true)};
         }},
    };
  }
};

TEST_F(OnThePathLoopbackTest, OverTcpForgedHeadsAndUnitsAreNotHeardAndTheRealReplyIs) {
  ASSERT_EQ(roundTrip("warm-up"), "echo:warm-up");
  for (bool rightBehind : {false, true}) {
    for (const auto& row : forgedStreams()) {
      SCOPED_TRACE(std::string(row.name) + (rightBehind ? ", the real reply right behind" : ""));
      auto sent = sendHeld(row.name);
      ASSERT_NE(sent.heldId, 0u);
      const auto before = wrapperOf(sent.request);
      auto forged = row.frames(sent.seqNo);
      if (rightBehind) {
        ASSERT_TRUE(server->heldReplies().edit(sent.heldId, [&](std::vector<platform::Data>& frames) {
          frames.insert(frames.begin(), forged.begin(), forged.end());
        }));
      } else {
        platform::Data bytes;
        for (const auto& frame : forged) platform::append(bytes, frame);
        ASSERT_TRUE(server->heldReplies().writeAhead(sent.heldId, bytes));
        settle(std::chrono::milliseconds(200));
        EXPECT_FALSE(heard(*sent.delegate))
            << (sent.delegate->replies.empty() ? "failed" : "heard " + sent.delegate->replies.front());
        EXPECT_EQ(wrapperOf(sent.request), before);
      }
      ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
      ASSERT_TRUE(pump([&] { return heard(*sent.delegate); }));
      settle();
      EXPECT_EQ(sent.delegate->replies, std::vector<std::string>{std::string("echo:") + row.name});
      EXPECT_TRUE(sent.delegate->failures.empty()) << "failed with " << sent.delegate->failures.front();
    }
  }
  EXPECT_EQ(relogins, 0);
}

// Over HTTP the forged packets come in the exchange's own body. Ahead of the server's reply they
// are dropped and the reply behind them is heard, once; in place of it (nothing real follows) the
// request hears its time-out, once.
TEST_F(OnThePathLoopbackTest, OverHttpForgedHeadsAndUnitsAreNotHeardAndTheRealReplyBehindThemIs) {
  platform::ManualClockScope clock;
  useCandidates({}, {{"127.0.0.1", http(0)}});
  ASSERT_EQ(roundTrip("warm-up"), "echo:warm-up");
  for (bool inPlace : {false, true}) {
    for (const auto& row : forgedStreams()) {
      SCOPED_TRACE(std::string(row.name) + (inPlace ? ", in place of the real reply" : ", ahead of the real reply"));
      auto sent = sendHeld(row.name);
      ASSERT_NE(sent.heldId, 0u);
      ASSERT_TRUE(server->heldReplies().edit(sent.heldId, [&](std::vector<platform::Data>& frames) {
        auto forged = row.frames(sent.seqNo);
        if (inPlace) frames.clear();
        frames.insert(frames.begin(), forged.begin(), forged.end());
      }));
      ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
      if (inPlace) {
        const auto before = wrapperOf(sent.request);
        ASSERT_TRUE(pump([&] { return sent.request->sendSuccess(); }));
        settle(std::chrono::milliseconds(200));
        EXPECT_FALSE(heard(*sent.delegate)) << (sent.delegate->replies.empty() ? "" : sent.delegate->replies.front());
        EXPECT_EQ(wrapperOf(sent.request), before);
        clock->advanceSeconds(31);
      }
      ASSERT_TRUE(pump([&] { return heard(*sent.delegate); }));
      settle();
      if (inPlace) {
        EXPECT_TRUE(sent.delegate->replies.empty());
        EXPECT_EQ(sent.delegate->failures, std::vector<int64_t>{TransferRequest::kRecvTimeout});
      } else {
        EXPECT_EQ(sent.delegate->replies, std::vector<std::string>{std::string("echo:") + row.name});
        EXPECT_TRUE(sent.delegate->failures.empty()) << "failed with " << sent.delegate->failures.front();
      }
    }
  }
  EXPECT_EQ(relogins, 0);
  EXPECT_EQ(roundTrip("after"), "echo:after");
}

TEST_F(OnThePathLoopbackTest, APacketUnderAKeyNobodyHoldsChangesNothingAndTheRealReplyIsHeard) {
  ASSERT_EQ(roundTrip("warm-up"), "echo:warm-up");
  auto sent = sendHeld("real");
  ASSERT_NE(sent.heldId, 0u);
  const auto before = wrapperOf(sent.request);
  for (uint32_t flags : {0u, static_cast<uint32_t>(kKynFlagStreamedReply)}) {
    arrive(forgedHead(sent.seqNo, kKynEncB2, kyntest::key(0x77), flags), static_cast<int32_t>(sent.seqNo));
    EXPECT_EQ(wrapperOf(sent.request), before) << "flags " << flags;
  }
  settle();
  EXPECT_FALSE(heard(*sent.delegate));
  ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
  ASSERT_TRUE(pump([&] { return heard(*sent.delegate); }));
  settle();
  EXPECT_EQ(sent.delegate->replies, std::vector<std::string>{"echo:real"});
  EXPECT_TRUE(sent.delegate->failures.empty());
}

TEST_F(OnThePathLoopbackTest, TwoGenuineRepliesWithTheirHeadNumbersSwappedReachNeitherRequest) {
  platform::ManualClockScope clock;
  ASSERT_EQ(roundTrip("warm-up"), "echo:warm-up");
  auto a = sendHeld("A");
  auto b = sendHeld("B");
  ASSERT_TRUE(a.heldId != 0 && b.heldId != 0);
  for (auto [id, seqNo] : {std::pair{a.heldId, b.seqNo}, std::pair{b.heldId, a.seqNo}}) {
    ASSERT_TRUE(server->heldReplies().edit(id, [seqNo = seqNo](std::vector<platform::Data>& frames) {
      ASSERT_EQ(frames.size(), 1u);
      setHeadSeqNo(frames[0], seqNo);
    }));
  }
  ASSERT_EQ(server->heldReplies().releaseAll(), 2u);
  ASSERT_TRUE(pump([&] { return a.request->sendSuccess() && b.request->sendSuccess(); }));
  settle(std::chrono::milliseconds(200));
  EXPECT_FALSE(heard(*a.delegate)) << (a.delegate->replies.empty() ? "" : "A heard " + a.delegate->replies.front());
  EXPECT_FALSE(heard(*b.delegate)) << (b.delegate->replies.empty() ? "" : "B heard " + b.delegate->replies.front());
  clock->advanceSeconds(31);
  ASSERT_TRUE(pump([&] { return heard(*a.delegate) && heard(*b.delegate); }));
  settle();
  for (const auto* d : {a.delegate.get(), b.delegate.get()}) {
    EXPECT_TRUE(d->replies.empty());
    EXPECT_EQ(d->failures, std::vector<int64_t>{TransferRequest::kRecvTimeout});
  }
  EXPECT_EQ(roundTrip("after"), "echo:after");
}

// A request sent without login opens replies under the zero key, which anyone can write: a relogin
// code in such a packet is the server's refusal of the ticket only under the head's number.
TEST_F(OnThePathLoopbackTest, AReloginCodeFoundByItsBodysNumberDoesNotFailAKeylessRequest) {
  ASSERT_EQ(roundTrip("warm-up", true), "echo:warm-up");
  auto sent = sendHeld("without login", [](TransferRequest& r) { r.setWithoutLogin(); });
  ASSERT_NE(sent.heldId, 0u);
  auto down = kyntest::downstream("twyn.cgireq", "");
  down.Seq = static_cast<int32_t>(sent.seqNo);
  down.KynCode = KynDevServer::kCodeUnknownTicket;
  arrive(kyntest::reply(kKynEncWellKnownZeroKey, platform::Data(16, 0), 0, down, 3, 0), 0);
  settle();
  EXPECT_FALSE(heard(*sent.delegate)) << (sent.delegate->failures.empty() ? 0 : sent.delegate->failures.front());
  EXPECT_EQ(relogins, 0);
  ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
  ASSERT_TRUE(pump([&] { return heard(*sent.delegate); }));
  settle();
  EXPECT_EQ(sent.delegate->replies, std::vector<std::string>{"echo:without login"});
  EXPECT_TRUE(sent.delegate->failures.empty());
  EXPECT_EQ(relogins, 0);
}

}  // namespace

namespace {

// Streamed replies under the account's key, met by someone on the path who can put frames into
// the connection (or the exchange's body) but holds no key: what the request hears is its own
// reply, whole, once. (A unit names no request and is sealed under the session's key alone, so a
// genuine unit of another reply put in place of the request's own cannot be told from it.)
class OnThePathStreamTest : public OnThePathLoopbackTest {
 protected:
  void SetUp() override {
    OnThePathLoopbackTest::SetUp();
    // "stream ..." is answered with a head and one unit; anything else with a whole reply.
    server->setBusinessHandler([](const KynDevRequest& request) {
      const std::string body = platform::stringFromData(request.body);
      KynDevReply reply = KynDevReply::with(platform::dataFromString("echo:" + body));
      if (body.rfind("stream", 0) == 0) reply.units = {platform::dataFromString("piece of " + body)};
      return reply;
    });
  }
  Sent sendHeldAsking(const std::string& text, bool units) {
    return sendHeld(text, [units](TransferRequest& r) { r.setCanRecvTLV(units); });
  }
  std::vector<platform::Data> framesOf(uint64_t heldId) {
    std::vector<platform::Data> copy;
    EXPECT_TRUE(server->heldReplies().edit(heldId, [&](std::vector<platform::Data>& frames) { copy = frames; }));
    return copy;
  }
  static void setHeadFlags(platform::Data& packet, uint32_t set, uint32_t clear) {
    KynPacketHead head;
    ASSERT_EQ(head.read(packet), KynPacketHead::Error::None);
    head.flag = (head.flag | set) & ~clear;
    head.writeInto(packet);
  }

  // Each row: the request's own text, whether it asks for units, and how its reply's frames are
  // changed on the path (given the frames of another request's genuine streamed reply, taken
  // earlier on the same connection under the same key).
  struct Row {
    const char* name;
    const char* text;
    bool asksForUnits;
    std::function<void(std::vector<platform::Data>& own, const std::vector<platform::Data>& other)> change;
    std::vector<std::string> heard;  // what the request should hear
  };
  static std::vector<Row> rows() {
    return {
        // A unit that no key opens, put between the head the request took and its own unit: it is
        // not part of the reply (dropped as a packet that does not open is), and the reply that
        // follows is still heard.
        {"a unit that does not open ahead of the request's own",
         "stream B",
         true,
         [](std::vector<platform::Data>& own, const std::vector<platform::Data>&) {
           ASSERT_EQ(own.size(), 2u);
           own.insert(own.begin() + 1, kyntest::streamUnit("forged", false, kyntest::key(0x77)));
         },
         {"echo:stream B", "piece of stream B"}},
        // The request asked for a whole reply (no 0x10 in its flags): the flag the path sets in the
        // clear head of its genuine reply makes it take a unit of another reply under the same key.
        {"0x10 set on the whole reply of a request that asked for no units, another reply's unit behind it",
         "B",
         false,
         [](std::vector<platform::Data>& own, const std::vector<platform::Data>& other) {
           ASSERT_EQ(own.size(), 1u);
           ASSERT_EQ(other.size(), 2u);
           setHeadFlags(own[0], kKynFlagStreamedReply, 0);
           own.push_back(other[1]);
         },
         {"echo:B"}},
    };
  }
  void runRows() {
    ASSERT_EQ(roundTrip("warm-up"), "echo:warm-up");
    for (const auto& row : rows()) {
      SCOPED_TRACE(row.name);
      // Someone on the path keeps a copy of A's genuine streamed reply as it goes by.
      auto a = sendHeldAsking("stream A", true);
      ASSERT_NE(a.heldId, 0u);
      const auto other = framesOf(a.heldId);
      ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
      ASSERT_TRUE(pump([&] { return heard(*a.delegate) && a.delegate->replies.size() >= 2; }));
      auto b = sendHeldAsking(row.text, row.asksForUnits);
      ASSERT_NE(b.heldId, 0u);
      ASSERT_TRUE(server->heldReplies().edit(
          b.heldId, [&](std::vector<platform::Data>& frames) { row.change(frames, other); }));
      ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
      ASSERT_TRUE(pump([&] { return heard(*b.delegate); }));
      settle(std::chrono::milliseconds(300));
      EXPECT_EQ(b.delegate->replies, row.heard);
      EXPECT_TRUE(b.delegate->failures.empty()) << "failed with " << b.delegate->failures.front();
    }
  }
};

TEST_F(OnThePathStreamTest, OverTcpAStreamedReplyIsHeardAsTheServerSentIt) {
  runRows();
}

TEST_F(OnThePathStreamTest, OverHttpAStreamedReplyIsHeardAsTheServerSentIt) {
  useCandidates({}, {{"127.0.0.1", http(0)}});
  runRows();
}

}  // namespace

namespace {

// Genuine units sealed alike. The devserver seals units with fixed random bytes (its test setting),
// as a server's seals of equal payloads under one key come out byte for byte alike now and then
// (for a 14-byte payload no pad byte is drawn: 21 random bits). Every unit of the reply is heard,
// in order, and the reply ends whole with its last; the same question asked again is answered
// again, unit for unit alike.
class EqualSealsLoopbackTest : public RequestLoopbackTest {
 protected:
  static constexpr const char* kRowA = "row of 14 byte";
  static constexpr const char* kRowB = "row 14 bytes B";

  // Each piece the caller hears: its text, and "|last" on the one that ends the reply.
  class Pieces : public KynTransferDelegate {
   public:
    void didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) override {
      heard.push_back(platform::stringFromData(piece->data()) + (piece->isFinish() ? "|last" : ""));
      ended = ended || piece->isFinish();
    }
    void didSendDataFail(const platform::Value& dict, int32_t) override {
      heard.push_back("failed " + std::to_string(dict["sdkcode"].int64Value()));
      ended = true;
    }
    std::vector<std::string> heard;
    bool ended = false;
  };

  void SetUp() override {
    RequestLoopbackTest::SetUp();
    server->setFixedSeal(true);
    server->setBusinessHandler([](const KynDevRequest&) {
      KynDevReply reply = KynDevReply::with(platform::dataFromString("rows follow"));
      for (const char* row : {kRowA, kRowA, kRowB, kRowA, kRowB}) reply.units.push_back(platform::dataFromString(row));
      return reply;
    });
  }

  // A request for units; what its caller hears.
  std::shared_ptr<Pieces> send(const std::string& text) {
    auto pieces = std::make_shared<Pieces>();
    auto request = TransferRequest::create(platform::dataFromString(text), "twyn.cgireq");
    request->setCanRecvTLV(true);
    request->setTimeout(10);
    request->setDelegate(pieces);
    RequestMgr::sharedInstance()->enqueueRequest(request);
    return pieces;
  }

  // Asks for the rows twice; each reply is held at the server long enough to note its frames.
  void askTwice() {
    std::vector<std::vector<platform::Data>> sent;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first question" : "the same question again");
      const size_t before = server->heldReplies().held().size();
      server->heldReplies().hold("twyn.cgireq", 1);
      auto pieces = send("the rows");
      ASSERT_TRUE(server->heldReplies().waitForHeld(before + 1, std::chrono::seconds(10)));
      const uint64_t id = server->heldReplies().held().back().id;
      ASSERT_TRUE(server->heldReplies().edit(id, [&](std::vector<platform::Data>& frames) { sent.push_back(frames); }));
      ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
      ASSERT_TRUE(pump([&] { return pieces->ended; }));
      settle();
      EXPECT_EQ(pieces->heard,
                (std::vector<std::string>{"rows follow", kRowA, kRowA, kRowB, kRowA, std::string(kRowB) + "|last"}));
    }
    // The units went out sealed alike: within a reply and across the two.
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[0].size(), 6u);
    EXPECT_EQ(sent[0][1], sent[0][2]);
    EXPECT_EQ(sent[0][1], sent[0][4]);
    EXPECT_EQ(std::vector<platform::Data>(sent[0].begin() + 1, sent[0].end()),
              std::vector<platform::Data>(sent[1].begin() + 1, sent[1].end()));
  }
};

TEST_F(EqualSealsLoopbackTest, OverTcpUnitsSealedAlikeAreEachHeardInOrder) {
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  askTwice();
}

TEST_F(EqualSealsLoopbackTest, OverHttpUnitsSealedAlikeAreEachHeardInOrder) {
  useCandidates({}, {{"127.0.0.1", http(0)}});
  askTwice();
}

}  // namespace

namespace {

// Genuine traffic that repeats itself, the devserver sealing units with fixed random bytes: a long
// streamed reply of one row again and again, and a poll whose one-unit answer never changes, asked
// many times; every unit is heard, in order, and every poll is answered. A reply whose tail the
// path cuts off (its last unit, which carries the end of the stream in its clear framing) is not
// reported whole: the request hears its time-out.
class GenuineRepeatsLoopbackTest : public EqualSealsLoopbackTest {
 protected:
  static constexpr int kRows = 300;
  static constexpr int kPolls = 40;

  void SetUp() override {
    EqualSealsLoopbackTest::SetUp();
    // "rows" is answered with a head and kRows equal units, anything else with a head and one unit.
    server->setBusinessHandler([](const KynDevRequest& request) {
      const std::string body = platform::stringFromData(request.body);
      KynDevReply reply = KynDevReply::with(platform::dataFromString("head of " + body));
      const int units = body == "rows" ? kRows : 1;
      for (int i = 0; i < units; ++i) reply.units.push_back(platform::dataFromString(kRowA));
      return reply;
    });
  }

  static std::vector<std::string> whole(const std::string& text, int units) {
    std::vector<std::string> heard{"head of " + text};
    for (int i = 0; i < units; ++i) heard.push_back(std::string(kRowA) + (i + 1 == units ? "|last" : ""));
    return heard;
  }

  void askRowsAndPolls() {
    auto rows = send("rows");
    ASSERT_TRUE(pump([&] { return rows->ended; }, std::chrono::seconds(20)));
    settle();
    EXPECT_EQ(rows->heard, whole("rows", kRows));
    for (int i = 0; i < kPolls; ++i) {
      SCOPED_TRACE("poll " + std::to_string(i));
      auto poll = send("poll");
      ASSERT_TRUE(pump([&] { return poll->ended; }));
      EXPECT_EQ(poll->heard, whole("poll", 1));
    }
  }

  // The reply to "four" is held and its last unit taken out, as the path would cut it.
  void askCutShort(platform::ManualClockScope& clock) {
    server->setBusinessHandler([](const KynDevRequest&) {
      KynDevReply reply = KynDevReply::with(platform::dataFromString("head of four"));
      for (int i = 0; i < 4; ++i) reply.units.push_back(platform::dataFromString(kRowA));
      return reply;
    });
    server->heldReplies().hold("twyn.cgireq", 1);
    auto pieces = send("four");
    ASSERT_TRUE(server->heldReplies().waitForHeld(1, std::chrono::seconds(10)));
    const uint64_t id = server->heldReplies().held().back().id;
    ASSERT_TRUE(server->heldReplies().edit(id, [](std::vector<platform::Data>& frames) {
      ASSERT_EQ(frames.size(), 5u);
      frames.pop_back();
    }));
    ASSERT_EQ(server->heldReplies().releaseAll(), 1u);
    pump([&] { return pieces->ended || pieces->heard.size() >= 4; });
    settle(std::chrono::milliseconds(200));
    if (!pieces->ended) clock->advanceSeconds(11);
    ASSERT_TRUE(pump([&] { return pieces->ended; }));
    settle();
    ASSERT_FALSE(pieces->heard.empty());
    for (const auto& piece : pieces->heard) EXPECT_EQ(piece.find("|last"), std::string::npos) << piece;
    EXPECT_EQ(pieces->heard.back().rfind("failed", 0), 0u) << pieces->heard.back();
  }
};

TEST_F(GenuineRepeatsLoopbackTest, OverTcpEqualRowsAndUnchangedPollsAreAllHeard) {
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  askRowsAndPolls();
}

TEST_F(GenuineRepeatsLoopbackTest, OverHttpEqualRowsAndUnchangedPollsAreAllHeard) {
  useCandidates({}, {{"127.0.0.1", http(0)}});
  askRowsAndPolls();
}

TEST_F(GenuineRepeatsLoopbackTest, OverTcpAReplyCutShortIsNotReportedWhole) {
  platform::ManualClockScope clock;
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  askCutShort(clock);
}

TEST_F(GenuineRepeatsLoopbackTest, OverHttpAReplyCutShortIsNotReportedWhole) {
  platform::ManualClockScope clock;
  useCandidates({}, {{"127.0.0.1", http(0)}});
  askCutShort(clock);
}

}  // namespace

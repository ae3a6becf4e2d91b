/*
 * Drives the first-generation connections end to end against local test servers: the
 * `KynConnection` base, the HTTP transport and the framed TCP transport. Each transport reports to
 * a recorder delegate that logs every state change, data block, send result, network change,
 * disconnect and keep-alive in arrival order. The tests send packets, wait for the recorder to
 * fill, and compare its logs with exact expected tuples. Timeout cases replace the clock with a
 * manual one, so timers fire only when the test advances time.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Connection/tests/ConnectionTestSupport.h"
#include "KynSDK/ConnectionMgr/HttpConnection.h"
#include "KynSDK/ConnectionMgr/KynBoundRequest.h"
#include "KynSDK/ConnectionMgr/TcpConnection.h"
#include "devserver/HttpServer.h"
#include "devserver/kynconn/KynFramePeer.h"
#include "devserver/kynconn/RawHttpPeer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"

using conntest::concat;
using conntest::filled;
using conntest::framingHead;
using conntest::packetOfLength;
using conntest::settle;
using conntest::waitFor;

namespace {

// One send report as the delegate gives it; equality compares all three fields so whole result
// lists can be checked at once.
struct Result {
  int32_t state, length, tag;
  bool operator==(const Result& o) const { return state == o.state && length == o.length && tag == o.tag; }
};
// Lets gtest print a mismatching `Result` as "{state,length,tag}".
std::ostream& operator<<(std::ostream& os, const Result& r) {
  return os << "{" << r.state << "," << r.length << "," << r.tag << "}";
}

// Registered as a transport's delegate; each callback appends to its own list and, except for
// network and keep-alive callbacks, also to `events`, so tests can check the order of calls across
// kinds.
class FirstGenerationConnectionRecorder : public KynConnectionDelegate {
 public:
  void NotifyOldState(KynConnection& connection, int32_t oldState, int32_t newState, int32_t code) override {
    states.push_back({oldState, newState, code});
    events.push_back("state");
    // With `disconnectOnFailure` set, a change to state 0 that carries a nonzero code disconnects
    // from inside the callback, exercising a disconnect made during the failure report.
    if (disconnectOnFailure && newState == 0 && code != 0) connection.DisConnect();
  }
  void NotifyData(KynConnection&, const platform::Data& d) override {
    data.push_back(d);
    events.push_back("data");
  }
  void NotifyApnState(KynConnection&, int32_t state, int32_t apn) override { apnStates.push_back({state, apn}); }
  void NotifySendResultState(KynConnection&, int32_t state, int32_t length, int32_t tag) override {
    results.push_back({state, length, tag});
    events.push_back("result");
  }
  void NotifyDisconnect() override {
    ++disconnects;
    events.push_back("disconnect");
  }
  void NotifyKeepAlive(KynConnection&) override { ++keepAlives; }

  // Returns the first recorded change to state 0 with a nonzero code, or none; tests wait on it to
  // stop early when a connection fails.
  std::optional<std::array<int32_t, 3>> failure() const {
    for (const auto& s : states) {
      if (s[1] == 0 && s[2] != 0) return s;
    }
    return std::nullopt;
  }

  // Off by default; only the reset test turns it on.
  bool disconnectOnFailure = false;
  // Each entry is {old state, new state, code}.
  std::vector<std::array<int32_t, 3>> states;
  std::vector<platform::Data> data;
  std::vector<std::pair<int32_t, int32_t>> apnStates;
  std::vector<Result> results;
  std::vector<std::string> events;
  int disconnects = 0;
  int keepAlives = 0;
};

// ---- the base ----

class KynConnectionTest : public KynTest {};

// Checks the base class's address list: with no list there is no current address and no next one.
// With two entries the index moves once and stops at the last. An index past the end (5) yields no
// current address. The base reports type -1, its send returns 0, and it never connects.
TEST_F(KynConnectionTest, CandidateAddressesAndDescription) {
  auto connection = std::make_shared<KynConnection>();
  EXPECT_FALSE(connection->getCurrentIpInfo());
  EXPECT_FALSE(connection->moveNextIp());
  connection->setIpArray(
      {std::make_shared<IpInfo>(4, "10.0.0.1", 80, "", 1), std::make_shared<IpInfo>(4, "10.0.0.2", 443, "", 1)});
  EXPECT_EQ(connection->getCurrentIpInfo()->ip(), "10.0.0.1");
  EXPECT_TRUE(connection->moveNextIp());
  EXPECT_EQ(connection->getCurrentIpInfo()->ip(), "10.0.0.2");
  EXPECT_FALSE(connection->moveNextIp());
  connection->setCurrentIpIndex(5);
  EXPECT_FALSE(connection->getCurrentIpInfo());
  EXPECT_EQ(connection->connectionType(), -1);
  EXPECT_EQ(connection->send(filled(3), 1), 0);
  EXPECT_FALSE(connection->IsConnected());

  connection->setAddress("10.0.0.1");
  connection->setPort(80);
  connection->setCurrentIpIndex(1);
  // The description lists every field in a fixed order with "(null)" for unset requests, so any
  // change in naming or order breaks this literal.
  EXPECT_EQ(connection->description(),
            "$cb(className:KynConnection,address:10.0.0.1,port:80,protocal:0,handshaked:0,handshakeSeqNo:0,"
            "handshakeRequest:(null),heartBeatRequest:(null),ipArrayCnt:2,currentIpIndex:1,apnOnConnect:0,"
            "needDelayConnect:0,requestCount:0,parentConnection:(null),ipSource:0,isRedirectServer:0,)$ce");
}

// ---- the HTTP transport ----

class HttpConnectionTest : public KynTest {
 protected:
  // The server starts first because the connection's URL needs the server's port.
  void SetUp() override {
    ASSERT_TRUE(server.start());
    connection = HttpConnection_::create("127.0.0.1", server.port());
    connection->setConnectionMgrDelegate(recorder);
  }
  // The connection is released before the server stops, then the base fixture's teardown runs
  // last.
  void TearDown() override {
    connection.reset();
    server.stop();
    KynTest::TearDown();
  }

  HttpServer server;
  std::shared_ptr<HttpConnection_> connection;
  std::shared_ptr<FirstGenerationConnectionRecorder> recorder = std::make_shared<FirstGenerationConnectionRecorder>();
};

// One POST round trip: `send` returns 0 at once and the connection is not connected until a reply
// arrives. The recorder then sees the send result {2, 300, 4} before the 700-byte body, and only
// then does `IsConnected` turn true.
TEST_F(HttpConnectionTest, ASuccessfulExchangeReportsSentThenTheBody) {
  auto reply = filled(700);
  server.route("POST", "/", [&](const HttpRequest&) { return HttpResponse::bytes(200, reply); });
  auto packet = packetOfLength(300, 4);
  EXPECT_EQ(connection->send(packet, 4), 0);
  EXPECT_FALSE(connection->IsConnected());
  ASSERT_TRUE(waitFor([&] { return !recorder->data.empty(); }));
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"result", "data"}));
  EXPECT_EQ(recorder->results[0], (Result{2, 300, 4}));
  EXPECT_EQ(recorder->data[0], reply);
  EXPECT_TRUE(connection->IsConnected());
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, packet);
  EXPECT_EQ(requests[0].header("content-type"), "application/octet-stream");
  EXPECT_EQ(requests[0].header("host"), HttpConnection_::kServiceHost);
}

// Four bad replies: 404, 503, a 200 without Content-Length, and a 200 with an empty body. Each
// must give exactly one result {3, 0, 7}, no data, and no connected state.
TEST_F(HttpConnectionTest, ErrorStatusesAndRepliesWithoutALengthFail) {
  const std::vector<HttpResponse> replies = [] {
    std::vector<HttpResponse> r;
    r.push_back(HttpResponse::text(404, "not here"));
    r.push_back(HttpResponse::text(503, "busy"));
    auto noLength = HttpResponse::text(200, "streamed");
    noLength.omitContentLength = true;
    r.push_back(noLength);
    r.push_back(HttpResponse::text(200, ""));
    return r;
  }();
  for (size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(i);
    // A fresh recorder for each reply keeps the previous reply's reports out of this check.
    recorder = std::make_shared<FirstGenerationConnectionRecorder>();
    connection->setConnectionMgrDelegate(recorder);
    HttpResponse response = replies[i];
    server.route("POST", "/", [response](const HttpRequest&) { return response; });
    connection->send(filled(10), 7);
    ASSERT_TRUE(waitFor([&] { return !recorder->results.empty(); }));
    // Waits a little past the first report, so a second, late report would also be caught.
    settle(std::chrono::milliseconds(30));
    EXPECT_EQ(recorder->results, (std::vector<Result>{{3, 0, 7}}));
    EXPECT_TRUE(recorder->data.empty());
    EXPECT_FALSE(connection->IsConnected());
  }
}

// The first request's reply is held back 100 ms, so the second send arrives while the first is
// still open. Only the second packet (length 2, tag 2) may be reported and delivered.
TEST_F(HttpConnectionTest, ASecondSendCancelsTheFirstWithoutAReport) {
  server.route("POST", "/", [](const HttpRequest& r) {
    auto response = HttpResponse::bytes(200, r.body);
    if (r.body.size() == 1) response.delay = std::chrono::milliseconds(100);
    return response;
  });
  connection->send(filled(1), 1);
  connection->send(filled(2), 2);
  ASSERT_TRUE(waitFor([&] { return !recorder->data.empty(); }));
  // Waits past the 100 ms delay, so a late answer to the first send would show up here.
  settle(std::chrono::milliseconds(200));
  EXPECT_EQ(recorder->results, (std::vector<Result>{{2, 2, 2}}));
  ASSERT_EQ(recorder->data.size(), 1u);
  EXPECT_EQ(recorder->data[0], filled(2));
}

// On the HTTP transport `Connect` never opens a socket (the server counts no connections). A null
// host leaves the URL unchanged, even its port, though 1 is passed. A named host replaces host and
// port.
TEST_F(HttpConnectionTest, ConnectOnlyChangesTheUrl) {
  connection->Connect(nullptr, 1, 5);
  EXPECT_EQ(connection->urlString(), "http://127.0.0.1:" + std::to_string(server.port()));
  connection->Connect("localhost", server.port(), 5);
  EXPECT_EQ(connection->urlString(), "http://localhost:" + std::to_string(server.port()));
  EXPECT_EQ(server.connectionCount(), 0u);
  EXPECT_EQ(connection->connectionType(), 1);
  EXPECT_EQ(connection->protocal(), 1);
}

// ---- the TCP transport ----

class TcpConnectionTest : public KynTest {
 protected:
  // The connection and recorder are built as fixture members; only the peer needs starting here.
  void SetUp() override {
    ASSERT_TRUE(peer.start());
    connection->setConnectionMgrDelegate(recorder);
  }
  void TearDown() override {
    connection.reset();
    peer.stop();
    KynTest::TearDown();
  }
  // Stops waiting as soon as the connection either connects or reports a failure, then insists it
  // connected, so a refused connect fails fast instead of waiting out the full timeout.
  void connectToPeer() {
    connection->Connect("127.0.0.1", peer.port(), 20);
    ASSERT_TRUE(waitFor([&] { return connection->IsConnected() || recorder->failure(); }));
    ASSERT_TRUE(connection->IsConnected());
  }

  KynFramePeer peer;
  std::shared_ptr<TcpConnection__> connection = TcpConnection__::create();
  std::shared_ptr<FirstGenerationConnectionRecorder> recorder = std::make_shared<FirstGenerationConnectionRecorder>();
};

// The peer's greeting sends an 8-byte head, junk, and a packet of exactly the maximum length, then
// a head announcing 2048001 bytes. The test expects both whole packets delivered and then the
// failure {2, 0, 100}.
TEST_F(TcpConnectionTest, ConnectsSendsAndReadsWholePacketsAtTheFramingLimits) {
  auto largest = packetOfLength(TcpConnection__::kMaxPacketLength, 9);
  platform::Data junk = {'x', 'y', 'n', 0, 0, 0, 0, 8};
  peer.setGreeting({PeerAction::send(concat({framingHead(8), junk, largest})), PeerAction::send(framingHead(2048001))});
  // An empty packet is refused with -1 before any connection exists and is not queued.
  EXPECT_EQ(connection->send({}, 1), -1);
  EXPECT_EQ(connection->requestCount(), 0);
  connectToPeer();
  // The first successful connect counts as one try.
  EXPECT_EQ(connection->retryCnt(), 1);
  EXPECT_GT(connection->connectedTime(), 0);
  auto packet = packetOfLength(64, 3);
  connection->send(packet, 3);
  ASSERT_TRUE(waitFor([&] { return recorder->failure().has_value() && !recorder->results.empty(); }));
  // States step 0 to 1 to 2 before the oversized head ends the connection.
  EXPECT_EQ(recorder->states[0], (std::array<int32_t, 3>{0, 1, 0}));
  EXPECT_EQ(recorder->states[1], (std::array<int32_t, 3>{1, 2, 0}));
  EXPECT_EQ(*recorder->failure(), (std::array<int32_t, 3>{2, 0, 100}));
  ASSERT_EQ(recorder->data.size(), 2u);  // the junk head was dropped silently
  EXPECT_EQ(recorder->data[0], framingHead(8));
  EXPECT_EQ(recorder->data[1], largest);
  EXPECT_EQ(recorder->results, (std::vector<Result>{{2, 64, 3}}));
  ASSERT_TRUE(waitFor([&] { return peer.packetCount() == 1; }));
  EXPECT_EQ(peer.packets()[0], packet);
}

// Reading is paused at the peer, so a 16 MiB packet stays in the writer and the two small packets
// wait in the queue. Advancing 20 seconds fires both packets' timers, and each is reported as {4,
// 0, tag}. The busy 16 MiB packet (tag 100) appears in no report.
TEST_F(TcpConnectionTest, QueueTimeOutReportsEveryQueuedPacketAndDisConnectTheRest) {
  platform::ManualClockScope clock;
  peer.setReadingPaused(true);
  connectToPeer();
  connection->send(filled(16 * 1024 * 1024), 100);  // keeps the writer busy
  connection->send(filled(10), 1);
  connection->send(filled(10), 2);
  EXPECT_EQ(connection->requestCount(), 2);
  clock->advanceSeconds(20);
  EXPECT_EQ(recorder->results, (std::vector<Result>{{4, 0, 1}, {4, 0, 2}}));

  // Two more queued packets must be reported as {3, 0, tag} by `DisConnect`, after the earlier
  // timeouts and before the disconnect event.
  connection->send(filled(10), 3);
  connection->send(filled(10), 4);
  // Counts `cancelRequest` calls, so the test can check that disconnecting cancels both the
  // handshake and heartbeat requests.
  struct Bound : KynBoundRequest {
    int* cancels;
    explicit Bound(int* c) : cancels(c) {}
    void cancelRequest() override { ++*cancels; }
  };
  int cancels = 0;
  connection->setHandshakeRequest(std::make_shared<Bound>(&cancels));
  connection->setHandshakeSeqNo(12);
  connection->setHeartBeatRequest(std::make_shared<Bound>(&cancels));
  connection->DisConnect();
  EXPECT_EQ(recorder->results, (std::vector<Result>{{4, 0, 1}, {4, 0, 2}, {3, 0, 3}, {3, 0, 4}}));
  EXPECT_EQ(recorder->events.back(), "disconnect");
  // Disconnecting cancels both bound requests, zeroes the handshake sequence number and drops the
  // handshake request.
  EXPECT_EQ(cancels, 2);
  EXPECT_EQ(connection->handshakeSeqNo(), 0);
  EXPECT_FALSE(connection->handshakeRequest());
  EXPECT_TRUE(connection->IsDisConnected());
  connection->DisConnect();  // nothing more
  EXPECT_EQ(recorder->disconnects, 1);
}

// The recorder is also the config delegate here. Advancing 20 seconds right after `Connect` is
// expected to end with the state change {0, 0, 103}.
TEST_F(TcpConnectionTest, ConnectTimeOutAndKeepAliveTicks) {
  platform::ManualClockScope clock;
  connection->setConfigMgrDelegate(recorder);
  connection->Connect("127.0.0.1", peer.port(), 20);
  clock->advanceSeconds(20);
  EXPECT_EQ(recorder->states.back(), (std::array<int32_t, 3>{0, 0, 103}));
  connection->DisConnect();

  // A fresh recorder for the second half, registered as both delegates again.
  recorder = std::make_shared<FirstGenerationConnectionRecorder>();
  connection->setConnectionMgrDelegate(recorder);
  connection->setConfigMgrDelegate(recorder);
  connection->setKeepAliveInterval(30);
  connectToPeer();
  clock->advanceSeconds(90);
  EXPECT_EQ(recorder->keepAlives, 6);  // three ticks, each to both delegates
}

// In HTTP mode each packet goes out wrapped by `httpPack` with the connected address as host. The
// reply arrives in 60-byte pieces 2 ms apart, so the framed body must be reassembled across reads.
// The 4-byte big-endian length counts itself: 400 + 4 = 404. The delivered block is the framed
// body with its length, without the HTTP head.
TEST_F(TcpConnectionTest, HttpModeWrapsPacketsAndReadsTheLengthAfterTheReplyHead) {
  RawHttpPeer httpPeer;
  ASSERT_TRUE(httpPeer.start());
  platform::Data payload = filled(400);
  platform::Data framed(4);
  putUint32BE(static_cast<uint32_t>(payload.size() + 4), framed.data());
  platform::append(framed, payload);
  httpPeer.setResponder([&](const RawHttpPeer::Request&) {
    auto reply = RawHttpPeer::okReply(framed);
    return std::vector<PeerAction>{PeerAction::sendInPieces(reply, 60, std::chrono::milliseconds(2))};
  });
  connection->setProtocal(KynConnection::kProtocolHttp);
  connection->Connect("127.0.0.1", httpPeer.port(), 20);
  ASSERT_TRUE(waitFor([&] { return connection->IsConnected(); }));
  auto packet = packetOfLength(50, 1);
  connection->send(packet, 1);
  ASSERT_TRUE(waitFor([&] { return !recorder->data.empty(); }));
  EXPECT_EQ(recorder->data[0], framed);
  ASSERT_EQ(httpPeer.requestCount(), 1u);
  EXPECT_EQ(httpPeer.requests()[0].bytes, TcpConnection__::httpPack(packet, "127.0.0.1"));
  // Pins `httpPack`'s exact layout for a 2-byte body sent to host "h".
  auto expected =
      platform::dataFromString("POST /api HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\nHost:h\r\nContent-Length:2\r\n\r\n");
  platform::append(expected, filled(2));
  EXPECT_EQ(TcpConnection__::httpPack(filled(2), "h"), expected);
  // The connection is released before the local peer stops, ahead of the fixture's own teardown.
  connection.reset();
  httpPeer.stop();
}

// `httpUnpack` returns the body only for a complete reply. Empty input, a reply one byte short,
// and a request without a reply head give nothing.
TEST_F(TcpConnectionTest, HttpUnpackTakesTheBodyOfAWholeReply) {
  auto reply = RawHttpPeer::okReply(filled(20));
  EXPECT_EQ(TcpConnection__::httpUnpack(reply), filled(20));
  EXPECT_FALSE(TcpConnection__::httpUnpack({}));
  EXPECT_FALSE(TcpConnection__::httpUnpack(platform::Data(reply.begin(), reply.end() - 1)));
  EXPECT_FALSE(TcpConnection__::httpUnpack(platform::dataFromString("GET / HTTP/1.1\r\n\r\n")));
}

// Two watchers exist, but only notifications carrying the one set on the connection count. The
// other's notification adds nothing. The three own notifications (WWAN, Wi-Fi, not reachable)
// yield {1, 2}, {1, 3} and {-2, 1} in that order, and the Wi-Fi one sets `netType` to 2.
TEST_F(TcpConnectionTest, OnlyItsOwnReachabilityWatcherCounts) {
  auto own = platform::Reachability::reachabilityForInternetConnection();
  auto other = platform::Reachability::reachabilityForInternetConnection();
  EXPECT_EQ(connection->netType(), 0);
  connection->setReachability(own);
  auto& center = platform::NotificationCenter::defaultCenter();
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
  center.postNotificationName(TcpConnection__::kReachabilityChangedNotification, platform::Value(other));
  EXPECT_TRUE(recorder->apnStates.empty());
  center.postNotificationName(TcpConnection__::kReachabilityChangedNotification, platform::Value(own));
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  center.postNotificationName(TcpConnection__::kReachabilityChangedNotification, platform::Value(own));
  EXPECT_EQ(connection->netType(), 2);
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  center.postNotificationName(TcpConnection__::kReachabilityChangedNotification, platform::Value(own));
  EXPECT_EQ(recorder->apnStates, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {1, 3}, {-2, 1}}));
}

// The peer answers any packet by resetting the connection. The recorder disconnects on the failure
// report, and the report's code must be 104.
TEST_F(TcpConnectionTest, ResetIsReported104) {
  peer.setResponder([](const platform::Data&, size_t) { return std::vector<PeerAction>{PeerAction::closeReset()}; });
  recorder->disconnectOnFailure = true;
  connectToPeer();
  connection->send(packetOfLength(40, 1), 1);
  ASSERT_TRUE(waitFor([&] { return recorder->failure().has_value(); }));
  EXPECT_EQ((*recorder->failure())[2], 104);
}

}  // namespace

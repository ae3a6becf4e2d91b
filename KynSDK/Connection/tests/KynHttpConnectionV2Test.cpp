/*
 * Checks the HTTP connection against a raw HTTP peer whose scripted actions answer each request,
 * and checks the body reader on its own. In each test the peer starts first and the recording
 * delegate is set. The test connects, which only records the address and reports state 2 without
 * opening a socket. Each send then posts a request carrying one packet, and the reply comes back
 * to the delegate as a send result plus handed-up data. Requests in flight are limited to
 * kDefaultConcurrentNum slots, and any further packets wait in a write queue. A manual clock
 * drives the request and queue timers, and the body-reader tests feed one body in chunks of many
 * sizes to show that the framing does not depend on read sizes.
 */
#include <gtest/gtest.h>

#include <set>

#include "ConnectionTestSupport.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Connection/KynHttpConnectionV2.h"
#include "KynSDK/Connection/KynHttpRequest.h"
#include "devserver/kynconn/RawHttpPeer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Thread.h"

using namespace conntest;

namespace {

class KynHttpConnectionV2Test : public KynTest {
 protected:
  // The peer must be listening before any test reads its port, and the delegate must be set before
  // connect because connect reports its state at once.
  void SetUp() override {
    ASSERT_TRUE(peer.start());
    connection->setDelegate(delegate);
  }
  void TearDown() override {
    // Held requests are let go first so that their exchanges can end. The operation queue is taken
    // before the reset, because the connection pointer is null afterwards.
    peer.setHolding(false);
    auto queue = connection ? connection->operationQueue() : nullptr;
    connection.reset();
    // The requests' threads end before the next test starts.
    if (queue) queue->waitUntilAllOperationsAreFinished();
    peer.stop();
    KynTest::TearDown();
  }

  // For HTTP the state change arrives during the connect call on the calling thread, so the checks
  // need no waiting. A failed ASSERT here leaves only this helper, not the test.
  void connectToPeer(const std::string& address = "127.0.0.1") {
    connection->connect(address, peer.port(), 20);
    ASSERT_EQ(delegate->states.size(), 1u);
    ASSERT_EQ(delegate->states[0].newState, 2);
  }

  // Replies with the bytes as given.
  void replyWith(platform::Data reply) {
    // Every request gets the same reply bytes, captured by value so that they outlive this call.
    peer.setResponder(
        [reply](const RawHttpPeer::Request&) { return std::vector<PeerAction>{PeerAction::send(reply)}; });
  }

  RawHttpPeer peer;
  // The host given here is the one written into each request's Host header, as the exact request
  // bytes below show.
  std::shared_ptr<KynHttpConnectionV2> connection = KynHttpConnectionV2::create("kyn.example");
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// An empty address fails at once with code 102, state 0 to 0. A real address goes 0 to 2 without
// touching the network.
TEST_F(KynHttpConnectionV2Test, ConnectIsImmediateAndAnEmptyAddressIsRefused) {
  connection->connect("", 80, 20);
  ASSERT_EQ(delegate->states.size(), 1u);
  EXPECT_EQ(delegate->states[0].oldState, 0);
  EXPECT_EQ(delegate->states[0].newState, 0);
  EXPECT_EQ(delegate->states[0].code, 102);
  EXPECT_EQ(delegate->states[0].msg, "ip length = 0");
  connection->connect("127.0.0.1", peer.port(), 20);
  ASSERT_EQ(delegate->states.size(), 2u);
  EXPECT_EQ(delegate->states[1].oldState, 0);
  EXPECT_EQ(delegate->states[1].newState, 2);
  EXPECT_EQ(peer.connectionCount(), 0u);  // no network activity
  EXPECT_EQ(connection->urlString(), "http://127.0.0.1:" + std::to_string(peer.port()));
  // An empty packet is refused with -1 and no request is made.
  EXPECT_EQ(connection->send({}, 1), -1);
}

TEST_F(KynHttpConnectionV2Test, PlainReplyOnTheRequestThread) {
  auto packet = packetOfLength(120, 11);
  auto reply = packetOfLength(90, 11);
  replyWith(RawHttpPeer::okReply(reply));
  platform::Thread requestThread("RequestThread");
  requestThread.start();
  // Connect and send happen on a named thread so that the thread of every report can be compared
  // against that name.
  requestThread.performAndWait([&] {
    connectToPeer();
    EXPECT_EQ(connection->send(packet, 11), 0);
  });
  ASSERT_TRUE(waitFor([&] { return delegate->dataCount() == 1; }));

  // The exact request bytes.
  auto expected = platform::dataFromString(
      "POST /api HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\nHost:kyn.example\r\nContent-Length:120\r\n\r\n");
  platform::append(expected, packet);
  ASSERT_EQ(peer.requestCount(), 1u);
  EXPECT_EQ(peer.requests()[0].bytes, expected);

  // The delegate's vectors are filled from the request thread, so they are read under its mutex.
  std::lock_guard lock(delegate->mutex);
  // For a plain reply the send result comes before the data.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"state", "result", "data"}));
  EXPECT_EQ(delegate->results[0], (SendResult{2, 120, 11}));
  const auto& data = delegate->data[0];
  EXPECT_EQ(data->data(), reply);
  // The reply head's seqNo and the send tag are both 11 here.
  EXPECT_EQ(data->seqno(), 11);
  EXPECT_TRUE(data->isTail());
  EXPECT_EQ(data->type(), KynData::kTypePacket);
  EXPECT_FALSE(data->isTlvMode());
  for (const auto& thread : delegate->threads) EXPECT_EQ(thread, "RequestThread");
  // The connection's own state is asked on the thread that connected it.
  requestThread.performAndWait([&] {
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_EQ(connection->requestsUnderWay(), 0u);
  });
  requestThread.stop();
}

// The connection belongs to RequestThread, but packets are sent from the main thread, and every
// report must still arrive on RequestThread.
TEST_F(KynHttpConnectionV2Test, PacketsSentFromAnotherThreadAreReportedOnTheConnectingThread) {
  // The reply is the packet sent.
  peer.setResponder([](const RawHttpPeer::Request& request) {
    // An echo, so the seqno of each reply names the packet it answers and the set size shows that
    // each was answered once.
    return std::vector<PeerAction>{PeerAction::send(RawHttpPeer::okReply(request.body))};
  });
  platform::Thread requestThread("RequestThread");
  requestThread.start();
  requestThread.performAndWait([&] { connectToPeer(); });
  // One more than the slots: the last one waits and goes out when a slot frees.
  const int count = static_cast<int>(KynHttpConnectionV2::kDefaultConcurrentNum) + 1;
  for (int tag = 1; tag <= count; ++tag) EXPECT_EQ(connection->send(packetOfLength(60, tag), tag), 0);
  ASSERT_TRUE(waitFor([&] {
    return delegate->resultCount() == static_cast<size_t>(count) && delegate->dataCount() == static_cast<size_t>(count);
  }));
  {
    std::lock_guard lock(delegate->mutex);
    std::set<int32_t> answered;
    for (const auto& d : delegate->data) answered.insert(d->seqno());
    EXPECT_EQ(answered.size(), static_cast<size_t>(count));
    for (const auto& r : delegate->results) EXPECT_EQ(r.state, 2) << r.tag;
    for (const auto& thread : delegate->threads) EXPECT_EQ(thread, "RequestThread");
  }
  requestThread.performAndWait([&] { EXPECT_EQ(connection->requestsUnderWay(), 0u); });
  requestThread.stop();
}

TEST_F(KynHttpConnectionV2Test, StreamedReplyHandsUpItsPiecesAsTheyArriveThenTheSendResult) {
  // The streamed flag in the head announces units after it. The units are 5 (a head with no
  // payload), 3000 and 700 bytes long, and only the last carries the last flag.
  auto head = packetOfLength(60, 21, kKynFlagStreamedReply);
  auto first = unit(5, false);
  auto second = unit(3000, false, 4);
  auto last = unit(700, true, 5);
  auto body = concat({head, first, second, last});
  peer.setResponder([body](const RawHttpPeer::Request&) {
    // Delivery in 500-byte pieces 2 ms apart makes the units straddle reads.
    return std::vector<PeerAction>{
        PeerAction::sendInPieces(RawHttpPeer::okReply(body), 500, std::chrono::milliseconds(2))};
  });
  connectToPeer();
  connection->send(packetOfLength(50, 21), 21);
  ASSERT_TRUE(waitFor([&] { return delegate->resultCount() == 1; }));
  // Unlike a plain reply, each piece is handed up as it completes, and the send result (length 50,
  // the packet sent) comes last.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"state", "data", "data", "data", "data", "result"}));
  EXPECT_EQ(delegate->results[0], (SendResult{2, 50, 21}));
  const auto& d = delegate->data;
  EXPECT_EQ(d[0]->data(), head);
  EXPECT_EQ(d[0]->type(), KynData::kTypePacket);
  EXPECT_FALSE(d[0]->isTail());
  EXPECT_TRUE(d[0]->isTlvMode());
  std::vector<platform::Data> units = {first, second, last};
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(d[i + 1]->data(), units[i]);
    EXPECT_EQ(d[i + 1]->type(), KynData::kTypeUnit);
    // Units are numbered from 1 in arrival order, since the head packet is not a unit.
    EXPECT_EQ(d[i + 1]->tlvIndex(), i + 1);
    EXPECT_EQ(d[i + 1]->seqno(), 21);
    EXPECT_EQ(d[i + 1]->isTail(), i == 2);
  }
}

// A streamed flag with no bytes behind the head is handled like a plain reply: result first, then
// one tail packet.
TEST_F(KynHttpConnectionV2Test, AStreamedHeadThatFillsTheBodyIsOnePlainPacket) {
  auto head = packetOfLength(60, 22, kKynFlagStreamedReply);
  replyWith(RawHttpPeer::okReply(head));
  connectToPeer();
  connection->send(packetOfLength(50, 22), 22);
  ASSERT_TRUE(waitFor([&] { return delegate->dataCount() == 1; }));
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"state", "result", "data"}));
  EXPECT_EQ(delegate->data[0]->data(), head);
  EXPECT_TRUE(delegate->data[0]->isTail());
}

TEST_F(KynHttpConnectionV2Test, FailuresAreSendResult3AndFreeTheirSlot) {
  // The four bad replies are an empty body, no Content-Length, a status line that is not HTTP, and
  // a streamed reply whose second unit claims 4 bytes, less than its own 5-byte head.
  const std::vector<platform::Data> replies = {
      platform::dataFromString("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"),  // no body
      platform::dataFromString("HTTP/1.1 200 OK\r\nServer: x\r\n\r\nabc"),       // no length
      platform::dataFromString("FTP 200 OK\r\n\r\n"),                            // not HTTP
      concat(
          {RawHttpPeer::okReply(concat({packetOfLength(40, 1, kKynFlagStreamedReply), unit(4, false), filled(20)}))}),
  };
  for (size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(i);
    replyWith(replies[i]);
    // A fresh delegate each round lets the counts start from zero. The connection must be
    // connected again because each failure leaves it disconnected.
    delegate = std::make_shared<RecordingDelegate>();
    connection->setDelegate(delegate);
    connectToPeer();
    connection->send(packetOfLength(50, 30), 30);
    ASSERT_TRUE(waitFor([&] { return delegate->resultCount() == 1; }));
    // A failure is reported as state 3 with length 0 and the packet's tag.
    EXPECT_EQ(delegate->results[0], (SendResult{3, 0, 30}));
    if (i != 3) {
      EXPECT_EQ(delegate->dataCount(), 0u);
    } else {
      EXPECT_EQ(delegate->dataCount(), 1u);  // the head of the refused streamed reply had gone up
    }
    EXPECT_EQ(connection->requestsUnderWay(), 0u);
    EXPECT_FALSE(connection->IsConnected());
  }
}

TEST_F(KynHttpConnectionV2Test, SixPacketsGiveFiveInFlightAndTheSixthGoesWhenASlotFrees) {
  // The peer takes each request but answers none until released, so all five slots stay busy.
  peer.setHolding(true);
  peer.setResponder([](const RawHttpPeer::Request& r) {
    return std::vector<PeerAction>{PeerAction::send(RawHttpPeer::okReply(r.body))};
  });
  connectToPeer();
  for (int tag = 1; tag <= 6; ++tag) connection->send(packetOfLength(40 + tag, tag), tag);
  // Five requests start at once and the sixth tag waits in the write queue.
  EXPECT_EQ(connection->requestsUnderWay(), 5u);
  EXPECT_EQ(connection->writeQueueTags(), std::deque<int32_t>{6});
  ASSERT_TRUE(waitFor([&] { return peer.heldCount() == 5; }));
  // The pause shows that the sixth request does not reach the wire while every slot is taken.
  settle(std::chrono::milliseconds(50));
  EXPECT_EQ(peer.requestCount(), 5u);  // the sixth is not on the wire

  // Releasing one held exchange frees its slot, and the waiting packet then goes out.
  peer.release(1);
  ASSERT_TRUE(waitFor([&] { return peer.requestCount() == 6; }));
  EXPECT_TRUE(connection->writeQueueTags().empty());
  peer.setHolding(false);
  ASSERT_TRUE(waitFor([&] { return delegate->dataCount() == 6; }));
  std::set<int32_t> tags;
  for (const auto& r : delegate->results) {
    EXPECT_EQ(r.state, 2);
    tags.insert(r.tag);
  }
  EXPECT_EQ(tags, (std::set<int32_t>{1, 2, 3, 4, 5, 6}));
  // Each reply is the packet it answers.
  for (const auto& d : delegate->data) EXPECT_EQ(d->data(), packetOfLength(40 + d->seqno(), d->seqno()));
}

TEST_F(KynHttpConnectionV2Test, CancelReportsEveryRequestAndWaitingPacketOnceAndNothingAfter) {
  replyWith(RawHttpPeer::okReply(packetOfLength(40, 9)));
  peer.setHolding(true);
  connectToPeer();
  // Seven packets give five held requests and two waiting in the queue.
  for (int tag = 1; tag <= 7; ++tag) connection->send(packetOfLength(40, tag), tag);
  ASSERT_TRUE(waitFor([&] { return peer.heldCount() == 5; }));
  // The cancel reports all seven as state 3 in tag order, the five in flight and then the two
  // waiting, before it returns.
  connection->DisConnect();
  EXPECT_EQ(delegate->results,
            (std::vector<SendResult>{{3, 0, 1}, {3, 0, 2}, {3, 0, 3}, {3, 0, 4}, {3, 0, 5}, {3, 0, 6}, {3, 0, 7}}));
  EXPECT_EQ(connection->requestsUnderWay(), 0u);
  // Their threads have left the exchanges when the cancel returns: nothing of theirs is sent, read
  // or logged after it.
  for (const auto& operation : connection->operationQueue()->operations()) EXPECT_FALSE(operation->isExecuting());
  // The cancelled requests end and free their slots; their late replies reach nobody.
  peer.setHolding(false);
  // The late replies arrive only after the held exchanges are released, and they must add neither
  // results nor data.
  connection->operationQueue()->waitUntilAllOperationsAreFinished();
  settle(std::chrono::milliseconds(50));
  EXPECT_EQ(delegate->results.size(), 7u);
  EXPECT_EQ(delegate->dataCount(), 0u);
  // The connection is usable again.
  connection->send(packetOfLength(40, 8), 8);
  ASSERT_TRUE(waitFor([&] { return delegate->resultCount() == 8; }));
  EXPECT_EQ(delegate->results.back(), (SendResult{2, 40, 8}));
}

TEST_F(KynHttpConnectionV2Test, AStalledPeerHoldsASlotOnlyUntilTheReadTimeOut) {
  // The read timeout comes from the shared configuration, here 45 seconds.
  DataStore::sharedInstance()->commonParm()->setRequestTimeout(45);
  platform::ManualClockScope clock;
  peer.setHolding(true);
  connectToPeer();
  for (int tag = 1; tag <= 5; ++tag) connection->send(packetOfLength(40, tag), tag);
  ASSERT_TRUE(waitFor([&] { return peer.heldCount() == 5; }));
  settle(std::chrono::milliseconds(30));  // the requests have written their packets
  // One second short of the timeout, no request may have failed yet.
  clock->advanceSeconds(44);
  settle(std::chrono::milliseconds(30));
  EXPECT_EQ(delegate->resultCount(), 0u);
  clock->advanceSeconds(1);
  ASSERT_TRUE(waitFor([&] { return delegate->resultCount() == 5; }));
  // A read timeout is a failure (state 3), not the queue timeout state 4.
  for (const auto& r : delegate->results) EXPECT_EQ(r.state, 3);
  EXPECT_EQ(connection->requestsUnderWay(), 0u);
  connection->operationQueue()->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(connection->operationQueue()->operationCount(), 0u);
}

TEST_F(KynHttpConnectionV2Test, WaitingPacketsTimeOutInTheQueueWhileRequestsGoOn) {
  platform::ManualClockScope clock;
  peer.setHolding(true);
  connectToPeer();
  for (int tag = 1; tag <= 5; ++tag) connection->send(packetOfLength(40, tag), tag);
  clock->advanceSeconds(10);
  // With every slot held, this packet enters the queue at t = 10 s.
  connection->send(packetOfLength(40, 6), 6);  // waits for a slot
  ASSERT_TRUE(waitFor([&] { return peer.heldCount() == 5; }));
  // The first packets' timers fire at 20 s: only the waiting packet is reported.
  clock->advanceSeconds(10);
  // The waiting packet is reported with state 4 at t = 20 s after only 10 s in the queue, while
  // the five requests in flight are neither reported nor cancelled.
  EXPECT_EQ(delegate->results, (std::vector<SendResult>{{4, 0, 6}}));
  EXPECT_EQ(connection->requestsUnderWay(), 5u);
}

TEST_F(KynHttpConnectionV2Test, TheResolvedPeerAddressBecomesTheRealAddress) {
  replyWith(RawHttpPeer::okReply(packetOfLength(40, 1)));
  // A host name is kept as given until a request has resolved it.
  connectToPeer("localhost");
  EXPECT_EQ(connection->getRemoteIPAddress(), "localhost");
  connection->send(packetOfLength(40, 1), 1);
  ASSERT_TRUE(waitFor([&] { return delegate->dataCount() == 1; }));
  // After the exchange the resolved address replaces the name, and the URL is rebuilt with it.
  EXPECT_EQ(connection->getRemoteIPAddress(), "127.0.0.1");
  EXPECT_EQ(connection->urlString(), "http://127.0.0.1:" + std::to_string(peer.port()));
}

// The body reader alone, over bodies cut at every byte.
class KynHttpRequestBodyTest : public KynTest {};

TEST_F(KynHttpRequestBodyTest, UnitsAreCutTheSameWhateverTheReadSizes) {
  // The body is a streamed head, units of 5, 17 and 9 bytes (the last one flagged), then 12 bytes
  // behind the final unit.
  auto head = packetOfLength(40, 3, kKynFlagStreamedReply);
  auto body = concat({head, unit(5, false), unit(17, false, 2), unit(9, true, 3), filled(12)});
  for (size_t piece : {1u, 2u, 5u, 13u, 1000u}) {
    SCOPED_TRACE(piece);
    auto request = KynHttpRequest::create("127.0.0.1", 80);
    std::vector<std::shared_ptr<KynData>> pieces;
    auto sink = [&](const std::shared_ptr<KynData>& d) { pieces.push_back(d); };
    for (size_t at = 0; at < body.size(); at += piece) {
      platform::Data chunk(body.begin() + at, body.begin() + std::min(body.size(), at + piece));
      // The first argument is the whole body length, and each chunk is one read.
      ASSERT_TRUE(request->feedBodyForTesting(static_cast<int64_t>(body.size()), chunk, sink));
    }
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0]->data(), head);
    EXPECT_EQ(pieces[3]->data(), unit(9, true, 3));
    EXPECT_TRUE(pieces[3]->isTail());
    EXPECT_TRUE(request->tlvMode());
    // Only the 12 bytes after the final unit may remain buffered, because handed-up pieces are
    // removed.
    EXPECT_TRUE(request->responseData().size() <= 12u);  // handed-up units left the buffer
  }
}

// Packets put ahead of the server's reply in the same body: each is handed up as it completes and
// the reader goes on behind it, so the reply that follows is handed up too, at most
// kMaxPacketsPerExchange packets in all.
TEST_F(KynHttpRequestBodyTest, PacketsAheadOfTheReplyDoNotHideIt) {
  const auto streamed = packetOfLength(40, 3, kKynFlagStreamedReply);
  const auto plain = packetOfLength(44, 3);
  const auto reply = packetOfLength(50, 3);
  const auto unitOne = unit(9, false, 2);
  const auto unitTail = unit(12, true, 3);
  std::vector<platform::Data> many;
  // Exactly kMaxPacketsPerExchange plain packets, so a reply placed after them lies beyond the
  // limit.
  for (int32_t i = 0; i < KynHttpRequest::kMaxPacketsPerExchange; ++i) many.push_back(plain);
  struct Piece {
    platform::Data bytes;
    int type;
    bool tail;
  };
  // The expected piece for each kind of input is its bytes, its type and whether it is a tail.
  const Piece head{streamed, KynData::kTypePacket, false}, forged{plain, KynData::kTypePacket, true},
      real{reply, KynData::kTypePacket, true}, one{unitOne, KynData::kTypeUnit, false},
      last{unitTail, KynData::kTypeUnit, true};
  struct Case {
    const char* name;
    std::vector<platform::Data> body;
    std::vector<Piece> pieces;
  };
  // The fourth case puts a framing head that claims only 4 bytes, followed by 20 bytes, behind the
  // reply. Those bytes are dropped without failing the read and without being handed up.
  std::vector<Case> cases = {
      {"a forged stream, then the reply", {streamed, unitOne, unitTail, reply}, {head, one, last, real}},
      {"a forged packet, then the reply", {plain, reply}, {forged, real}},
      {"a forged stream, then a streamed reply",
       {streamed, unitTail, streamed, unitOne, unitTail},
       {head, last, head, one, last}},
      {"bytes behind the reply that are no packet", {plain, reply, framingHead(4), filled(20)}, {forged, real}},
  };
  // In this case only the leading packets are expected, and the reply after the limit is never
  // handed up.
  Case bound{"more packets than an exchange is read for", many, {}};
  bound.body.push_back(reply);
  for (size_t i = 0; i < many.size(); ++i) bound.pieces.push_back(forged);
  cases.push_back(bound);
  for (const auto& c : cases) {
    platform::Data body;
    for (const auto& part : c.body) platform::append(body, part);
    // Reads of 1 and 7 bytes split heads and units at many offsets, while 1000 delivers the body
    // in one read.
    for (size_t readSize : {1u, 7u, 1000u}) {
      SCOPED_TRACE(std::string(c.name) + ", read " + std::to_string(readSize));
      auto request = KynHttpRequest::create("127.0.0.1", 80);
      std::vector<std::shared_ptr<KynData>> got;
      for (size_t at = 0; at < body.size(); at += readSize) {
        platform::Data chunk(body.begin() + at, body.begin() + std::min(body.size(), at + readSize));
        ASSERT_TRUE(request->feedBodyForTesting(static_cast<int64_t>(body.size()), chunk,
                                                [&](const std::shared_ptr<KynData>& d) { got.push_back(d); }));
      }
      ASSERT_EQ(got.size(), c.pieces.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]->data(), c.pieces[i].bytes) << i;
        EXPECT_EQ(got[i]->type(), c.pieces[i].type) << i;
        EXPECT_EQ(got[i]->isTail(), c.pieces[i].tail) << i;
        // The packet heads carry seqNo 3, but each piece gets the tag of the request, which is 0
        // for one built this way.
        EXPECT_EQ(got[i]->seqno(), 0) << "the request's own tag";
      }
      EXPECT_TRUE(request->cutUp());
      EXPECT_TRUE(request->responseData().empty()) << "nothing is kept after the reading";
    }
  }
}

TEST_F(KynHttpRequestBodyTest, AUnitShorterThanItsHeadIsRefused) {
  // Lengths 0 and 4 are both below the 5 bytes of a unit head. The whole body is fed in one read,
  // and the reader refuses it by returning false.
  for (uint32_t length : {0u, 4u}) {
    auto request = KynHttpRequest::create("127.0.0.1", 80);
    auto body = concat({packetOfLength(40, 3, kKynFlagStreamedReply), unit(5, false)});
    platform::Data bad(5);
    putUint32BE(length, bad.data());
    platform::append(body, bad);
    platform::append(body, filled(30));
    EXPECT_FALSE(request->feedBodyForTesting(static_cast<int64_t>(body.size()), body, [](auto&) {}));
  }
}

}  // namespace

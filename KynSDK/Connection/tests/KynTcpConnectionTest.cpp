/*
 * Checks the TCP connection against a scripted peer that can greet a new connection with send
 * actions and can answer each packet it frames. Connecting is asynchronous: state goes 0 to 1 at
 * once and 1 to 2 when the socket opens. Incoming bytes are framed by an 8-byte head that holds a
 * magic and a total length, and a streamed head switches framing to units until the last unit
 * comes. Outgoing packets are written one at a time, while the rest wait in a queue under a send
 * timer. Failures are reported with codes 100, 103, 104 and 105, and the queue subclass keeps the
 * writer busy with a 16 MiB packet that the peer never reads.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "ConnectionTestSupport.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Connection/KynTcpConnection.h"
#include "devserver/TcpScriptServer.h"
#include "devserver/kynconn/KynFramePeer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Thread.h"

using namespace conntest;
using Step = TcpScriptServer::Step;

namespace {

class KynTcpConnectionTest : public KynTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.start());
    connection->setDelegate(delegate);
  }
  void TearDown() override {
    // The connection is released before the peer stops.
    connection.reset();
    peer.stop();
    KynTest::TearDown();
  }

  // Connects to the peer and waits for the open.
  void connectToPeer(int32_t timeout = 20) {
    connection->connect("127.0.0.1", peer.port(), timeout);
    // A reported failure also ends the wait, so a connect that fails stops early instead of
    // running out the full 10 seconds.
    ASSERT_TRUE(waitFor([&] { return connection->IsConnected() || delegate->failure(); }));
    ASSERT_TRUE(connection->IsConnected());
  }

  KynFramePeer peer;
  std::shared_ptr<KynTcpConnection> connection = KynTcpConnection::create();
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(KynTcpConnectionTest, ConnectsAndReportsTheStatesInOrder) {
  // The two predicates differ: isConnected answers true before any connect, while IsConnected
  // tracks the real state.
  EXPECT_TRUE(connection->isConnected());  // the sessions' readiness test answers YES even now
  EXPECT_FALSE(connection->IsConnected());
  connectToPeer();
  ASSERT_EQ(delegate->states.size(), 2u);
  EXPECT_EQ(delegate->states[0].oldState, 0);
  EXPECT_EQ(delegate->states[0].newState, 1);
  EXPECT_EQ(delegate->states[1].oldState, 1);
  EXPECT_EQ(delegate->states[1].newState, 2);
  // The opening report carries code 0 and no message.
  EXPECT_EQ(delegate->states[1].code, 0);
  EXPECT_FALSE(delegate->states[1].msg);
  EXPECT_EQ(connection->getRemoteIPAddress(), "127.0.0.1");
  // A second connect while connected changes nothing.
  connection->connect("127.0.0.1", peer.port(), 20);
  EXPECT_EQ(delegate->states.size(), 2u);
}

TEST_F(KynTcpConnectionTest, PacketsAreWrittenWholeInQueueOrderAndReportedAsSent) {
  // An empty packet returns -1 and is never queued, as requestCount confirms.
  EXPECT_EQ(connection->send({}, 9), -1);  // nothing to send: nothing queued
  EXPECT_EQ(connection->requestCount(), 0);
  // Sent while still connecting: queued, then written in order once the socket opens.
  connection->connect("127.0.0.1", peer.port(), 20);
  auto first = packetOfLength(100, 1);
  auto second = packetOfLength(300000, 2);  // larger than the output's buffer: written in pieces
  auto third = packetOfLength(40, 3);
  // These sends happen while the socket is still opening. They are queued and written in order
  // once it opens.
  ASSERT_EQ(connection->send(first, 1), 0);
  ASSERT_EQ(connection->send(second, 2), 0);
  ASSERT_EQ(connection->send(third, 3), 0);
  ASSERT_TRUE(waitFor([&] { return peer.packetCount() == 3 && delegate->resultCount() == 3; }));
  EXPECT_EQ(peer.packets(), (std::vector<platform::Data>{first, second, third}));
  ASSERT_EQ(delegate->results.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(delegate->results[i].state, 2);
    EXPECT_EQ(delegate->results[i].tag, i + 1);
  }
  // Each result carries the byte count of the write that finished its packet, so a small packet
  // shows its full length.
  EXPECT_EQ(delegate->results[0].length, 100);  // went out in one write
  EXPECT_EQ(delegate->results[2].length, 40);
  // The second packet is reported with the byte count of the write that completed it.
  EXPECT_GT(delegate->results[1].length, 0);
  EXPECT_LE(delegate->results[1].length, 300000);
  EXPECT_TRUE(connection->sendPacket().empty());
}

TEST_F(KynTcpConnectionTest, PacketSizesAtTheFramingLimits) {
  // 8 bytes (the head alone) and exactly 1 MiB are read whole; one byte more is refused.
  auto smallest = framingHead(8);
  // The largest packet the framing accepts. The framing head that follows it claims one byte more,
  // which is refused.
  auto largest = packetOfLength(KynTcpConnection::kMaxPacketLength, 77);
  peer.setGreeting({PeerAction::send(smallest), PeerAction::send(largest), PeerAction::send(framingHead(1048577))});
  connectToPeer();
  ASSERT_TRUE(waitFor([&] { return delegate->failure().has_value(); }));
  ASSERT_EQ(delegate->data.size(), 2u);
  EXPECT_EQ(delegate->data[0]->data(), smallest);
  // A packet that is only the 8 framing bytes has no seqNo field, and it is reported with seqno 0.
  EXPECT_EQ(delegate->data[0]->seqno(), 0);
  EXPECT_EQ(delegate->data[1]->data(), largest);
  EXPECT_EQ(delegate->data[1]->seqno(), 77);
  for (const auto& d : delegate->data) {
    EXPECT_TRUE(d->isTail());
    EXPECT_EQ(d->type(), KynData::kTypePacket);
    EXPECT_FALSE(d->isTlvMode());
  }
  auto failure = *delegate->failure();
  EXPECT_EQ(failure.oldState, 2);
  // Code 100 comes while connected (old state 2), after the two valid packets have been handed up.
  EXPECT_EQ(failure.code, 100);
  EXPECT_EQ(failure.msg, "illegal kyn packet size");
  EXPECT_GT(delegate->bytesAvailable, 0);  // told before every read
}

TEST_F(KynTcpConnectionTest, TooShortATotalLengthIsRefused) {
  // A total length of 7 is shorter than the framing head, and it is refused with code 100.
  peer.setGreeting({PeerAction::send(framingHead(7))});
  connectToPeer();
  ASSERT_TRUE(waitFor([&] { return delegate->failure().has_value(); }));
  EXPECT_EQ(delegate->failure()->code, 100);
  EXPECT_TRUE(delegate->data.empty());
}

TEST_F(KynTcpConnectionTest, WrongMagicIsDroppedSilentlyAndTheNextBytesAreFramedAfresh) {
  // The magic bytes are in the wrong case and the head claims 40 bytes.
  platform::Data junk = {'K', 'Y', 'N', 0, 0, 0, 0, 40};
  auto packet = packetOfLength(60, 5);
  // The junk arrives in pieces, the packet right behind it.
  peer.setGreeting({PeerAction::sendInPieces(concat({junk, packet}), 3, std::chrono::milliseconds(5))});
  connectToPeer();
  ASSERT_TRUE(waitFor([&] { return delegate->dataCount() == 1; }));
  // The packet is found whole, so the length in a head with the wrong magic is not used to skip
  // bytes.
  EXPECT_EQ(delegate->data[0]->data(), packet);
  EXPECT_EQ(delegate->data[0]->seqno(), 5);
  EXPECT_FALSE(delegate->failure());
}

TEST_F(KynTcpConnectionTest, AfterJunkOfAnyLengthTheNextPacketIsFound) {
  // Each junk shape challenges the search for the next magic in its own way: it may be shorter
  // than a head, longer than one, end in a partial magic, or be a full head with the wrong magic
  // plus a body.
  const std::pair<const char*, platform::Data> cases[] = {
      {"3 bytes", {'a', 'b', 'c'}},
      {"13 bytes", platform::Data(13, 'z')},
      {"ends in a magic's first bytes", {'x', 'x', 'x', 'x', 'x', 'x', 'k', 'y', 'n', 'k', 'y'}},
      {"a whole bad head and body", {'k', 'y', 'm', 0, 0, 0, 0, 12, 1, 2, 3, 4, 5}},
  };
  int32_t seq = 10;
  for (const auto& [name, junk] : cases) {
    SCOPED_TRACE(name);
    // Seqnos start at 11 and rise by one per case, so each case's packet can be told apart.
    auto packet = packetOfLength(60, static_cast<uint32_t>(++seq));
    // Each case gets a new connection and delegate, and the peer greets each new connection with
    // the new script.
    delegate = std::make_shared<RecordingDelegate>();
    connection = KynTcpConnection::create();
    connection->setDelegate(delegate);
    peer.setGreeting({PeerAction::sendInPieces(concat({junk, packet}), 5, std::chrono::milliseconds(2))});
    connectToPeer();
    ASSERT_TRUE(waitFor([&] { return delegate->dataCount() == 1; }));
    EXPECT_EQ(delegate->data[0]->data(), packet);
    EXPECT_EQ(delegate->data[0]->seqno(), seq);
    EXPECT_FALSE(delegate->failure());
    connection->DisConnect();
  }
}

TEST_F(KynTcpConnectionTest, StreamedReplyIsHandedUpAsHeadPacketAndUnitsThenFramingStartsAgain) {
  // The units are an empty one (head only), one of 1000 bytes, and one of kMaxUnitLength bytes
  // that is flagged last. A plain packet follows right after them.
  auto head = packetOfLength(50, 42, kKynFlagStreamedReply);
  auto empty = unit(5, false);
  auto middle = unit(1000, false, 3);
  auto largest = unit(KynTcpConnection::kMaxUnitLength, true, 9);
  auto after = packetOfLength(45, 43);
  peer.setGreeting(
      {PeerAction::sendInPieces(concat({head, empty, middle, largest, after}), 70000, std::chrono::milliseconds(2))});
  connectToPeer();
  ASSERT_TRUE(waitFor([&] { return delegate->dataCount() == 5 || delegate->failure(); }));
  ASSERT_EQ(delegate->data.size(), 5u);
  const auto& d = delegate->data;
  EXPECT_EQ(d[0]->data(), head);
  EXPECT_EQ(d[0]->type(), KynData::kTypePacket);
  EXPECT_FALSE(d[0]->isTail());
  EXPECT_TRUE(d[0]->isTlvMode());
  // The head packet has tlvIndex 0 and the units are numbered from 1.
  EXPECT_EQ(d[0]->tlvIndex(), 0u);
  std::vector<platform::Data> units = {empty, middle, largest};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(d[i + 1]->data(), units[i]) << i;
    EXPECT_EQ(d[i + 1]->type(), KynData::kTypeUnit);
    EXPECT_EQ(d[i + 1]->tlvIndex(), i + 1);
    EXPECT_EQ(d[i + 1]->seqno(), 42);
    EXPECT_TRUE(d[i + 1]->isTlvMode());
    EXPECT_EQ(d[i + 1]->isTail(), i == 2);
  }
  EXPECT_EQ(d[4]->data(), after);
  EXPECT_EQ(d[4]->type(), KynData::kTypePacket);
  EXPECT_TRUE(d[4]->isTail());
  // After the last unit, framing returns to packet heads, which is why the trailing plain packet
  // is read normally.
  EXPECT_EQ(connection->recvStep(), KynTcpConnection::kPacketHead);
}

TEST_F(KynTcpConnectionTest, UnitLengthsOutsideTheirRangeAreRefused) {
  // A length of 4 is below the 5-byte unit head, and 524289 lies above the accepted range.
  for (uint32_t length : {4u, 524289u}) {
    SCOPED_TRACE(length);
    // Each length gets its own peer, connection and delegate, so one round's failure cannot reach
    // the next.
    KynFramePeer streamPeer;
    ASSERT_TRUE(streamPeer.start());
    platform::Data badHead(5);
    putUint32BE(length, badHead.data());
    streamPeer.setGreeting({PeerAction::send(packetOfLength(40, 1, kKynFlagStreamedReply)), PeerAction::send(badHead)});
    auto c = KynTcpConnection::create();
    auto d = std::make_shared<RecordingDelegate>();
    c->setDelegate(d);
    c->connect("127.0.0.1", streamPeer.port(), 20);
    ASSERT_TRUE(waitFor([&] { return d->failure().has_value(); }));
    EXPECT_EQ(d->failure()->code, 100);
    EXPECT_EQ(d->failure()->oldState, 2);
    EXPECT_EQ(d->failure()->msg, "illegal tlv packet size");
    // Only the streamed head is handed up before the bad unit head is refused.
    EXPECT_EQ(d->dataCount(), 1u);  // the head packet only
    // The connection is released while its peer is still running.
    c.reset();
  }
}

TEST_F(KynTcpConnectionTest, ConnectTimeOutIsReportedOnceAndALateOpenChangesNothing) {
  platform::ManualClockScope clock;
  connection->connect("127.0.0.1", peer.port(), 20);
  // Before the 20-second limit only the 0 to 1 report exists.
  clock->advanceSeconds(19.9);
  EXPECT_EQ(delegate->states.size(), 1u);
  clock->advanceSeconds(0.1);
  ASSERT_EQ(delegate->states.size(), 2u);
  EXPECT_EQ(delegate->states[1].oldState, 0);
  EXPECT_EQ(delegate->states[1].newState, 0);
  // The timeout is code 103, and the expected old state is 0. The message text is compared exactly
  // as written.
  EXPECT_EQ(delegate->states[1].code, 103);
  EXPECT_EQ(delegate->states[1].msg, "连接检查超时");
  EXPECT_TRUE(connection->IsDisConnected());
  // The socket opens after all: nothing more is reported and the state stays 0.
  settle();
  EXPECT_EQ(delegate->states.size(), 2u);
  EXPECT_TRUE(connection->IsDisConnected());
}

TEST_F(KynTcpConnectionTest, PeerResetIsReportedAs104) {
  // The peer answers the first packet with a reset.
  peer.setResponder([](const platform::Data&, size_t) { return std::vector<PeerAction>{PeerAction::closeReset()}; });
  // The delegate disconnects inside its failure report, as the owning sessions do.
  delegate->disconnectOnFailure = true;
  connectToPeer();
  connection->send(packetOfLength(40, 1), 1);
  ASSERT_TRUE(waitFor([&] { return delegate->failure().has_value(); }));
  // The pause leaves time for any second failure report to appear.
  settle(std::chrono::milliseconds(50));
  auto failure = *delegate->failure();
  EXPECT_EQ(failure.code, 104);
  EXPECT_EQ(failure.oldState, 2);
  EXPECT_TRUE(failure.msg && !failure.msg->empty());
  // The owner disconnected on the first report, so exactly one failure reached it.
  size_t failures = 0;
  // Only reports that enter state 0 count as failures.
  for (const auto& s : delegate->states) failures += s.newState == 0 ? 1 : 0;
  EXPECT_EQ(failures, 1u);
  EXPECT_EQ(delegate->disconnects, 1);
}

TEST_F(KynTcpConnectionTest, ACleanCloseByThePeerEndsTheConnectionAfterTheBytesBeforeIt) {
  auto packet = packetOfLength(40, 7);
  peer.setResponder([packet](const platform::Data&, size_t) {
    // The packet goes out before the FIN, and it must still reach the delegate before the close is
    // reported.
    return std::vector<PeerAction>{PeerAction::send(packet), PeerAction::closeFin()};
  });
  delegate->disconnectOnFailure = true;
  connectToPeer();
  connection->send(packetOfLength(40, 1), 1);
  ASSERT_TRUE(waitFor([&] { return delegate->failure().has_value(); }));
  settle(std::chrono::milliseconds(50));
  ASSERT_EQ(delegate->dataCount(), 1u) << "what came before the end is handed up first";
  EXPECT_EQ(delegate->data[0]->data(), packet);
  auto failure = *delegate->failure();
  // An orderly close by the peer is reported as code 105.
  EXPECT_EQ(failure.code, 105);
  EXPECT_EQ(failure.oldState, 2);
  EXPECT_EQ(delegate->disconnects, 1);
}

TEST_F(KynTcpConnectionTest, RefusedConnectIsAStreamError) {
  peer.setRefusing(true);
  delegate->disconnectOnFailure = true;
  connection->connect("127.0.0.1", peer.port(), 20);
  ASSERT_TRUE(waitFor([&] { return delegate->failure().has_value(); }));
  EXPECT_EQ(delegate->failure()->code, 105);
  // A refused connect is reported with code 105 while the state is still 1, during the connect.
  EXPECT_EQ(delegate->failure()->oldState, 1);
}

// A first packet far larger than every buffer on the way keeps the writer busy while the others
// wait in the queue (the peer reads nothing).
class KynTcpConnectionQueueTest : public KynTcpConnectionTest {
 protected:
  void fillWriter() {
    // The peer stops reading, so the 16 MiB packet cannot be written fully and stays the packet
    // being written.
    peer.setReadingPaused(true);
    connectToPeer();
    ASSERT_EQ(connection->send(filled(16 * 1024 * 1024), 100), 0);
    ASSERT_FALSE(connection->sendPacket().empty());
    // The packet being written does not count as a queued request.
    ASSERT_EQ(connection->requestCount(), 0);
  }
};

TEST_F(KynTcpConnectionQueueTest, QueueTimeOutReportsEveryQueuedPacketButNotThePacketBeingWritten) {
  platform::ManualClockScope clock;
  fillWriter();
  connection->send(packetOfLength(40, 1), 1);
  // Packet 1 entered the queue at t = 0 and packet 2 at t = 5 s.
  clock->advanceSeconds(5);
  connection->send(packetOfLength(40, 2), 2);
  EXPECT_EQ(connection->requestCount(), 2);
  clock->advanceSeconds(15);  // the first queued packet has waited its 20 seconds
  // When packet 1's timer fires at t = 20 s, both queued packets are reported with state 4,
  // although packet 2 has waited only 15 s. The packet being written is not reported.
  EXPECT_EQ(delegate->results, (std::vector<SendResult>{{4, 0, 1}, {4, 0, 2}}));
  EXPECT_EQ(connection->requestCount(), 0);
  EXPECT_TRUE(connection->IsConnected());  // the connection itself stays up
  // No timer is left for packet 2, so no further report comes.
  clock->advanceSeconds(60);               // the second packet's timer went with it
  EXPECT_EQ(delegate->results.size(), 2u);
}

TEST_F(KynTcpConnectionQueueTest, SendTimeOutFollowsTheConfiguration) {
  // The send timeout is read from the shared configuration.
  DataStore::sharedInstance()->commonParm()->setSendTimeout(3);
  platform::ManualClockScope clock;
  fillWriter();
  connection->send(packetOfLength(40, 1), 1);
  clock->advanceSeconds(3);
  EXPECT_EQ(delegate->results, (std::vector<SendResult>{{4, 0, 1}}));
  // A stored value below 1 means the default of 20 seconds.
  DataStore::sharedInstance()->commonParm()->setSendTimeout(0);
  // With the stored value at 0, the default of 20 s applies, as the counts at 19 s and at 20 s
  // show.
  connection->send(packetOfLength(40, 2), 2);
  clock->advanceSeconds(19);
  EXPECT_EQ(delegate->results.size(), 1u);
  clock->advanceSeconds(1);
  EXPECT_EQ(delegate->results.size(), 2u);
}

TEST_F(KynTcpConnectionQueueTest, DisConnectReportsQueuedPacketsInOrderWithoutAStateChange) {
  fillWriter();
  for (int tag = 1; tag <= 3; ++tag) connection->send(packetOfLength(40, tag), tag);
  size_t statesBefore = delegate->states.size();
  connection->DisConnect();
  // A disconnect reports the queued packets as failures (state 3) in queue order, and it raises
  // one NotifyDisconnect but no state change.
  EXPECT_EQ(delegate->results, (std::vector<SendResult>{{3, 0, 1}, {3, 0, 2}, {3, 0, 3}}));
  EXPECT_EQ(delegate->disconnects, 1);
  EXPECT_EQ(delegate->states.size(), statesBefore);
  EXPECT_TRUE(connection->IsDisConnected());
  // The input stream has been released.
  EXPECT_FALSE(connection->input());
  EXPECT_TRUE(connection->sendPacket().empty());  // the half-written packet went unreported
  // A second disconnect reports nothing more.
  connection->DisConnect();
  EXPECT_EQ(delegate->results.size(), 3u);
  EXPECT_EQ(delegate->disconnects, 1);
}

TEST_F(KynTcpConnectionTest, ReconnectsAfterDisConnectWithANewStreamPair) {
  peer.setResponder(
      [](const platform::Data& packet, size_t) { return std::vector<PeerAction>{PeerAction::send(packet)}; });
  // Both connections go to the same peer, which counts two accepted connections.
  connectToPeer();
  connection->DisConnect();
  connectToPeer();
  auto packet = packetOfLength(64, 8);
  // The echoed packet shows that the new stream pair carries data both ways.
  connection->send(packet, 8);
  ASSERT_TRUE(waitFor([&] { return delegate->dataCount() == 1; }));
  EXPECT_EQ(delegate->data[0]->data(), packet);
  EXPECT_EQ(peer.connectionCount(), 2u);
}

TEST_F(KynTcpConnectionTest, RunsOnTheRequestThreadAndReportsThere) {
  peer.setResponder(
      [](const platform::Data& packet, size_t) { return std::vector<PeerAction>{PeerAction::send(packet)}; });
  platform::Thread requestThread("RequestThread");
  requestThread.start();
  // Connecting on RequestThread makes it the connection's thread for all reports.
  requestThread.performAndWait([&] { connection->connect("127.0.0.1", peer.port(), 20); });
  auto packet = packetOfLength(64, 8);
  // The wait is for the 0 to 1 and 1 to 2 reports.
  ASSERT_TRUE(waitFor([&] { return delegate->stateCount() == 2; }));
  requestThread.performAndWait([&] { connection->send(packet, 8); });
  ASSERT_TRUE(waitFor([&] { return delegate->dataCount() == 1; }));
  // The connection is also released on its own thread.
  requestThread.performAndWait([&] { connection.reset(); });
  requestThread.stop();
  std::lock_guard lock(delegate->mutex);
  for (const auto& thread : delegate->threads) EXPECT_EQ(thread, "RequestThread");
}

TEST_F(KynTcpConnectionTest, PacketsSentFromOtherThreadsAreWrittenAndReportedOnTheConnectionsThread) {
  peer.setResponder(
      [](const platform::Data& packet, size_t) { return std::vector<PeerAction>{PeerAction::send(packet)}; });
  platform::Thread requestThread("RequestThread");
  requestThread.start();
  requestThread.performAndWait([&] { connection->connect("127.0.0.1", peer.port(), 20); });
  ASSERT_TRUE(waitFor([&] { return delegate->stateCount() == 2; }));
  // The connection's own thread and two others send at once; large packets keep a write under
  // way while the others queue theirs.
  constexpr int kEach = 6;
  std::vector<platform::Data> sent;
  // Odd tags get 200000-byte packets so that a write is still under way while other packets queue.
  for (int tag = 1; tag <= 3 * kEach; ++tag) sent.push_back(packetOfLength(tag % 2 ? 200000 : 64, tag));
  auto sendEvery = [&](int first) {
    // Each sender takes every third tag, starting at its own first tag, and the packet for tag t
    // is sent[t - 1].
    for (int i = 0; i < kEach; ++i) connection->send(sent[first + 3 * i - 1], first + 3 * i);
  };
  // perform does not wait, so RequestThread, a plain thread and the main thread all send at the
  // same time.
  requestThread.perform([&] { sendEvery(1); });
  std::thread other([&] { sendEvery(2); });
  sendEvery(3);
  other.join();
  ASSERT_TRUE(waitFor([&] { return delegate->resultCount() == sent.size() && delegate->dataCount() == sent.size(); }));
  // Every packet went out whole (the peer echoes each one it framed).
  std::set<int32_t> echoed;
  {
    std::lock_guard lock(delegate->mutex);
    for (const auto& d : delegate->data) {
      // The seqno is checked against the range before it is used as an index into sent.
      ASSERT_GE(d->seqno(), 1);
      ASSERT_LE(d->seqno(), static_cast<int32_t>(sent.size()));
      EXPECT_EQ(d->data(), sent[d->seqno() - 1]);
      echoed.insert(d->seqno());
    }
    for (const auto& r : delegate->results) EXPECT_EQ(r.state, 2) << r.tag;
    for (const auto& thread : delegate->threads) EXPECT_EQ(thread, "RequestThread");
  }
  EXPECT_EQ(echoed.size(), sent.size());
  requestThread.performAndWait([&] { connection.reset(); });
  requestThread.stop();
}

TEST_F(KynTcpConnectionQueueTest, APacketSentFromAnotherThreadTimesOutOnTheConnectionsThread) {
  platform::ManualClockScope clock;
  platform::Thread requestThread("RequestThread");
  requestThread.start();
  peer.setReadingPaused(true);
  requestThread.performAndWait([&] { connection->connect("127.0.0.1", peer.port(), 20); });
  ASSERT_TRUE(waitFor([&] { return delegate->stateCount() == 2; }));
  // The 16 MiB packet, which the peer never reads, keeps the writer busy.
  requestThread.performAndWait([&] { connection->send(filled(16 * 1024 * 1024), 100); });
  // This packet is sent from the main thread and waits in the queue.
  connection->send(packetOfLength(40, 1), 1);
  EXPECT_EQ(connection->requestCount(), 1);
  clock->advanceSeconds(20);
  // The timer belongs to the connection on RequestThread, so the main thread must wait for the
  // report.
  ASSERT_TRUE(waitFor([&] { return delegate->resultCount() == 1; }));
  {
    std::lock_guard lock(delegate->mutex);
    EXPECT_EQ(delegate->results, (std::vector<SendResult>{{4, 0, 1}}));
    for (const auto& thread : delegate->threads) EXPECT_EQ(thread, "RequestThread");
  }
  requestThread.performAndWait([&] { connection.reset(); });
  requestThread.stop();
}

TEST_F(KynTcpConnectionTest, ADelegateMayReleaseTheConnectionFromInsideANotification) {
  // Both packets arrive in a single send, so the second would follow the first at once if the
  // connection lived on.
  peer.setGreeting({PeerAction::send(concat({packetOfLength(40, 1), packetOfLength(40, 2)}))});
  struct Releasing : RecordingDelegate {
    std::shared_ptr<KynTcpConnection>* owner = nullptr;
    // The delegate disconnects and then drops the test's only owning pointer while the connection
    // is still delivering the first packet.
    void NotifyKynData(KynConnectionV2& c, const std::shared_ptr<KynData>& d) override {
      RecordingDelegate::NotifyKynData(c, d);
      c.DisConnect();
      owner->reset();
    }
  };
  auto releasing = std::make_shared<Releasing>();
  releasing->owner = &connection;
  connection->setDelegate(releasing);
  connection->connect("127.0.0.1", peer.port(), 20);
  ASSERT_TRUE(waitFor([&] { return releasing->dataCount() == 1; }));
  settle(std::chrono::milliseconds(50));
  // The fixture's pointer is now null, so the teardown releases nothing.
  EXPECT_FALSE(connection);
  EXPECT_EQ(releasing->dataCount(), 1u);  // nothing more after the release
}

}  // namespace

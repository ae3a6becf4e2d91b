/*
 * Shared setup for the session tests: SessionFixture starts the devserver on port 0 for two TCP
 * and two HTTP listeners, registers a B2 ticket and key for uin 10001, installs FakeRequestLayer
 * and collects SessionLog reports under a lock, then points names, port lists and the built-in
 * address at loopback. Tests act by pumping the main run loop, with pump waiting on a condition
 * and settle waiting a fixed period, then read what the layer, the reports and the server
 * recorded. TearDown resets the session singletons before stopping the server and draining the
 * main loop.
 */
#pragma once
// Helpers of the session tests: a stand-in for the request layer above the sessions (real packets
// from the request packer, everything it is told recorded), the long-connection devserver on two
// TCP and two HTTP ports with an account whose B2 ticket it knows, crafted candidate lists, and
// the statistics the session layer files.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/IPStrategyMgr/tests/IPStrategyTestSupport.h"
#include "KynSDK/Protocol/KynData.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/RequestDataPacker.h"
#include "KynSDK/Protocol/SessionLog.h"
#include "KynSDK/SessionMgr/HeartBeatMgr.h"
#include "KynSDK/SessionMgr/HorseRaceMgr.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/SessionMgr/KynSessionMonitor.h"
#include "KynSDK/SessionMgr/KynSessionRequestLayer.h"
#include "devserver/TcpServer.h"
#include "devserver/kyn/KynDevServer.h"
#include "platform/foundation/RunLoop.h"

namespace kyntest {

// Packs into a 16 KiB buffer; length goes in as the buffer size and comes out of PackUvo as the
// bytes used. A packing failure is only an EXPECT, so the test goes on.
template <typename T>
platform::Data bareBody(const T& value) {
  std::vector<char> buffer(16 * 1024);
  int32_t length = static_cast<int32_t>(buffer.size());
  EXPECT_EQ(PackUvo(value, buffer.data(), length), 0);
  return platform::Data(buffer.begin(), buffer.begin() + length);
}

// The request layer as the sessions see it: packets made by the request packer, every call noted.
class FakeRequestLayer : public KynSessionRequestLayer {
 public:
  // Same uin as the account string and as the one the server holds the B2 ticket for.
  static constexpr uint64_t kUin = 10001;

  // redirectWishes stores !isRedirect and RequireRedirect is 1 for a non-redirect session; with
  // makeHandshake false it returns nothing, which the session tests expect as result 10.
  std::optional<Packet> createHandshakePacket(bool isRedirect) override {
    std::lock_guard lock(mutex);
    redirectWishes.push_back(!isRedirect);
    if (!makeHandshake) return std::nullopt;
    HXP_SERVICE::KynCmdHandShakeReq body;
    body.RequireRedirect = isRedirect ? 0 : 1;
    body.ConnInfo.ApnType = static_cast<char>(IpInfoMgr::getApn());
    return pack("kyn.handshake", handshakeEnc, bareBody(body));
  }
  // Counts every request, even those answered with nothing.
  std::optional<Packet> createHeartbeatPacket() override {
    std::lock_guard lock(mutex);
    ++heartbeatsMade;
    if (!makeHeartbeat) return std::nullopt;
    return pack("kyn.heartbeat", heartbeatEnc, bareBody(HXP_SERVICE::KynCmdHeartBeat()));
  }
  std::optional<std::string> curAccount() override {
    std::lock_guard lock(mutex);
    return account;
  }
  void Notify(const std::shared_ptr<KynData>& data) override {
    std::lock_guard lock(mutex);
    notified.push_back(data);
  }
  void NotifyTLV(const std::shared_ptr<KynData>& data) override {
    std::lock_guard lock(mutex);
    units.push_back(data);
  }
  void NotifySendResultState(int32_t state, int32_t length, int64_t tag) override {
    std::lock_guard lock(mutex);
    sendResults.push_back({state, length, tag});
  }
  void NotifyDisconnect() override {
    std::lock_guard lock(mutex);
    ++disconnects;
  }
  void NotifyOpenSessionError() override {
    std::lock_guard lock(mutex);
    ++openErrors;
  }
  void updateRequestTimer() override {
    std::lock_guard lock(mutex);
    ++timerUpdates;
  }
  void NotifyTicketRefused() override {
    std::lock_guard lock(mutex);
    ++ticketRefusals;
  }
  int32_t pendingRequestCount() override {
    std::lock_guard lock(mutex);
    return pending;
  }
  void handlePush(std::unique_ptr<HXP_PROTOCAL::HxpDownstream> downstream) override {
    std::lock_guard lock(mutex);
    pushes.push_back(std::move(downstream));
  }

  // A business packet of the account, as a request would send it.
  Packet business(const std::string& command, const std::string& body, uint8_t enc = kKynEncB2) {
    std::lock_guard lock(mutex);
    return *pack(command, enc, platform::dataFromString(body));
  }

  // Every override and business lock it; pack does not, so it is only called with the mutex held.
  std::mutex mutex;
  uint8_t handshakeEnc = kKynEncNone;
  uint8_t heartbeatEnc = kKynEncB2;
  bool makeHandshake = true;
  bool makeHeartbeat = true;
  std::optional<std::string> account = std::string("10001");
  int32_t pending = 0;
  // Pre-incremented in pack, so the first packet gets 101.
  int64_t nextSeq = 100;
  int heartbeatsMade = 0;
  std::vector<bool> redirectWishes;
  std::vector<std::shared_ptr<KynData>> notified;
  std::vector<std::shared_ptr<KynData>> units;
  struct SendResult {
    int32_t state;
    int32_t length;
    int64_t tag;
  };
  std::vector<SendResult> sendResults;
  int disconnects = 0;
  int openErrors = 0;
  int timerUpdates = 0;
  int ticketRefusals = 0;
  std::vector<std::unique_ptr<HXP_PROTOCAL::HxpDownstream>> pushes;

 private:
  // The number advances even when packing fails; the Packet carries the data, that number and the
  // mode.
  std::optional<Packet> pack(const std::string& command, uint8_t enc, const platform::Data& body) {
    RequestDataPacker packer;
    packer.setCommand(command);
    packer.setEnc(enc);
    packer.setSeqNo(++nextSeq);
    packer.setUin(kUin);
    if (!packer.doPack(body)) return std::nullopt;
    auto data = packer.generateRequestData();
    if (!data) return std::nullopt;
    return Packet{*data, nextSeq, enc};
  }
};

class SessionFixture : public KynTest {
 protected:
  // The server must be started before storeCandidates reads its ports, and it learns the ticket
  // and key before the provider hands out the same ones, so B2 packets open on both sides.
  void SetUp() override {
    KynDevServer::Options options;
    options.tcpPorts = {0, 0};
    options.httpPorts = {0, 0};
    server = std::make_unique<KynDevServer>("kyn", options);
    ASSERT_TRUE(server->start());
    useCarrier(1);
    auto store = DataStore::sharedInstance();
    store->setAppInfo(std::make_shared<AppInfo>(1000005, "Twynhome", "1.0", "V1_IPH_TWHM_1.0"));
    store->setDeviceInfo("model=x86_64");
    KynLoginKeys keys;
    keys.b2 = platform::dataFromString("B2-TICKET-10001");
    // 16 bytes of key data, the same bytes registered with the server two lines down.
    keys.b2Key = platform::Data(16, 0x42);
    keys.a2 = platform::dataFromString("A2-TICKET");
    server->accounts().addB2(*keys.b2, *keys.b2Key, FakeRequestLayer::kUin);
    // The provider holds its own copy of keys.
    KynLoginKeys::setProvider([keys] { return keys; });
    layer = std::make_shared<FakeRequestLayer>();
    KynSessionRequestLayer::install(layer);
    SessionLog::setReporter([this](const SessionLog::Report& r) {
      std::lock_guard lock(reportMutex);
      reports.push_back(r);
    });
    // Only the first TCP and first HTTP ports go into the lists; tcp(1) and http(1) are reached
    // through redirects or explicit models.
    storeCandidates({tcp(0), http(0)});
  }

  // Singletons are reset before the server stops, then the main loop is drained of queued work.
  void TearDown() override {
    KynSessionMgr::resetForTesting();
    HorseRaceMgr::resetForTesting();
    HeartBeatMgr::resetForTesting();
    KynSessionMonitor::resetForTesting();
    server->stop();
    platform::RunLoop::main()->drain();
    KynTest::TearDown();
  }

  // at() throws for an index past the two listeners.
  uint16_t tcp(size_t i) const { return server->tcpPorts().at(i); }
  uint16_t http(size_t i) const { return server->httpPorts().at(i); }

  // The candidates the strategies build from the store: the service's names resolve to loopback,
  // the one built-in address is loopback, all on these ports (TCP and HTTP alike).
  static void storeCandidates(std::vector<int32_t> ports) {
    // DNS entries are stored under the current APN and Wi-Fi BSSID, the same context later lookups
    // use.
    const int32_t apn = IpInfoMgr::getApn();
    const auto bssid = fetchWifiBSSID();
    KynDNSMgr::sharedInstance()->update("127.0.0.1", IPInfoModel::serviceDomain(), apn, bssid);
    KynDNSMgr::sharedInstance()->update("127.0.0.1", IPInfoModel::cdnDomain(), apn, bssid);
    auto table = CacheTable::sharedInstance();
    table->setPortList(ports);
    table->setCDNPortList(ports);
    table->setInstalledIpList(IpInfoList{std::make_shared<IpInfo>(apn, "127.0.0.1", 0, "", 5)});
    // The reset makes the strategy rebuild its lists from what was just stored.
    IPStrategyMgr::sharedInstance()->reset();
  }

  // The foreground strategy offers exactly these candidates (its lists are rebuilt from the store
  // at its next reset).
  static void useCandidates(const std::vector<std::pair<std::string, uint16_t>>& tcpCandidates,
                            const std::vector<std::pair<std::string, uint16_t>>& httpCandidates) {
    // For the TCP list, then the HTTP one: clear, reset, and load each candidate as an optimum
    // entry on its single port with APNs 0 to 4.
    auto s = IPStrategyMgr::sharedInstance();
    for (auto [list, candidates] :
         {std::pair{&s->tcpListMgr(), &tcpCandidates}, {&s->httpListMgr(), &httpCandidates}}) {
      list->clearIPList();
      list->reset();
      for (const auto& [ip, port] : *candidates)
        list->loadWithIP(ip, std::vector<int32_t>{port}, IPInfoModel::kTypeOptimum,
                         std::vector<int32_t>{0, 1, 2, 3, 4});
    }
  }

  // Runs the main loop until the condition holds (real time: socket events). The condition is
  // polled, so it may depend on other threads (the devserver's).
  static bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // Returns false when the limit passes before the condition holds.
    return pumpMainUntil(done, limit);
  }
  // Runs the main loop for a while (lets stray events arrive).
  static void settle(std::chrono::milliseconds period = std::chrono::milliseconds(100)) {
    // The condition is never true, so the loop runs for the whole period.
    platform::RunLoop::main()->runUntil([] { return false; }, period);
  }

  // Copies under the lock because the reporter can be called while a test reads.
  std::vector<SessionLog::Report> reportsOf(const std::string& command) {
    std::lock_guard lock(reportMutex);
    std::vector<SessionLog::Report> out;
    for (const auto& r : reports) {
      if (r.command == command) out.push_back(r);
    }
    return out;
  }

  // Counts every request the server has seen since it started, over all cases of a test; without a
  // port it counts all ports.
  size_t requestsOf(const std::string& command, std::optional<uint16_t> port = std::nullopt) const {
    size_t n = 0;
    for (const auto& r : server->requests()) {
      if (r.command() == command && (!port || r.localPort == *port)) ++n;
    }
    return n;
  }

  std::unique_ptr<KynDevServer> server;
  std::shared_ptr<FakeRequestLayer> layer;
  std::mutex reportMutex;
  std::vector<SessionLog::Report> reports;
};

// What a transfer's caller hears: each reply's body, each failure's SDK code.
class TransferAnswers : public KynTransferDelegate {
 public:
  void didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) override {
    replies.push_back(platform::stringFromData(piece->data()));
  }
  void didSendDataFail(const platform::Value& dict, int32_t) override {
    // The failure is kept as the dictionary's sdkcode, read as an integer.
    failures.push_back(dict["sdkcode"].int64Value());
  }
  bool heard() const { return !replies.empty() || !failures.empty(); }
  std::vector<std::string> replies;
  std::vector<int64_t> failures;
};

}  // namespace kyntest

// The address speed test: when the list is fetched, its bodies, and the probes over TCP and HTTP
// against the devserver with their report.

#include <gtest/gtest.h>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestMgr.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestRequests.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "KynSDK/Protocol/tests/KynLoopbackClient.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"
#include "devserver/TcpServer.h"
#include "devserver/kyn/KynDevSpeedTest.h"
#include "platform/foundation/Clock.h"

namespace {

using kyntest::SessionFixture;

HXP_SERVICE::KynSpeedTestIpInfo entry(uint32_t ip, const std::string& domain, uint16_t port) {
  HXP_SERVICE::KynSpeedTestIpInfo e;
  e.Ip = static_cast<int>(ip);
  e.Domain = domain;
  e.Port = static_cast<short>(port);
  return e;
}

// Packs a gettestip reply holding these entries into the bare business buffer that parseTestIpList
// reads.
std::vector<char> listBody(const std::vector<HXP_SERVICE::KynSpeedTestIpInfo>& entries) {
  HXP_SERVICE::KynCmdGetTestSpeedIpListRsp rsp;
  rsp.IpList = entries;
  auto bytes = kyntest::bareBody(rsp);
  return std::vector<char>(bytes.begin(), bytes.end());
}

// Unpacks a report body back into the request; a body that does not unpack fails the calling test
// through EXPECT_EQ, and the request is still returned.
HXP_SERVICE::KynCmdSpeed4TestReq report(const platform::Data& body) {
  HXP_SERVICE::KynCmdSpeed4TestReq req;
  EXPECT_EQ(UnpackUvo(reinterpret_cast<const char*>(body.data()), static_cast<int32_t>(body.size()), req), 0);
  return req;
}

// The request layer's side of the speed test: the server's list, the reports, real probe packets.
struct FakeSpeedRequests : IPSpeedTestRequests {
  // Records every list request and answers at once with reply only while answer is true, so
  // clearing answer leaves the fetch without any reply.
  void sendGetTestIP(const platform::Data& body, ListReply onReply) override {
    listRequests.push_back(body);
    if (answer) onReply(reply);
  }
  // Records the report and calls onSuccess synchronously, so the manager's success path runs
  // inside its own send call; onFail is never used.
  void sendSpeedTestReport(const platform::Data& body, std::function<void()> onSuccess,
                           std::function<void(int32_t)>) override {
    reports.push_back(body);
    onSuccess();
  }
  // A real heartbeat packet with the speed-test flag, no encryption and a fresh sequence number
  // each call (501, 502, ...), so the devserver answers it the way it would answer the request
  // layer's probe.
  std::optional<platform::Data> probePacket(const std::string&, int32_t) override {
    RequestDataPacker packer;
    packer.setCommand("kyn.heartbeat");
    packer.setEnc(kKynEncNone);
    packer.setFlag(kKynFlagSpeedTest);
    packer.setSeqNo(++seq);
    if (!packer.doPack(platform::Data())) return std::nullopt;
    return packer.generateRequestData();
  }

  bool answer = true;
  std::optional<std::vector<char>> reply;
  std::vector<platform::Data> listRequests;
  std::vector<platform::Data> reports;
  int64_t seq = 500;
};

// The same requests over the long connection to the devserver, as the request layer sends them.
struct ServerSpeedRequests : FakeSpeedRequests {
  explicit ServerSpeedRequests(uint16_t port) : port(port) {}
  // Packs the command with the test user's uin, sends it over a fresh loopback connection to port
  // and unpacks the first reply with the wrapper of the same encryption; null when packing,
  // sending or reading fails.
  std::unique_ptr<HXP_PROTOCAL::HxpDownstream> exchange(const std::string& command, uint8_t enc,
                                                        const platform::Data& body) {
    RequestDataPacker packer;
    packer.setCommand(command);
    packer.setEnc(enc);
    packer.setSeqNo(++seq);
    packer.setUin(kyntest::FakeRequestLayer::kUin);
    if (!packer.doPack(body)) return nullptr;
    auto packet = packer.generateRequestData();
    kyntest::LoopbackClient client(port);
    if (!packet || !client.send(*packet)) return nullptr;
    auto reply = client.readPacket();
    if (!reply) return nullptr;
    auto wrapper = KynPacketWrapper::forRequest(enc);
    return kyn_unpack(*reply, *wrapper);
  }
  // Calls back only when the exchange succeeds, passing an empty business buffer as none; a failed
  // exchange leaves the manager without any reply.
  void sendGetTestIP(const platform::Data& body, ListReply onReply) override {
    if (auto down = exchange("kyn.gettestip", kKynEncNone, body))
      onReply(down->BusiBuff.empty() ? std::nullopt : std::optional<std::vector<char>>(down->BusiBuff));
  }
  // Any reply at all counts as success; no reply fails with -1.
  void sendSpeedTestReport(const platform::Data& body, std::function<void()> onSuccess,
                           std::function<void(int32_t)> onFail) override {
    if (exchange("kyn.speed4test", kKynEncB2, body)) {
      onSuccess();
    } else {
      onFail(-1);
    }
  }
  uint16_t port;
};

class IPSpeedTestMgrTest : public SessionFixture {
 protected:
  // The base fixture is set up first, then the fake is installed, so every test's manager sends
  // through it unless the test installs another.
  void SetUp() override {
    SessionFixture::SetUp();
    IPSpeedTestRequests::install(requests);
  }

  // Writes a past fetch into the cache table in the form the manager reads back: its time
  // secondsAgo before now and whether it found addresses.
  static void lastFetch(double secondsAgo, bool found) {
    auto table = CacheTable::sharedInstance();
    table->setDataForKey(IPSpeedTestMgr::kLastGetTimeKey,
                         platform::Value(platform::Clock::timeIntervalSinceReferenceDate() - secondsAgo));
    table->setDataForKey(IPSpeedTestMgr::kLastGetResultKey, platform::Value(found));
  }

  std::shared_ptr<FakeSpeedRequests> requests = std::make_shared<FakeSpeedRequests>();
};

TEST_F(IPSpeedTestMgrTest, TheListIsFetchedByTheIntervalOfTheLastResult) {
  platform::ManualClockScope clock;
  auto test = IPSpeedTestMgr::GetInstance();
  // No fetch time is stored yet, so even intervals of 0 allow a fetch.
  EXPECT_TRUE(test->canGetTestIpList(0, 0)) << "first call ever";
  struct Case {
    double ago;
    bool found;
    int32_t interval, failInterval;
    bool fetch;
  };
  // Passing 0 selects the defaults: a fetch that found addresses 80000 s ago is within 86400 (no
  // fetch), 86401 s ago fetches; a failed one 4000 s ago is past 3600 (fetch), 3000 s ago is not;
  // a given interval of 100 fetches after 101 s, a given failInterval of 100 does not after 99 s.
  for (const auto& c :
       {Case{80000, true, 0, 0, false}, Case{86401, true, 0, 0, true}, Case{4000, false, 0, 0, true},
        Case{3000, false, 0, 0, false}, Case{101, true, 100, 0, true}, Case{99, false, 0, 100, false}}) {
    SCOPED_TRACE(testing::Message() << c.ago << " " << c.found);
    lastFetch(c.ago, c.found);
    EXPECT_EQ(test->canGetTestIpList(c.interval, c.failInterval), c.fetch);
  }
  // A fetch stores its time when it goes out, and its result when the list arrives.
  CacheTable::sharedInstance()->removeDataForKey(IPSpeedTestMgr::kLastGetTimeKey);
  // An empty list counts as a fetch that found nothing, so the stored result is false and there is
  // nothing to probe or report.
  requests->reply = listBody({});
  test->getTestIpList(0, 0);
  ASSERT_EQ(requests->listRequests.size(), 1u);
  HXP_SERVICE::KynCmdGetTestSpeedIpListReq asked;
  ASSERT_EQ(UnpackUvo(reinterpret_cast<const char*>(requests->listRequests[0].data()),
                      static_cast<int32_t>(requests->listRequests[0].size()), asked),
            0);
  // The request body carries apn 1 under this fixture.
  EXPECT_EQ(asked.Apn, 1);
  // Under the manual clock the stored fetch time equals now exactly.
  EXPECT_DOUBLE_EQ(test->lastGetTime(), platform::Clock::timeIntervalSinceReferenceDate());
  EXPECT_FALSE(test->lastGetResult());
  EXPECT_TRUE(requests->reports.empty()) << "no addresses, nothing probed";
  // A failed fetch stored just now: the default 3600-second failure interval has not passed, so no
  // second request goes out.
  test->getTestIpList(0, 0);
  EXPECT_EQ(requests->listRequests.size(), 1u) << "the failure interval has not passed";
}

TEST_F(IPSpeedTestMgrTest, BodiesOfTheListAndOfTheReport) {
  // Three entries: a dotted quad, a host name, and one with neither address nor name, which is
  // dropped.
  auto list = IPSpeedTestMgr::parseTestIpList(
      listBody({entry(0x0A000001, "", 80), entry(0, "svc.example", 8080), entry(0, "", 443)}));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u) << "an entry without address and name is left out";
  EXPECT_EQ((*list)[0].ip(), "10.0.0.1");
  EXPECT_FALSE((*list)[0].isDomain());
  EXPECT_EQ((*list)[1].ip(), "svc.example");
  EXPECT_TRUE((*list)[1].isDomain());
  EXPECT_EQ((*list)[1].port(), 8080);
  auto cut = listBody({entry(0, "svc.example", 8080)});
  // Dropping the last three bytes leaves a body that cannot be unpacked, so parsing yields none
  // rather than a partial list.
  cut.resize(cut.size() - 3);
  EXPECT_FALSE(IPSpeedTestMgr::parseTestIpList(cut)) << "a body cut short";

  std::vector<IPSpeedInfo> measured = *list;
  // kRetTCP reports as Ret 1; times are set in seconds and reported in milliseconds, so 0.25 s
  // becomes 250.
  measured[0].setRet(IPSpeedInfo::kRetTCP);
  measured[0].setConnect(0.0004);
  measured[0].setUpStream(0.25);
  measured[1].setRet(-1003);
  measured[1].setLbs("here");
  auto req = report(IPSpeedTestMgr::buildReportBody(measured, 4));
  ASSERT_EQ(req.ReportList.size(), 2u);
  EXPECT_TRUE(req.IpList.empty());
  const auto& first = req.ReportList[0];
  EXPECT_EQ(first.Ret, 1);
  EXPECT_EQ(static_cast<uint32_t>(first.Ip), 0x0100000Au) << "the byte order reversed";
  EXPECT_EQ(first.Domain, "");
  EXPECT_EQ(first.Port, 80);
  EXPECT_EQ(first.TimeCost.Connect, 1) << "an answered probe reports at least 1 ms";
  EXPECT_EQ(first.TimeCost.UpStream, 250);
  // Times never set on an answered probe also report 1 ms.
  EXPECT_EQ(first.TimeCost.DownStream, 1);
  EXPECT_EQ(first.TimeCost.Accepty, 1);
  EXPECT_EQ(first.Apn, 4);
  const auto& second = req.ReportList[1];
  EXPECT_EQ(second.Ret, -1003);
  // A host-name entry reports Ip 0 with its name in Domain, and a failed probe reports 0 ms.
  EXPECT_EQ(second.Ip, 0);
  EXPECT_EQ(second.Domain, "svc.example");
  EXPECT_EQ(second.TimeCost.Connect, 0);
  EXPECT_EQ(second.Lbs, "here");
}

TEST_F(IPSpeedTestMgrTest, ProbesOverTcpThenHttpAndReportsEveryListedAddress) {
  platform::ManualClockScope clock;
  // The third listed address points at this refusing listener, so both its TCP and its HTTP probe
  // fail.
  server->tcpListener(1).setRefusing(true);
  requests->reply = listBody({entry(0x7F000001, "", tcp(0)), entry(0x7F000001, "", http(0)),
                              entry(0x7F000001, "", tcp(1)), entry(0x0A090909, "", 80)});
  auto test = IPSpeedTestMgr::GetInstance();
  test->getTestIpList(0, 0);
  EXPECT_TRUE(test->lastGetResult());
  ASSERT_EQ(test->ipSpeedList().size(), 3u) << "10.9.9.9 is none of the service's servers";
  // Each round pumps the loop for up to 100 ms and, while no report has come, moves the manual
  // clock 10 s on, so a hanging probe reaches the 30-second time-out within three rounds; 200
  // rounds bound the wait.
  for (int i = 0; i < 200 && requests->reports.empty(); ++i) {
    pump([&] { return !requests->reports.empty(); }, std::chrono::milliseconds(100));
    if (requests->reports.empty()) clock->advanceSeconds(10);
  }
  ASSERT_EQ(requests->reports.size(), 1u);
  auto req = report(requests->reports[0]);
  ASSERT_EQ(req.ReportList.size(), 3u);
  EXPECT_EQ(req.ReportList[0].Ret, 1) << "answered over TCP";
  EXPECT_EQ(req.ReportList[0].Port, static_cast<short>(tcp(0)));
  EXPECT_EQ(req.ReportList[0].TimeCost.Connect, 1);
  EXPECT_EQ(req.ReportList[1].Ret, 2) << "TCP failed, answered over HTTP";
  EXPECT_EQ(static_cast<uint32_t>(req.ReportList[1].Ip), 0x0100007Fu);
  EXPECT_LT(req.ReportList[2].Ret, 0) << "both failed: the HTTP stream's error code";
  EXPECT_EQ(req.ReportList[2].TimeCost.Connect, 0);
  EXPECT_EQ(req.ReportList[2].TimeCost.DownStream, 0);
  // The devserver saw at least one heartbeat on the first TCP port.
  EXPECT_GE(requestsOf("kyn.heartbeat", tcp(0)), 1u);
  // After the report the list is cleared and no probe connection is left.
  EXPECT_TRUE(test->ipSpeedList().empty());
  EXPECT_FALSE(test->isTesting());
}

TEST_F(IPSpeedTestMgrTest, TheListAndTheReportTravelOverTheLongConnection) {
  // The devserver answers gettestip and speed4test with these addresses; the list and report go to
  // the second TCP listener, the probe to the first.
  KynDevSpeedTest speedTest(*server);
  speedTest.setAddresses({{0x7F000001, "", tcp(0)}, {0x0A090909, "", 80}});
  auto overServer = std::make_shared<ServerSpeedRequests>(tcp(1));
  IPSpeedTestRequests::install(overServer);
  auto test = IPSpeedTestMgr::GetInstance();
  test->getTestIpList(0, 0);
  // Exactly one list request reached the server, with apn 1.
  EXPECT_EQ(speedTest.askedApns(), std::vector<int>{1});
  ASSERT_EQ(test->ipSpeedList().size(), 1u);
  // The probe runs on the run loop, so the report arrives only while the loop is pumped.
  ASSERT_TRUE(pump([&] { return !speedTest.reports().empty(); }));
  const auto sent = speedTest.reports()[0];
  ASSERT_EQ(sent.ReportList.size(), 1u);
  EXPECT_EQ(sent.ReportList[0].Ret, 1);
  EXPECT_EQ(static_cast<uint32_t>(sent.ReportList[0].Ip), 0x0100007Fu);
  EXPECT_EQ(sent.ReportList[0].Apn, 1);
  EXPECT_GT(sent.ReportList[0].TimeCost.Connect, 0);
}

}  // namespace

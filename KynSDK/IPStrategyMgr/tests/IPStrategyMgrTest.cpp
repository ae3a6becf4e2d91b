// The address strategy: list building, candidate passes, outcomes, the backup choice and the
// remembered latest addresses.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/IPStrategyMgr/tests/IPStrategyTestSupport.h"
#include "KynSDK/Protocol/SessionLog.h"
#include "platform/foundation/Random.h"

namespace {

using Model = std::shared_ptr<IPInfoModel>;

// One list record cut down to the fields the list order depends on; the defaulted == and the
// stream operator let whole lists be compared with EXPECT_EQ and printed on a mismatch.
struct Row {
  std::string ip;
  int32_t port;
  int32_t type;
  int32_t bitmap;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << r.ip << ":" << r.port << " type " << r.type << " bitmap " << r.bitmap;
}

std::vector<Row> rows(const IPInfoModelList& list) {
  std::vector<Row> out;
  for (const auto& m : list) out.push_back(Row{m->ip(), m->port(), m->type(), m->apnBitmap()});
  return out;
}

// Each key is the protocol text, a space and the list's uniqueness key, which reads as host, colon
// and port, e.g. "TCP " + service + ":80".
std::vector<std::string> keys(const IPInfoModelList& list) {
  std::vector<std::string> out;
  for (const auto& m : list)
    out.push_back(IPInfoModel::descProtocol(m->protocol()) + (" " + IPListMgr::getKeyForUniqDict(*m)));
  return out;
}

// An IpInfo for the given network code and address; the other constructor arguments are the same
// for every entry in these tests.
std::shared_ptr<IpInfo> entry(int32_t apn, std::string ip) {
  return std::make_shared<IpInfo>(apn, std::move(ip), 0, "", 5);
}

class IPStrategyMgrTest : public KynTest {
 protected:
  // Every test starts on the mobile network of code 1, so the lists are built for apn 1 unless a
  // test switches network.
  void SetUp() override {
    kyntest::useCarrier(1);
    // Statistics stay out of the report manager (whose sampling draws from the shared generator).
    SessionLog::setReporter([](const SessionLog::Report&) {});
  }

  // Stores a latest-type record under its protocol, network code and access point, with apnUse set
  // and a bitmap of the single bit 1 << apn, e.g. apn 1 gives 0x2.
  static void rememberLatest(int32_t protocol, int32_t apn, std::optional<std::string> bssid, const std::string& ip,
                             int32_t port) {
    auto m = IPInfoModel::create(ip, port, protocol, IPInfoModel::kTypeLatest);
    m->setApnUse(apn);
    m->setApnInfo(std::move(bssid));
    m->setSupportAPN(apn);
    CacheTable::sharedInstance()->setLatestAvailableIp(m);
  }

  const std::string service = IPInfoModel::serviceDomain();
  const std::string cdn = IPInfoModel::cdnDomain();
};

TEST_F(IPStrategyMgrTest, FirstLoadOnACarrierNetworkWithAnEmptyStore) {
  auto s = IPStrategyMgr::sharedInstance();
  const auto a = CacheTable::builtInAddresses();
  std::vector<Row> expected;
  // With nothing stored, each list starts with the service domain on the four default ports,
  // marked for all five network codes (0x1F).
  for (int32_t port : {80, 443, 8080, 14000}) expected.push_back({service, port, IPInfoModel::kTypeDNS, 0x1F});
  // Then one backup address per carrier in the order 2, 1, 3, each marked only with its own bit,
  // e.g. carrier 3 gives 1 << 3 = 0x8.
  for (auto [ip, apn] : {std::pair{a.backupUnicom, 2}, {a.backupMobile, 1}, {a.backupTelecom, 3}}) {
    for (int32_t port : {80, 443, 8080, 14000}) expected.push_back({ip, port, IPInfoModel::kTypeBackup, 1 << apn});
  }
  EXPECT_EQ(rows(s->tcpListMgr().ipList()), expected);
  // The HTTP list is the TCP list with the CDN domain on port 80 added at its end.
  expected.push_back({cdn, 80, IPInfoModel::kTypeCDN, 0x1F});
  EXPECT_EQ(rows(s->httpListMgr().ipList()), expected);
  // Without a configured parallel count, each list hands out at most two records per pass.
  EXPECT_EQ(s->tcpListMgr().maxNum(), 2);
  EXPECT_EQ(s->httpListMgr().maxNum(), 2);
  EXPECT_EQ(s->currentAPN(), 1);
  for (const auto& m : s->httpListMgr().ipList()) EXPECT_EQ(m->protocol(), IPInfoModel::kProtocolHTTP);

  // The first pass: two records of each list (each de-duplicates only its own).
  auto first = s->getCandidateIPs();
  // A pass takes up to maxNum records from the TCP list and then from the HTTP list, so 2 + 2 in
  // that order, each marked connecting and tagged with the current network 1.
  EXPECT_EQ(keys(first), (std::vector<std::string>{"TCP " + service + ":80", "TCP " + service + ":443",
                                                   "HTTP " + service + ":80", "HTTP " + service + ":443"}));
  for (const auto& m : first) {
    EXPECT_EQ(m->status(), IPInfoModel::kStatusConnecting);
    EXPECT_EQ(m->apnUse(), 1);
  }
  // Nothing more until an outcome frees a place.
  EXPECT_TRUE(s->getCandidateIPs().empty());
  // A failure frees one TCP place, and the next pass gives only the next untried TCP record, port
  // 8080, because both HTTP places are still in use.
  s->update(first[0], IPInfoModel::kStatusFail, std::nullopt);
  EXPECT_EQ(keys(s->getCandidateIPs()), (std::vector<std::string>{"TCP " + service + ":8080"}));

  // The development switch "HTTP only" offers no TCP candidate at all.
  s->setOnlyHTTP(true);
  // reset rebuilds both lists under the switch; shouldGetTCP then turns false and every candidate
  // is HTTP.
  s->reset();
  EXPECT_FALSE(s->shouldGetTCP());
  for (const auto& m : s->getCandidateIPs()) EXPECT_EQ(m->protocol(), IPInfoModel::kProtocolHTTP);
}

// With a full store the order is: the latest record (type 3) on its own port 443, the optimum
// address of the current network on each configured port (type 1; the apn 2 entry is left out),
// the service domain (type 4, 0x1F), then the installed backup (type 5), here apn 3's even on
// network 1.
TEST_F(IPStrategyMgrTest, ListsReadLatestThenOptimumThenServiceThenBackupThenCdn) {
  rememberLatest(0, 1, std::nullopt, "9.9.9.9", 443);
  rememberLatest(1, 1, std::nullopt, "9.9.9.8", 80);
  auto table = CacheTable::sharedInstance();
  table->setOptimumIpList(IpInfoList{entry(2, "5.5.5.2"), entry(1, "5.5.5.1")});
  table->setPortList({80, 8080});
  table->setCDNPortList({8000});
  table->setInstalledIpList(IpInfoList{entry(3, "7.7.7.3")});
  table->setTCPParallelConnCount(5);
  auto s = IPStrategyMgr::sharedInstance();
  EXPECT_EQ(rows(s->tcpListMgr().ipList()), (std::vector<Row>{{"9.9.9.9", 443, 3, 0x2},
                                                              {"5.5.5.1", 80, 1, 0x2},
                                                              {"5.5.5.1", 8080, 1, 0x2},
                                                              {service, 80, 4, 0x1F},
                                                              {service, 8080, 4, 0x1F},
                                                              {"7.7.7.3", 80, 5, 0x8},
                                                              {"7.7.7.3", 8080, 5, 0x8}}));
  // The HTTP list starts with its own latest record and ends with the CDN domain on the CDN port
  // 8000 (type 6).
  EXPECT_EQ(rows(s->httpListMgr().ipList()).front(), (Row{"9.9.9.8", 80, 3, 0x2}));
  EXPECT_EQ(rows(s->httpListMgr().ipList()).back(), (Row{cdn, 8000, 6, 0x1F}));
  EXPECT_EQ(s->tcpListMgr().maxNum(), 5);
  EXPECT_TRUE(s->tcpListMgr().hasLatest());

  // On Wi-Fi the optimum address of the access point takes the optimum place, on its one port.
  kyntest::useWifi("aa:bb:cc:dd:ee:ff");
  table->setWifiOptimumIP("6.6.6.6", platform::Value(9000), "aa:bb:cc:dd:ee:ff");
  s->checkApnInfoAndIPList();
  // The Wi-Fi optimum record keeps its own port 9000 and carries the Wi-Fi bit 1 << 4 = 0x10; the
  // latest record stored for network 1 does not come before it.
  EXPECT_EQ(rows(s->tcpListMgr().ipList()).front(), (Row{"6.6.6.6", 9000, 1, 0x10}));
}

TEST_F(IPStrategyMgrTest, ALatestAddressIsTriedAloneAndSuccessRemembersTheNewOne) {
  rememberLatest(0, 1, std::nullopt, "9.9.9.9", 443);
  auto s = IPStrategyMgr::sharedInstance();
  auto first = s->getCandidateIPs();
  // While a latest record is waiting for its outcome, a pass hands out that one record and nothing
  // else.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->ip(), "9.9.9.9");
  EXPECT_TRUE(s->tcpListMgr().tryLatest());
  // Until it is answered, nothing else goes out, HTTP included.
  EXPECT_TRUE(s->getCandidateIPs().empty());
  s->update(first[0], IPInfoModel::kStatusFail, std::nullopt);
  // Once it fails, the lists are read as in a first load: two service records from each.
  auto next = s->getCandidateIPs();
  EXPECT_EQ(keys(next), (std::vector<std::string>{"TCP " + service + ":80", "TCP " + service + ":443",
                                                  "HTTP " + service + ":80", "HTTP " + service + ":443"}));

  // A success with the address the connection used: remembered for this network, first in line.
  s->update(next[1], IPInfoModel::kStatusSuccess, "1.2.3.4");
  EXPECT_EQ(next[1]->ip(), "1.2.3.4");
  EXPECT_EQ(KynDNSMgr::sharedInstance()->getIPbyDNS(service, 1, std::nullopt), "1.2.3.4");
  auto stored =
      std::dynamic_pointer_cast<IPInfoModel>(CacheTable::sharedInstance()->getLatestAvailableIp(0, 1, std::nullopt));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->ip(), "1.2.3.4");
  EXPECT_EQ(stored->port(), 443);
  EXPECT_EQ(stored->type(), IPInfoModel::kTypeLatest);
  EXPECT_EQ(stored->apnBitmap(), 0x2);
  EXPECT_EQ(s->tcpListMgr().ipList().front()->ip(), "1.2.3.4");
  EXPECT_TRUE(s->getCandidateIPs().empty()) << "after a success the TCP list offers nothing";

  // Dropping both singletons and building again shows the new latest record coming back from the
  // store, first in the list with type 3.
  IPStrategyMgr::resetForTesting();
  CacheTable::resetForTesting();
  auto again = IPStrategyMgr::sharedInstance();
  EXPECT_EQ(rows(again->tcpListMgr().ipList()).front(), (Row{"1.2.3.4", 443, 3, 0x2}));
}

// A stored HTTP latest with no TCP latest counts as an exception: shouldGetTCP turns false and the
// first pass holds just the one HTTP record.
TEST_F(IPStrategyMgrTest, AnHttpLatestWithoutTcpLatestOffersNoTcp) {
  rememberLatest(1, 1, std::nullopt, "9.9.9.8", 80);
  auto s = IPStrategyMgr::sharedInstance();
  EXPECT_FALSE(s->shouldGetTCP());
  EXPECT_TRUE(s->isTCPLatestIPException());
  auto first = s->getCandidateIPs();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->protocol(), IPInfoModel::kProtocolHTTP);
}

// An Init outcome gives a record up: the TCP index falls from 2 back to 0, the record leaves the
// uniqueness set and tryNum reads 1, so the next pass starts again with that same object.
TEST_F(IPStrategyMgrTest, AnAbandonedRecordIsOfferedAgain) {
  auto s = IPStrategyMgr::sharedInstance();
  auto first = s->getCandidateIPs();
  ASSERT_EQ(first.size(), 4u);
  auto& tcp = s->tcpListMgr();
  EXPECT_EQ(tcp.index(), 2);
  s->update(first[0], IPInfoModel::kStatusInit, std::nullopt);
  EXPECT_EQ(tcp.index(), 0);
  EXPECT_FALSE(tcp.checkInUniqDict(*first[0]));
  EXPECT_EQ(tcp.tryNum(), 1);
  auto again = s->getCandidateIPs();
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0].get(), first[0].get());
  // A second failure report of one record counts once.
  s->update(first[1], IPInfoModel::kStatusFail, std::nullopt);
  s->update(first[1], IPInfoModel::kStatusFail, std::nullopt);
  EXPECT_EQ(tcp.tryNum(), 1);
}

// On network 1, apn 2 wins over 3 whatever the install order; network 2 takes 3 over 1; network 3
// takes its own. On Wi-Fi the stored carrier text picks the apn ("3" gives 3, "5" gives 2, "8"
// gives 1), and with "9" the choice ends on 3. In every case exactly one backup address reaches
// the candidates.
TEST_F(IPStrategyMgrTest, TheBackupAddressFallsBackAcrossCarriers) {
  struct Case {
    int32_t apn;
    std::optional<std::string> wifiCarrier;  // remembered for the access point
    std::vector<std::pair<int32_t, std::string>> installed;
    std::string expected;
  };
  const std::vector<Case> cases{
      {1, std::nullopt, {{2, "2.2.2.2"}, {3, "3.3.3.3"}}, "2.2.2.2"},
      {1, std::nullopt, {{3, "3.3.3.3"}, {2, "2.2.2.2"}}, "2.2.2.2"},
      {2, std::nullopt, {{3, "3.3.3.3"}, {1, "1.1.1.1"}}, "3.3.3.3"},
      {3, std::nullopt, {{1, "1.1.1.1"}, {3, "3.3.3.3"}}, "3.3.3.3"},
      {4, std::string("3"), {{1, "1.1.1.1"}, {2, "2.2.2.2"}, {3, "3.3.3.3"}}, "3.3.3.3"},
      {4, std::string("5"), {{1, "1.1.1.1"}, {2, "2.2.2.2"}, {3, "3.3.3.3"}}, "2.2.2.2"},
      {4, std::string("8"), {{1, "1.1.1.1"}, {2, "2.2.2.2"}, {3, "3.3.3.3"}}, "1.1.1.1"},
      {4, std::string("9"), {{1, "1.1.1.1"}, {3, "3.3.3.3"}}, "3.3.3.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "apn " << c.apn << " carrier " << c.wifiCarrier.value_or("-"));
    IPStrategyMgr::resetForTesting();
    // Clears the carrier stored by an earlier case; each Wi-Fi case needs it absent or set only
    // here.
    CacheTable::sharedInstance()->removeDataForKey("WifiBssidCarrier");
    if (c.apn == 4) {
      kyntest::useWifi("11:22:33:44:55:66");
      if (c.wifiCarrier) CacheTable::sharedInstance()->setWifiCarrierType("11:22:33:44:55:66", *c.wifiCarrier);
    } else {
      kyntest::useCarrier(c.apn);
    }
    IpInfoList installed;
    for (const auto& [apn, ip] : c.installed) installed.push_back(entry(apn, ip));
    CacheTable::sharedInstance()->setInstalledIpList(installed);
    CacheTable::sharedInstance()->setPortList({80});
    // A count of 20 lets a single pass return the whole list, so every backup record is seen.
    CacheTable::sharedInstance()->setTCPParallelConnCount(20);
    auto s = IPStrategyMgr::sharedInstance();
    auto got = s->tcpListMgr().getCandidateIPs(s->currentAPN()).value();
    ASSERT_EQ(s->tcpListMgr().backupIP(), c.expected);
    std::vector<std::string> backups;
    for (const auto& m : got) {
      if (m->type() == IPInfoModel::kTypeBackup) backups.push_back(m->ip());
    }
    EXPECT_EQ(backups, std::vector<std::string>{c.expected});
  }
}

// The optimum address covers the four default ports, and the service domain is made to resolve to
// the same address. Each host-and-port key may appear once in the pass, and the optimum address
// appears exactly on its four ports.
TEST_F(IPStrategyMgrTest, OneAddressAndPortIsHandedOutOncePerPass) {
  auto table = CacheTable::sharedInstance();
  table->setOptimumIpList(IpInfoList{entry(1, "1.2.3.4")});
  table->setTCPParallelConnCount(20);
  KynDNSMgr::sharedInstance()->update("1.2.3.4", service, 1, std::nullopt);
  auto s = IPStrategyMgr::sharedInstance();
  auto got = s->tcpListMgr().getCandidateIPs(1).value();
  std::set<std::string> seen;
  size_t optimum = 0;
  for (const auto& m : got) {
    EXPECT_TRUE(seen.insert(IPListMgr::getKeyForUniqDict(*m)).second) << m->detail();
    if (m->ip() == "1.2.3.4") ++optimum;
  }
  EXPECT_EQ(optimum, 4u) << "four ports, each once, although the service name resolves to the same address";
}

TEST_F(IPStrategyMgrTest, DevelopmentModeListsOnlyTheTestAddressAndRemembersNothing) {
  auto s = IPStrategyMgr::sharedInstance();
  s->setDevModeIP(true, "10.1.1.1");
  s->reset();
  for (auto* list : {&s->tcpListMgr(), &s->httpListMgr()}) {
    // In development mode each list holds only the test address on the four default ports, with
    // type 999 and all network bits.
    EXPECT_EQ(rows(list->ipList()), (std::vector<Row>{{"10.1.1.1", 80, 999, 0x1F},
                                                      {"10.1.1.1", 443, 999, 0x1F},
                                                      {"10.1.1.1", 8080, 999, 0x1F},
                                                      {"10.1.1.1", 14000, 999, 0x1F}}));
  }
  auto got = s->getCandidateIPs();
  s->update(got[0], IPInfoModel::kStatusSuccess, "10.1.1.1");
  // A success in development mode stores no latest record.
  EXPECT_EQ(CacheTable::sharedInstance()->getLatestAvailableIp(0, 1, std::nullopt), nullptr);

  // A remembered test-environment address is never put in the list.
  s->setDevModeIP(false, std::nullopt);
  // When development mode is off, a stored latest record with kTestEnvironmentIP1 is skipped at
  // reset: hasLatest is false and the service record leads.
  rememberLatest(0, 1, std::nullopt, IPStrategyMgr::kTestEnvironmentIP1, 80);
  s->reset();
  EXPECT_FALSE(s->tcpListMgr().hasLatest());
  EXPECT_EQ(s->tcpListMgr().ipList().front()->type(), IPInfoModel::kTypeDNS);
}

TEST_F(IPStrategyMgrTest, AnotherAccessPointRebuildsTheListsAndKeepsItsOwnLatest) {
  kyntest::useWifi("aa:aa:aa:aa:aa:aa");
  rememberLatest(0, 4, "bb:bb:bb:bb:bb:bb", "8.8.8.8", 80);
  auto s = IPStrategyMgr::sharedInstance();
  EXPECT_EQ(s->bssid(), "aa:aa:aa:aa:aa:aa");
  // The latest record stored under access point bb does not apply while the device is on aa.
  EXPECT_FALSE(s->tcpListMgr().hasLatest());
  s->getCandidateIPs();
  kyntest::useWifi("bb:bb:bb:bb:bb:bb");
  // After the switch to bb, checkApnInfoAndIPList rebuilds the lists with that record in front and
  // the pass index back at 0.
  s->checkApnInfoAndIPList();
  EXPECT_EQ(s->bssid(), "bb:bb:bb:bb:bb:bb");
  EXPECT_EQ(s->tcpListMgr().ipList().front()->ip(), "8.8.8.8");
  EXPECT_EQ(s->tcpListMgr().index(), 0);
  // A success on Wi-Fi is remembered under the access point.
  auto got = s->getCandidateIPs();
  ASSERT_EQ(got.size(), 1u);
  // The candidate carries the access point in apnInfo. Its success is stored under network code 4
  // and that access point, with the Wi-Fi bit 0x10.
  EXPECT_EQ(got[0]->apnInfo(), "bb:bb:bb:bb:bb:bb");
  s->update(got[0], IPInfoModel::kStatusSuccess, "8.8.8.8");
  auto stored = std::dynamic_pointer_cast<IPInfoModel>(
      CacheTable::sharedInstance()->getLatestAvailableIp(0, 4, std::string("bb:bb:bb:bb:bb:bb")));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->apnBitmap(), 0x10);
  // A carrier code from the server is kept for the access point.
  s->setWifiCarrierType("5");
  EXPECT_EQ(CacheTable::sharedInstance()->getWifiCarrierType("bb:bb:bb:bb:bb:bb"), "5");
}

TEST_F(IPStrategyMgrTest, ARedirectTargetIsRememberedOnlyWhenItIsAConfiguredServer) {
  auto table = CacheTable::sharedInstance();
  table->setOptimumIpList(IpInfoList{entry(1, "5.5.5.1")});
  auto s = IPStrategyMgr::sharedInstance();
  auto got = s->getCandidateIPs();
  ASSERT_FALSE(got.empty());
  struct Case {
    std::string target;
    bool remembered;
  };
  for (const auto& c : {Case{"66.66.66.66", false}, Case{"5.5.5.1", true}}) {
    SCOPED_TRACE(c.target);
    // Each case starts from no TCP latest for network 1, so a record stored by the previous case
    // cannot satisfy the check.
    table->removeDataForKey(CacheTable::getLatestKey(0, 1));
    auto redirect = IPInfoModel::create(c.target, 8080, IPInfoModel::kProtocolTCP, IPInfoModel::kTypeRedirect);
    // The redirect record takes apnUse and apnInfo from the first candidate and its bitmap from
    // network 1.
    redirect->copyInfoWhenRedirect(*got[0], 1);
    s->update(redirect, IPInfoModel::kStatusSuccess, c.target);
    auto stored = std::dynamic_pointer_cast<IPInfoModel>(table->getLatestAvailableIp(0, 1, std::nullopt));
    EXPECT_EQ(stored != nullptr, c.remembered);
  }
  // A resolution of the service's own name counts as configured.
  KynDNSMgr::sharedInstance()->update("77.77.77.77", service, 1, std::nullopt);
  auto viaName = IPInfoModel::create("77.77.77.77", 80, 0, IPInfoModel::kTypeRedirect);
  EXPECT_TRUE(s->isConfiguredAddress(*viaName));
}

// Network 2's single entry comes back as it is, and network 3, with none, gives nullopt.
TEST_F(IPStrategyMgrTest, TheOptimumChoiceDrawsFromTheSharedGeneratorWithoutReseedingIt) {
  CacheTable::sharedInstance()->setOptimumIpList(IpInfoList{
      entry(1, "1.0.0.1"), entry(1, "1.0.0.1"), entry(1, "1.0.0.2"), entry(2, "2.0.0.1"), entry(1, "1.0.0.3")});
  auto s = IPStrategyMgr::sharedInstance();
  EXPECT_EQ(s->getOptimumIP(2), "2.0.0.1");
  EXPECT_EQ(s->getOptimumIP(3), std::nullopt);
  platform::Random::shared().seed(1234);
  platform::Random reference(1234);
  const std::vector<std::string> addresses{"1.0.0.1", "1.0.0.2", "1.0.0.3"};
  std::map<std::string, int> counts;
  for (int i = 0; i < 300; ++i) {
    auto picked = s->getOptimumIP(1);
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, addresses[reference.uniform(3)]);
    counts[*picked]++;
  }
  // 300 draws over three addresses expect about 100 each; 60 is a loose floor.
  for (const auto& a : addresses) EXPECT_GT(counts[a], 60) << a;
}

// The background instance loads its first lists as a foreground load, so the latest record is
// there until reset drops it. The store still holds a TCP latest, so neither latest check fires,
// and a pass gives two records per list.
TEST_F(IPStrategyMgrTest, BackgroundStrategyLeavesOutLatestAndOffersBothTransports) {
  rememberLatest(0, 1, std::nullopt, "9.9.9.9", 443);
  auto bg = IPStrategyMgr::backgroundInstance();
  EXPECT_TRUE(bg->backgroundMode());
  EXPECT_TRUE(bg->tcpListMgr().backgroundMode());
  EXPECT_TRUE(bg->tcpListMgr().hasLatest()) << "its first load runs as a foreground load";
  bg->reset();
  EXPECT_FALSE(bg->tcpListMgr().hasLatest());
  EXPECT_FALSE(bg->isNoProtocolHasLatestIP()) << "the store holds a TCP latest address";
  EXPECT_FALSE(bg->isTCPLatestIPException());
  auto got = bg->getCandidateIPs();
  EXPECT_EQ(got.size(), 4u);
  // A background success is remembered as the network's latest address.
  bg->update(got[0], IPInfoModel::kStatusSuccess, "1.2.3.9");
  auto stored =
      std::dynamic_pointer_cast<IPInfoModel>(CacheTable::sharedInstance()->getLatestAvailableIp(0, 1, std::nullopt));
  EXPECT_EQ(stored->ip(), "1.2.3.9");
  EXPECT_EQ(KynDNSMgr::sharedInstance()->getIPbyDNS(service, 1, std::nullopt), std::nullopt)
      << "background lists do not feed the DNS cache";
}

}  // namespace

/*
 * Tests of IpInfoMgr, which picks server addresses by the SIM's mobile network code and the
 * network status, and of IpInfo. The fixture's sim() fakes a SIM carrier. ip() builds an IpInfo
 * with only an apn and an address set; the other fields are fixed at 0, an empty string and 5.
 * Each test sets the platform fakes and the CacheTable lists it needs before it asks the shared
 * manager. The backup test shows that the manager reads those lists once, when it is made.
 */
#include <gtest/gtest.h>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Reachability.h"

namespace {

class IpInfoMgrTest : public KynTest {
 protected:
  // Sets a fake SIM. Only the country and network codes vary between cases; the carrier name is
  // always the same.
  static void sim(const char* country, const char* network) {
    platform::Carrier::setCarrierName("carrier");
    platform::Carrier::setMobileCountryCode(country);
    platform::Carrier::setMobileNetworkCode(network);
  }
  static std::shared_ptr<IpInfo> ip(int32_t apn, const std::string& address) {
    return std::make_shared<IpInfo>(apn, address, 0, "", 5);
  }
};

TEST_F(IpInfoMgrTest, CarrierCodes) {
  struct Case {
    const char* network;
    int32_t isp;
  };
  // Network codes 00, 02 and 07 give ISP 1; 01 and 06 give 2; 03 and 05 give 3. Any other code,
  // such as 20, gives 0.
  const Case cases[] = {{"00", 1}, {"02", 1}, {"07", 1}, {"01", 2}, {"06", 2}, {"03", 3}, {"05", 3}, {"20", 0}};
  for (const Case& c : cases) {
    sim("460", c.network);
    EXPECT_EQ(IpInfoMgr::getISP(), c.isp) << c.network;
  }
  platform::Carrier::resetForTesting();
  EXPECT_EQ(IpInfoMgr::getISP(), 0);  // "nomnc"
}

// On WiFi the APN is 4 whatever the SIM says. On cellular, and also with no network at all, it is
// the SIM's ISP, here 3 for code 03.
TEST_F(IpInfoMgrTest, ApnIsWifiWhateverTheSim) {
  sim("460", "03");
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  EXPECT_EQ(IpInfoMgr::getApn(), 4);
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
  EXPECT_EQ(IpInfoMgr::getApn(), 3);
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  EXPECT_EQ(IpInfoMgr::getApn(), 3);  // no network: the SIM's carrier
}

TEST_F(IpInfoMgrTest, BackupAddresses) {
  // The lists are put in the table before the manager is first asked for, because it takes its
  // copy of them when it is made.
  CacheTable::sharedInstance()->setBackupRptIpList(IpInfoList{ip(1, "1.1.1.1"), ip(2, "2.2.2.2"), ip(3, "3.3.3.3")});
  CacheTable::sharedInstance()->setBackupPicRptIpList(IpInfoList{ip(1, "5.5.5.5"), ip(3, "6.6.6.6")});
  CacheTable::sharedInstance()->setInstalledIpList(
      IpInfoList{ip(1, "7.7.7.7"), ip(2, "8.8.8.8"), ip(3, "9.9.9.9"), ip(3, "9.9.9.10")});
  auto book = IpInfoMgr::sharedInstance();

  // Network code 03 gives ISP 3, so each pick looks for apn-3 entries.
  sim("460", "03");
  EXPECT_EQ(book->backupRptIp()->ip(), "3.3.3.3");
  EXPECT_EQ(book->installedIp()->ip(), "9.9.9.10");  // the last match wins
  // The only match excluded: the China Unicom entry.
  EXPECT_EQ(book->getBackUpIp(1, std::string("3.3.3.3"))->ip(), "2.2.2.2");
  sim("460", "01");
  // The match excluded and the Unicom entry is that match: its successor.
  EXPECT_EQ(book->getInstalledIp(std::string("8.8.8.8"))->ip(), "9.9.9.9");
  platform::Carrier::resetForTesting();  // no SIM
  // Without a SIM the ISP is 0. No entry matches it, so the report list falls back to its apn-2
  // entry.
  EXPECT_EQ(book->backupRptIp()->ip(), "2.2.2.2");
  // No Unicom entry and no match: the first entry.
  EXPECT_EQ(book->backupPicRptIp()->ip(), "5.5.5.5");
  // Type 3 with no exclusion answers no address at all.
  EXPECT_EQ(book->getBackUpIp(3, std::nullopt), nullptr);

  // The lists are a snapshot of the address book's creation.
  CacheTable::sharedInstance()->setBackupRptIpList(IpInfoList{});
  // The manager still answers from its own copy, so clearing the table's list has no effect on it.
  EXPECT_EQ(book->backupRptIp()->ip(), "2.2.2.2");
  IpInfoMgr::resetForTesting();
  // A new manager reads the emptied list and finds nothing.
  EXPECT_EQ(IpInfoMgr::sharedInstance()->backupRptIp(), nullptr);
}

TEST_F(IpInfoMgrTest, UpdatesWriteTheCacheTable) {
  auto book = IpInfoMgr::sharedInstance();
  // Updates go straight to the CacheTable, and passing nullopt clears the stored list.
  book->updateOptimumIpList(IpInfoList{ip(1, "1.2.3.4")});
  EXPECT_EQ(CacheTable::sharedInstance()->getOptimumIpList()->size(), 1u);
  book->updateOptimumIpList(std::nullopt);
  EXPECT_EQ(CacheTable::sharedInstance()->getOptimumIpList(), std::nullopt);
  book->updatePortList({8000, 9000});
  EXPECT_EQ(book->portList(), (std::vector<int32_t>{8000, 9000}));
  book->updatePortList({});
  // An empty port list brings back the default ports 80, 443, 8080 and 14000.
  EXPECT_EQ(book->portList(), (std::vector<int32_t>{80, 443, 8080, 14000}));
  book->updateTestIpOption(false, std::string("1.1.1.1"));
  // With the option off, the address given is not stored.
  EXPECT_EQ(CacheTable::sharedInstance()->getTestIp(), std::nullopt);
  EXPECT_EQ(book->getCDN()->cookie(), 6);
  EXPECT_EQ(book->getCDN()->port(), 80);
}

TEST_F(IpInfoMgrTest, DnsReportOfAFailedResolution) {
  // One sample is set, which lets the count below reach 2 after two reports.
  DataStore::sharedInstance()->commonParm()->setAccReportSamples(1);
  DataStore::setCurrentUinProvider([] { return uint64_t{10001}; });
  IpInfoMgr::sharedInstance()->reportDnsLog(std::nullopt, 35);
  // Both reports are counted. Only the failed one, with no address and a time cost of 35, is
  // logged as an error, with ret -606, the uin from the provider, and apn 4 and isp 0 in its
  // detail.
  IpInfoMgr::sharedInstance()->reportDnsLog(std::string("1.2.3.4"), 12);
  EXPECT_EQ(KynReportMgr::instance()->currentCount(), 2u);
  std::string log = loggedText();
  EXPECT_NE(log.find("|report error Data cmd:kyn.internal.dnsresolve, uin:10001, ret:-606, tmcost:35, svrIp:(null), "
                     "detail:apn:4 isp:0\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("ret:0"), std::string::npos);
}

// isEqual compares only apn and address: a and b differ in port, name and last field and are still
// equal. covertToApn answers 0 for a name it does not know, including the empty one.
TEST(IpInfoTest, EqualityAndNames) {
  IpInfo a(1, "1.1.1.1", 80, "x", 1), b(1, "1.1.1.1", 443, "y", 5), c(2, "1.1.1.1", 80, "x", 1);
  EXPECT_TRUE(a.isEqual(b));
  EXPECT_FALSE(a.isEqual(c));
  EXPECT_EQ(a.description(), "ip:1.1.1.1 port:80 apn:1");
  EXPECT_EQ(IpInfo::covertToApn("cmcc"), 1);
  EXPECT_EQ(IpInfo::covertToApn("apn_wifi"), 4);
  EXPECT_EQ(IpInfo::covertToApn(""), 0);
}

}  // namespace

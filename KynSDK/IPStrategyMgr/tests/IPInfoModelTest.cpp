// One candidate address: its domain, networks, texts and its archived form.

#include <gtest/gtest.h>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace {

using IPInfoModelTest = KynTest;

TEST_F(IPInfoModelTest, DomainFollowsTheKindOfAddress) {
  struct Case {
    std::string ip;
    int32_t type;
    std::string domain;
  };
  for (const auto& c : {Case{"1.2.3.4", IPInfoModel::kTypeDNS, IPInfoModel::serviceDomain()},
                        Case{"1.2.3.4", IPInfoModel::kTypeCDN, IPInfoModel::cdnDomain()},
                        Case{"host.example", IPInfoModel::kTypeBackup, "host.example"},
                        Case{"1.2.3", IPInfoModel::kTypeOptimum, "1.2.3"}}) {
    IPInfoModel m(c.ip, 80, IPInfoModel::kProtocolHTTP, c.type);
    EXPECT_EQ(m.domain(), c.domain) << c.ip;
    EXPECT_EQ(m.getDomain(), c.domain);
    EXPECT_EQ(m.version(), 1);
    EXPECT_EQ(m.apnUse(), -1);
    EXPECT_EQ(m.apnBitmap(), 0);
    EXPECT_EQ(m.status(), IPInfoModel::kStatusInit);
  }
  // getDomain rebuilds an empty domain from the current type, so one cleared record answers the
  // CDN domain as a CDN record and the service domain once it becomes a latest record.
  IPInfoModel empty("1.2.3.4", 80, 0, IPInfoModel::kTypeCDN);
  empty.setDomain("");
  EXPECT_EQ(empty.getDomain(), IPInfoModel::cdnDomain());
  empty.setType(IPInfoModel::kTypeLatest);
  EXPECT_EQ(empty.getDomain(), IPInfoModel::serviceDomain());
}

TEST_F(IPInfoModelTest, NetworksAreBitsOfTheApnCodes) {
  IPInfoModel m("1.2.3.4", 80, 0, 1);
  // Each code sets bit 1 << apn: 0, 2 and 4 give 1 | 4 | 16 = 21, while 5 and -1 add no bit, which
  // is why the checks below find them unsupported.
  m.setSupportAPNWith({0, 2, 4, 5, -1});
  EXPECT_EQ(m.apnBitmap(), 1 | 4 | 16);
  for (int32_t apn : {0, 2, 4}) EXPECT_TRUE(m.checkSupportAPN(apn)) << apn;
  for (int32_t apn : {1, 3, 5, -1, 31}) EXPECT_FALSE(m.checkSupportAPN(apn)) << apn;

  IPInfoModel from("5.6.7.8", 80, 0, 1);
  from.setApnUse(4);
  from.setApnInfo("aa:bb");
  IPInfoModel to("9.9.9.9", 443, 1, IPInfoModel::kTypeRedirect);
  // The target takes apnUse and apnInfo from the source, and its bitmap is set from the second
  // argument alone: 1 << 3 = 8.
  to.copyInfoWhenRedirect(from, 3);
  EXPECT_EQ(to.apnUse(), 4);
  EXPECT_EQ(to.apnInfo(), "aa:bb");
  EXPECT_EQ(to.apnBitmap(), 8);
  to.setStatus(2);
  to.reset();
  EXPECT_EQ(to.apnUse(), -1);
  EXPECT_EQ(to.status(), 0);
}

// The archive keeps address, port, protocol, type, bitmap and apnInfo and rebuilds the domain from
// the type, but apnUse and status come back as -1 and 0; copy() gives a separate object that keeps
// both.
TEST_F(IPInfoModelTest, ArchivedWithoutItsUseAndStatus) {
  auto m = IPInfoModel::create("1.2.3.4", 443, 1, IPInfoModel::kTypeLatest);
  m->setSupportAPN(4);
  m->setApnUse(4);
  m->setApnInfo("aa:bb");
  m->setStatus(IPInfoModel::kStatusSuccess);
  auto data = platform::KeyedArchiver::archivedData(std::static_pointer_cast<const platform::Coding>(m));
  ASSERT_FALSE(data.empty());
  auto back = platform::KeyedUnarchiver::unarchiveObjectOfClass<IPInfoModel>(data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ip(), "1.2.3.4");
  EXPECT_EQ(back->port(), 443);
  EXPECT_EQ(back->protocol(), 1);
  EXPECT_EQ(back->type(), IPInfoModel::kTypeLatest);
  EXPECT_EQ(back->apnBitmap(), 16);
  EXPECT_EQ(back->apnInfo(), "aa:bb");
  EXPECT_EQ(back->domain(), IPInfoModel::serviceDomain());
  EXPECT_EQ(back->apnUse(), -1);
  EXPECT_EQ(back->status(), 0);

  auto copy = m->copy();
  EXPECT_NE(copy.get(), m.get());
  EXPECT_EQ(copy->apnUse(), 4);
  EXPECT_EQ(copy->status(), IPInfoModel::kStatusSuccess);
}

// Each text table answers nullptr just past its last value; type 999 reads "DEV" while 7 has no
// text.
TEST_F(IPInfoModelTest, TextsOfTheEnumerationsAndTheDetailLine) {
  EXPECT_STREQ(IPInfoModel::descProtocol(0), "TCP");
  EXPECT_STREQ(IPInfoModel::descProtocol(1), "HTTP");
  EXPECT_EQ(IPInfoModel::descProtocol(2), nullptr);
  EXPECT_STREQ(IPInfoModel::descIPStatus(1), "连接中");
  EXPECT_STREQ(IPInfoModel::descIPStatus(3), "失败");
  EXPECT_EQ(IPInfoModel::descIPStatus(4), nullptr);
  EXPECT_STREQ(IPInfoModel::descIPType(999), "DEV");
  EXPECT_STREQ(IPInfoModel::descIPType(6), "CDN");
  EXPECT_EQ(IPInfoModel::descIPType(7), nullptr);

  IPInfoModel m("1.2.3.4", 80, 0, IPInfoModel::kTypeBackup);
  m.setApnUse(2);
  const std::string line = m.detail();
  // detail() pads each field into a fixed-width column, so the spaces in these expected pieces are
  // part of the format.
  EXPECT_NE(line.find("> [ip]:1.2.3.4            [port]:80    [protocol]:TCP [type]:Backup   [domain]:"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("[status]:初始\t [apnUse]:unicom\n"), std::string::npos) << line;
  EXPECT_NE(m.description().find(", ip : 1.2.3.4, port : 80, "), std::string::npos);
  // description() lists the address fields but leaves the bitmap out.
  EXPECT_EQ(m.description().find("apnBitmap"), std::string::npos);
}

}  // namespace

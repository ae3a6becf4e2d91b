/*
 * Tests the reconnect counting of RequestTimeoutMgr and the open-session codes and reports of
 * KynLogHelper, driving time with a manual clock and checking results through accessors and the
 * logged report text.
 */
#include <gtest/gtest.h>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Logger/KynLogHelper.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "KynSDK/Logger/RequestTimeoutMgr.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"

namespace {

class ConnectionStatisticsTest : public KynTest {
 protected:
  void SetUp() override { DataStore::sharedInstance()->commonParm()->setAccReportCount(1000); }
  // Counts occurrences of needle, overlapping ones included, since each search resumes one
  // character past the last match.
  static size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }
};

TEST_F(ConnectionStatisticsTest, TheFifthTimeOutMarksAReconnect) {
  platform::ManualClockScope clock;
  auto counter = RequestTimeoutMgr::instance();
  for (int n = 1; n <= 4; ++n) {
    counter->setTimeoutCnt(n);
    // One second between time-outs puts the fifth 4 seconds after the first, hence costTimes 4.0.
    clock->advanceSeconds(1);
  }
  EXPECT_FALSE(counter->toReconnect());
  counter->setTimeoutCnt(5);
  EXPECT_TRUE(counter->toReconnect());
  EXPECT_DOUBLE_EQ(counter->costTimes(), 4.0);
  EXPECT_NE(counter->trace().find("连续5个包超时，第一个和最后一个时间差：4.0000s|"), std::string::npos);
  clock->advanceSeconds(3);
  counter->setTimeoutCnt(6);  // ignored until the reconnect's result
  EXPECT_DOUBLE_EQ(counter->costTimes(), 4.0);

  // Failure reports -11 and clears the cost; the report line carries the 4.0 seconds as tmcost
  // 4000.
  counter->reconnectResult(false, "reconnect failed");
  EXPECT_FALSE(counter->toReconnect());
  EXPECT_EQ(counter->costTimes(), 0);
  std::string log = loggedText();
  EXPECT_NE(log.find("|report error Data cmd:kyn.internal.timeoutreconnect, uin:0, ret:-11, tmcost:4000, "),
            std::string::npos)
      << log;
}

TEST_F(ConnectionStatisticsTest, RepliesAfterASuccessfulReconnect) {
  platform::ManualClockScope clock;
  auto counter = RequestTimeoutMgr::instance();
  for (int n = 1; n <= 5; ++n) counter->setTimeoutCnt(n);
  counter->reconnectResult(true, "ok");
  EXPECT_EQ(counter->monitorRequest(), 3);
  for (int i = 0; i < 3; ++i) counter->recvRequestData(100.0 + i);
  EXPECT_EQ(counter->monitorRequest(), 0);
  EXPECT_NE(loggedText().find("ret:-10,"), std::string::npos);

  // One reply, then a new run of time-outs.
  for (int n = 1; n <= 5; ++n) counter->setTimeoutCnt(n);
  counter->reconnectResult(true, "ok");
  // One reply leaves monitorRequest at 2, so the next first time-out reports -13, with 3 - 2 = 1
  // reply in the trace.
  counter->recvRequestData(200.0);
  counter->setTimeoutCnt(1);
  std::string log = loggedText();
  EXPECT_NE(log.find("ret:-13,"), std::string::npos);
  EXPECT_NE(log.find("之前成功了1个包|"), std::string::npos);

  // No reply at all before a new run.
  for (int n = 1; n <= 5; ++n) counter->setTimeoutCnt(n);
  counter->reconnectResult(true, "ok");
  // With no reply monitorRequest is still 3, which selects -12.
  counter->setTimeoutCnt(1);
  EXPECT_NE(loggedText().find("ret:-12,"), std::string::npos);
}

TEST_F(ConnectionStatisticsTest, AThresholdOfOneNeverMarksAReconnect) {
  DataStore::sharedInstance()->commonParm()->setTimeoutRetryThreshold(1);
  auto counter = RequestTimeoutMgr::instance();
  // Count 1 takes its own branch and never reaches the threshold test.
  counter->setTimeoutCnt(1);
  EXPECT_FALSE(counter->toReconnect());
  counter->setTimeoutCnt(2);
  EXPECT_TRUE(counter->toReconnect());  // the threshold test applies from a count of 2 on
}

TEST_F(ConnectionStatisticsTest, OpenSessionCodes) {
  auto helper = KynLogHelper::instance();
  struct Case {
    int32_t source;
    bool background;
    int32_t success;
  };
  // Each case is a source and a background flag with the success code expected; the failure code
  // is expected to be its negation.
  const Case cases[] = {{3, false, 70}, {4, true, 82}, {0, false, 76}, {1, false, 71}, {6, true, 84}, {9, false, 79}};
  for (const Case& c : cases) {
    DataStore::sharedInstance()->setIsAppBackground(c.background);
    helper->tryAddr("1.2.3.4", 80, 0, c.source);
    EXPECT_EQ(helper->getSuccessCode(), c.success);
    EXPECT_EQ(helper->getFailCode(), -c.success);
  }
  // Port 8080 with a third argument of 1 is expected to give portCode 2 and protocolCode 1.
  helper->tryAddr("1.2.3.4", 8080, 1, 1);
  EXPECT_EQ(helper->portCode(), 2);
  EXPECT_EQ(helper->protocolCode(), 1);
}

TEST_F(ConnectionStatisticsTest, OpeningReports) {
  platform::ManualClockScope clock;
  auto helper = KynLogHelper::instance();
  helper->openSessionSuccess("ignored");  // no opening begun
  EXPECT_EQ(helper->lastOkIpInfo(), nullptr);

  helper->beginOpenSession();
  helper->tryAddr("10.0.0.1", 443, 0, 3);
  clock->advanceSeconds(0.25);
  helper->openSessionSuccess("trace");
  ASSERT_TRUE(helper->lastOkIpInfo());
  EXPECT_EQ(helper->lastOkIpInfo()->addr(), "10.0.0.1");
  // A success is expected to reset startTime to 0.
  EXPECT_EQ(helper->startTime(), 0);

  // The second opening fails with no network; its failure trace names the last good address from
  // the first opening.
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  helper->beginOpenSession();
  helper->tryAddr("10.0.0.2", 80, 0, 4);
  helper->openSessionFail("t");
  std::string log = loggedText();
  // The 0.25 seconds advanced between trying and success appear as timecost 250.
  EXPECT_NE(log.find("|OpenSession result:70 timecost:250\n"), std::string::npos) << log;
  EXPECT_NE(log.find("|OpenSession fail, code:-72 trace:lastOkIp:ip:10.0.0.1, port:443, protocol:0, source:3, apn:0 "
                     "time:"),
            std::string::npos);
  EXPECT_NE(log.find("连续失败次数:1\n"), std::string::npos);
  EXPECT_NE(log.find("|report error Data cmd:kyn.internal.opensession.nr, uin:0, ret:-633,"), std::string::npos);
}

}  // namespace

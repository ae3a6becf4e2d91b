/*
 * Checks the session statistics reporters (SessionLog, HeartbeatLog and SessionMgrLog) and the
 * trace text builder KSTraceString_ against a manual clock. SetUp captures every report sent
 * through SessionLog::setReporter and fixes the current uin. Each test drives a logger through
 * start, success, error and fail calls, advances the clock, and then checks the captured reports
 * by command, result code, cost in milliseconds, server address and detail text. Reachability
 * status and the app-background flag are set inside tests to pick which report variant is sent.
 */
#include <gtest/gtest.h>

#include <regex>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Protocol/HeartbeatLog.h"
#include "KynSDK/Protocol/KSTraceString_.h"
#include "KynSDK/Protocol/SessionLog.h"
#include "KynSDK/Protocol/SessionMgrLog.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"

namespace {

using Address = SessionMgrLog::Address;

class SessionStatisticsTest : public KynTest {
 protected:
  void SetUp() override {
    // Every report from any logger in a test lands in `reports`, in the order it was sent; the
    // fixed uin provider is what makes each report's uin 10001.
    SessionLog::setReporter([this](const SessionLog::Report& r) { reports.push_back(r); });
    DataStore::setCurrentUinProvider([] { return 10001; });
  }
  // Keeps the order of `reports`, so index 0 is the first report sent with that command.
  std::vector<SessionLog::Report> reportsOf(const std::string& command) const {
    std::vector<SessionLog::Report> out;
    for (const auto& r : reports)
      if (r.command == command) out.push_back(r);
    return out;
  }

  // The exact costs checked below (250, 1500, 30000) rely on time moving only through
  // clock->advanceSeconds.
  platform::ManualClockScope clock;
  std::vector<SessionLog::Report> reports;
  // Protocol 0 with the Latest type prints as "protocol:TCP type:Latest" in the detail strings
  // below; protocol 1 with the DNS type prints as "protocol:HTTP type:DNS".
  const Address tcpLatest{"10.0.0.1", 14000, 0, SessionLog::kTypeLatest};
  const Address httpDns{"10.0.0.2", 80, 1, SessionLog::kTypeDNS};
};

TEST_F(SessionStatisticsTest, AddressAndFailCodes) {
  // Pairs of address type and expected ip code; 999 and -1 stand for types outside the known set.
  const std::pair<int32_t, int32_t> types[] = {{3, 0}, {1, 1}, {4, 2},   {5, 3}, {6, 4},
                                               {2, 5}, {0, 6}, {999, 8}, {7, 9}, {-1, 9}};
  for (auto [type, code] : types) EXPECT_EQ(SessionLog::ipCodeOf(type), code) << type;
  EXPECT_EQ(SessionLog::getFailCode(104, SessionLog::kTypeLatest), -500);
  EXPECT_EQ(SessionLog::getFailCode(103, SessionLog::kTypeLatest), -501);
  EXPECT_EQ(SessionLog::getFailCode(106, SessionLog::kTypeDNS), -522);
  EXPECT_EQ(SessionLog::getFailCode(103, SessionLog::kTypeDEV), -581);
  EXPECT_EQ(SessionLog::getFailCode(106, 12345), -592);

  SessionMgrLog log;
  EXPECT_EQ(log.ipCode(), 6) << "no address reads as Unknow";
  log.setTheEndModel(Address{"1.2.3.4", 1, 0, SessionLog::kTypeDEV});
  // With the last address of type DEV and the app in the foreground the success code is 78, and
  // the fail code is its negative, -78.
  EXPECT_EQ(log.getSuccessCode(), 78);
  EXPECT_EQ(log.getFailCode(), -78);
  // Switching to background with a Latest address moves the success code to 80.
  DataStore::sharedInstance()->setIsAppBackground(true);
  log.setTheEndModel(tcpLatest);
  EXPECT_EQ(log.getSuccessCode(), 80);
  EXPECT_EQ(SessionMgrLog::ipModelDetail(httpDns), "ip:10.0.0.2 port:80 protocol:HTTP type:DNS");
  // Protocol 3 and type 77 have no name, so both print "(null)" instead of failing.
  EXPECT_EQ(SessionMgrLog::ipModelDetail(Address{"h", 1, 3, 77}), "ip:h port:1 protocol:(null) type:(null)");
}

TEST_F(SessionStatisticsTest, SessionConnectAndHandshakeReports) {
  SessionLog log;
  log.start();
  clock->advanceSeconds(0.25);
  log.connectOk(std::string("10.0.0.1"), 14000);
  clock->advanceSeconds(0.5);
  log.handshakeOk(std::string("10.0.0.1"), 14000);
  SessionLog failed;
  failed.start();
  clock->advanceSeconds(2);
  failed.connectError(std::string("10.0.0.9"), 80, 103, SessionLog::kTypeBackup);
  SessionLog late;
  late.handshakeTimeout(std::nullopt, 0);
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].command, "kyn.internal.connect");
  EXPECT_EQ(reports[0].ret, 0);
  // Costs are in milliseconds: 0.25 s between start and connectOk gives 250.
  EXPECT_EQ(reports[0].tmcost, 250);
  EXPECT_EQ(reports[0].uin, 10001);
  EXPECT_EQ(reports[0].serverip, "10.0.0.1");
  EXPECT_EQ(reports[0].port, 14000);
  EXPECT_EQ(reports[1].command, "kyn.internal.handshake");
  // The handshake cost counts from the connect (0.5 s gives 500), not from start.
  EXPECT_EQ(reports[1].tmcost, 500);
  EXPECT_EQ(reports[2].ret, -531);
  // Two seconds from start to connectError gives 2000, and error 103 on a Backup address maps to
  // ret -531.
  EXPECT_EQ(reports[2].tmcost, 2000);
  EXPECT_EQ(reports[3].ret, -601);
  // `late` was never started, so its cost is measured from the current moment and comes out as 0.
  EXPECT_EQ(reports[3].tmcost, 0) << "unset times count from now";
}

TEST_F(SessionStatisticsTest, HeartbeatReplyTimeAndTimeout) {
  HeartbeatLog log;
  log.start();
  clock->advanceSeconds(1.5);
  log.success();
  log.start();
  clock->advanceSeconds(60);
  log.timeout();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].command, "kyn.internal.heartbeat");
  EXPECT_EQ(reports[0].ret, 0);
  // A heartbeat report carries no server address, and 1.5 s from start to success gives 1500.
  EXPECT_EQ(reports[0].tmcost, 1500);
  EXPECT_FALSE(reports[0].serverip);
  EXPECT_EQ(reports[1].ret, -601);
  // The second start resets the start time, so the timeout costs 60 s, which is 60000, not 61500.
  EXPECT_EQ(reports[1].tmcost, 60000);
}

TEST_F(SessionStatisticsTest, SuccessAfterTwoFailuresReportsOnceWithTheStory) {
  SessionMgrLog log;
  log.sessionRun();
  log.setTheEndModel(tcpLatest);
  log.openSessionError(tcpLatest, false, 1, std::string("连接超时"));
  log.setTheEndModel(httpDns);
  log.openSessionError(httpDns, false, 11, std::string("握手超时"));
  clock->advanceSeconds(3);
  log.openSessionSuccess(httpDns, false);
  // The repeated success for the same attempt adds no second opensession report.
  log.openSessionSuccess(httpDns, false);
  auto open = reportsOf("kyn.internal.opensession");
  ASSERT_EQ(open.size(), 1u);
  // Two failures and then a success give one report. Its cost of 3000 counts from sessionRun, and
  // its detail lists each attempt with its message, followed by the success.
  EXPECT_EQ(open[0].ret, 72);
  EXPECT_EQ(open[0].tmcost, 3000);
  EXPECT_EQ(open[0].serverip, "10.0.0.2");
  EXPECT_EQ(open[0].detail,
            "\n[ip:10.0.0.1 port:14000 protocol:TCP type:Latest](r:0) Fail(ret:1 msg:连接超时)|"
            "\n[ip:10.0.0.2 port:80 protocol:HTTP type:DNS](r:0) Fail(ret:11 msg:握手超时)|"
            "[ip:10.0.0.2 port:80 protocol:HTTP type:DNS](r:0) Succ|");
  // A success clears the last result and the consecutive failure count.
  EXPECT_EQ(log.lastResult(), 0);
  EXPECT_EQ(log.failCnt(), 0);
  // The first opening's time goes with it, once in the life of the object.
  auto time = reportsOf("kyn.internal.opensession.time");
  ASSERT_EQ(time.size(), 1u);
  EXPECT_EQ(time[0].ret, 72);
  EXPECT_EQ(time[0].tmcost, 3000);
  EXPECT_EQ(time[0].detail, "");
  log.sessionRun();
  log.openSessionSuccess(tcpLatest, false);
  // A later run's success adds another opensession report but no second time report.
  EXPECT_EQ(reportsOf("kyn.internal.opensession").size(), 2u);
  EXPECT_EQ(reportsOf("kyn.internal.opensession.time").size(), 1u);
  clock->advanceSeconds(60);
  EXPECT_EQ(reportsOf("kyn.internal.opensession.time").size(), 1u) << "the timer reports nothing afterwards";
}

TEST_F(SessionStatisticsTest, FailedAttemptsReportByReachabilityAndLastResult) {
  SessionMgrLog log;
  log.sessionRun();
  log.setTheEndModel(tcpLatest);
  log.openSessionError(tcpLatest, false, 1, std::nullopt);
  log.openSessionFail();
  // failCnt still counts this repeated call, as the total of 5 checked below shows.
  log.openSessionFail();  // the same attempt: reported already
  auto open = reportsOf("kyn.internal.opensession");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].ret, -70);
  EXPECT_EQ(open[0].serverip, "10.0.0.1");

  // With no network, the failure is reported under the ".nr" command with -633 and the address's
  // port.
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  log.sessionRun();
  log.setTheEndModel(httpDns);
  log.openSessionError(httpDns, false, 1, std::nullopt);
  log.openSessionFail();
  auto nr = reportsOf("kyn.internal.opensession.nr");
  ASSERT_EQ(nr.size(), 1u);
  EXPECT_EQ(nr[0].ret, -633);
  EXPECT_EQ(nr[0].port, 80);

  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
  // In the background, on mobile data with last result 2, the failure goes to ".noroute" with
  // -634.
  DataStore::sharedInstance()->setIsAppBackground(true);
  log.sessionRun();
  log.openSessionError(httpDns, false, 2, std::nullopt);
  log.openSessionFail();
  auto noroute = reportsOf("kyn.internal.opensession.noroute");
  ASSERT_EQ(noroute.size(), 1u);
  EXPECT_EQ(noroute[0].ret, -634);
  log.sessionRun();
  log.setTheEndModel(tcpLatest);
  log.openSessionError(tcpLatest, false, 1, std::nullopt);  // lastResult lasts across attempts
  log.openSessionFail();
  auto bg = reportsOf("kyn.internal.opensession.bg");
  ASSERT_EQ(bg.size(), 1u);
  // Result 1 on a Latest address while in the background reports ".bg" with -80.
  EXPECT_EQ(bg[0].ret, -80);
  // Five openSessionFail calls were made, counting the repeated one at the start, so the count is
  // 5.
  EXPECT_EQ(log.failCnt(), 5);
  const std::string diary = log.trace();
  // The trace keeps every attempt's consecutive failure count, from the first (1) to the latest
  // (5).
  EXPECT_NE(diary.find("连续失败次数:1"), std::string::npos) << diary;
  EXPECT_NE(diary.find(" 运营商:(null) 连续失败次数:5"), std::string::npos) << diary;
}

TEST_F(SessionStatisticsTest, RenewalReportsNothingAndTellsTheMonitor) {
  SessionMgrLog log;
  std::vector<bool> renewals;
  log.setRenewSessionResultHandler([&](bool ok) { renewals.push_back(ok); });
  log.sessionRun();
  log.openSessionSuccess(tcpLatest, true);
  // A renewal tells the handler its result and sends no opensession report.
  EXPECT_EQ(renewals, std::vector<bool>{true});
  EXPECT_TRUE(reportsOf("kyn.internal.opensession").empty());
}

TEST_F(SessionStatisticsTest, FirstOpeningTimerReportsItsTimeOnce) {
  // With the configured time cost set to 0, the timer below fires between 29.9 s and 30.1 s.
  DataStore::sharedInstance()->commonParm()->setOpenSessionTimeCost(0);
  int32_t state = 1;
  SessionMgrLog log;
  log.setManagerStateProvider([&] { return state; });
  log.sessionRun();
  clock->advanceSeconds(29.9);
  EXPECT_TRUE(reportsOf("kyn.internal.opensession.time").empty());
  clock->advanceSeconds(0.2);
  auto time = reportsOf("kyn.internal.opensession.time");
  ASSERT_EQ(time.size(), 1u);
  // While the manager state is 1 the time report carries -1 and the whole 30 s wait as 30000.
  EXPECT_EQ(time[0].ret, -1);
  EXPECT_EQ(time[0].tmcost, 30000);
  log.sessionRun();
  log.openSessionSuccess(tcpLatest, false);
  // The time report has already gone, so a later success adds none.
  EXPECT_EQ(reportsOf("kyn.internal.opensession.time").size(), 1u);

  SessionMgrLog available;
  DataStore::sharedInstance()->commonParm()->setOpenSessionTimeCost(5);
  // State 2 with a configured cost of 5 makes the timer report ret 0 after 5 s, at 5000.
  available.setManagerStateProvider([] { return 2; });
  available.sessionRun();
  clock->advanceSeconds(5);
  EXPECT_EQ(reportsOf("kyn.internal.opensession.time").back().ret, 0);
  EXPECT_EQ(reportsOf("kyn.internal.opensession.time").back().tmcost, 5000);
}

TEST_F(SessionStatisticsTest, FailureNotificationIsSampledEveryThirdFailure) {
  std::vector<int64_t> posted;
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      SessionMgrLog::kOpenSessionFailEvent, platform::Value(),
      [&](const platform::Notification& n) { posted.push_back(n.object.int64Value()); });
  SessionMgrLog log;
  uint32_t draw = 0;
  log.setRandomSource([&] { return draw; });
  // Six failures: the test expects exactly one post, carrying 3, coming from the sixth failure's
  // draw of 201. The third failure drew 200 and posted nothing.
  for (uint32_t value : {200u, 200u, 200u, 200u, 201u, 201u}) {
    draw = value;
    log.sessionRun();
    log.openSessionFail();
  }
  EXPECT_EQ(posted, std::vector<int64_t>{3}) << "count 6 drew 201";
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  // A draw of 0 at every failure still posts nothing while the network is unreachable.
  for (int i = 0; i < 3; ++i) {
    draw = 0;
    log.sessionRun();
    log.openSessionFail();
  }
  EXPECT_EQ(posted.size(), 1u) << "not posted without a network";
}

TEST_F(SessionStatisticsTest, TraceTextEntriesAndTimes) {
  KSTraceString_ trace;
  trace.traceStr("Cancel");
  trace.traceFormat("result:{}", 11);
  trace.traceFormatWithTime("changeState old:{} new:{}", "初始", "连接中");
  // Each entry ends with "|". The timed entry adds the reference-date time to four decimals, which
  // the manual clock keeps equal to the expected value.
  const std::string expected = fmt::format("Cancel|result:11|changeState old:初始 new:连接中(time:{:.4f})|",
                                           platform::Clock::timeIntervalSinceReferenceDate());
  EXPECT_EQ(trace.trace(), expected);
  // traceStr appends its text as is; braces are not read as a format.
  trace.traceStr("{not a format}");
  EXPECT_EQ(trace.trace(), expected + "{not a format}|");
  trace.reset();
  EXPECT_EQ(trace.trace(), "");
  // The visible time has two-digit day, hour, minute and second fields, plus milliseconds.
  EXPECT_TRUE(std::regex_match(KSTraceString_::visiableTimeString(), std::regex(R"(\d\d号\d\d:\d\d:\d\d\.\d\d\d)")));

  SessionMgrLog log;
  // 2000 failures keep the trace within kMaxDiaryLength while it still holds the latest count.
  for (int i = 0; i < 2000; ++i) log.openSessionFail();
  EXPECT_LE(log.trace().size(), SessionMgrLog::kMaxDiaryLength);
  EXPECT_NE(log.trace().find("连续失败次数:2000"), std::string::npos);
}

}  // namespace

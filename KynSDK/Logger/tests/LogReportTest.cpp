/*
 * Tests how the log reporter handles server log-control and log-upload orders. TestChannel stands
 * in for the request layer: it records every reply and frames packets as magic, one sequence byte
 * and body. Two local upload servers play the ordered target and the backup. Control orders set
 * the logger level and hold it until their period ends, checked with a manual clock. Upload orders
 * collect the written log, send it to the ordered server or fall back to the backup, and queue
 * while another upload runs or while a priority order waits for WiFi. The last two tests replace
 * the request thread mid-work and check that the timer and the upload carry on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Common/tests/RequestThreadHandOver.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/LogCtrlInfo.h"
#include "KynSDK/Configuration/LogUploadInfo.h"
#include "KynSDK/Logger/LogReport.h"
#include "KynSDK/Logger/LogRequestChannel.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "devserver/KynLogUploadServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/Gate.h"

namespace {

// Every packet TestChannel builds starts with these bytes; bodyOf strips them together with the
// one sequence byte.
const platform::Data kPacketMagic = platform::dataFromString("KYNLOG");

// The request layer as far as the log report uses it: packets are the magic, the sequence number
// and the body; a reply is the service code in two bytes.
class TestChannel : public LogRequestChannel {
 public:
  void sendLogControlResponse(int32_t time, int32_t status) override {
    std::lock_guard lock(mutex);
    controlReplies.emplace_back(time, status);
  }
  void sendLogUploadResponse(int32_t time) override {
    std::lock_guard lock(mutex);
    uploadReplies.push_back(time);
  }
  std::optional<platform::Data> buildLogReportPacket(int32_t seqNo, const platform::Data& body) override {
    platform::Data packet = kPacketMagic;
    // Only the low byte of seqNo is written, which is why bodyOf skips exactly one byte after the
    // magic.
    packet.push_back(static_cast<uint8_t>(seqNo));
    platform::append(packet, body);
    return packet;
  }
  std::optional<int32_t> unpackReplyServiceCode(const platform::Data& packet) override {
    if (packet.size() != 2) return std::nullopt;
    // The two reply bytes are read big-endian and cast to int16, so {0, 5} is code 5. Any reply
    // that is not exactly two bytes yields no code.
    return static_cast<int16_t>((packet[0] << 8) | packet[1]);
  }
  int32_t admissionCode() override { return admission; }
  // Pre-increment, so the first packet carries sequence 1.
  int32_t nextSeqNo() override { return ++seq; }

  // Guards both reply lists, which the report may append to from another thread.
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> controlReplies;
  std::vector<int32_t> uploadReplies;
  int32_t admission = 0;
  int32_t seq = 0;
};

// A reply of {0, 0} unpacks to service code 0 and serves as the accepting responder.
std::optional<platform::Data> accept(const platform::Data&) {
  return platform::Data{0, 0};
}

class LogReportTest : public KynTest {
 protected:
  void SetUp() override {
    channel = std::make_shared<TestChannel>();
    // WiFi is the default, so uploads start at once unless a test switches networks.
    LogReport::setRequestChannel(channel);
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  }
  void TearDown() override {
    KynTest::TearDown();
    ordered.stop();
    backup.stop();
  }
  // The backup report server of the address book, before the book is made.
  void useBackupServer() {
    ASSERT_TRUE(backup.start());
    backup.setResponder(accept);
    // The backup list holds a single loopback entry at the backup server's port.
    CacheTable::sharedInstance()->setBackupRptIpList(
        IpInfoList{std::make_shared<IpInfo>(0, "127.0.0.1", backup.port(), "", 5)});
  }
  LogUploadOrder order(int32_t time, int8_t priority = 0) {
    LogUploadOrder o;
    o.time = time;
    o.priority = priority;
    o.logLevel = 3;
    double now = platform::Clock::wallTime();
    // The window reaches an hour either side of now, so lines written during the test fall inside
    // it. The report address is the ordered server, so the order passes the address check.
    o.startTime = static_cast<int32_t>(now) - 3600;
    o.endTime = static_cast<int32_t>(now) + 3600;
    o.reportIp = "127.0.0.1";
    o.reportPort = static_cast<int16_t>(ordered.port());
    return o;
  }
  static void writeSomeLog() {
    KYN_LOG(2, "a line to upload");
    // Flushed so that the line is on disk before the upload collects the log.
    KynLogger::instance()->flush();
  }
  static bool uploadEnded() {
    return platform::RunLoop::main()->runUntil([] { return !LogReport::sharedInstance()->isUploading(); });
  }
  // No stored list counts as zero orders.
  static size_t stored() { return DataStore::sharedInstance()->logUploadList().value_or(LogUploadList{}).size(); }
  static std::string bodyOf(const KynLogUploadServer::Upload& upload) {
    return platform::stringFromData(upload.packet).substr(kPacketMagic.size() + 1);
  }

  std::shared_ptr<TestChannel> channel;
  KynLogUploadServer ordered{"ordered"};
  KynLogUploadServer backup{"backup"};
};

TEST_F(LogReportTest, AControlPushHoldsTheLevelUntilItsEnd) {
  platform::ManualClockScope clock;
  auto report = LogReport::sharedInstance();
  // One control push sets the logger to 2 and OrvoLog to 3, starts monitoring, and replies with
  // the current wall time and status 0. It also stores the setting in the cache table.
  report->handleLogCtrlSetting(LogControlOrder{0, 2, 0, 3600});
  EXPECT_EQ(KynLogger::instance()->logLevel(), 2);
  EXPECT_EQ(OrvoLog::logLevel(), 3);
  EXPECT_TRUE(report->isMonitoring());
  ASSERT_EQ(channel->controlReplies.size(), 1u);
  EXPECT_EQ(channel->controlReplies[0].first, static_cast<int32_t>(platform::Clock::wallTime()));
  EXPECT_EQ(channel->controlReplies[0].second, 0);
  auto stored = CacheTable::sharedInstance()->getLogCtrlInfo();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->logLevel(), 2);

  clock->advanceSeconds(15);  // three ticks
  EXPECT_EQ(KynLogger::instance()->logLevel(), 2);
  std::string log = loggedText();
  size_t lines = 0;
  for (size_t at = log.find("|setLogLevel:2\n"); at != std::string::npos; at = log.find("|setLogLevel:2\n", at + 1))
    ++lines;
  // Four lines: one from the push itself and one for each of the three ticks.
  EXPECT_EQ(lines, 4u);

  // Past the 3600-second period the level drops to 0 and monitoring stops.
  clock->advanceSeconds(3600);
  EXPECT_EQ(KynLogger::instance()->logLevel(), 0);
  EXPECT_FALSE(report->isMonitoring());

  // After a restart the logger is back at its start level, whatever was stored.
  LogReport::resetForTesting();
  KynLogger::resetForTesting();
  // After both resets the logger is at its start level, 3, even though a level was stored earlier.
  EXPECT_EQ(KynLogger::instance()->logLevel(), 3);
}

TEST_F(LogReportTest, AControlPushWithoutDurationExpiresAtOnce) {
  platform::ManualClockScope clock;
  auto report = LogReport::sharedInstance();
  // A zero-length period ends inside the call itself, so the level is already 0 when it returns.
  report->handleLogCtrlSetting(LogControlOrder{0, 3, 0, 0});
  EXPECT_EQ(KynLogger::instance()->logLevel(), 0);
  EXPECT_FALSE(report->isMonitoring());
  EXPECT_EQ(OrvoLog::logLevel(), 1);
}

TEST_F(LogReportTest, AnUploadOnWifiStartsAtOnce) {
  ASSERT_TRUE(ordered.start());
  ordered.setResponder(accept);
  writeSomeLog();
  LogReport::sharedInstance()->handleLogUploadReq(order(7));
  // The order is answered once, before the upload has finished.
  EXPECT_EQ(channel->uploadReplies.size(), 1u);
  ASSERT_TRUE(uploadEnded());
  auto uploads = ordered.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].contentType, "application/octet-stream");
  // The Host header carries the configured name, not the loopback address the order gave.
  EXPECT_EQ(uploads[0].host, "kyn.twynhome.example");
  EXPECT_NE(bodyOf(uploads[0]).find("|a line to upload\n"), std::string::npos);
  // A successful upload removes the order from the stored list.
  EXPECT_EQ(stored(), 0u);
  EXPECT_NE(loggedText().find("|Upload log success, remove from cache list.\n"), std::string::npos);
}

TEST_F(LogReportTest, AFailedUploadFallsBackToTheBackupServer) {
  ASSERT_TRUE(ordered.start());
  // A 503 from the ordered server sends the same log on to the backup.
  ordered.setFailureStatus(503);
  useBackupServer();
  writeSomeLog();
  LogReport::sharedInstance()->handleLogUploadReq(order(7));
  ASSERT_TRUE(uploadEnded());
  EXPECT_EQ(ordered.uploads().size(), 1u);
  ASSERT_EQ(backup.uploads().size(), 1u);
  EXPECT_NE(bodyOf(backup.uploads()[0]).find("|a line to upload\n"), std::string::npos);
  EXPECT_NE(loggedText().find("|Upload log success"), std::string::npos);
}

TEST_F(LogReportTest, ARefusedUploadIsDropped) {
  ASSERT_TRUE(ordered.start());
  // A nonzero service code in the reply counts as a refusal, and the failure is logged with code
  // -805.
  ordered.setResponder([](const platform::Data&) { return platform::Data{0, 5}; });
  writeSomeLog();
  LogReport::sharedInstance()->handleLogUploadReq(order(7));
  ASSERT_TRUE(uploadEnded());
  EXPECT_NE(loggedText().find("|Upload fail : -805\n"), std::string::npos);
}

TEST_F(LogReportTest, WithoutABackupServerTheUploadFailsAndTheUploaderIsFree) {
  ASSERT_TRUE(ordered.start());
  ordered.setFailureStatus(503);
  // An empty backup list leaves the failed upload with nowhere to go; it logs the missing server
  // and code -630.
  CacheTable::sharedInstance()->setBackupRptIpList(IpInfoList{});
  writeSomeLog();
  auto report = LogReport::sharedInstance();
  report->handleLogUploadReq(order(7));
  ASSERT_TRUE(uploadEnded());
  std::string log = loggedText();
  EXPECT_NE(log.find("|Backup log server = NULL.\n"), std::string::npos);
  EXPECT_NE(log.find("|Upload fail : -630\n"), std::string::npos);
  // The next order runs.
  ordered.setFailureStatus(std::nullopt);
  ordered.setResponder(accept);
  report->handleLogUploadReq(order(8));
  ASSERT_TRUE(uploadEnded());
  EXPECT_EQ(ordered.uploads().size(), 2u);
}

TEST_F(LogReportTest, AnEmptyPeriodSendsAnEmptyBodyToTheBackup) {
  ASSERT_TRUE(ordered.start());
  useBackupServer();
  auto o = order(7);
  // A window in the distant past holds no line written now. With a log length of 0 the ordered
  // server is never contacted, and the backup receives an empty body.
  o.startTime = 1000;
  o.endTime = 2000;
  LogReport::sharedInstance()->handleLogUploadReq(o);
  ASSERT_TRUE(uploadEnded());
  EXPECT_TRUE(ordered.uploads().empty());
  ASSERT_EQ(backup.uploads().size(), 1u);
  EXPECT_EQ(bodyOf(backup.uploads()[0]), "");
  EXPECT_NE(loggedText().find("|upload log, but log Length is 0\n"), std::string::npos);
}

TEST_F(LogReportTest, OnCellularAnUploadOfPriorityWaitsForWifi) {
  ASSERT_TRUE(ordered.start());
  ordered.setResponder(accept);
  writeSomeLog();
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
  auto report = LogReport::sharedInstance();
  // A priority-1 order on cellular does not start. It stays stored both in the data store and in
  // the cache table.
  report->handleLogUploadReq(order(7, 1));
  EXPECT_FALSE(report->isUploading());
  EXPECT_EQ(stored(), 1u);
  EXPECT_EQ(CacheTable::sharedInstance()->getLogUploadList()->size(), 1u);  // survives a restart

  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  // The status is set to WiFi before the notification is posted, so the report sees WiFi when it
  // reacts and starts the stored order at once.
  platform::NotificationCenter::defaultCenter().postNotificationName(LogReport::kNetworkChangedNotification);
  EXPECT_TRUE(report->isUploading());
  ASSERT_TRUE(uploadEnded());
  EXPECT_EQ(ordered.uploads().size(), 1u);
  EXPECT_EQ(stored(), 0u);
}

TEST_F(LogReportTest, ASecondOrderWaitsAndFollowsASuccess) {
  ASSERT_TRUE(ordered.start());
  ordered.setResponder(accept);
  writeSomeLog();
  auto report = LogReport::sharedInstance();
  report->handleLogUploadReq(order(7));
  report->handleLogUploadReq(order(8));
  // The second order arrives while the first is uploading, so it is stored.
  EXPECT_EQ(stored(), 1u);
  ASSERT_TRUE(
      platform::RunLoop::main()->runUntil([&] { return ordered.uploads().size() == 2 && !report->isUploading(); }));
  EXPECT_EQ(stored(), 0u);
}

TEST_F(LogReportTest, ASecondOrderDoesNotFollowAFailure) {
  ASSERT_TRUE(ordered.start());
  ordered.setFailureStatus(503);
  // With no backup, the first order fails; the second is not started and stays stored.
  CacheTable::sharedInstance()->setBackupRptIpList(IpInfoList{});
  writeSomeLog();
  auto report = LogReport::sharedInstance();
  report->handleLogUploadReq(order(7));
  report->handleLogUploadReq(order(8));
  ASSERT_TRUE(uploadEnded());
  EXPECT_EQ(ordered.uploads().size(), 1u);
  EXPECT_EQ(stored(), 1u);
}

TEST_F(LogReportTest, OrdersForOtherServersAreAnsweredAndDropped) {
  auto report = LogReport::sharedInstance();
  struct Case {
    const char* ip;
    int16_t port;
  };
  // Each case misses the ordered server: a host name, another loopback address, port 0 and an
  // empty address.
  const Case cases[] = {{"logs.example.com", 80}, {"127.0.0.9", 80}, {"127.0.0.1", 0}, {"", 80}};
  for (const Case& c : cases) {
    auto o = order(7);
    o.reportIp = c.ip;
    o.reportPort = c.port;
    report->handleLogUploadReq(o);
    EXPECT_FALSE(report->isUploading()) << c.ip;
  }
  // Every order is still answered, none is stored, and the drop line is logged once per case.
  EXPECT_EQ(channel->uploadReplies.size(), 4u);
  EXPECT_EQ(stored(), 0u);
  std::string log = loggedText();
  size_t drops = 0;
  const std::string drop = "|无效上传log的IP或端口\n";
  for (size_t at = log.find(drop); at != std::string::npos; at = log.find(drop, at + 1)) ++drops;
  EXPECT_EQ(drops, 4u);
  // A missing order is only logged.
  report->handleLogUploadReq(std::nullopt);
  EXPECT_NE(loggedText().find("|request == NULL\n"), std::string::npos);
}

TEST_F(LogReportTest, AccountSdkLinesAreWrittenWhateverTheLevel) {
  auto report = LogReport::sharedInstance();
  // Account-SDK lines are written even at level 0. The source path is cut to its file name, with
  // the line number in parentheses.
  KynLogger::instance()->setLogLevel(0);
  report->log("/src/OrvoSDK/Login.mm", "login", 88, "step two");
  EXPECT_NE(loggedText().find("][T:mainThread]||Login.mm(88)|step two\n\n"), std::string::npos);
}

// The server pushes its level to the request thread, whose monitor timer ends it; the thread is
// replaced in between, and the level still ends with its period.
TEST_F(LogReportTest, APushedLevelEndsAfterItsPeriodAcrossARequestThreadHandOver) {
  platform::ManualClockScope clock;
  std::atomic<bool> pushed{false};
  // The push runs on the request thread, so the monitor timer belongs to that thread.
  Request::performOnRequestThread([&] {
    LogReport::sharedInstance()->handleLogCtrlSetting(LogControlOrder{0, 4, 0, 60});
    pushed = true;
  });
  ASSERT_TRUE(kyntest::pumpMainUntil([&] { return pushed.load(); }));
  EXPECT_EQ(KynLogger::instance()->logLevel(), 4);

  // After the hand-over the timer must keep running on the successor thread.
  ASSERT_TRUE(kyntest::handOverRequestThread());
  clock->advanceSeconds(30);
  EXPECT_EQ(KynLogger::instance()->logLevel(), 4);
  EXPECT_TRUE(LogReport::sharedInstance()->isMonitoring());
  // 30 plus 35 seconds is 65, past the 60-second period.
  clock->advanceSeconds(35);
  EXPECT_EQ(KynLogger::instance()->logLevel(), 0) << "the level outlived its period";
  EXPECT_FALSE(LogReport::sharedInstance()->isMonitoring());
}

TEST_F(LogReportTest, AnUploadUnderWayAtARequestThreadHandOverIsStartedAgainOnTheSuccessor) {
  ASSERT_TRUE(ordered.start());
  ordered.setResponder(accept);
  writeSomeLog();
  const auto given = Request::threadForRequest();
  // The gate holds the task on the request thread after the upload order has been handled.
  platform::testing::Gate stuck;
  // The log is collected while the request thread is inside this task, which then ends the thread.
  Request::performOnRequestThread([this, wait = stuck.waiter()] {
    LogReport::sharedInstance()->handleLogUploadReq(order(7));
    wait();
    throw std::runtime_error("request thread given up");
  });
  // Pending tasks greater than zero means the upload's own work is queued on the held thread
  // behind this task.
  ASSERT_TRUE(kyntest::pumpMainUntil([&] { return given->pendingTasks() > 0; }));
  stuck.open();
  // Once the successor has taken over, the upload has to be started again there for the next wait
  // to end.
  ASSERT_TRUE(kyntest::successorHasTakenOver(given));
  EXPECT_TRUE(kyntest::pumpMainUntil([] { return !LogReport::sharedInstance()->isUploading(); }))
      << "the upload was left on the given-up loop";
  auto uploads = ordered.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_NE(bodyOf(uploads[0]).find("|a line to upload\n"), std::string::npos);
}

}  // namespace

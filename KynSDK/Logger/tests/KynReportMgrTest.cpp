/*
 * Tests the batching report manager and its twin against a local stat server. SetUp starts the
 * server and points the manager's base URL at it. It sets sampling to keep every record and a
 * batch size of three, and installs app info whose id, release version and xua come back as form
 * fields. Records go in through event(). A batch is posted once it is full or once the interval
 * has passed. postEnded() spins the main run loop until the post in flight ends, and only then are
 * the server's captured posts checked. The static form builder is checked against the same field
 * layout.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "KynSDK/Logger/KynStatisticsReportManager.h"
#include "devserver/KynStatServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/TestSupport.h"

namespace {

class KynReportMgrTest : public KynTest {
 protected:
  // The server must be started before its base URL is read. A sample setting of 1 keeps every
  // record, so the batch count of 3 alone decides when a post falls due.
  void SetUp() override {
    ASSERT_TRUE(server.start());
    KynReportMgr::setReportBaseURL(server.baseURL());
    auto p = DataStore::sharedInstance()->commonParm();
    p->setAccReportSamples(1);
    p->setAccReportCount(3);
    DataStore::sharedInstance()->setAppInfo(std::make_shared<AppInfo>(1000005, "Twynhome", "1.0", "V1_IPH", "r7"));
  }
  void TearDown() override {
    KynTest::TearDown();
    server.stop();
  }
  static void event(const std::string& command, int32_t ret, const std::string& detail = "") {
    KynReportMgr::instance()->reportData(command, ret, 10001, 12, 100, 200, "2.0", std::nullopt, "1.2.3.4", 8080,
                                         detail);
  }
  // Runs the main loop until the post in flight has ended.
  static bool postEnded() {
    return platform::RunLoop::main()->runUntil([] { return !KynReportMgr::instance()->isPosting(); });
  }

  KynStatServer server;
};

TEST_F(KynReportMgrTest, ABatchIsPostedAsACompressedForm) {
  // The detail holds '=' and '&' so that the form encoding is exercised.
  event("kyn.internal.connect", 0, "a=b&c");
  event("kyn.internal.handshake", -601);
  // Two records under a batch size of three stay pending and start no post.
  EXPECT_EQ(KynReportMgr::instance()->currentCount(), 2u);
  EXPECT_FALSE(KynReportMgr::instance()->isPosting());
  event("kyn.internal.heartbeat", 0);  // the third record makes the batch
  EXPECT_TRUE(postEnded());
  // The manager ending its post does not mean the server has finished recording it, so this waits
  // up to five seconds for the capture.
  ASSERT_TRUE(server.waitForPosts(1, std::chrono::seconds(5)));
  auto post = server.posts().at(0);
  EXPECT_EQ(post.contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(post.contentEncoding, "gzip");
  EXPECT_EQ(post.count(), 3);
  EXPECT_EQ(post.fields["appid"], "1000005");
  EXPECT_EQ(post.fields["releaseversion"], "r7");
  EXPECT_EQ(post.fields["xua"], "V1_IPH");
  EXPECT_EQ(post.fields["key"], KynReportMgr::kFieldKeys);
  // field(r, f) reads the form key "r_f" with records numbered from 1, so (1, 14) is key 1_14, the
  // detail of the first record.
  EXPECT_EQ(post.field(1, 1), "kyn.internal.connect");
  EXPECT_EQ(post.field(1, 5), "10001");
  EXPECT_EQ(post.field(1, 6), "12");
  // Field 9 carries the sample setting, which SetUp made 1.
  EXPECT_EQ(post.field(1, 9), "1");
  EXPECT_EQ(post.field(1, 10), "2.0");
  EXPECT_EQ(post.field(1, 11), "");
  EXPECT_EQ(post.field(1, 12), "1.2.3.4");
  EXPECT_EQ(post.field(1, 13), "8080");
  EXPECT_EQ(post.field(1, 14), "a=b&c");
  // In the raw form the detail is percent-encoded, so its '=' and '&' travel as %3D and %26 and
  // cannot split the record into extra fields.
  EXPECT_NE(post.form.find("&1_14=a%3Db%26c&"), std::string::npos) << post.form;
  EXPECT_EQ(post.field(2, 3), "-601");
  EXPECT_EQ(KynReportMgr::instance()->currentCount(), 0u);
  // A nonzero ret is also written to the log as an error line; here the detail is empty, so the
  // line ends right after "detail:".
  EXPECT_NE(loggedText().find("|report error Data cmd:kyn.internal.handshake, uin:10001, ret:-601, tmcost:12, "
                              "svrIp:1.2.3.4, detail:\n"),
            std::string::npos);
}

// Python's zlib.decompress with default settings accepts only zlib-wrapped data, so a clean exit
// proves the body's format whatever the Content-Encoding header says.
TEST_F(KynReportMgrTest, TheBodyIsAZlibStreamPythonReads) {
  for (int i = 0; i < 3; ++i) event("kyn.internal.connect", i, "detail " + std::to_string(i));
  ASSERT_TRUE(postEnded());
  ASSERT_TRUE(server.waitForPosts(1, std::chrono::seconds(5)));
  auto post = server.posts().at(0);
  std::string path = (platform::testing::tempDir() / "body.bin").string();
  {
    // The inner scope closes the stream, so the bytes are flushed to disk before python opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(post.body.data()), static_cast<std::streamsize>(post.body.size()));
  }
  std::string command =
      "python3 -c \"import sys, zlib; sys.stdout.write(zlib.decompress(open(sys.argv[1], "
      "'rb').read()).decode('utf-8'))\" '" +
      path + "'";
  // popen runs the command through the shell; the path is single-quoted so a temp directory with
  // spaces stays one argument.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  // A zero status means python exited normally, so both decompression and UTF-8 decoding
  // succeeded.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(text, post.form);
  // rfind with start 0 is a prefix test: the form must begin with the app fields in exactly this
  // order.
  EXPECT_EQ(text.rfind("appid=1000005&releaseversion=r7&xua=V1_IPH&device=", 0), 0u);
  // The form ends with the record count, here 3.
  EXPECT_EQ(text.substr(text.size() - 8), "&count=3");
}

TEST_F(KynReportMgrTest, AFailedBatchRidesOnceMoreWithTheNext) {
  server.setRefusing(true);
  event("first.a", 0);
  event("first.b", 0);
  event("first.c", 0);
  ASSERT_TRUE(postEnded());
  // The refused batch is kept as history of three records.
  EXPECT_EQ(KynReportMgr::instance()->historyCount(), 3u);

  event("second.a", 0);
  event("second.b", 0);
  event("second.c", 0);  // fails again: the first batch is gone after this
  ASSERT_TRUE(postEnded());
  // Still 3, not 6: the second failed batch replaced the first instead of adding to it.
  EXPECT_EQ(KynReportMgr::instance()->historyCount(), 3u);

  server.setRefusing(false);
  event("third.a", 0);
  event("third.b", 0);
  event("third.c", 0);
  ASSERT_TRUE(postEnded());
  ASSERT_TRUE(server.waitForPosts(1, std::chrono::seconds(5)));
  auto post = server.posts().at(0);
  // Six records are the three from the second batch plus the three new ones. History goes first,
  // so second.a is record 1 and third.a is record 4.
  ASSERT_EQ(post.count(), 6);
  EXPECT_EQ(post.field(1, 1), "second.a");
  EXPECT_EQ(post.field(4, 1), "third.a");
  EXPECT_EQ(post.form.find("first."), std::string::npos);
  EXPECT_EQ(KynReportMgr::instance()->historyCount(), 0u);
}

TEST_F(KynReportMgrTest, APostFallsDueAfterTheInterval) {
  // The manual clock drives the interval; a batch size of 50 keeps the count from triggering. At
  // 599 seconds nothing is due; at 600 the arriving record is added and the whole batch is posted.
  platform::ManualClockScope clock;
  DataStore::sharedInstance()->commonParm()->setAccReportCount(50);
  auto manager = KynReportMgr::instance();
  event("a", 0);
  clock->advanceSeconds(599);
  event("b", 0);
  EXPECT_EQ(manager->currentCount(), 2u);
  clock->advanceSeconds(1);
  event("c", 0);
  EXPECT_EQ(manager->currentCount(), 0u);
  EXPECT_TRUE(manager->isPosting());
}

TEST_F(KynReportMgrTest, SamplingAndLoginRecords) {
  auto manager = KynReportMgr::instance();
  DataStore::sharedInstance()->commonParm()->setAccReportCount(1000);
  // With one million as the sample setting, at most one of the 20 events is kept, and a batch size
  // of 1000 stops any post.
  DataStore::sharedInstance()->commonParm()->setAccReportSamples(1000000);
  for (int i = 0; i < 20; ++i) event("sampled.out", 0);
  EXPECT_LE(manager->currentCount(), 1u);
  size_t before = manager->currentCount();

  // A login record that is not of the "login" type adds nothing, but the next event is taken.
  platform::Value notLogin = platform::Value::emptyDictionary();
  notLogin.set("type", "logout");
  manager->reportOrvoLoginLog(notLogin);
  EXPECT_EQ(manager->currentCount(), before);
  event("taken", 0);
  EXPECT_EQ(manager->currentCount(), before + 1);

  platform::Value login = platform::Value::emptyDictionary();
  login.set("type", "login");
  login.set("rst1", 5);
  // A uin beyond 32 bits must come back whole in field 5.
  login.set("uin", int64_t{123456789012});
  login.set("used", 40);
  manager->reportOrvoLoginLog(login);
  platform::Value b2 = platform::Value::emptyDictionary();
  b2.set("ret", -3);
  b2.set("svrip", "9.9.9.9");
  manager->reportB2LoginLog(b2);
  EXPECT_EQ(manager->currentCount(), before + 3);

  // The batch size is set to exactly the number pending before reportLocalData sends them.
  DataStore::sharedInstance()->commonParm()->setAccReportCount(before + 3);
  manager->reportLocalData();
  ASSERT_TRUE(postEnded());
  ASSERT_TRUE(server.waitForPosts(1, std::chrono::seconds(5)));
  auto post = server.posts().at(0);
  // n = before + 2. Sampled records fill 1..before, "taken" is before+1, the qv login record is
  // before+2 and the b2 record is before+3.
  int n = static_cast<int>(before) + 2;
  EXPECT_EQ(post.field(n, 1), "kyn.internal.login.qv");
  EXPECT_EQ(post.field(n, 3), "-295");
  EXPECT_EQ(post.field(n, 5), "123456789012");
  EXPECT_EQ(post.field(n, 6), "40");
  // The login record carries 0 in field 9, not the sample setting.
  EXPECT_EQ(post.field(n, 9), "0");
  EXPECT_EQ(post.field(n + 1, 1), "kyn.internal.login.b2");
  EXPECT_EQ(post.field(n + 1, 3), "-3");
  EXPECT_EQ(post.field(n + 1, 12), "9.9.9.9");
}

// With nothing pending, neither manager posts. drain() runs any queued task, so a stray post would
// still reach the server before the check.
TEST_F(KynReportMgrTest, NothingWaitingPostsNothing) {
  KynReportMgr::instance()->reportLocalData();
  EXPECT_FALSE(KynReportMgr::instance()->isPosting());
  KynStatisticsReportManager::getInstance()->reportLocalData();
  EXPECT_FALSE(KynStatisticsReportManager::getInstance()->isPosting());
  platform::RunLoop::main()->drain();
  EXPECT_TRUE(server.posts().empty());
}

TEST_F(KynReportMgrTest, TheTwinSamplesByCount) {
  auto twin = KynStatisticsReportManager::getInstance();
  // Frequency 3 keeps every third call and cnt 2 is the batch size. Of calls 0..4 only call 2 is
  // kept. Call 5 is the next kept one, which fills the batch and posts it.
  KynStatisticsReportManager::setReportFrequency(3);
  KynStatisticsReportManager::setReportCnt(2);
  platform::Value common = platform::Value::emptyDictionary();
  common.set("appid", 7);
  common.set("buildversion", "42");
  twin->setCommonReportInfo(common);
  for (int i = 0; i < 5; ++i) twin->reportData("twin", i, 1, 0, 0, 0, "2.0", "", std::nullopt, 0, "");
  EXPECT_EQ(twin->pendingCount(), 1u);                                      // the third call
  twin->reportData("twin", 5, 1, 0, 0, 0, "2.0", "", std::nullopt, 0, "");  // the sixth: two kept, due
  ASSERT_TRUE(platform::RunLoop::main()->runUntil([&] { return !twin->isPosting(); }));
  ASSERT_TRUE(server.waitForPosts(1, std::chrono::seconds(5)));
  auto post = server.posts().at(0);
  EXPECT_EQ(post.fields["appid"], "7");
  EXPECT_EQ(post.fields["build"], "42");
  // An unset xua is sent as the literal text "(null)".
  EXPECT_EQ(post.fields["xua"], "(null)");
  EXPECT_EQ(post.field(1, 3), "2");
  EXPECT_EQ(post.field(2, 3), "5");
  // Field 9 carries the frequency, 3.
  EXPECT_EQ(post.field(2, 9), "3");
}

// formText is static. Unset strings become "(null)" and unset numbers become 0 (fields 6 to 8).
// The detail "x y" is encoded as x%20y, while the device value is sent as given without
// re-encoding. A touin of 2^32 is written whole.
TEST(KynReportFormTest, FormTextOfOneRecord) {
  KynStatisticsReportCommModel common;
  common.appid = 5;
  common.device = "model%3Dx";
  KynStatisticsReportModel r;
  r.commandid = "cmd";
  r.apn = "wifi";
  r.resultcode = -1;
  r.stime = 1700000000;
  r.touin = 4294967296;
  r.frequency = 20;
  r.sdkversion = "2.0";
  r.seq = "";
  r.port = 80;
  r.detail = "x y";
  EXPECT_EQ(KynReportMgr::formText(common, {r}),
            "appid=5&releaseversion=(null)&xua=(null)&device=model%3Dx&deviceinfo=(null)&build=(null)&key=" +
                std::string(KynReportMgr::kFieldKeys) +
                "&1_1=cmd&1_2=wifi&1_3=-1&1_4=1700000000&1_5=4294967296&1_6=0&1_7=0&1_8=0&1_9=20&1_10=2.0&1_11=&1_12=("
                "null)&1_13=80&1_14=x%20y&count=1");
}

}  // namespace

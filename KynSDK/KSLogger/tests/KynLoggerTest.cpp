/*
 * gtest checks of the logger through its public calls and the shared queue. They cover the line
 * form, the time zone of the stamp, item parts, the level filter, batching by count and by time
 * under a manual clock, thread names, the size cap, pruning, reading back by period, routing of
 * platform and Brio lines, flush and the folder listing, plus the path helpers. Tests that need a
 * quiet file use quietLogger. written waits for the queue but does not flush.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <string>
#include <thread>

#include "Brio/BrioLogger.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/KSLogger/KSLogItem.h"
#include "KynSDK/KSLogger/KSPureLogItem.h"
#include "KynSDK/KSLogger/KynLogPath.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Thread.h"

namespace {

// Counts occurrences that do not overlap.
size_t count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// An unreadable or missing file reads as empty.
std::string fileText(const std::string& path) {
  auto bytes = platform::FileManager::contentsAtPath(path);
  return bytes ? platform::stringFromData(*bytes) : std::string();
}

class KynLoggerTest : public KynTest {
 protected:
  // A logger whose start-up work is done and written, so a test sees only its own lines.
  static std::shared_ptr<KynLogger> quietLogger() {
    auto logger = KynLogger::instance();
    // Lets the queued start-up work, such as the pruning scan, finish first.
    KynLogger::sharedQueue()->waitUntilAllOperationsAreFinished();
    // Writes the lines start-up left pending, so emptying the file next removes them too.
    logger->flush();
    platform::FileManager::writeInPlace(logger->logFile(), {});
    return logger;
  }
  static std::string written(const std::shared_ptr<KynLogger>& logger) {
    // Does not flush, so only batches already handed over by size or by timer show up.
    KynLogger::sharedQueue()->waitUntilAllOperationsAreFinished();
    return fileText(logger->logFile());
  }
};

TEST_F(KynLoggerTest, LineFormInTheDayFile) {
  // Shanghai is eight hours ahead of UTC, so a clock at 02:11 UTC stamps 10:11 and the file is
  // named by the local date.
  ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
  platform::ManualClockScope clock(1777687872.345);  // 2026-05-02 02:11:12.345 UTC
  auto logger = KynLogger::instance();
  EXPECT_EQ(logger->logFile(), platform::Sandbox::documentsPath() + "/log/2026-05-02.log");
  logger->logMessage(3, "/a/b/Home.m", "load", 87, "loaded");
  logger->log(2, "Bare.m", "f", 5, "n={} t={}", 7, "文本");
  logger->logString("pure");
  std::string text = loggedText();
  // The source path is cut to its last component. A pure line has no "|" between the stamp and the
  // thread.
  EXPECT_NE(text.find("[2026-05-02 10:11:12.345]|[T:mainThread]|Home.m(87)|loaded\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[2026-05-02 10:11:12.345]|[T:mainThread]|Bare.m(5)|n=7 t=文本\n"), std::string::npos);
  EXPECT_NE(text.find("[2026-05-02 10:11:12.345][T:mainThread]|pure\n"), std::string::npos);
}

// The stamp's seconds text is kept per thread for the second it names: a zone set within that
// second must still show in the next line.
TEST_F(KynLoggerTest, StampFollowsAZoneChangeWithinTheSecond) {
  platform::ManualClockScope clock(1777687872.345);  // 2026-05-02 02:11:12.345 UTC
  // Taken before the zone changes, so only the two lines below are checked.
  auto logger = quietLogger();
  ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("UTC"));
  logger->log(2, "Z.m", "f", 1, "in utc");
  ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
  logger->log(2, "Z.m", "f", 2, "in shanghai");
  std::string text = loggedText();
  EXPECT_NE(text.find("[2026-05-02 02:11:12.345]|[T:mainThread]|Z.m(1)|in utc\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[2026-05-02 10:11:12.345]|[T:mainThread]|Z.m(2)|in shanghai\n"), std::string::npos) << text;
}

// An item's parts are views into its one line; a pure line keeps its own forms when it is stored
// as a plain item, as the logger's batches store it.
TEST_F(KynLoggerTest, ItemFormsAndParts) {
  ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("UTC"));
  platform::ManualClockScope clock(1777687872.5);  // 2026-05-02 02:11:12.500 UTC
  KSLogItem item(2, "/a/b/Home.m", 87, "n={} t={}", fmt::make_format_args(7, "文本"));
  EXPECT_EQ(item.output(), "[2026-05-02 02:11:12.500]|[T:mainThread]|Home.m(87)|n=7 t=文本\n");
  EXPECT_EQ(item.date(), "2026-05-02 02:11:12.500");
  EXPECT_EQ(item.thread(), "mainThread");
  EXPECT_EQ(item.file(), "Home.m");
  EXPECT_EQ(item.msg(), "n=7 t=文本");
  EXPECT_EQ(item.line(), 87);
  EXPECT_EQ(item.level(), 2);
  EXPECT_EQ(item.outputConsole(), "[T:mainThread]Home.m(87)|n=7 t=文本");

  // Sliced into a plain KSLogItem, the item must still write its pure form.
  KSLogItem stored = KSPureLogItem("ready made");
  EXPECT_TRUE(stored.isPure());
  EXPECT_EQ(stored.output(), "[2026-05-02 02:11:12.500][T:mainThread]|ready made\n");
  EXPECT_EQ(stored.outputConsole(), "[2026-05-02 02:11:12.500][T:mainThread]|ready made");
  EXPECT_EQ(stored.file(), "");
  EXPECT_EQ(stored.msg(), "ready made");

  // Moved into a batch and back out, the views still point into the item's own line.
  KynLogger::Batch batch;
  batch.push_back(std::move(item));
  // The extra pushes make the vector reallocate, so the moved item's views must survive a move.
  for (int i = 0; i < 20; ++i) batch.push_back(KSLogItem(3, "F.m", i, "line"));
  EXPECT_EQ(batch.front().msg(), "n=7 t=文本");
  EXPECT_EQ(batch.front().file(), "Home.m");
}

TEST_F(KynLoggerTest, LevelFilter) {
  struct Case {
    int32_t loggerLevel;
    std::vector<int32_t> kept;
  };
  // A line is kept when its level is at most the logger's, so a logger at 2 keeps -1, 0 and 2.
  const Case cases[] = {{3, {-1, 0, 2, 3}}, {0, {-1, 0}}, {2, {-1, 0, 2}}};
  for (const Case& c : cases) {
    auto logger = quietLogger();
    logger->setLogLevel(c.loggerLevel);
    for (int32_t level : {-1, 0, 2, 3, 4}) logger->log(level, "L.m", "f", level, "level {}", level);
    // Kept at every logger level, including 0.
    logger->logString("always");
    std::string text = loggedText();
    for (int32_t level : {-1, 0, 2, 3, 4}) {
      bool kept = std::find(c.kept.begin(), c.kept.end(), level) != c.kept.end();
      EXPECT_EQ(text.find("|level " + std::to_string(level) + "\n") != std::string::npos, kept)
          << "logger " << c.loggerLevel << " line " << level;
    }
    EXPECT_NE(text.find("|always\n"), std::string::npos);
  }
  EXPECT_EQ(KynLogger::kDefaultLogLevel, 3);
}

TEST_F(KynLoggerTest, BatchesOfAHundredOrAfterFiveSeconds) {
  platform::ManualClockScope clock;
  auto logger = quietLogger();
  // 99 lines stay below the batch size, so only the timer can write them.
  for (int i = 0; i < 99; ++i) KYN_LOG(2, "line {}", i);
  EXPECT_EQ(count(written(logger), "|line "), 0u);
  // At 4.9 s the batch is younger than 5 s.
  clock->advanceSeconds(4.9);
  EXPECT_EQ(count(written(logger), "|line "), 0u);
  // At 5.1 s in total the batch has aged past 5 s and is written.
  clock->advanceSeconds(0.2);
  EXPECT_EQ(count(written(logger), "|line "), 99u);

  // The 100th line hands the batch over with no timer involved.
  for (int i = 0; i < 100; ++i) KYN_LOG(2, "more {}", i);
  std::string text = written(logger);
  EXPECT_EQ(count(text, "|more "), 100u);  // the 100th handed the batch over at once
  // In the order accepted.
  EXPECT_LT(text.find("|more 0\n"), text.find("|more 99\n"));
  // Batches keep their order across the switch from timer to size.
  EXPECT_LT(text.find("|line 98\n"), text.find("|more 0\n"));
}

TEST_F(KynLoggerTest, ThreadNames) {
  auto logger = quietLogger();
  platform::Thread worker("RequestThread");
  worker.start();
  // A named platform thread stamps its name.
  worker.performAndWait([] { KYN_LOG(2, "from worker"); });
  worker.stop();
  std::thread([] { KYN_LOG(2, "from plain thread"); }).join();
  std::string text = loggedText();
  EXPECT_NE(text.find("|[T:RequestThread]|"), std::string::npos) << text;
  auto at = text.find("|from plain thread");
  ASSERT_NE(at, std::string::npos);
  // Cuts the line from just after the previous newline up to the message.
  auto line = text.substr(text.rfind('\n', at) + 1, at - text.rfind('\n', at));
  EXPECT_NE(line.find("|[T:0x"), std::string::npos) << line;
}

TEST_F(KynLoggerTest, TheDayFileIsEmptiedAtTheCap) {
  // A 1 MB cap is 1048576 bytes.
  DataStore::sharedInstance()->commonParm()->setMaxLogFileSize(1);
  auto logger = quietLogger();
  std::string chunk(10000, 'x');
  // Each batch is just over 1,000,000 bytes. The first stays under the cap; the second passes it,
  // and the file is emptied.
  for (int i = 0; i < 200; ++i) KYN_LOG(2, "{} {}", i, chunk);  // two batches
  KynLogger::sharedQueue()->waitUntilAllOperationsAreFinished();
  EXPECT_LT(KynLogPath::getFileSize(logger->logFile()), 1048576);
  std::string text = loggedText();
  auto notice = text.find("|超过最大限制，清除log重新写 maxSize:1048576 fSize:");
  ASSERT_NE(notice, std::string::npos);
  EXPECT_EQ(text.find("|0 xxx"), std::string::npos);  // the first batch was discarded
}

TEST_F(KynLoggerTest, OldFilesArePrunedAtStartAndOnForeground) {
  std::string folder = KynLogger::logFolder();
  ASSERT_TRUE(platform::FileManager::createDirectory(folder));
  ASSERT_TRUE(platform::FileManager::writeAtomically(folder + "/2026-01-01.log", platform::dataFromString("old")));
  double created = platform::Clock::wallTime();
  {
    // Six days and 23 hours later: the file stays.
    platform::ManualClockScope clock(created + 6 * 86400 + 23 * 3600);
    KynLogger::instance();
    KynLogger::sharedQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(platform::FileManager::fileExists(folder + "/2026-01-01.log"));
    // Back in the foreground two hours later: seven days old, deleted.
    clock->setWallTime(created + 7 * 86400 + 3600);
    platform::NotificationCenter::defaultCenter().postNotificationName(KynLogger::kWillEnterForegroundNotification);
    KynLogger::sharedQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(platform::FileManager::fileExists(folder + "/2026-01-01.log"));
  }
}

TEST_F(KynLoggerTest, ReadingBackByPeriod) {
  std::string folder = KynLogger::logFolder();
  ASSERT_TRUE(platform::FileManager::createDirectory(folder));
  double now = platform::Clock::wallTime();
  int32_t begin = static_cast<int32_t>(now) - 100000;
  auto makeFile = [&](const std::string& name, const std::string& text, double modified) {
    std::string path = folder + "/" + name;
    ASSERT_TRUE(platform::FileManager::writeAtomically(path, platform::dataFromString(text)));
    // utimes sets the access and modification times. The creation time stays at about now.
    struct timeval times[2] = {{static_cast<time_t>(modified), 0}, {static_cast<time_t>(modified), 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
  };
  // 599 s before begin falls inside the 600 s slack.
  makeFile("a.log", "inside\n", begin - 599);
  // 601 s before begin falls just outside it.
  makeFile("b.log", "outside\n", begin - 601);
  // The 0xFF byte makes the file invalid UTF-8.
  makeFile("c.log", std::string("bad\xFF\n"), now);
  auto logger = KynLogger::instance();
  std::string text = logger->logStringBegin(begin, static_cast<int32_t>(now) + 100);
  EXPECT_NE(text.find("inside\n"), std::string::npos);
  EXPECT_EQ(text.find("outside\n"), std::string::npos);
  EXPECT_EQ(text.find("bad"), std::string::npos);  // not UTF-8: contributes nothing
  // A file created after the end of the period is left out.
  makeFile("d.log", "recent\n", now);
  // The period ends an hour before now, and d.log was created after that.
  EXPECT_EQ(logger->logStringBegin(static_cast<int32_t>(now) - 100, static_cast<int32_t>(now) - 3600).find("recent"),
            std::string::npos);
}

TEST_F(KynLoggerTest, ThePlatformLogAndBrioWriteThroughTheLogger) {
  auto logger = quietLogger();
  // Platform lines reach the day file through the sink start() installed.
  TWYN_LOG_INFO("platform line {}", 1);
  // A debug line is kept at the default level of 3.
  TWYN_LOG_DEBUG("platform detail");
  BrioLogger::write(0, "Brio/X.cpp", "f", 12, "brio line");
  std::string text = loggedText();
  EXPECT_NE(text.find("|platform line 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("|platform detail\n"), std::string::npos);
  EXPECT_NE(text.find("|X.cpp(12)|brio line\n"), std::string::npos);
  // At level 0 the sink's logMessage drops the info line.
  logger->setLogLevel(0);
  TWYN_LOG_INFO("dropped at level 0");
  EXPECT_EQ(loggedText().find("dropped at level 0"), std::string::npos);
}

TEST_F(KynLoggerTest, FlushWritesEverythingPendingAtOnce) {
  auto logger = quietLogger();
  // Keeps the first batch of 100 waiting in the queue.
  KynLogger::sharedQueue()->setSuspended(true);  // batches wait in the queue
  for (int i = 0; i < 150; ++i) KYN_LOG(2, "pending {}", i);
  // Writes the queued 100 and then the 50 still in memory, on this thread.
  logger->flush();
  KynLogger::sharedQueue()->setSuspended(false);
  // Read without waiting for the queue, because flush wrote synchronously.
  std::string text = fileText(logger->logFile());
  EXPECT_EQ(count(text, "|pending "), 150u);
  EXPECT_LT(text.find("|pending 0\n"), text.find("|pending 149\n"));
}

TEST_F(KynLoggerTest, FilesOfTheFolder) {
  std::string folder = KynLogger::logFolder();
  ASSERT_TRUE(platform::FileManager::createDirectory(folder));
  ASSERT_TRUE(platform::FileManager::writeAtomically(folder + "/2020-01-01.log", platform::dataFromString("a")));
  ASSERT_TRUE(platform::FileManager::writeAtomically(folder + "/2020-01-02.log", platform::dataFromString("b")));
  auto logger = KynLogger::instance();
  auto names = logger->showAllLogFileName();
  // The two files made here plus today's file.
  ASSERT_GE(names.size(), 3u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), std::greater<>()));
  // Today's file exists, so showLogFile returns it.
  EXPECT_EQ(logger->showLogFile(), logger->logFile());
  logger->logString("something");
  logger->flush();
  EXPECT_FALSE(logger->curLogString().empty());
  // The handle is open, so the open file is truncated.
  logger->clearCurLog();
  EXPECT_EQ(logger->curLogString(), "");
}

TEST(KynLogPathTest, PathHelpers) {
  EXPECT_EQ(KynLogPath::getParentDir(std::string("/a/b/Home.m")), "/a/b");
  EXPECT_EQ(KynLogPath::getParentDir(std::string("Home.m")), std::nullopt);
  EXPECT_EQ(KynLogPath::getParentDir(std::nullopt), std::nullopt);
  EXPECT_EQ(KynLogPath::getPathFileName("/a/b/Home.m"), "Home.m");
  EXPECT_EQ(KynLogPath::getPathFileName("Home.m"), "Home.m");
  EXPECT_FALSE(KynLogPath::isFileExist(""));
  EXPECT_EQ(KynLogPath::getFileSize(""), 0);
  // Documents is a folder, so its size reads 0.
  EXPECT_EQ(KynLogPath::getFileSize(KynLogPath::DocPath()), 0);
}

}  // namespace

/*
 * Tests the signal crash reporter in two ways. First, a fatal signal in a child process leaves a
 * report file that a later reader finds, renders as crash-log text and purges. Second, at SDK
 * start a report left by an earlier run becomes a stored event, and the report is removed.
 */
#include <signal.h>

#include "EVRTestSupport.h"
#include "analytics/EVRSignalCrashReporter.h"
#include "platform/foundation/FileManager.h"
#include "platform/testing/TestSupport.h"

namespace {

using evrtest::EVRTest;

TEST(EVRSignalCrashReporterTest, FatalSignalLeavesAReportForTheNextLaunch) {
  std::string folder = (platform::testing::tempDir() / "crash").string();
  EVRSignalCrashReporter reporter(folder);
  EXPECT_FALSE(reporter.hasPendingCrashReport());
  // The child enables capture and aborts; its handler writes the report, then the abort goes on.
  EXPECT_EXIT(
      {
        std::string error;
        if (!reporter.enableCrashReporter(&error)) _exit(3);
        raise(SIGABRT);
        _exit(4);
      },
      ::testing::KilledBySignal(SIGABRT), "");
  // The child wrote the file before it died, so the parent finds it on disk.
  ASSERT_TRUE(reporter.hasPendingCrashReport());
  std::string error;
  auto data = reporter.loadPendingCrashReport(&error);
  ASSERT_TRUE(data) << error;
  auto text = reporter.crashLogText(*data);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Exception Type:  SIGABRT"), std::string::npos) << *text;
  // Each frame line starts with its index and a hex address.
  EXPECT_NE(text->find("Thread 0 Crashed:\n0  0x"), std::string::npos) << *text;
  EXPECT_TRUE(reporter.purgePendingCrashReport());
  EXPECT_FALSE(reporter.hasPendingCrashReport());

  // Data that is not a report yields no crash-log text.
  EXPECT_FALSE(reporter.crashLogText(platform::dataFromString("not a report")));
}

TEST_F(EVRTest, CrashOfTheLastRunIsReportedAtStart) {
  std::string folder = (platform::testing::tempDir() / "crash").string();
  auto reporter = std::make_shared<EVRSignalCrashReporter>(folder);
  ASSERT_TRUE(platform::FileManager::createDirectory(folder));
  // Writes a report by hand in the reporter's on-disk format, so the start path is tested without
  // crashing the test process.
  ASSERT_TRUE(platform::FileManager::writeAtomically(
      reporter->reportPath(), platform::dataFromString("EVRCRASH 1\nsignal 11\ncode 1\naddress 10\ntime 0\npid 42\n"
                                                       "backtrace\n0x1234\n")));
  // The SDK reads pending reports through the shared reporter, so this one must be installed
  // before start.
  EVRCrashReporter::setSharedReporter(reporter);
  EVRConfig::getInstance().setReportStrategy(6);
  EVR::startWithAppkey(std::string("app"));
  // The crash event is stored by queued work, so the checks wait until the SDK's queues drain.
  ASSERT_TRUE(idle());
  EVRSignalCrashReporter::disableForTesting();
  // Reporting the crash at start also purges the report.
  EXPECT_FALSE(reporter->hasPendingCrashReport());
  bool found = false;
  for (const auto& event : storedEvents()) {
    // Only events whose "et" is 3 are checked; all others are skipped.
    if (event["et"].int64Value() != 3) continue;
    found = true;
    EXPECT_EQ(event["ea"].int64Value(), 1);
    EXPECT_NE(event["er"].string().find("Exception Type:  SIGSEGV"), std::string::npos);
    EXPECT_NE(event["er"].string().find("0  0x1234"), std::string::npos);
  }
  // Fails if no crash event was stored at all.
  EXPECT_TRUE(found);
}

}  // namespace

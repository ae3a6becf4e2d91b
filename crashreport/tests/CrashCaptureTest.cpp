/*
 * Tests crash capture end to end. A separate victim process is spawned to crash in a chosen way;
 * the test then plays the next launch in-process, collects the raw report the victim left, and
 * checks the stored record, the rendered crash log and, through the fixture's devserver, the
 * upload and user info. Further tests cover installing and chaining the signal handler, signal and
 * code names, rendering from a hand-written raw report, unwinding without frame pointers, digests
 * from two abort sites, and a report surviving a store failure. Each simulated launch starts with
 * resetForTesting.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "crashreport/core/AnaBackgroundWork.h"
#include "crashreport/core/Analytics.h"
#include "crashreport/crash/AnaCrashGenerator.h"
#include "crashreport/crash/AnaCrashRawReport.h"
#include "crashreport/crash/AnaSigHandler.h"
#include "crashreport/crash/AnalyticsCrashModule.h"
#include "crashreport/crash/CrashHandler.h"
#include "crashreport/crash/CrashReporter.h"
#include "crashreport/crash/NSExpUpload.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/network/AnaNetWorkHandlerQueue.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/tests/CrashReportFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/TestSupport.h"

// Needed to copy the parent's environment into the child.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Runs the victim in the test's home folder; answers its wait status.
int runVictim(const std::string& mode, const std::string& marker = "") {
  std::string home = platform::Sandbox::root();
  // The arguments are the victim binary, the home folder and the mode, plus the marker path when
  // given.
  std::vector<std::string> args = {CRASHREPORT_CRASH_VICTIM, home, mode};
  if (!marker.empty()) args.push_back(marker);
  std::vector<char*> argv;
  // argv points into the strings in args, so args must outlive the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The sanitizers' own handlers stay out of the way: the capture under test is the only one.
  // ThreadSanitizer keeps the rest of its options (suppressions, halting on a report); its handler
  // settings come last, so they win.
  const char* kSignalsOff = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
  const char* inheritedTsan = std::getenv("TSAN_OPTIONS");
  // The three sanitizer variables come first, and inherited ones of the same name are skipped
  // below. For example, an inherited TSAN_OPTIONS of "a=1" becomes "a=1:handle_segv=0..."; unset
  // or empty adds no leading colon.
  std::vector<std::string> env = {std::string("ASAN_OPTIONS=") + kSignalsOff + ":detect_leaks=0",
                                  "UBSAN_OPTIONS=halt_on_error=1",
                                  std::string("TSAN_OPTIONS=") + (inheritedTsan ? inheritedTsan : "") +
                                      (inheritedTsan && *inheritedTsan ? ":" : "") + kSignalsOff};
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // rfind with position 0 is a prefix test; every other entry is copied unchanged.
    if (entry.rfind("ASAN_OPTIONS=", 0) != 0 && entry.rfind("UBSAN_OPTIONS=", 0) != 0 &&
        entry.rfind("TSAN_OPTIONS=", 0) != 0)
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // -1 marks a spawn failure.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  // Blocks until the child has ended, so whatever it wrote before dying is on disk when the test
  // reads it.
  waitpid(pid, &status, 0);
  return status;
}

class CrashCaptureTest : public CrashReportTest {
 protected:
  // The next launch: a fresh SDK over the victim's home folder, enabled against the devserver.
  void nextLaunch() {
    // Resetting the interface and stored defaults makes the next enable behave like a fresh
    // process. The upload URL points at the devserver before enabling, so every request reaches
    // it.
    AnalyticsInterface::resetForTesting();
    platform::UserDefaults::resetForTesting();
    AnalyticsSettings::setDefaultUploadURL(server->uploadURL());
    ASSERT_TRUE(AnalyticsInterface::enableAnalytics(std::nullopt, std::nullopt));
  }
  bool settled() {
    return pumpUntil([] {
      // True only once the handler queue is empty and background work reports idle without
      // waiting.
      return AnaNetWorkHandlerQueue::sharedInstance().operationCount() == 0 && AnaBackgroundWork::waitForIdle(0ms);
    });
  }
  std::string attachment(const exceptionupload::ExceptionUpload& record, const std::string& name) {
    for (const auto& a : record.attachmentList)
      if (a.fileName == name) return std::string(a.data.begin(), a.data.end());
    // A missing attachment gives an empty string, so the find checks on it fail.
    return {};
  }
};

}  // namespace

TEST_F(CrashCaptureTest, ASegfaultIsRecordedAtTheNextLaunchAndUploaded) {
  int status = runVictim("segv");
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  // The raw file shows the victim's handler wrote its report before the process died.
  ASSERT_TRUE(platform::FileManager::fileExists(platform::Sandbox::documentsPath() + "/.analytics_crash.raw"));

  nextLaunch();
  // Waits up to 10 s for one command-206 upload.
  ASSERT_TRUE(server->waitForCommand(206, 1, 10s));
  ASSERT_TRUE(settled());
  auto uploads = server->requestsWithCommand(206);
  ASSERT_EQ(uploads.at(0).crashes.size(), 1u);
  const auto& record = uploads[0].crashes[0];
  EXPECT_EQ(record.exceptionType, "SIGSEGV");
  EXPECT_EQ(record.causedBy, "SEGV_MAPERR");
  EXPECT_EQ(record.excepitonAddress, "0x8");
  EXPECT_EQ(record.crashType, "100");
  EXPECT_EQ(record.count, 0);
  EXPECT_EQ(record.appName, "crashreport_crash_victim");
  EXPECT_EQ(record.appUUID.size(), 40u);  // the GNU build id
  EXPECT_EQ(record.contactInfo.xua, "4242");
  EXPECT_EQ(record.hash.size(), 32u);

  std::string report = attachment(record, "crash.log");
  EXPECT_NE(report.find("Handler:Sig Handler"), std::string::npos);
  EXPECT_NE(report.find("Exception Type: SIGSEGV"), std::string::npos);
  EXPECT_NE(report.find("Exception Codes: SEGV_MAPERR at 0x8"), std::string::npos);
  EXPECT_NE(report.find("Crashed Thread: 0"), std::string::npos);
  EXPECT_NE(report.find("Thread 0 Crashed:"), std::string::npos);
  EXPECT_NE(report.find("\n0  crashreport_crash_victim"), std::string::npos);  // frame 0 in the victim
  EXPECT_NE(report.find("crashed with"), std::string::npos);
  EXPECT_NE(report.find("Binary Images:"), std::string::npos);
  EXPECT_NE(report.find("+crashreport_crash_victim"), std::string::npos);
  // The crash stack: the victim's frames, their offsets in the record.
  EXPECT_NE(record.callStack.find("crashreport_crash_victim"), std::string::npos);
  EXPECT_FALSE(record.threadName.empty());

  // The user info reports the crash; the record stays as uploaded today (count 1).
  auto info = server->requestsWithCommand(110).at(0);
  ASSERT_TRUE(info.userInfo);
  auto crashCount = info.userInfo->valueMap["CrashCount"];
  EXPECT_EQ(std::string(crashCount.begin(), crashCount.end()), "1");
  auto stored = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsWithCountOfType(3, 10);
  ASSERT_EQ(stored->size(), 1u);
  // A successful upload leaves the record with count 1 and clears expExist; compare
  // AFailedUploadKeepsTheRecord, where count stays 0.
  EXPECT_EQ((*stored)[0]->count, 1);
  EXPECT_FALSE(CrashHandler::sharedInstance()->expExist());
  EXPECT_EQ(CrashHandler::sharedInstance()->getCrashUploadSuccessTimes(), 1);
}

TEST_F(CrashCaptureTest, AbortAndUncaughtExceptionsAreNamed) {
  struct Case {
    std::string mode;
    std::string type;
    std::string cause;
  } cases[] = {
      {"abort", "SIGABRT", "-6"},  // SI_TKILL is no listed code: its decimal text
      {"throw", "std::runtime_error(SIGABRT)", "boom from victim"},
  };
  for (const auto& c : cases) {
    AnalyticsInterface::resetForTesting();
    // Each case starts with no stored crash records, so the single stored record belongs to this
    // case.
    AnaSqlitePersistHandler::getDefaultHandler()->deleteObjectsByType(3);
    AnalyticsInterface::resetForTesting();
    int status = runVictim(c.mode);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.mode;
    EXPECT_EQ(WTERMSIG(status), SIGABRT) << c.mode;
    // Plays the next launch without enabling the SDK: collectPendingReport reads and stores the
    // report directly.
    AnalyticsInterface::resetForTesting();
    platform::UserDefaults::resetForTesting();
    ASSERT_TRUE(CrashReporter::sharedInstance()->collectPendingReport()) << c.mode;
    auto stored = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsWithCountOfType(3, 10);
    ASSERT_EQ(stored->size(), 1u) << c.mode;
    auto record = std::dynamic_pointer_cast<NSExpUpload>((*stored)[0]);
    EXPECT_EQ(record->exceptionType, c.type);
    EXPECT_EQ(record->causedBy, c.cause);
    auto report = platform::stringFromData(*record->attachmentNamed("crash.log")->data);
    EXPECT_NE(report.find("Exception Type: " + c.type), std::string::npos);
    if (c.mode == "throw") {
      // The fixed labels stay; the C++ exception's name is the value.
      EXPECT_NE(report.find("Objective-C exception:\nobjc_exception_name:std::runtime_error"), std::string::npos);
      EXPECT_NE(report.find("objc_exception_reason:boom from victim"), std::string::npos);
      EXPECT_NE(report.find("\nLast Exception Backtrace :"), std::string::npos);
      EXPECT_NE(record->callStack->find("crashreport_crash_victim"), std::string::npos);
    }
    EXPECT_TRUE(CrashReporter::sharedInstance()->isLastCloseByCrash());
  }
}

TEST_F(CrashCaptureTest, TheEarlierReporterStillSeesTheCrash) {
  std::string marker = (platform::testing::tempDir() / "earlier-reporter").string();
  int status = runVictim("segv", marker);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  // The victim's own earlier handler writes the signal name to the marker, which shows the capture
  // passed the signal on.
  auto text = platform::FileManager::contentsAtPath(marker);
  ASSERT_TRUE(text);
  EXPECT_EQ(platform::stringFromData(*text), "SIGSEGV");
  AnalyticsInterface::resetForTesting();
  // The capture also wrote its report, so both handlers ran.
  EXPECT_TRUE(CrashReporter::sharedInstance()->collectPendingReport());
}

TEST_F(CrashCaptureTest, AFailedUploadKeepsTheRecord) {
  ASSERT_TRUE(WIFSIGNALED(runVictim("segv")));
  // The devserver answers uploads with result 1, so the upload fails and the record must survive
  // it.
  server->setResultForCommand(206, 1);
  nextLaunch();
  ASSERT_TRUE(server->waitForCommand(206, 1, 10s));
  ASSERT_TRUE(settled());
  auto stored = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsWithCountOfType(3, 10);
  ASSERT_EQ(stored->size(), 1u);
  EXPECT_EQ((*stored)[0]->count, 0);
  EXPECT_TRUE(CrashHandler::sharedInstance()->expExist());
}

TEST_F(CrashCaptureTest, InstallChainsAndDisablingRestoresTheEarlierActions) {
  struct sigaction earlier {};
  earlier.sa_handler = SIG_IGN;
  struct sigaction saved {};
  // A SIG_IGN action goes in first, and the test's own action is saved, to check that install
  // chains over it and disabling restores it.
  ASSERT_EQ(sigaction(SIGTRAP, &earlier, &saved), 0);
  auto reporter = CrashReporter::sharedInstance();
  reporter->install(std::string("u"));
  struct sigaction now {};
  sigaction(SIGTRAP, nullptr, &now);
  EXPECT_EQ(now.sa_sigaction, &AnaSigHandler::handleSignal);
  // Installed with SA_SIGINFO and SA_ONSTACK, so the handler gets siginfo and runs on the
  // alternate stack checked below.
  EXPECT_EQ(now.sa_flags & (SA_SIGINFO | SA_ONSTACK), SA_SIGINFO | SA_ONSTACK);
  EXPECT_FALSE(AnaSigHandler::sharedInstance().install());  // a second install changes nothing
  stack_t stack{};
  sigaltstack(nullptr, &stack);
  EXPECT_EQ(stack.ss_size, AnaSigHandler::kAltStackSize);

  reporter->disableCapture();
  sigaction(SIGTRAP, nullptr, &now);
  // Disabling restores the action that was in place at install time rather than SIG_DFL.
  EXPECT_EQ(now.sa_handler, SIG_IGN);  // the earlier action, not the default
  // Enabled again, the capture is installed again.
  reporter->install(std::string("u"));
  sigaction(SIGTRAP, nullptr, &now);
  EXPECT_EQ(now.sa_sigaction, &AnaSigHandler::handleSignal);
  reporter->disableCapture();
  // Restores the test process's original SIGTRAP action for the tests that follow.
  sigaction(SIGTRAP, &saved, nullptr);
}

TEST_F(CrashCaptureTest, SignalAndCodeNames) {
  // Known codes come out by name; codes with no name, such as SI_TKILL, SI_USER (0) and 77, come
  // out as decimal text, as does the unknown signal 40.
  const std::tuple<int, int, std::string, std::string> cases[] = {
      {SIGSEGV, SEGV_MAPERR, "SIGSEGV", "SEGV_MAPERR"},
      {SIGSEGV, SEGV_ACCERR, "SIGSEGV", "SEGV_ACCERR"},
      {SIGBUS, BUS_ADRALN, "SIGBUS", "BUS_ADRALN"},
      {SIGFPE, FPE_INTDIV, "SIGFPE", "FPE_INTDIV"},
      {SIGILL, ILL_ILLOPC, "SIGILL", "ILL_ILLOPC"},
      {SIGTRAP, TRAP_BRKPT, "SIGTRAP", "TRAP_BRKPT"},
      {SIGABRT, SI_TKILL, "SIGABRT", "-6"},
      {SIGSEGV, SI_USER, "SIGSEGV", "0"},
      {SIGSEGV, 77, "SIGSEGV", "77"},
      {40, 1, "40", "1"},
  };
  for (const auto& [signal, code, name, codeName] : cases) {
    EXPECT_EQ(AnaCrashGenerator::signalName(signal), name);
    EXPECT_EQ(AnaCrashGenerator::codeName(signal, code), codeName);
  }
}

TEST_F(CrashCaptureTest, ReportTextFromARawReport) {
  // A report as a crashed process leaves it, read back and rendered.
  std::string raw =
      "TWYNCRASH 1\nentry 0\ntime 1767225600123\nsignal 11\ncode 2\naddr 0x1000\ntid 77\npid 70\n"
      "thread 0 70 main\nthread 1 77 worker \\\\ one\nthread 2 78 later\ncrashed 1\nreg rip 0x401010\nreg rsp 0x7fff0000\n"
      "frame 0x401010\nframe 0x401200\nframe 0x900000\n"
      "fact path /opt/app/app\nfact processName app\nfact bundleId com.example\nfact appId KEY\n"
      "fact serverTimeDelta 12\nfact startTime 1767225000000\nfact lastRecordTime 1767225500000\n"
      "fact gmtOffsetMinutes 480\nfact xua 4242\n"
      "image 400000 2000 x86_64 aabbcc /opt/app/app\nimage 800000 200000 x86_64 ddeeff /lib/libz.so.1\nend\n"
      "entry 2\n";
  auto parsed = AnaCrashRawReport::parse(raw);
  ASSERT_TRUE(parsed.report);
  EXPECT_EQ(parsed.entries, 3);
  ASSERT_EQ(parsed.report->threads.size(), 3u);
  // The parser unescapes the doubled backslash into one.
  EXPECT_EQ(parsed.report->threads[1].name, "worker \\ one");
  AnaCrashGenerator::sharedInstance().generateReport(*parsed.report, false);
  auto data = CrashReportData::expData();
  std::string text = *data->crashlog;
  EXPECT_EQ(data->type, "SIGSEGV");
  EXPECT_EQ(data->error, "SEGV_ACCERR");
  EXPECT_EQ(data->thread, "1");
  // Each frame's offset in its image, concatenated: 0x401010-0x400000 is 4112, 0x401200-0x400000
  // is 4608, and 0x900000-0x800000 is 1048576, giving 411246081048576.
  EXPECT_EQ(data->addresses, "411246081048576");  // the offsets one after the other
  // The time is in milliseconds (hence .123), and gmtOffsetMinutes 480 renders as +0800.
  EXPECT_NE(text.find("Date/Time: 2026-01-01 08:00:00.123 +0800"), std::string::npos);
  EXPECT_NE(text.find("SDK server time delta: 12 s"), std::string::npos);
  // The time minus lastRecordTime: 1767225600123 - 1767225500000 = 100123 ms.
  EXPECT_NE(text.find("last record time delta : 100123 ms"), std::string::npos);
  EXPECT_NE(text.find("XBP Registed Uin : 4242"), std::string::npos);
  EXPECT_NE(text.find("XBP APP KEY: KEY"), std::string::npos);
  // The list stops at the crashed thread; the threads before it keep their header lines.
  EXPECT_NE(text.find("Thread Counts: 3\nCrash Thread tid 77 index 1\nThread 0 tid 70\nThread 1 tid 77\nCrashed Thread: 1\n"),
            std::string::npos);
  // Thread 0, before the crashed thread, keeps its name and header with no frames; thread 2, after
  // it, is left out entirely.
  EXPECT_NE(text.find("\nThread 0 Name : main\nThread 0:\n\nThread 1 Name"), std::string::npos);
  EXPECT_EQ(text.find("Thread 2"), std::string::npos);
  EXPECT_EQ(text.find("later"), std::string::npos);
  // Each frame line shows index, image, address, image base, and offset: 0x00401010 is 0x00400000
  // + 4112.
  EXPECT_NE(text.find("\nThread 1 Name : worker \\ one\nThread 1 Crashed:\n"
                      "0  app                            0x00401010 0x00400000 + 4112\n"
                      "1  app                            0x00401200 0x00400000 + 4608\n"),
            std::string::npos);
  // An image's end is base + size - 1: 0x400000+0x2000-1 = 0x401fff and 0x800000+0x200000-1 =
  // 0x9fffff; "+" marks the process's own image.
  EXPECT_NE(text.find("Binary Images:\n  0x400000 -   0x401fff +app x86_64 <aabbcc> /opt/app/app\n"
                      "  0x800000 -   0x9fffff  libz.so.1 x86_64 <ddeeff> /lib/libz.so.1\n"),
            std::string::npos);
  EXPECT_EQ(data->processName, "app");
  EXPECT_EQ(data->processUUID, "aabbcc");
  // Frame 0x900000 falls inside 0x800000 to 0x9fffff, so libz.so.1 is listed as the other image on
  // the crash stack.
  ASSERT_TRUE(data->crashBinInfos);  // the other image on the crash stack
  ASSERT_EQ(data->crashBinInfos->size(), 1u);
  EXPECT_EQ((*data->crashBinInfos)[0].processName, "libz.so.1");
  EXPECT_EQ((*data->crashBinInfos)[0].processUUID, "ddeeff");
}

namespace {

// The offsets the victim wrote for its functions ("name offset" lines).
std::map<std::string, uint64_t> victimFunctions() {
  std::map<std::string, uint64_t> offsets;
  auto text = platform::FileManager::contentsAtPath(platform::Sandbox::root() + "/victim-functions");
  if (!text) return offsets;
  std::istringstream in(platform::stringFromData(*text));
  std::string name, offset;
  while (in >> name >> offset) offsets[name] = std::stoull(offset, nullptr, 16);
  return offsets;
}

// The crashed thread's frames of a report: (image short name, offset in the image), in order.
std::vector<std::pair<std::string, uint64_t>> crashedFrames(const std::string& report) {
  std::vector<std::pair<std::string, uint64_t>> frames;
  // Parsing starts right after " Crashed:\n" (10 characters) and stops at the first empty line. A
  // line "0  app  0x00401010 0x00400000 + 4112" gives ("app", 4112); lines without six fields are
  // dropped.
  size_t at = report.find(" Crashed:\n");
  if (at == std::string::npos) return frames;
  std::istringstream in(report.substr(at + 10));
  std::string line;
  while (std::getline(in, line) && !line.empty()) {
    std::istringstream parts(line);
    std::string index, name, address, load, plus;
    uint64_t offset = 0;
    if (parts >> index >> name >> address >> load >> plus >> offset) frames.emplace_back(name, offset);
  }
  return frames;
}

bool within(uint64_t offset, uint64_t functionStart) {
  // An offset counts as inside a function when it lies in [start, start + 0x200).
  return offset >= functionStart && offset < functionStart + 0x200;
}

std::shared_ptr<NSExpUpload> onlyStoredCrash() {
  auto stored = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsWithCountOfType(3, 10);
  // Null unless exactly one record is stored.
  if (!stored || stored->size() != 1) return nullptr;
  return std::dynamic_pointer_cast<NSExpUpload>((*stored)[0]);
}

}  // namespace

// The victim is optimised and keeps no frame pointers: the unwinder still finds every caller.
TEST_F(CrashCaptureTest, AStackWithoutFramePointersIsUnwoundThreeCallsDeep) {
  int status = runVictim("deep");
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  auto functions = victimFunctions();
  // The victim is expected to write offsets for five functions.
  ASSERT_EQ(functions.size(), 5u);
  AnalyticsInterface::resetForTesting();
  ASSERT_TRUE(CrashReporter::sharedInstance()->collectPendingReport());
  auto record = onlyStoredCrash();
  ASSERT_TRUE(record);
  auto report = platform::stringFromData(*record->attachmentNamed("crash.log")->data);
  auto frames = crashedFrames(report);
  ASSERT_GE(frames.size(), 4u) << report;
  // The innermost three frames must be in the victim, in the order deepThree, deepTwo, deepOne.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(frames[k].first, "crashreport_crash_victim") << k;
  EXPECT_TRUE(within(frames[0].second, functions["deepThree"])) << report;
  EXPECT_TRUE(within(frames[1].second, functions["deepTwo"])) << report;
  EXPECT_TRUE(within(frames[2].second, functions["deepOne"])) << report;
  // Every frame of the crash stack is in the record's call stack.
  EXPECT_GE(std::count(record->callStack->begin(), record->callStack->end(), '\n') + 1,
            static_cast<long>(frames.size()));
}

// abort() from two places: the stacks differ below the C library, so the digests differ and the second
// crash gets a record of its own instead of being merged into the first.
TEST_F(CrashCaptureTest, TwoAbortCallSitesGiveTwoDigests) {
  std::vector<std::string> hashes;
  for (const std::string mode : {"abort-here", "abort-there"}) {
    int status = runVictim(mode);
    ASSERT_TRUE(WIFSIGNALED(status)) << mode;
    EXPECT_EQ(WTERMSIG(status), SIGABRT) << mode;
    AnalyticsInterface::resetForTesting();
    ASSERT_TRUE(CrashReporter::sharedInstance()->collectPendingReport()) << mode;
  }
  // Merging is on, so the two separate records below can only come from differing digests.
  ASSERT_TRUE(CrashReporter::sharedInstance()->isExpMergeUpload());
  auto stored = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsWithCountOfType(3, 10);
  ASSERT_EQ(stored->size(), 2u);
  auto functions = victimFunctions();
  std::set<std::string> digests;
  for (const auto& object : *stored) {
    auto record = std::dynamic_pointer_cast<NSExpUpload>(object);
    digests.insert(*record->hash);
    auto frames = crashedFrames(platform::stringFromData(*record->attachmentNamed("crash.log")->data));
    bool reachesACallSite = false;
    for (const auto& [name, offset] : frames) {
      if (name == "crashreport_crash_victim" &&
          (within(offset, functions["abortHere"]) || within(offset, functions["abortThere"]))) {
        reachesACallSite = true;
      }
    }
    // Each record's stack must reach one of the two abort sites in the victim.
    EXPECT_TRUE(reachesACallSite);
  }
  EXPECT_EQ(digests.size(), 2u);
}

// A record that cannot be stored keeps its report for the next launch; the report goes once stored.
TEST_F(CrashCaptureTest, AReportStaysUntilItsRecordIsStored) {
  ASSERT_TRUE(WIFSIGNALED(runVictim("segv")));
  std::string raw = CrashReporter::rawReportPath();
  ASSERT_TRUE(platform::FileManager::fileExists(raw));
  AnalyticsInterface::resetForTesting();
  auto store = AnaSqlitePersistHandler::getDefaultHandler();
  // With the tables dropped the record cannot be stored, so collection fails and the report is
  // moved to keptReportPath(0).
  ASSERT_TRUE(store->dropDBTables());
  EXPECT_FALSE(CrashReporter::sharedInstance()->collectPendingReport());
  EXPECT_TRUE(platform::FileManager::fileExists(CrashReporter::keptReportPath(0)));
  // This run's capture takes the raw report's file again; the kept report is not touched.
  ASSERT_TRUE(AnaCrashRawReport::prepare(raw));
  EXPECT_TRUE(platform::FileManager::fileExists(CrashReporter::keptReportPath(0)));

  // The next launch, with a working store.
  ASSERT_TRUE(store->buildDBTables());
  AnalyticsInterface::resetForTesting();
  ASSERT_TRUE(CrashReporter::sharedInstance()->collectPendingReport());
  auto record = onlyStoredCrash();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->exceptionType, "SIGSEGV");
  EXPECT_FALSE(platform::FileManager::fileExists(CrashReporter::keptReportPath(0)));
  // Counted once, when the report was first read.
  CrashHandler::sharedInstance()->initStatistics();
  EXPECT_EQ(CrashHandler::sharedInstance()->getCounter(CrashHandler::Counter::CrashCount), 1);
}

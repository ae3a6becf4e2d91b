// A driven child process: lines with a bound, how it ended, and nothing left behind.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/testing/TestSupport.h"
#include "sim/harness/ChildProcess.h"

namespace {

std::unique_ptr<ChildProcess> shell(const std::string& script) {
  ChildProcess::Options options;
  options.executable = "/bin/sh";
  options.arguments = {"-c", script};
  options.logFile = platform::testing::tempDir() / "child.log";
  std::string error;
  auto child = ChildProcess::start(options, &error);
  EXPECT_TRUE(child) << error;
  return child;
}

TEST(ChildProcess, LinesInAndOutAndHowItEnded) {
  auto child = shell("read line; echo \"got $line\"; echo to-the-log >&2; exit 3");
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->writeLine("hello"));
  std::string line;
  ASSERT_EQ(child->readLine(std::chrono::seconds(10), &line), ChildProcess::ReadStatus::Line);
  EXPECT_EQ(line, "got hello");
  EXPECT_EQ(child->readLine(std::chrono::seconds(10), &line), ChildProcess::ReadStatus::Ended);
  child->stop(std::chrono::seconds(10));
  EXPECT_EQ(child->endDescription(), "exited with status 3");
  EXPECT_EQ(child->lastLogLines(5), std::vector<std::string>{"to-the-log"});
  EXPECT_FALSE(child->writeLine("anyone?"));  // its input is closed: no SIGPIPE, just false
}

// The last lines of a log, and the last line before them that tells of an error: a cause logged
// well before the end (a store that could not be opened) is not lost behind the lines after it.
TEST(ChildProcess, ALogsTailBringsTheLastErrorLineBeforeIt) {
  struct Case {
    const char* what;
    const char* log;
    std::optional<std::string> lastError;
    size_t between;
  };
  const Case cases[] = {
      {"an error well before", "a\nstore not opened: COMMIT failed: database or disk is full\nb\nc\nd\ne\nf\n",
       "store not opened: COMMIT failed: database or disk is full", 2},
      {"the last of two, in any case", "Read Error!\nCOMMIT FAILED\nd\ne\nf\n", "COMMIT FAILED", 0},
      {"none", "a\nb\nc\nd\n", std::nullopt, 0},
      {"only among the last lines", "a\nb\nerror\n", std::nullopt, 0},
      {"a host's channel line is no cause", "host: -> {\"error\":\"no view\"}\nb\nc\nd\n", std::nullopt, 0},
      {"a success naming error codes is no cause",
       "[T:mainThread]SNSCodeTables.cpp(29)|SUCC: Success to import error code in errorCodeConfig.plist\nb\nc\nd\n",
       std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto child = shell(std::string("printf '%s' '") + c.log + "' >&2");
    ASSERT_TRUE(child);
    child->stop(std::chrono::seconds(10));
    const auto tail = child->logTail(3);
    EXPECT_EQ(tail.lastError, c.lastError);
    EXPECT_EQ(tail.between, c.between);
    EXPECT_EQ(tail.lines.size(), std::min<size_t>(3, std::count(c.log, c.log + std::strlen(c.log), '\n')));
  }
}

TEST(ChildProcess, AnEndlessLineIsCutAtItsBound) {
  auto child = shell("head -c " + std::to_string(ChildProcess::kMaxLineBytes + 100) + " /dev/zero | tr '\\0' x");
  ASSERT_TRUE(child);
  std::string line;
  ASSERT_EQ(child->readLine(std::chrono::seconds(20), &line), ChildProcess::ReadStatus::Line);
  EXPECT_EQ(line.size(), ChildProcess::kMaxLineBytes);
}

TEST(ChildProcess, ASilentChildTimesOutAndIsKilledAndReaped) {
  auto child = shell("exec sleep 600");
  ASSERT_TRUE(child);
  const pid_t pid = child->pid();
  std::string line;
  EXPECT_EQ(child->readLine(std::chrono::milliseconds(1), &line), ChildProcess::ReadStatus::TimedOut);
  EXPECT_TRUE(child->running());
  child.reset();  // kills and reaps
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace

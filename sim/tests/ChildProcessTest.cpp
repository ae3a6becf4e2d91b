// A driven child process: lines with a bound, how it ended, and nothing left behind.

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>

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

// The ports of a devserver that is down: a devserver that ended on its own before the restart, and
// many kill/restart rounds (no socket of the hold left behind).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "sim/harness/ChildProcess.h"
#include "sim/harness/ScriptRunner.h"

namespace {

struct DevServerPortHoldSteps {
  DevServerPortHoldSteps() {
    ScriptRunner::Options options;
    options.pictures = platform::testing::tempDir() / "pictures";
    runner = std::make_unique<ScriptRunner>(out, options);
  }
  bool operator()(const std::string& text) {
    std::string error;
    auto parsed = ScriptRunner::parse(text, 1, &error);
    EXPECT_TRUE(parsed) << error;
    return parsed && runner->run(*parsed);
  }
  std::ostringstream out;
  std::unique_ptr<ScriptRunner> runner;
};

// Counts the entries under /proc/self/fd. The iterator's own directory handle is counted on every
// call, so comparing two counts stays fair.
size_t devServerPortHoldOpenFds() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(DevServerPortHold, ADevserverThatEndedOnItsOwnComesBackOnItsPortsAndRoundsLeaveNoSocket) {
  DevServerPortHoldSteps step;
  ASSERT_TRUE(step("hosts add name=A app=demo")) << step.out.str();
  const auto ports = step.runner->harness().ports();
  auto& devserver = step.runner->harness().devServer()->child();
  ASSERT_EQ(::kill(devserver.pid(), SIGKILL), 0);
  // Waits up to 500 × 10 ms = 5 s until the child no longer runs. The restart then meets a
  // devserver that has already ended.
  for (int i = 0; i < 500 && devserver.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(step("hosts restart name=devserver")) << step.runner->failure();
  EXPECT_EQ(step.runner->harness().ports(), ports);
  EXPECT_TRUE(step("server state")) << step.runner->failure();

  const size_t before = devServerPortHoldOpenFds();
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(step("hosts kill name=devserver")) << step.out.str();
    ASSERT_TRUE(step("hosts restart name=devserver")) << step.runner->failure();
  }
  EXPECT_TRUE(step("server state")) << step.runner->failure();
  EXPECT_EQ(step.runner->harness().ports(), ports);
  EXPECT_LE(devServerPortHoldOpenFds(), before) << "kill/restart rounds leave sockets open";
}

}  // namespace

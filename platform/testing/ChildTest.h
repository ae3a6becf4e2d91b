#pragma once
// A test that needs a second process of the app starts this test program again for one of its
// disabled tests (the child's side, reading what it is to do from the environment).

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform::testing {

class ChildTest {
 public:
  // Starts this program for the one test `test` ("Suite.DISABLED_Name") with this process's
  // environment and `extra` ("NAME=value" each). The child runs its test whichever shard of the
  // test program this one is: the sharding variables are left out.
  ChildTest(const std::string& test, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (entry.rfind("GTEST_SHARD", 0) != 0 && entry.rfind("GTEST_TOTAL_SHARDS", 0) != 0) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    if (posix_spawn(&pid_, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  ChildTest(const ChildTest&) = delete;
  ChildTest& operator=(const ChildTest&) = delete;
  // A child still running (its parent gave up on it) is ended.
  ~ChildTest() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0 || status_.has_value(); }

  // Waits for the child's end: its wait status (none if it never started).
  std::optional<int> wait() {
    if (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, 0) == pid_) status_ = status;
      pid_ = -1;
    }
    return status_;
  }

  // The same, running this thread's main loop meanwhile (a server of the test that answers the
  // child may run on it); none if the child did not end within `limit`.
  std::optional<int> waitRunningMainLoop(std::chrono::milliseconds limit) {
    auto loop = platform::RunLoop::main();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        pid_ = -1;
      } else if (std::chrono::steady_clock::now() >= deadline) {
        return std::nullopt;
      } else {
        loop->runOnce(std::chrono::milliseconds(2));
      }
    }
    return status_;
  }

  // Whether a wait status is that of a child whose test passed.
  static bool passed(std::optional<int> status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The first line of a file the child wrote (empty if there is none).
inline std::string firstLineOf(const std::string& path) {
  std::string line;
  std::ifstream file(path);
  std::getline(file, line);
  return line;
}

}  // namespace platform::testing

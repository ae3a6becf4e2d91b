// A process that has used the network service ends cleanly when it returns from main: the host
// program's whole round (login through the facade against the devserver, a request, a push,
// logout) runs in a child process, which must exit 0 with no sanitizer report, every time. An
// interrupt ends the round as it ends every run (130, one line, its sandbox removed), and the
// devserver driven over its control channel ends on SIGINT and SIGTERM.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "sim/harness/ChildProcess.h"

namespace {

struct Ended {
  int status = -1;
  std::string errors;
};

// Runs the host program to its end, collecting its standard error.
Ended runHostProgram() {
  Ended ended;
  int fds[2];
  if (pipe(fds) != 0) return ended;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(TWYN_SIM_EXE, TWYN_SIM_EXE, "--round", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  for (;;) {
    // The program ends itself within its own limit; this only keeps a broken one from hanging here.
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 120000) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    ended.errors.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  waitpid(pid, &ended.status, 0);
  return ended;
}

TEST(ProcessEnd, AClientRoundReturnsFromMainCleanlyEveryTime) {
  for (int run = 0; run < 5; ++run) {
    Ended ended = runHostProgram();
    ASSERT_TRUE(WIFEXITED(ended.status)) << "run " << run << " status " << ended.status << "\n" << ended.errors;
    EXPECT_EQ(WEXITSTATUS(ended.status), 0) << "run " << run << "\n" << ended.errors;
    for (const char* report : {"Sanitizer", "runtime error:", "double free", "corruption"})
      EXPECT_EQ(ended.errors.find(report), std::string::npos) << "run " << run << "\n" << ended.errors;
  }
}

// What a folder holds, every entry (a sandbox left behind holds the account's tickets).
std::vector<std::string> processEndLeftIn(const std::filesystem::path& folder) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    left.push_back(std::filesystem::relative(entry.path(), folder).string());
  return left;
}

std::string processEndRead(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The round interrupted once its sandbox is made (it holds the account's login file, tickets and
// keychain items from then on): by a signal, or by the reader of its output leaving (`| head`).
// Each ends with 130 and the one line every run says, and leaves nothing in the temporary folder.
TEST(ProcessEnd, AnInterruptedRoundEndsWith130OnOneLineAndRemovesItsSandbox) {
  const int kClosedPipe = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, kClosedPipe}) {
    SCOPED_TRACE(signal == kClosedPipe ? std::string("| head -1") : std::string(::strsignal(signal)));
    const auto folder = platform::testing::tempDir() / ("round-" + std::to_string(signal));
    const auto scratch = folder / "scratch";
    std::filesystem::create_directories(scratch);
    const auto errors = folder / "errors.txt";
    std::string status;
    if (signal == kClosedPipe) {
      const std::string line = "bash -c \"TMPDIR='" + scratch.string() + "' '" + TWYN_SIM_EXE + "' --round 2>'" +
                               errors.string() + "' | head -1 >/dev/null; exit \\${PIPESTATUS[0]}\"";
      const int raw = std::system(line.c_str());
      status = WIFEXITED(raw) ? "exited with status " + std::to_string(WEXITSTATUS(raw)) : "?";
    } else {
      ::setenv("TMPDIR", scratch.c_str(), 1);
      ChildProcess::Options options;
      options.executable = TWYN_SIM_EXE;
      options.arguments = {"--round"};
      options.logFile = errors;
      std::string error;
      auto sim = ChildProcess::start(options, &error);
      ::unsetenv("TMPDIR");
      ASSERT_TRUE(sim) << error;
      std::string line, seen;
      while (line.rfind("   sandbox ", 0) != 0) {
        ASSERT_EQ(sim->readLine(std::chrono::seconds(60), &line), ChildProcess::ReadStatus::Line) << seen;
        seen += line + "\n";
      }
      ASSERT_EQ(::kill(sim->pid(), signal), 0);
      while (sim->readLine(std::chrono::seconds(60), &line) == ChildProcess::ReadStatus::Line) seen += line + "\n";
      sim->stop(std::chrono::seconds(30));
      status = sim->endDescription();
      EXPECT_EQ(seen.find("done"), std::string::npos) << seen;
    }
    EXPECT_EQ(status, "exited with status 130") << processEndRead(errors);
    EXPECT_EQ(processEndRead(errors), "twyn_sim: interrupted\n");
    EXPECT_EQ(processEndLeftIn(scratch), std::vector<std::string>{});
  }
}

// The devserver driven over its control channel (as a script's, or a person's at a terminal) ends
// on SIGINT and SIGTERM, as an app host does, rather than playing on.
TEST(ProcessEnd, TheDevserverUnderControlEndsOnSigintAndSigterm) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(::strsignal(signal));
    ChildProcess::Options options;
    options.executable = TWYN_DEVSERVER_EXE;
    options.arguments = {"--control", "--clock", "manual"};
    options.logFile = platform::testing::tempDir() / ("devserver-" + std::to_string(signal) + ".log");
    std::string error;
    auto devserver = ChildProcess::start(options, &error);
    ASSERT_TRUE(devserver) << error;
    std::string line;
    while (line.empty() || line.front() != '{')
      ASSERT_EQ(devserver->readLine(std::chrono::seconds(60), &line), ChildProcess::ReadStatus::Line);
    ASSERT_EQ(::kill(devserver->pid(), signal), 0);
    // Its input stays open: only the signal can end it.
    EXPECT_EQ(devserver->readLine(std::chrono::seconds(30), &line), ChildProcess::ReadStatus::Ended) << line;
    for (int i = 0; i < 3000 && devserver->running(); ++i) ::usleep(10000);
    EXPECT_EQ(devserver->endDescription(), "killed by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")");
  }
}

}  // namespace

// A process that has used the network service ends cleanly when it returns from main: the host
// program's whole round (login through the facade against the devserver, a request, a push,
// logout) runs in a child process, which must exit 0 with no sanitizer report, every time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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

}  // namespace

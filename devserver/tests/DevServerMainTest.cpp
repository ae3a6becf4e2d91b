// The twyn_devserver executable, run as a child process: the ports it prints and its end.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Starts twyn_devserver with its standard output on a pipe.
struct DevServerProcess {
  pid_t pid = -1;
  int out = -1;

  DevServerProcess() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execl(TWYN_DEVSERVER_EXE, TWYN_DEVSERVER_EXE, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    out = fds[0];
  }
  ~DevServerProcess() {
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Reads standard output until it holds the whole line that starts with `marker`, for at most 30 s.
  std::string readLineOf(const std::string& marker) {
    std::string text;
    char buffer[4096];
    for (;;) {
      size_t at = text.find(marker);
      if (at != std::string::npos && text.find('\n', at + 1) != std::string::npos) break;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) break;
      ssize_t n = read(out, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

  // Stops the server as a person would and answers its wait status.
  int terminate() {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
};

TEST(DevServerMain, PrintsEveryPortTheReadmeListsAndEndsCleanlyOnTerm) {
  DevServerProcess server;
  ASSERT_GT(server.pid, 0);
  // The last line, in name order.
  std::string text = "\n" + server.readLineOf("\norvologin-http 127.0.0.1:");
  for (const char* name : {"echo", "http", "orvolog", "kynstat", "kynlog", "orvologin", "orvologin-http", "kyn",
                           "kynhttp", "mstat", "crashreport"}) {
    EXPECT_NE(text.find(std::string("\n") + name + " 127.0.0.1:"), std::string::npos) << name << " in\n" << text;
  }
  int status = server.terminate();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

// The twyn_devserver executable, run as a child process: the ports it prints, the pictures it
// serves and its end.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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

// The port the server printed for `name` ("<name> 127.0.0.1:<port>"), 0 when none.
int printedPort(DevServerProcess& server, const std::string& name) {
  const std::string marker = "\n" + name + " 127.0.0.1:";
  const std::string text = "\n" + server.readLineOf(name + " 127.0.0.1:");
  const size_t at = text.find(marker);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + marker.size());
}

// One HTTP GET on loopback: the whole answer (head and body), read until the server closes.
std::string httpGet(int port, const std::string& path) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
      }
    }
  }
  close(fd);
  return answer;
}

TEST(DevServerMain, ServesEachDemoPictureAsTheTypeItsNameSays) {
  DevServerProcess server;
  ASSERT_GT(server.pid, 0);
  const int port = printedPort(server, "resources");
  ASSERT_GT(port, 0);
  struct Case {
    const char* path;
    const char* type;
    std::string magic;
  };
  const std::string jpeg("\xFF\xD8\xFF", 3), png("\x89PNG\r\n\x1A\n", 8);
  // The cover with and without the size the app adds, and a portrait.
  const Case cases[] = {{"/home/10001_10002.jpg", "image/jpeg", jpeg},
                        {"/home/10001_10002.jpg400", "image/jpeg", jpeg},
                        {"/head/10001.png", "image/png", png}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string answer = httpGet(port, c.path);
    const size_t headEnd = answer.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << answer;
    const std::string head = answer.substr(0, headEnd);
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    EXPECT_NE(head.find(std::string("Content-Type: ") + c.type), std::string::npos) << head;
    EXPECT_EQ(answer.compare(headEnd + 4, c.magic.size(), c.magic), 0) << "the body is not what the type says";
  }
}

}  // namespace

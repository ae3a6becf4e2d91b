// The network service's statistics of an app host go to the devserver's statistics endpoint (its
// log has a line for each post), and nothing reaches port 80 of this machine, where the service's
// built-in address would lead under loopback-only.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "sim/tests/FaultSession.h"

namespace {

// A listener on 127.0.0.1:80 while it lives, when this machine lets the test take that port.
class HostStatisticsPort80 {
 public:
  HostStatisticsPort80() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return;
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~HostStatisticsPort80() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool listening() const { return fd_ >= 0; }
  // The requests that came for the statistics' path (they wait in the listener's queue until
  // taken, their first bytes already sent). Other programs on this machine may connect too: only
  // a statistics post is counted.
  int statisticsPosts() const {
    int posts = 0;
    for (int client; (client = ::accept(fd_, nullptr, nullptr)) >= 0; ::close(client)) {
      char bytes[4096];
      const ssize_t n = ::recv(client, bytes, sizeof bytes, MSG_DONTWAIT);
      if (n > 0 && std::string(bytes, static_cast<size_t>(n)).find("/w.cgi") != std::string::npos) ++posts;
    }
    return posts;
  }

 private:
  int fd_ = -1;
};

bool hostStatisticsPosted(Harness& harness) {
  for (const auto& line : harness.devServer()->child().lastLogLines(400))
    if (line.find("devserver: statistics post of ") != std::string::npos) return true;
  return false;
}

TEST(HostStatistics, GoToTheDevserversEndpointAndNeverToPort80) {
  HostStatisticsPort80 port80;
  if (!port80.listening()) std::printf("(port 80 cannot be taken here: only the devserver's side is checked)\n");
  FaultSession session;
  ASSERT_TRUE(session.play("hosts add name=A\n" + FaultSession::logIn("A", "10001")));
  // The login's records are posted once the report interval (600 s) has passed, at the service's
  // next event; the host's heartbeats are such events.
  bool posted = false;
  for (int i = 0; i < 20 && !posted; ++i) {
    ASSERT_TRUE(session.play("clocks advance seconds=60\nA idle"));
    posted = hostStatisticsPosted(session.harness());
  }
  EXPECT_TRUE(posted) << "no statistics post reached the devserver";
  if (port80.listening()) EXPECT_EQ(port80.statisticsPosts(), 0) << "statistics were posted to 127.0.0.1:80";
}

}  // namespace

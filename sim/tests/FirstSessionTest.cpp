// The README's main job through the harness: the first-session script played against a devserver
// process and an app host running the app shell; every step works, each screen's tree is printed,
// the password typed is never echoed, and the login and home screens are drawn as their reviewed
// goldens and kept with the run's contact sheet.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "analytics/EVRConfig.h"

#include "platform/graphics/Image.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/tests/ScriptPictures.h"

namespace {

// Counts the connections made to the analytics SDK's built-in report address while it listens; not
// listening (the port is another program's) is told by listening() being false.
class FirstSessionPortWatch {
 public:
  explicit FirstSessionPortWatch(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 16) == 0;
    if (!listening_) return;
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client >= 0) {
          ++accepted_;
          ::close(client);
        }
      }
    });
  }
  ~FirstSessionPortWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool listening() const { return listening_; }
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

TEST(FirstSession, LogsInAsThePairedDemoAccountAndLandsOnTheHomeScreen) {
  // Nothing may go to a port nobody chose: the analytics SDK's built-in address stays unused.
  const std::string analytics = EVRConfig::kDefaultReportURL;
  const auto colon = analytics.rfind(':');
  FirstSessionPortWatch watch(static_cast<uint16_t>(std::stoi(analytics.substr(colon + 1))));

  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "first-session.twyn";
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();
  // The screens in order: the login screen's form, then the couple on the home screen.
  const auto loginForm = text.find("placeholder=\"帐号\"");
  const auto home = text.find("text=\"阿远\" tag=300");
  ASSERT_NE(loginForm, std::string::npos) << text;
  ASSERT_NE(home, std::string::npos) << text;
  EXPECT_LT(loginForm, home);
  EXPECT_NE(text.find("10001_10002"), std::string::npos) << text;
  // The account typed is shown; the password typed into the secure field never is.
  EXPECT_NE(text.find(R"x("tag":101,"value":10001)x"), std::string::npos) << text;
  EXPECT_NE(text.find(R"x("tag":102,"value":"(hidden)")x"), std::string::npos) << text;
  EXPECT_EQ(text.find("twyn-pass-1234"), std::string::npos) << text;
  EXPECT_TRUE(platform::Image::imageWithContentsOfFile(pictures / "contact.png"));

  expectKeptPicturesMatchGoldens(pictures, platform::testing::sourceDir() / "sim" / "tests" / "goldens",
                                 {{"A", "login"}, {"A", "guide"}, {"A", "home"}});
  if (watch.listening()) {
    EXPECT_EQ(watch.accepted(), 0) << "the host reached " << analytics;
  } else {
    std::printf("(the port of %s is another program's: not watched)\n", analytics.c_str());
  }
}

}  // namespace

// The app host's app in-process: the launch hook (the app shell's way in) replaces the
// placeholder screen, and a host launches once.

#include <gtest/gtest.h>

#include "devserver/kyn/KynDevServer.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "devserver/world/DevWorld.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewController.h"
#include "sim/host/HostApp.h"

namespace {

using platform::Value;

class HostAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.start());
    options.folder = platform::testing::tempDir().string();
    options.endpoints.loginPort = world.loginServer()->port();
    options.endpoints.loginHttpPort = world.loginServer()->httpPort();
    options.endpoints.kynTcpPorts = world.kynServer()->tcpPorts();
    options.endpoints.kynHttpPorts = world.kynServer()->httpPorts();
  }
  void TearDown() override {
    HostApp::setLaunchHook(nullptr);
    world.stop();
  }
  DevWorld world;
  HostApp::Options options;
};

TEST_F(HostAppTest, TheLaunchHookPutsTheAppInTheWindow) {
  HostApp::setLaunchHook([](HostApp& host, std::string*) {
    auto shell = std::make_shared<platform::ViewController>();
    auto label = std::make_shared<platform::Label>(platform::Rect(20, 40, 280, 30));
    label->setText("应用外壳");
    shell->view()->addSubview(label);
    host.tester().setRootViewController(shell);
    return true;
  });
  HostApp app(options);
  std::string error;
  ASSERT_TRUE(app.launch(&error)) << error;
  EXPECT_TRUE(app.tester().findByText("应用外壳"));
  EXPECT_FALSE(app.tester().findByText("登录"));
  EXPECT_EQ(app.state("screen"), Value("app"));
  EXPECT_FALSE(app.launch(&error));
  EXPECT_EQ(error, "already launched");
  app.shutDown();
}

TEST_F(HostAppTest, WithoutAHookThePlaceholderAsksForTheLogin) {
  HostApp app(options);
  EXPECT_EQ(app.state("screen"), Value("none"));
  std::string error;
  EXPECT_FALSE(app.startLogin("10001", "x", &error));  // not launched
  ASSERT_TRUE(app.launch(&error)) << error;
  EXPECT_EQ(app.state("screen"), Value("login"));
  EXPECT_FALSE(app.startLogin("", "", &error));
  EXPECT_EQ(app.state("account"), Value());
  EXPECT_FALSE(app.state("no such state"));
  platform::Application::sharedApplication()->setApplicationIconBadgeNumber(3);
  EXPECT_EQ(app.state("badge"), Value(3));
  platform::Application::sharedApplication()->setApplicationIconBadgeNumber(0);
  app.shutDown();
}

}  // namespace

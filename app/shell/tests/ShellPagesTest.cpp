// The recommended-apps page against the devserver's resource server (the page and its links as
// the server serves them), and, in debug builds, the hidden debug settings.

#include <gtest/gtest.h>

#include <regex>

#include "KynSDK/Interface/KynSdkHelper.h"
#include "SNSLib/Foundation/THSetArgDebug.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/shell/THEnvConfig.h"
#include "app/shell/extras/THAppRecommendViewController.h"
#include "app/shell/extras/THSetArgDebugViewController.h"
#include "devserver/HttpResourceServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UITester.h"

namespace {

using platform::Value;

// Collects a download's bytes into body; done is set on finish and on failure alike, so a wait on
// it ends either way and a failed download shows up later as the wrong number of links.
class ShellPageDownload : public platform::URLConnectionDelegate {
 public:
  void connectionDidReceiveData(platform::URLConnection&, const platform::Data& d) override {
    body.insert(body.end(), d.begin(), d.end());
  }
  void connectionDidFinishLoading(platform::URLConnection&) override { done = true; }
  void connectionDidFailWithError(platform::URLConnection&, const platform::NetError&) override { done = true; }
  platform::Data body;
  bool done = false;
};

// isStoreLink goes by scheme and host: http or https to the store host or a subdomain of it
// counts; the same text in a path or query, as the start of a longer host, after another prefix,
// or under ftp does not.
TEST(AppRecommendTest, StoreLinksAreKnownByTheirHost) {
  struct Case {
    const char* url;
    bool store;
  };
  const Case cases[] = {
      {"https://itunes.apple.com/cn/app/id1?mt=8", true},
      {"http://itunes.apple.com/app/id2", true},
      {"https://cn.itunes.apple.com/app/id3", true},
      {"http://www.twynhome.com/itunes.apple.com/app", false},
      {"http://www.twynhome.com/jump?to=itunes.apple.com", false},
      {"http://itunes.apple.com.example.com/app", false},
      {"http://notitunes.apple.com/app", false},
      {"ftp://itunes.apple.com/app", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(THAppRecommendViewController::isStoreLink(c.url), c.store);
  }
  // storeURL swaps the https scheme for itms-appss and keeps path and query as they are, including
  // a URL inside the query.
  EXPECT_EQ(THAppRecommendViewController::storeURL("https://itunes.apple.com/cn/app/id1?u=http://x"),
            "itms-appss://itunes.apple.com/cn/app/id1?u=http://x");
}

TEST(AppRecommendTest, ThePageFromTheResourceServerAndWhereItsLinksGo) {
  HttpResourceServer server;
  // Serves the homepage fixture folder from the source tree on a local port.
  server.mount("/homepage/", platform::testing::sourceDir() / "devserver" / "fixtures" / "homepage");
  ASSERT_TRUE(server.start());
  const std::string pageUrl = server.urlFor("/homepage/app.html");
  // The page as the server serves it.
  auto download = std::make_shared<ShellPageDownload>();
  auto connection = platform::URLConnection::connectionWithRequest(platform::URLRequest(pageUrl), download);
  // Waits up to ten seconds for the download, then takes every href value in document order; the
  // fixture page is expected to hold four.
  ASSERT_TRUE(platform::RunLoop::main()->runUntil([&] { return download->done; }, std::chrono::seconds(10)));
  const std::string html = platform::stringFromData(download->body);
  std::vector<std::string> links;
  const std::regex href("href=\"([^\"]+)\"");
  for (std::sregex_iterator it(html.begin(), html.end(), href), end; it != end; ++it) links.push_back((*it)[1]);
  ASSERT_EQ(links.size(), 4u);

  const std::string host = pageUrl.substr(7, pageUrl.find('/', 7) - 7);
  // Points the page at the local server; the default host is put back at the end of the test.
  THAppRecommendViewController::setWebHost(host);
  platform::UITester tester;
  auto nav = std::make_shared<platform::NavigationController>(std::make_shared<THAppRecommendViewController>());
  tester.setRootViewController(nav);
  tester.pump();
  auto page = std::dynamic_pointer_cast<THAppRecommendViewController>(nav->topViewController());
  ASSERT_NE(page, nullptr);
  // The page asks for the served URL when it appears and spins its indicator until the load ends;
  // the test hands the web view the downloaded HTML and finishes the load itself.
  EXPECT_EQ(page->webView()->request(), pageUrl);
  EXPECT_TRUE(page->loadingIndicator()->isAnimating());
  page->webView()->loadHTMLString(html, pageUrl);
  page->webView()->finishLoad();
  EXPECT_FALSE(page->loadingIndicator()->isAnimating());

  auto app = platform::Application::sharedApplication();
  for (const auto& link : links) {
    SCOPED_TRACE(link);
    // Each link is followed as if tapped: a store link is not loaded but handed to the application
    // as one more opened URL with the store scheme; any other link loads and opens nothing.
    const size_t opened = app->openedURLs().size();
    const bool loaded = page->webView()->navigateFromPage(link);
    if (THAppRecommendViewController::isStoreLink(link)) {
      EXPECT_FALSE(loaded);
      ASSERT_EQ(app->openedURLs().size(), opened + 1);
      EXPECT_EQ(app->openedURLs().back().rfind("itms-appss://itunes.apple.com/cn/app/", 0), 0u);
    } else {
      EXPECT_TRUE(loaded);
      EXPECT_EQ(app->openedURLs().size(), opened);
    }
  }
  // Other schemes load nowhere.
  EXPECT_FALSE(page->webView()->navigateFromPage("file:///etc/passwd"));
  EXPECT_FALSE(page->webView()->navigateFromPage("javascript:alert(1)"));
  THAppRecommendViewController::setWebHost(THAppRecommendViewController::kDefaultWebHost);
  server.stop();
}

#ifndef NDEBUG

// Accepted: a host name or four dotted parts of at most 255, with an optional port from 1 to
// 65535; refused: empty text, three parts, spaces, semicolons, a leading hyphen, bracketed IPv6
// and a colon with no port.
TEST(SetArgDebugAddressTest, HostsAndIPv4AddressesWithAnOptionalPort) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"10.0.0.8", true},       {"10.0.0.8:8080", true}, {"kyn.test.twynhome.com", true}, {"localhost:1", true},
      {"", false},              {"10.0.0", false},       {"10.0.0.256", false},           {"10.0.0.8:0", false},
      {"10.0.0.8:65536", false}, {"a b", false},         {"host;rm -rf", false},          {"-bad.com", false},
      {"[::1]:80", false},      {"host:", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(THSetArgDebugViewController::isServerAddress(c.text), c.ok);
  }
}

class SetArgDebugScreenTest : public ::testing::Test {
 protected:
  // Starts each test as at launch, in production through setupEnv 2, then shows the debug screen
  // in a navigation controller and pumps once so its labels are filled.
  void SetUp() override {
    // At launch the login service is set up for production.
    SNSLoginService::initServiceWithAppid(THEnvConfig::kServiceAppId, THEnvConfig::kAppName, "ua", "rel",
                                          THEnvConfig::kEnvType);
    SNSLoginService::sharedService()->setupEnv(2);
    screen = std::make_shared<THSetArgDebugViewController>();
    nav = std::make_shared<platform::NavigationController>(screen);
    tester.setRootViewController(nav);
    tester.pump();
  }
  // Reads the newest tip on screen, or an empty string when none; clearTips removes them all so a
  // later check cannot see an old tip.
  std::string tipText() {
    auto tips = tester.findAllByType<SLTipView>();
    return tips.empty() ? std::string() : tips.back()->message().value_or("");
  }
  void clearTips() {
    for (const auto& tip : tester.findAllByType<SLTipView>()) tip->removeFromSuperview();
  }

  platform::UITester tester;
  std::shared_ptr<THSetArgDebugViewController> screen;
  std::shared_ptr<platform::NavigationController> nav;
};

// Segment 0 is production, which keeps development value 2 and refuses typed addresses; segment 1
// gives 0 with the first test address, segment 2 the second, and back at 0 the address label hides
// and the value returns to 2.
TEST_F(SetArgDebugScreenTest, EnvironmentsAndTypedAddresses) {
  EXPECT_EQ(screen->kynCurrentDevelop()->text(), "当前KYN环境:正式环境");
  EXPECT_EQ(screen->segment()->selectedSegmentIndex(), 0);
  EXPECT_EQ(screen->uploadDevelopment()->text(), "当前Upload环境:正式环境");

  // Production refuses a typed address.
  screen->textFiledIp()->setText("10.0.0.8");
  screen->handleInputIp();
  EXPECT_EQ(tipText(), "正式环境不能设置IP地址");
  EXPECT_EQ(THSetArgDebug::shareSetArg()->currentKynDevelopment(), 2);
  clearTips();

  // Development, then a typed address: the label stays on development, the address is the typed one.
  screen->segment()->setSelectedSegmentIndex(1);
  screen->handleSegment();
  EXPECT_EQ(screen->kynCurrentDevelop()->text(), "当前KYN环境：开发环境");
  EXPECT_EQ(screen->kynCurrentIp()->text(), SNSLoginService::kTestServerAddressA);
  EXPECT_EQ(THSetArgDebug::shareSetArg()->currentKynDevelopment(), 0);
  screen->textFiledIp()->setText("10.0.0.8:8080");
  screen->handleInputIp();
  EXPECT_EQ(screen->kynCurrentDevelop()->text(), "当前KYN环境：开发环境");
  EXPECT_EQ(screen->kynCurrentIp()->text(), "10.0.0.8:8080");
  // Not an address: refused, nothing changes.
  screen->textFiledIp()->setText("10.0.0.8; reboot");
  // A text that fails isServerAddress shows kBadAddressText and keeps the last accepted address on
  // the label.
  screen->handleInputIp();
  EXPECT_EQ(tipText(), THSetArgDebugViewController::kBadAddressText);
  EXPECT_EQ(screen->kynCurrentIp()->text(), "10.0.0.8:8080");
  clearTips();

  screen->segment()->setSelectedSegmentIndex(2);
  screen->handleSegment();
  EXPECT_EQ(screen->kynCurrentDevelop()->text(), "当前KYN环境：测试环境");
  EXPECT_EQ(screen->kynCurrentIp()->text(), SNSLoginService::kTestServerAddressB);
  screen->segment()->setSelectedSegmentIndex(0);
  screen->handleSegment();
  EXPECT_TRUE(screen->kynCurrentIp()->isHidden());
  EXPECT_EQ(THSetArgDebug::shareSetArg()->currentKynDevelopment(), 2);
}

TEST_F(SetArgDebugScreenTest, UploadSheetAndConfigurationTimes) {
  // Opens the upload sheet, taps the button whose title matches and pumps half a second so the
  // choice takes effect; a title with no button taps nothing.
  auto choose = [&](const std::string& title) {
    screen->setUpLoad();
    tester.pump();
    auto sheets = tester.findAllByType<platform::ActionSheet>();
    ASSERT_FALSE(sheets.empty());
    auto sheet = sheets.back();
    EXPECT_EQ(sheet->tag(), THSetArgDebugViewController::kUploadSheetTag);
    for (int64_t i = 0; i < sheet->numberOfButtons(); ++i) {
      if (sheet->buttonTitleAtIndex(i) == title) {
        sheet->tapButtonAtIndex(i);
        break;
      }
    }
    tester.pump(0.5);
  };
  // Choosing production while already there only shows a tip; test sets upload value 1; production
  // again asks for a restart, and after confirming and then cancelling the value is still 1.
  choose("正式环境");
  EXPECT_EQ(tipText(), "您已经在正式环境下了!");
  clearTips();
  choose("测试环境");
  EXPECT_EQ(screen->uploadDevelopment()->text(), "当前Upload环境:测试环境");
  EXPECT_EQ(THSetArgDebug::shareSetArg()->currentUploadDevelopment(), 1);
  choose("正式环境");
  auto alerts = platform::AlertView::visibleAlerts();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back()->message(), "您需要退出应用重新进入才能切换到正式环境!");
  tester.tapAlertButton("确定");
  choose("取消");
  EXPECT_EQ(THSetArgDebug::shareSetArg()->currentUploadDevelopment(), 1);

  // The configuration alert starts with the count config's name and update time, and the period
  // config follows after a blank line.
  screen->handleConfigUpdate();
  alerts = platform::AlertView::visibleAlerts();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back()->title(), "更新提示");
  EXPECT_EQ(alerts.back()->message().rfind("配置名称:Poke_Count_Config\n更新时间:", 0), 0u);
  EXPECT_NE(alerts.back()->message().find("\n\n配置名称:Poke_Period_Config\n更新时间:"), std::string::npos);
}

#endif  // NDEBUG

}  // namespace

// The remote-control handlers on the manual clock: 0x24 removes the messages, goes home at once and
// signs out 5 s later (once, however many orders ask); 0x10 opens only http and https urls and
// nothing without one; 0x1 empties the resource cache; 0x2 registers for pushes again; 0x200 does
// nothing; 0x80 removes or uploads the log folder (to the app's CGI host only, plain UTF-8 files of
// the folder only); a main page's order reaches them through the service.

#include <filesystem>
#include <fstream>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Resource/SLResourceUtil.h"
#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "app/shell/THAccount.h"
#include "app/shell/THEnvConfig.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomeInfoService.h"
#include "app/shell/home/THServerRemoteControlHandlers.h"
#include "app/shell/home/THServerRemoteControlService.h"
#include "app/shell/home/THServerRemoteParam.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"

namespace {

// Registered under the home screen's class name in SetUp, so a handler that goes home finds a
// screen class by that name; the test reads only its className().
class RemoteControlHomeScreen : public platform::ViewController {
 public:
  std::string className() const override { return "THHomeViewController"; }
};

class RemoteControlHandlersTest : public cgitest::CgiLoopbackTest {
 protected:
  // The order matters: the loopback backend comes up first, the home class is registered before
  // the navigator exists, and the handlers are installed before the messages store action is
  // replaced with a recorder.
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    SNSLoginService::initServiceWithAppid(THEnvConfig::kServiceAppId, THEnvConfig::kAppName, "ua", "rel",
                                          THEnvConfig::kEnvType);
    platform::ClassRegistry::shared().registerType<platform::ViewController, RemoteControlHomeScreen>(
        "THHomeViewController");
    // A plain root screen gives the navigator a current screen before any order arrives.
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    tester.pump();
    THServerRemoteControlHandlers::install();
    // The messages store is not touched; each removal only appends "messages", which the tests
    // compare.
    THServerRemoteControlHandlers::setStoreAction(THServerRemoteControlHandlers::Store::kMessages,
                                                  [this] { removed.push_back("messages"); });
    // Each url is recorded and reported as opened, so nothing leaves the process.
    platform::Application::sharedApplication()->setOpenURLHandler([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    logoutToken = platform::NotificationCenter::defaultCenter().addObserverForName(
        SNSLoginService::kLogoutNotification, platform::Value(), [this](const platform::Notification&) { ++logouts; });
    auto home = std::make_shared<THHomeInfo>();
    // The house key is appended to the last-message-date key: "th_last_message_update_date" +
    // "10001_10002" is the key the first test sets and expects reset to Date(0).
    home->houseKey = "10001_10002";
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  }
  // Application and ClassRegistry are shared across tests, so the url handler and the home class
  // are taken off before the base teardown.
  void TearDown() override {
    platform::Application::sharedApplication()->setOpenURLHandler(nullptr);
    platform::ClassRegistry::shared().unregisterClass<platform::ViewController>("THHomeViewController");
    CgiLoopbackTest::TearDown();
  }
  // Orders go through the service's executeWithFlags rather than the handlers, and a null param
  // becomes std::nullopt, the "(nil)" case below.
  void order(int32_t flags, const char* param = nullptr) {
    THServerRemoteControlService::sharedServiceRemoteControlService()->executeWithFlags(
        flags, param ? std::optional<std::string>(param) : std::nullopt);
  }

  platform::UITester tester;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
  std::vector<std::string> removed;
  std::vector<std::string> opened;
  int logouts = 0;
  platform::NotificationCenter::ObserverToken logoutToken;
};

// 0x24 is 0x20 | 0x04; the messages are removed before any pump, so that part runs inside the
// call.
TEST_F(RemoteControlHandlersTest, MessagesGoHomeAtOnceAndTheSignOutFollowsOnce) {
  SNSUserDefaultsUtil::setDateValue(platform::Date(1767225600), "th_last_message_update_date10001_10002");
  order(0x24);
  EXPECT_EQ(removed, std::vector<std::string>{"messages"});
  // Going home needs the loop pumped once.
  tester.pump(0.1);
  EXPECT_EQ(navigator->currentViewController()->className(), "THHomeViewController");
  EXPECT_EQ(SNSUserDefaultsUtil::dateValueForKey("th_last_message_update_date10001_10002"),
            std::optional<platform::Date>(platform::Date(0)));
  EXPECT_TRUE(THServerRemoteControlHandlers::logoutPending());
  // Second order at 2.1 s after the first; if it restarted the 5 s wait, the sign-out would come
  // at 7.1 s.
  tester.pump(2);
  order(0x20);  // a second order within the 5 s
  // 0.1 + 2 + 2.8 = 4.9 s after the first order: still no sign-out.
  tester.pump(2.8);
  EXPECT_EQ(logouts, 0);
  // 4.9 + 0.3 = 5.2 s: exactly one sign-out, timed from the first order alone.
  tester.pump(0.3);
  EXPECT_EQ(logouts, 1);
  // Ten more seconds bring no second sign-out, and the pending flag is cleared.
  tester.pump(10);
  EXPECT_EQ(logouts, 1);
  EXPECT_FALSE(THServerRemoteControlHandlers::logoutPending());
}

TEST_F(RemoteControlHandlersTest, OnlyWebUrlsOpenAndUnknownBitsDoNothing) {
  struct Case {
    int32_t flags;
    const char* param;
    std::vector<std::string> opened;
  } cases[] = {
      {0x10, R"({"url": "https://www.twynhome.com/news"})", {"https://www.twynhome.com/news"}},
      {0x10, R"({"url": "http://www.twynhome.com/a"})", {"http://www.twynhome.com/a"}},
      {0x10, R"js({"url": "javascript:alert(1)"})js", {}},
      {0x10, R"({"url": "tel:10086"})", {}},
      {0x10, R"({"date": 1})", {}},
      {0x10, nullptr, {}},
      {0x200, R"({"url": "https://www.twynhome.com/news"})", {}},
  };
  // Only the http and https cases open anything; other schemes, a missing "url", no param at all
  // and the 0x200 bit with a valid url all leave `opened` empty.
  for (const auto& c : cases) {
    opened.clear();
    order(c.flags, c.param);
    EXPECT_EQ(opened, c.opened) << (c.param ? c.param : "(nil)");
  }
  // None of these orders touched the messages store or started a sign-out.
  EXPECT_TRUE(removed.empty());
  EXPECT_FALSE(THServerRemoteControlHandlers::logoutPending());
}

// 0x3 is 0x1 | 0x2, so one order both empties the cache and registers for pushes.
TEST_F(RemoteControlHandlersTest, CacheAndPushRegistration) {
  const std::string url = "http://photo.twynhome.com/x/800";
  SLResourceManager::sharedManager()->cacheData(platform::Data(4, 1), url);
  ASSERT_TRUE(SLResourceManager::sharedManager()->cachedDataWithUrl(url));
  auto app = platform::Application::sharedApplication();
  // Unregistering first means the later check sees a registration made by the order itself.
  app->unregisterForRemoteNotifications();
  order(0x3);
  EXPECT_FALSE(SLResourceManager::sharedManager()->cachedDataWithUrl(url));
  EXPECT_EQ(app->registeredRemoteNotificationTypes(), 7u);
}

// Here the order comes from the main page's answer, stored on user 10001's record in the backend
// world.
TEST_F(RemoteControlHandlersTest, AMainPageOrderReachesTheHandlers) {
  backend->withWorld([](CgiCoupleWorld& world) {
    world.user(10001)->controlFlags = 0x10;
    world.user(10001)->controlParam = R"({"url": "https://www.twynhome.com/news"})";
    return 0;
  });
  // The app's requests go out as 10001, the user whose record holds the order.
  THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
  bool answered = false;
  THHomeInfoService::sharedService()->getHomeInfoWithBlock(
      [&](const std::shared_ptr<THHomeServiceResponse>&) { answered = true; });
  ASSERT_TRUE(tester.waitUntil([&] { return answered; }, std::chrono::seconds(15)));
  tester.pump(0.1);
  EXPECT_EQ(opened, std::vector<std::string>{"https://www.twynhome.com/news"});
}

// Binary mode writes the bytes exactly as given, with no newline translation.
void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// One entry per uploaded file's content, read under the backend's lock.
std::vector<std::string> uploadedLogs(CgiBackend& backend) {
  return backend.withWorld([](CgiCoupleWorld& world) { return world.user(10001)->uploadedLogs; });
}

// Of the five files under the folder only a.log is plain UTF-8 at the top level within the size
// bound; inner.log is in a subfolder, binary.log holds invalid bytes, big.log is one byte over
// kMaxLogBytes and link.log points outside.
TEST_F(RemoteControlHandlersTest, TheLogFolderIsRemovedOrSentToTheCgiHostOnly) {
  const std::filesystem::path folder = SLResourceUtil::filePathInUserDir("twynhome");
  const std::filesystem::path outside = SLResourceUtil::filePathInUserDir("secret.txt");
  // Clears what an earlier run may have left.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "sub");
  writeFile(folder / "a.log", "第一行\n");
  writeFile(folder / "sub" / "inner.log", "inside a folder\n");
  // The explicit length keeps the embedded zero byte, which the const char* constructor would stop
  // at.
  writeFile(folder / "binary.log", std::string("\xff\xfe\x00x", 4));
  writeFile(folder / "big.log", std::string(THServerRemoteControlHandlers::kMaxLogBytes + 1, 'x'));
  writeFile(outside, "the user's secret\n");
  std::filesystem::create_symlink(outside, folder / "link.log");
  THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});

  // Orders that send nothing: no date, another host, a scheme that is not the web's.
  const char* refused[] = {
      R"({"url": "http://cgi.twynhome.com/v2/cgi-bin/twyn_log_upload"})",
      R"({"date": 1767225600, "url": "http://evil.example.com/v2/cgi-bin/twyn_log_upload"})",
      R"({"date": 1767225600, "url": "http://cgi.twynhome.com.evil.example.com/v2/cgi-bin/twyn_log_upload"})",
      R"({"date": 1767225600, "url": "ftp://cgi.twynhome.com/v2/cgi-bin/twyn_log_upload"})",
      R"({"date": 1767225600})",
      "remove",
  };
  // Refused in turn: no date, another host, a host that only begins with the CGI host, an ftp
  // scheme, no url, and text that is not a JSON object.
  for (const char* param : refused) order(0x80, param);
  // One second of pumping gives any wrongly sent upload time to reach the backend.
  tester.pump(1);
  EXPECT_TRUE(uploadedLogs(*backend).empty());
  EXPECT_TRUE(std::filesystem::exists(folder / "a.log"));

  order(0x80, R"({"date": 1767225600, "url": "http://cgi.twynhome.com/v2/cgi-bin/twyn_log_upload"})");
  ASSERT_TRUE(tester.waitUntil([&] { return !uploadedLogs(*backend).empty(); }, std::chrono::seconds(15)));
  const auto logs = uploadedLogs(*backend);
  // Exactly one upload: the subfolder, binary, oversized and linked files are all left out.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], "第一行\n") << logs[0].size();
  // A successful upload ends with an alert; the newest visible one carries the message.
  ASSERT_TRUE(tester.waitUntil([] { return !platform::AlertView::visibleAlerts().empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(platform::AlertView::visibleAlerts().back()->message(), "日志上传成功，感谢您的配合，祝您生活愉快。");

  // "remove" needs no date; only the folder goes, not what its links point at.
  order(0x80, R"({"url": "remove"})");
  // The removal runs inside the order call: the folder is gone without a pump.
  EXPECT_FALSE(std::filesystem::exists(folder));
  // The link is removed, not followed, so its target remains.
  EXPECT_TRUE(std::filesystem::exists(outside));
  // The target lies outside the folder, so the test removes it itself.
  std::filesystem::remove(outside);
}

}  // namespace

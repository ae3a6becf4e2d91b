// The settings screens against the devserver on loopback. The settings menu: its table and what
// each row opens, the nicknames cut at 6 characters, the score from the score service, the cover
// (cached, default), the new-version marker, the lock switch following the stored code, the
// tell-a-friend composer or its tip, and the logout sheet (only its first button logs out).
// The notification settings: the platform's state, "push" 0 and 1, a reply without "house", a
// refused switch rolled back, the sound and vibration keys (both on at the first run).
// The feedback page: the ticket percent-encoded ("&", "=", "+"), the tags of both roads, the
// page address as a setting, the anonymous page when there is no ticket.
// The score screen: the rank table's boundaries, the figures of the score service, the failure
// tip, the rule screen's layout.
// The version screen: its texts, the
// version number from the bundle ("1.0" without both numbers), the update button before and after
// the check, a failed check, the introduction row and the long press that opens "hidesetting"
// only when it ends.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/shell/THAccount.h"
#include "app/shell/THEnvConfig.h"
#include "app/shell/extras/THIntroduceUtil.h"
#include "app/shell/login/THLoginViewController.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/screens/THShellScreens.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/lock/THLockCode.h"
#include "app/shell/lock/THLockPasswordController.h"
#include "app/shell/pairing/THInviteListViewController.h"
#include "app/shell/pairing/THLoveHouseInfoService.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "app/shell/push/THNotificationCenter.h"
#include "SNSLib/Foundation/SLStringUtil.h"
#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "app/shell/settings/THFeedbackViewController.h"
#include "app/shell/settings/THMainSettingViewController.h"
#include "platform/ui/WebView.h"
#include "app/shell/settings/THNotificationSettingController.h"
#include "app/shell/settings/THRankInfo.h"
#include "app/shell/settings/THScoreInfoController.h"
#include "platform/ui/ScrollView.h"
#include "app/shell/settings/THVersionViewController.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"
#include "platform/media/MessageComposeViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/testing/Gate.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

using platform::Value;

// Drives the shell's settings screens through a UITester against a loopback CGI backend whose
// couple world pairs users 10001 and 10002. SetUp registers the screens, starts the login service,
// marks both introductions as shown, and builds a navigation stack over a blank base controller;
// every address the app asks to open is captured in `opened`. Tests push screens, wait on the main
// loop for replies, read labels and switches, and compare rendered windows with golden images.
// Derived fixtures add the menu's home data and the notification flag on the server. Several tests
// replace or hold CGI handlers to force failures or late answers.
class SettingScreensTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    // The stand-in art of the bundle, wherever the test runs from.
    platform::GraphicsSettings::setBundleDirectory(platform::testing::sourceDir() / "resources");
    THShellScreens::registerScreens();
    SNSLoginService::initServiceWithAppid(THEnvConfig::kServiceAppId, THEnvConfig::kAppName, "ua", "rel",
                                          THEnvConfig::kEnvType);
    // The account is reported as logged in with id 10001, the first member of the pair created
    // below.
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    backend->withWorld([](CgiCoupleWorld& world) {
      world.pair(10001, 10002);
      return 0;
    });
    SNSUserDefaultsUtil::setBoolValue(true, THIntroduceUtil::kNewUserIntroShownKey);
    SNSUserDefaultsUtil::setBoolValue(true, THIntroduceUtil::kNewFeatureIntroShownKey);
    // The blank base is the stack's root, so screens sit above it: base, version screen and hidden
    // screen make three controllers.
    base = std::make_shared<platform::ViewController>();
    nav = std::make_shared<platform::NavigationController>(base);
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    tester.pump();
    // The handler returns true, so each open counts as done; tests compare `opened` to see which
    // addresses were asked for.
    platform::Application::sharedApplication()->setOpenURLHandler([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  // The handler captures `this`, so it is removed before the fixture is gone and before the base
  // teardown runs.
  void TearDown() override {
    platform::Application::sharedApplication()->setOpenURLHandler(nullptr);
    platform::GraphicsSettings::resetForTesting();
    CgiLoopbackTest::TearDown();
  }
  // Unparseable JSON becomes an empty Value, which is stored as the world's appVersion.
  void offerVersion(const char* json) {
    const Value fields = platform::Json::parse(json).value_or(Value());
    backend->withWorld([&](CgiCoupleWorld& world) {
      world.appVersion = fields;
      return 0;
    });
  }
  template <typename T>
  std::shared_ptr<T> open() {
    // Pushes without animation, then runs the main loop for 0.2 s so that the screen is on top
    // before the caller reads it.
    auto screen = std::make_shared<T>();
    nav->pushViewController(screen, false);
    tester.pump(0.2);
    return screen;
  }
  bool waitFor(const std::function<bool()>& condition) {
    // Every wait shares a 15-second cap and returns false when it runs out.
    return tester.waitUntil(condition, std::chrono::seconds(15));
  }
  // Matches the message exactly and accepts any visible tip, including one left up by an earlier
  // screen.
  bool waitForTip(const std::string& text) {
    return waitFor([&] {
      for (const auto& tip : tester.findAllByType<SLTipView>()) {
        if (tip->message() == text) return true;
      }
      return false;
    });
  }
  void expectGolden(const char* name) {
    // Runs the loop half a second, then renders the whole window at scale 1 and compares it with
    // the named PNG in the test data folder.
    tester.pump(0.5);
    auto picture = platform::ViewRenderer::imageOfView(*tester.window(), 1);
    ASSERT_TRUE(picture);
    platform::testing::expectMatchesGolden(*picture, platform::testing::sourceDir() / "app/shell/tests/data" / name);
  }

  platform::UITester tester;
  std::shared_ptr<platform::ViewController> base;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
  // Addresses passed to the application's open handler, in the order asked.
  std::vector<std::string> opened;
};

TEST_F(SettingScreensTest, VersionNumberComesFromTheBundle) {
  const auto resources = platform::Sandbox::bundlePath();
  struct Case {
    const char* build;
    const char* shortVersion;
    const char* shown;
  } cases[] = {{"1", "4", "1.4"}, {nullptr, "4", "1.0"}, {"1", nullptr, "1.0"}, {nullptr, nullptr, "1.0"}};
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each case its own folder, so a plist from an earlier case is never read.
    const auto bundle = platform::testing::tempDir() / ("version-bundle-" + std::to_string(n++));
    std::filesystem::create_directories(bundle);
    Value info = Value::emptyDictionary();
    if (c.build) info.set("CFBundleVersion", std::string(c.build));
    if (c.shortVersion) info.set("CFBundleShortVersionString", std::string(c.shortVersion));
    ASSERT_TRUE(platform::PropertyList::writeToFile(info, (bundle / "Info.plist").string()));
    platform::Sandbox::setBundlePath(bundle.string());
    // versionText reads the bundle at the call, so the path set just above applies.
    EXPECT_EQ(THVersionViewController::versionText(), c.shown);
  }
  platform::Sandbox::setBundlePath(resources);
}

TEST_F(SettingScreensTest, VersionScreenWithANewerVersionLeadsToTheStore) {
  // The offer has "upgrade" 1 and version 2.0.1, which the introduction label names once the check
  // answers.
  offerVersion(R"({"upgrade": 1, "verinfo": {"verno": "2.0.1", "force": 0}})");
  // Before the check answers (the main loop has not run since the screen loaded), the button says
  // the version is the newest.
  auto screen = std::make_shared<THVersionViewController>();
  ASSERT_TRUE(screen->view());  // loads the view, which sends the check
  nav->pushViewController(screen, false);
  // The view loaded before the push and the loop has not run since, so the check's answer cannot
  // have arrived yet.
  EXPECT_FALSE(screen->isHaveNewVersion());
  // With no newer version known, this shows the up-to-date tip and opens nothing.
  screen->goAppStore();
  EXPECT_TRUE(waitForTip("当前版本已经是最新"));
  EXPECT_TRUE(opened.empty());
  ASSERT_TRUE(waitFor([&] { return screen->isHaveNewVersion(); }));
  EXPECT_EQ(screen->versionIntoduceLabel()->text(), "最新版本2.0.1，点击前往更新");
  EXPECT_EQ(screen->versionNumLabel()->text(), "1.0");
  tester.pump(3);
  expectGolden("version_new.png");
  ASSERT_TRUE(tester.tapText(THVersionViewController::kUpdateTitle));
  // Once a newer version is known, the update button opens the login screen's product address and
  // nothing else.
  EXPECT_EQ(opened, (std::vector<std::string>{THLoginViewController::kStoreProductUrl}));
}

TEST_F(SettingScreensTest, VersionScreenWithoutANewerVersionOrWithAFailedCheck) {
  offerVersion(R"({"upgrade": 0})");
  auto screen = open<THVersionViewController>();
  // Waits for the label to fill rather than a fixed time, since the answer comes from the backend.
  ASSERT_TRUE(waitFor([&] { return !screen->versionIntoduceLabel()->text().empty(); }));
  EXPECT_EQ(screen->versionIntoduceLabel()->text(), "现在的版本是最新的哦〜");
  EXPECT_FALSE(screen->isHaveNewVersion());
  ASSERT_TRUE(tester.tapText(THVersionViewController::kUpdateTitle));
  EXPECT_TRUE(waitForTip("当前版本已经是最新"));
  EXPECT_TRUE(opened.empty());
  tester.pump(3);
  expectGolden("version_latest.png");
  tester.tapText("返回");
  tester.pump(0.5);

  // From here the version CGI answers with a bad-request error: the second screen shows the
  // fetch-failure tip, keeps its label empty, and its update button still only shows the
  // up-to-date tip.
  backend->setHandler("twyn_app_version", [](const CgiRequest&, CgiCoupleWorld&) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "refused");
  });
  auto failed = open<THVersionViewController>();
  EXPECT_TRUE(waitForTip("版本信息拉取失败"));
  EXPECT_EQ(failed->versionIntoduceLabel()->text(), "");
  EXPECT_FALSE(failed->isHaveNewVersion());
  ASSERT_TRUE(tester.tapText(THVersionViewController::kUpdateTitle));
  EXPECT_TRUE(waitForTip("当前版本已经是最新"));
  EXPECT_TRUE(opened.empty());
}

TEST_F(SettingScreensTest, OnlyTheEndedLongPressOpensTheHiddenSettingsAndTheRowReplaysTheIntro) {
  offerVersion(R"({"upgrade": 0})");
  auto screen = open<THVersionViewController>();
  // The handler is called directly with gesture states cast to int; a start followed by a cancel
  // must push nothing.
  screen->handleLongPress(static_cast<int>(platform::GestureRecognizer::State::Began));
  screen->handleLongPress(static_cast<int>(platform::GestureRecognizer::State::Cancelled));
  tester.pump(0.5);
  EXPECT_EQ(nav->topViewController(), screen);
#ifndef NDEBUG
  // A real long press of one second ends the gesture; this part is compiled only without NDEBUG.
  ASSERT_TRUE(tester.longPress(screen->gestureView(), 1.0));
  tester.pump(0.5);
  ASSERT_NE(nav->topViewController(), screen);
  EXPECT_EQ(nav->topViewController()->className(), "THSetArgDebugViewController");
  EXPECT_EQ(nav->viewControllers().size(), 3u);  // pushed once, not at the gesture's start too
  nav->popViewControllerAnimated(false);
  tester.pump(0.5);
#endif

  // The introduction row presents a controller, and the presenter may be the screen or the
  // navigation controller, so either is accepted.
  ASSERT_TRUE(tester.tapText(THVersionViewController::kIntroduceTitle));
  tester.pump(0.6);
  auto intro = screen->presentedViewController() ? screen->presentedViewController()
                                                 : nav->presentedViewController();
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->className(), "THIntroduceViewController");
}

// ---- The settings menu

class MainSettingTest : public SettingScreensTest {
 protected:
  void SetUp() override {
    SettingScreensTest::SetUp();
    backend->withWorld([](CgiCoupleWorld& world) {
      // 12345 tenths gives the menu total "1234", with the last digit dropped.
      world.coupleOf(10001)->exp = 12345;
      return 0;
    });
    offerVersion(R"({"upgrade": 0})");
    // Text sending is reported as available, so the tell-a-friend row opens the composer.
    platform::MessageComposeViewController::setCanSendText(true);
  }
  void setHome(const std::optional<std::string>& mine, const std::optional<std::string>& theirs,
               const std::optional<std::string>& photo = std::nullopt) {
    auto home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    home->userInfo->setNickname(mine);
    home->pairInfo = std::make_shared<THUserInfo>();
    home->pairInfo->setNickname(theirs);
    home->photoUrl = photo;
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  }
  std::shared_ptr<THMainSettingViewController> openMenu() {
    // Opens through the navigator's "setting" identifier; a null result is reported by EXPECT_NE
    // and also returned.
    navigator->navigateWithIdentifier("setting", Value(), false);
    tester.pump(0.5);
    auto menu = std::dynamic_pointer_cast<THMainSettingViewController>(nav->topViewController());
    EXPECT_NE(menu, nullptr);
    return menu;
  }
  bool tapRow(const std::shared_ptr<THMainSettingViewController>& menu, int64_t section, int64_t row) {
    auto table = menu->mSettingTableView();
    // Scrolls the row to the middle first so that it has a visible cell to tap; false means no
    // cell or a missed tap.
    table->scrollToRowAtIndexPath({section, row}, platform::TableViewScrollPosition::Middle, false);
    tester.pump(0.1);
    auto cell = menu->cellAt(section, row);
    return cell && tester.tap(cell);
  }
};

TEST_F(MainSettingTest, NicknamesAreCutAfterSixCharacters) {
  struct Case {
    std::optional<std::string> nick;
    const char* shown;
  } cases[] = {{std::nullopt, ""},          {std::string(""), ""},
               {std::string("小明"), "小明"}, {std::string("abcdef"), "abcdef"},
               {std::string("abcdefg"), "abcdef..."}, {std::string("一二三四五六"), "一二三四五六"},
               {std::string("一二三四五六七"), "一二三四五六..."}};
  // Worked: "abcdefg" has 7 characters, so the first 6 plus "..." are shown; "一二三四五六" counts 6
  // characters, not bytes, and is kept whole; a missing and an empty nickname both show "".
  for (const auto& c : cases) EXPECT_EQ(THMainSettingViewController::shortNick(c.nick), c.shown);
}

TEST_F(MainSettingTest, LayoutHeaderAndTheScoreOfTheScoreService) {
  setHome(std::string("一二三四五六"), std::string("abcdefg"));
  auto menu = openMenu();
  ASSERT_TRUE(menu);
  auto& table = *menu->mSettingTableView();
  EXPECT_EQ(menu->numberOfSectionsInTableView(table), 5);
  // Rows per section, in order; the first section has a 15-point header and 86-point rows, the
  // others 12 and 44.
  const int64_t rows[] = {1, 1, 4, 4, 1};
  for (int64_t s = 0; s < 5; ++s) {
    EXPECT_EQ(menu->tableViewNumberOfRowsInSection(table, s), rows[s]);
    EXPECT_EQ(menu->tableViewHeightForHeaderInSection(table, s), s == 0 ? 15 : 12);
    for (int64_t r = 0; r < rows[s]; ++r) {
      EXPECT_NE(menu->cellAt(s, r), nullptr);
      EXPECT_EQ(menu->tableViewHeightForRowAtIndexPath(table, {s, r}), s == 0 ? 86 : 44);
    }
    // One row past the end of a section yields no cell.
    EXPECT_EQ(menu->cellAt(s, rows[s]), nullptr);
  }
  EXPECT_EQ(menu->tableViewHeightForFooterInSection(table, 3), 1);
  EXPECT_EQ(menu->tableViewHeightForFooterInSection(table, 4), 70);  // the logout view's 60 + 10
  EXPECT_EQ(menu->mUinLabel()->text(), "一二三四五六");
  EXPECT_EQ(menu->mPairUinLabel()->text(), "abcdef...");
  // The score comes from the backend after the menu appears, hence the wait.
  ASSERT_TRUE(waitFor([&] { return menu->mTotalScoreLabel()->text() == "1234"; }));
  ASSERT_TRUE(menu->mHeadImgView()->image());
  // No cover address was saved, so the default cover is used.
  EXPECT_EQ(menu->mHeadImgView()->image()->pixelWidth(), 320);  // the default cover
  EXPECT_FALSE(menu->mLockSwitch()->isOn());
  tester.pump(1);
  expectGolden("setting_menu.png");
}

TEST_F(MainSettingTest, TheCoverComesFromTheResourceCache) {
  const std::string url = "http://photo.twynhome.com/cover/abc/800";
  // An 8×6 PNG filled with one byte value is cached under the cover address before the menu opens;
  // a width of 8, not the default 320, proves the cached bytes were shown.
  auto png = platform::Image::imageWithPixels(8, 6, platform::Data(8 * 6 * 4, 0x80))->pngData();
  ASSERT_TRUE(png);
  SLResourceManager::sharedManager()->cacheData(*png, url);
  setHome(std::string("a"), std::string("b"), url);
  auto menu = openMenu();
  ASSERT_TRUE(menu);
  ASSERT_TRUE(waitFor([&] { return menu->mHeadImgView()->image() && menu->mHeadImgView()->image()->pixelWidth() == 8; }));
}

TEST_F(MainSettingTest, TheNewVersionMarkerFollowsTheCheck) {
  offerVersion(R"({"upgrade": 1, "verinfo": {"verno": "9.9"}})");
  auto menu = openMenu();
  ASSERT_TRUE(menu);
  // The marker is shown once the check reports "upgrade" 1.
  ASSERT_TRUE(waitFor([&] { return !menu->mVersionImgView()->isHidden(); }));
  tester.tapText("返回");
  tester.pump(0.5);

  // With the version CGI failing, a fresh menu still has its marker hidden a second later.
  backend->setHandler("twyn_app_version", [](const CgiRequest&, CgiCoupleWorld&) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "refused");
  });
  auto again = openMenu();
  ASSERT_TRUE(again);
  tester.pump(1);
  EXPECT_TRUE(again->mVersionImgView()->isHidden());
}

TEST_F(MainSettingTest, RowsOpenTheirScreensAndTheStorePage) {
  auto menu = openMenu();
  ASSERT_TRUE(menu);
  struct Case {
    int64_t section, row;
    const char* className;
  } cases[] = {{2, 0, "THNotificationSettingController"},
               {2, 1, "THInviteListViewController"},
               {2, 2, "THAuthorityInfoViewController"},
               {3, 1, "THFeedbackViewController"},
               {3, 2, "THVersionViewController"},
               {3, 3, "THAppRecommendViewController"}};
  // Each row is tapped, its screen's class checked, then popped; the menu must be back on top with
  // no row left selected.
  for (const auto& c : cases) {
    ASSERT_TRUE(tapRow(menu, c.section, c.row)) << c.className;
    tester.pump(0.6);
    auto top = nav->topViewController();
    ASSERT_NE(top, menu) << c.className;
    EXPECT_EQ(top->className(), c.className);
    if (auto list = std::dynamic_pointer_cast<THInviteListViewController>(top)) {
      // The invite list opened from the settings is flagged as such.
      EXPECT_TRUE(list->mIsSettingCtrl());
    }
    nav->popViewControllerAnimated(false);
    tester.pump(0.5);
    EXPECT_EQ(nav->topViewController(), menu);
    EXPECT_FALSE(menu->mSettingTableView()->indexPathForSelectedRow());
  }
  // The lock row itself does nothing; the rating row opens the product's page.
  ASSERT_TRUE(tapRow(menu, 2, 3));
  tester.pump(0.5);
  EXPECT_EQ(nav->topViewController(), menu);
  ASSERT_TRUE(tapRow(menu, 3, 0));
  // The rating row asks for exactly one address and pushes nothing.
  EXPECT_EQ(opened, (std::vector<std::string>{"http://www.twynhome.com/appdownload?cmd=2"}));
}

TEST_F(MainSettingTest, TheLockSwitchFollowsTheStoredCode) {
  auto menu = openMenu();
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->mLockSwitch()->isOn());
  ASSERT_TRUE(tapRow(menu, 2, 3));
  // Turning the switch on pushes the lock screen in set mode, flagged as pushed from settings,
  // with the menu as its delegate.
  ASSERT_TRUE(tester.tap(menu->mLockSwitch()));
  tester.pump(0.6);
  auto lock = std::dynamic_pointer_cast<THLockPasswordController>(nav->topViewController());
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(lock->mIsPushBySettingCtr());
  EXPECT_EQ(lock->mLockType(), THLockPasswordController::kSetType);
  EXPECT_EQ(lock->mLockCtrlDelegate(), menu);
  // Leaving without a code: the switch is off again on the menu's next appearance.
  tester.tapText("返回");
  tester.pump(0.6);
  EXPECT_EQ(nav->topViewController(), menu);
  EXPECT_FALSE(menu->mLockSwitch()->isOn());

  // Once a code is stored, popping a lock screen flagged as pushed from settings brings the menu
  // back with its switch on, so the switch follows the stored code on each reappearance.
  ASSERT_TRUE(THLockCode::store("1234"));
  lock = std::make_shared<THLockPasswordController>();
  lock->setMIsPushBySettingCtr(true);
  nav->pushViewController(lock, false);
  tester.pump(0.3);
  nav->popViewControllerAnimated(false);
  tester.pump(0.3);
  EXPECT_TRUE(menu->mLockSwitch()->isOn());
}

TEST_F(MainSettingTest, TellAFriendComposesOrSaysThereIsNoTextMessaging) {
  auto menu = openMenu();
  ASSERT_TRUE(menu);
  ASSERT_TRUE(tapRow(menu, 4, 0));
  tester.pump(0.6);
  auto composer = std::dynamic_pointer_cast<platform::MessageComposeViewController>(menu->presentedViewController());
  ASSERT_NE(composer, nullptr);
  // The body is the tell-a-friend text, a newline, then the download address.
  EXPECT_EQ(composer->body(), std::string(THMainSettingViewController::kTellFriendText) +
                                  "\nhttp://www.twynhome.com/appdownload?cmd=1");
  // A cancelled result dismisses the composer.
  composer->finishWithResult(platform::MessageComposeResult::Cancelled);
  tester.pump(0.6);
  EXPECT_EQ(menu->presentedViewController(), nullptr);

  // With text sending unavailable, the same row shows the no-SMS tip and presents nothing.
  platform::MessageComposeViewController::setCanSendText(false);
  ASSERT_TRUE(tapRow(menu, 4, 0));
  EXPECT_TRUE(waitForTip("本机没有短信功能"));
  EXPECT_EQ(menu->presentedViewController(), nullptr);
}

TEST_F(MainSettingTest, OnlyTheFirstButtonOfTheLogoutSheetLogsOut) {
  auto menu = openMenu();
  ASSERT_TRUE(menu);
  int logouts = 0;
  // Counts logout notifications posted while the test runs.
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      SNSLoginService::kLogoutNotification, Value(), [&](const platform::Notification&) { ++logouts; });
  auto table = menu->mSettingTableView();
  // Scrolls to the bottom so that the logout button in the last footer is on screen.
  table->setContentOffset({0, table->contentSize().height - table->bounds().size.height});
  tester.pump(0.2);
  ASSERT_TRUE(tester.tapText(THMainSettingViewController::kLogoutTitle));
  tester.pump(0.5);
  auto sheet = tester.visibleActionSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title(), std::optional<std::string>("你确定要退出登录吗"));
  ASSERT_TRUE(tester.tapActionSheetButton("取消"));
  tester.pump(0.5);
  EXPECT_EQ(logouts, 0);
  // Cancelling leaves no logout tip.
  EXPECT_EQ(menu->logoutTipView(), nullptr);
  // An answer of another sheet with index 0 is not a logout.
  platform::ActionSheet other(std::string("别的"), std::weak_ptr<platform::ActionSheetDelegate>(), "取消", "退出");
  // Index 0 from a sheet that is not the menu's own is ignored.
  menu->actionSheetClickedButtonAtIndex(other, 0);
  EXPECT_EQ(logouts, 0);

  ASSERT_TRUE(tester.tapText(THMainSettingViewController::kLogoutTitle));
  tester.pump(0.5);
  ASSERT_TRUE(tester.tapActionSheetButton("退出"));
  tester.pump(0.5);
  // Confirming posts exactly one logout notification and leaves the busy tip on the menu.
  EXPECT_EQ(logouts, 1);
  ASSERT_NE(menu->logoutTipView(), nullptr);
  EXPECT_EQ(menu->logoutTipView()->message(), std::optional<std::string>("正在注销..."));
}

// ---- Notification settings

class NotificationSettingTest : public SettingScreensTest {
 protected:
  std::shared_ptr<THNotificationSettingController> openSettings() {
    // Runs a further 0.2 s after the push.
    auto screen = open<THNotificationSettingController>();
    tester.pump(0.2);
    return screen;
  }
  void setPushDetail(bool detail) {
    // Sets the flag of couple 10001 in the backend world; serverPushDetail reads it back through
    // withWorld's int result as 1 or 0.
    backend->withWorld([detail](CgiCoupleWorld& world) {
      world.coupleOf(10001)->pushDetail = detail;
      return 0;
    });
  }
  bool serverPushDetail() {
    return backend->withWorld([](CgiCoupleWorld& world) { return world.coupleOf(10001)->pushDetail ? 1 : 0; }) == 1;
  }
};

TEST_F(NotificationSettingTest, FirstRunPlatformStateAndTheServersDetailSetting) {
  // The push dispatcher's first run turns sound and vibration on.
  THNotificationCenter::defaultCenter();
  auto app = platform::Application::sharedApplication();
  // With alerts and sounds registered, the state label shows its on text.
  app->registerForRemoteNotificationTypes(platform::RemoteNotificationType::Alert |
                                          platform::RemoteNotificationType::Sound);
  setPushDetail(true);
  auto screen = openSettings();
  EXPECT_EQ(screen->mNotificationStateLabel()->text(), "已开启");
  EXPECT_TRUE(screen->mSoundSwitch()->isOn());
  EXPECT_TRUE(screen->mShakeSwitch()->isOn());
  // The detail section is added only after the server's answer, making three sections.
  ASSERT_TRUE(waitFor([&] { return screen->mIfHaveDetailSection(); }));
  EXPECT_TRUE(screen->mShowDetailSwitch()->isOn());
  EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->mSettingTableView()), 3);
  tester.pump(1);
  expectGolden("notification_settings.png");
  tester.tapText("返回");
  tester.pump(0.5);

  // Pushes switched off in the system settings, and the house showing no details ("push" 1).
  app->unregisterForRemoteNotifications();
  setPushDetail(false);
  auto off = openSettings();
  EXPECT_EQ(off->mNotificationStateLabel()->text(), "已关闭");
  ASSERT_TRUE(waitFor([&] { return off->mIfHaveDetailSection(); }));
  EXPECT_FALSE(off->mShowDetailSwitch()->isOn());
}

TEST_F(NotificationSettingTest, RepliesWithoutTheSettingOrFailingKeepTwoSections) {
  // A reply without the setting leaves two sections and shows no tip at all.
  backend->setHandler("twyn_app_setting", [](const CgiRequest&, CgiCoupleWorld&) {
    return CgiReply::ok(Value::emptyDictionary());
  });
  auto screen = openSettings();
  tester.pump(1);
  EXPECT_FALSE(screen->mIfHaveDetailSection());
  EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->mSettingTableView()), 2);
  EXPECT_TRUE(tester.findAllByType<SLTipView>().empty());
  tester.tapText("返回");
  tester.pump(0.5);

  // A refused fetch shows the failure tip and also keeps two sections.
  backend->setHandler("twyn_app_setting", [](const CgiRequest&, CgiCoupleWorld&) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "refused");
  });
  auto failed = openSettings();
  EXPECT_TRUE(waitForTip("详细设定拉取失败"));
  EXPECT_FALSE(failed->mIfHaveDetailSection());
}

// Fetches withdrawn before their answers (every request is withdrawn at a relogin) did not fail:
// the version, score and notification screens show no failure tip.
TEST_F(NotificationSettingTest, WithdrawnFetchesShowNoFailure) {
  struct Case {
    const char* name;
    std::function<void()> open;
    const char* failure;
  };
  // Each case opens one screen while replies are held, cancels every request, then releases the
  // held replies; none of that screen's failure tips may appear afterwards.
  const std::vector<Case> cases = {
      {"version", [&] { open<THVersionViewController>(); }, THVersionViewController::kFetchFailedText},
      {"score", [&] { open<THScoreInfoController>(); }, THScoreInfoController::kFetchFailedText},
      {"notifications", [&] { openSettings(); }, THNotificationSettingController::kFetchFailedText},
  };
  // The server refuses: only the withdrawal keeps the tips away.
  for (const char* cgi : {"twyn_app_version", "twyn_app_setting"}) {
    backend->setHandler(cgi, [](const CgiRequest&, CgiCoupleWorld&) {
      return CgiReply::error(CgiBackend::kCodeBadRequest, "refused");
    });
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->heldReplies().hold(THLoveHouseInfoService::kSettingCommand);
    c.open();
    // Waits until a request has reached the server and is held, so the cancel below comes before
    // its answer.
    ASSERT_TRUE(waitFor([&] { return !server->heldReplies().held().empty(); }));
    SNSRequestService::sharedService()->cancelAllRequest();
    // Holding stops before the release, so the released replies and any later ones go straight
    // through.
    server->heldReplies().stopHolding();
    server->heldReplies().releaseAll();
    tester.pump(0.5);
    for (const auto& tip : tester.findAllByType<SLTipView>()) EXPECT_NE(tip->message(), c.failure);
    nav->popViewControllerAnimated(false);
    tester.pump(0.3);
  }
}

TEST_F(NotificationSettingTest, TheDetailSwitchIsSetOnTheServerOrRolledBack) {
  // Worked: turning the switch off sets the server's flag to false, and the switch stays off once
  // the busy tip is gone.
  setPushDetail(true);
  auto screen = openSettings();
  ASSERT_TRUE(waitFor([&] { return screen->mIfHaveDetailSection(); }));
  ASSERT_TRUE(tester.tap(screen->mShowDetailSwitch()));
  ASSERT_TRUE(waitFor([&] { return !serverPushDetail(); }));
  // The busy tip covers the screen until the reply reaches the app, which can come well after the
  // server changed the setting when the machine is loaded.
  ASSERT_TRUE(waitFor([&] { return !screen->mIsShowDetailNotification(); }));
  tester.pump(1);  // the busy tip's shortest showing time and its fade, on the test's clock
  // Its removal after the fade is posted to the loop: on a loaded machine it may still be there.
  ASSERT_TRUE(waitFor([&] {
    tester.pump(0.1);
    return tester.findAllByType<SLTipView>().empty();
  }));
  EXPECT_FALSE(screen->mShowDetailSwitch()->isOn());

  // The refusal is held back until the switch has been seen on: a loaded machine may otherwise
  // deliver it before the tap returns.
  platform::testing::Gate refusal;
  // The handler blocks on the gate until it is opened, so the switch is read as on before the
  // error can arrive.
  backend->setHandler("twyn_house_set", [hold = refusal.waiter()](const CgiRequest&, CgiCoupleWorld&) {
    hold();
    return CgiReply::error(CgiBackend::kCodeBadRequest, "refused");
  });
  ASSERT_TRUE(tester.tap(screen->mShowDetailSwitch()));
  EXPECT_TRUE(screen->mShowDetailSwitch()->isOn());
  refusal.open();
  EXPECT_TRUE(waitForTip("设置失败"));
  EXPECT_FALSE(screen->mShowDetailSwitch()->isOn());  // back where it was
  // The refused request changed nothing, so the server's flag is still false.
  EXPECT_FALSE(serverPushDetail());
}

TEST_F(NotificationSettingTest, TheBusyTipNeverOutlivesARequestLeftWithoutAnAnswer) {
  setPushDetail(true);
  auto screen = openSettings();
  ASSERT_TRUE(waitFor([&] { return screen->mIfHaveDetailSection(); }));
  ASSERT_TRUE(tester.tap(screen->mShowDetailSwitch()));
  ASSERT_FALSE(tester.findAllByType<SLTipView>().empty());
  // The request is dropped on the way (as a relogin cancels every request): whether or not an
  // answer ever comes, the masked tip does not keep the screen blocked.
  SNSRequestService::sharedService()->cancelAllRequest();
  // Runs the loop one second past the busy tip's limit; after that the tip must go even though no
  // answer comes.
  tester.pump(THPairingSupport::kBusyTipLimitSeconds + 1);
  ASSERT_TRUE(waitFor([&] {
    tester.pump(0.1);
    return tester.findAllByType<SLTipView>().empty();
  }));
}

TEST_F(NotificationSettingTest, SoundAndVibrationAreLocalSettings) {
  // Only the value "Default" counts as sound on, so "Chime" and a false vibration key make both
  // switches start off.
  SNSUserDefaultsUtil::setStringValue(std::string("Chime"), THNotificationCenter::kSoundKey);
  SNSUserDefaultsUtil::setBoolValue(false, THNotificationCenter::kVibrationKey);
  auto screen = openSettings();
  // The house's answer adds the detail section and rebuilds the table's switches: wait for it, so
  // that the taps below reach the switches shown (on a loaded machine the answer comes late).
  ASSERT_TRUE(waitFor([&] { return screen->mIfHaveDetailSection(); }));
  EXPECT_FALSE(screen->mSoundSwitch()->isOn());  // only "Default" is on
  EXPECT_FALSE(screen->mShakeSwitch()->isOn());
  // Turning sound on writes "Default" and turning it off removes the key; vibration is kept as a
  // bool key.
  ASSERT_TRUE(tester.tap(screen->mSoundSwitch()));
  EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey(THNotificationCenter::kSoundKey),
            std::optional<std::string>("Default"));
  ASSERT_TRUE(tester.tap(screen->mShakeSwitch()));
  EXPECT_TRUE(SNSUserDefaultsUtil::boolValueForKey(THNotificationCenter::kVibrationKey));
  ASSERT_TRUE(tester.tap(screen->mSoundSwitch()));
  EXPECT_FALSE(SNSUserDefaultsUtil::stringValueForKey(THNotificationCenter::kSoundKey));
  EXPECT_FALSE(screen->mIsNotificationWithSound());
  EXPECT_TRUE(screen->mIsNotificationWithShake());
}

// ---- Feedback

TEST_F(SettingScreensTest, FeedbackAddressesCarryTheTicketEncodedOnlyToTheSetPage) {
  const auto resources = platform::Sandbox::bundlePath();
  // A temporary bundle with build "7" fixes the build number in the tag; the device model is
  // expected encoded with encodeURIComponent.
  const auto bundle = platform::testing::tempDir() / "feedback-bundle";
  std::filesystem::create_directories(bundle);
  Value info = Value::emptyDictionary();
  info.set("CFBundleVersion", std::string("7"));
  ASSERT_TRUE(platform::PropertyList::writeToFile(info, (bundle / "Info.plist").string()));
  platform::Sandbox::setBundlePath(bundle.string());
  const std::string model = SNSDeviceInfoUtil::getDeviceType();
  const std::string encodedModel = SLStringUtil::encodeURIComponent(model);

  // Worked: "a&b=c+d/e" becomes "a%26b%3Dc%2Bd%2Fe", and the tag is the model, "%7C" (an encoded
  // "|") and 7; with no ticket the sid field is left out.
  EXPECT_EQ(THFeedbackViewController::pageUrlWithTicket(std::string("a&b=c+d/e")),
            "https://m.twynhome.com/g/s?aid=wapask&fid=962&sid=a%26b%3Dc%2Bd%2Fe&adtag=" + encodedModel + "%7C7");
  EXPECT_EQ(THFeedbackViewController::pageUrlWithTicket(std::nullopt),
            "https://m.twynhome.com/g/s?aid=wapask&fid=962&adtag=" + encodedModel + "%7C7");
  // The address used after a ticket error has no sid and joins model and build with no separator.
  EXPECT_EQ(THFeedbackViewController::pageUrlAfterTicketError(),
            "https://m.twynhome.com/g/s?aid=wapask&fid=962&adtag=" + encodedModel + "7");

  struct Case {
    const char* address;
    bool taken;
  } cases[] = {{"https://help.twynhome.com/g/s", true},
               {"http://127.0.0.1:8080/g/s", true},
               {"http://help.twynhome.com/g/s", false},  // the ticket would travel in the clear
               {"ftp://help.twynhome.com/g/s", false},
               {"javascript:alert(1)", false},
               {"https://evil.example/g/s?x=", false},
               {"https://a.example/g/s#f", false},
               {"", false}};
  // The result says whether the address was taken: https, or plain http only to the loopback
  // address, with no query or fragment; everything else, empty included, is refused.
  for (const auto& c : cases) {
    EXPECT_EQ(THFeedbackViewController::setPageAddress(c.address), c.taken) << c.address;
  }
  // The loopback address, the last one taken, stays in place through the refusals after it.
  EXPECT_EQ(THFeedbackViewController::pageAddress(), "http://127.0.0.1:8080/g/s");
  // rfind at 0 is a prefix check, so addresses carrying a ticket now start with the set page.
  EXPECT_EQ(THFeedbackViewController::pageUrlWithTicket(std::string("t")).rfind("http://127.0.0.1:8080/g/s?", 0), 0u);
  platform::Sandbox::setBundlePath(resources);
}

TEST_F(SettingScreensTest, FeedbackWithoutALoginOpensTheAnonymousPage) {
  // With no login there is no ticket, so the web view loads the ticket-error address, which has no
  // sid.
  ASSERT_FALSE(SNSLoginService::sharedService()->isLogin());
  auto screen = open<THFeedbackViewController>();
  ASSERT_TRUE(screen->mWebView());
  EXPECT_EQ(screen->mWebView()->request(), THFeedbackViewController::pageUrlAfterTicketError());
  EXPECT_EQ(screen->mWebView()->request().find("sid="), std::string::npos);
  tester.pump(0.5);
  expectGolden("feedback.png");
}

// ---- Score and rank

TEST_F(SettingScreensTest, RankBoundaries) {
  struct Case {
    int64_t total;
    int32_t rank;
    const char* title;
    int32_t next;
  } cases[] = {{-30, 1, "一见钟情", 50},     {0, 1, "一见钟情", 50},        {49, 1, "一见钟情", 50},
               {50, 2, "爱河初涉", 210},     {209, 2, "爱河初涉", 210},     {210, 3, "眉目传情", 450},
               {449, 3, "眉目传情", 450},    {450, 4, "情意绵绵", 960},     {960, 5, "如胶似漆", 1920},
               {1920, 6, "情深似海", 3200},  {3200, 7, "百年好合", 11520},  {11519, 7, "百年好合", 11520},
               {11520, 8, "缘订三生", 24960}, {24959, 8, "缘订三生", 24960}, {24960, 9, "海枯石烂", -1},
               {INT32_MAX, 9, "海枯石烂", -1}, {INT32_MIN, 1, "一见钟情", 50}};
  for (const auto& c : cases) {
    // Worked: 49 is still rank 1 with 50 next, and 50 starts rank 2; from 24960 up, rank 9 has no
    // next rank, given as -1; negatives down to INT32_MIN stay rank 1, and no case sets a logo
    // name.
    auto info = THScoreInfoController::getRankInfo(c.total);
    EXPECT_EQ(info->mRankInt, c.rank) << c.total;
    EXPECT_EQ(info->mRankTitleStr, std::optional<std::string>(c.title)) << c.total;
    EXPECT_EQ(info->mNextRankMinValueInt, c.next) << c.total;
    EXPECT_FALSE(info->mRankLogoNameStr);
  }
}

TEST_F(SettingScreensTest, TheScoreScreenShowsTheServiceFigures) {
  struct Case {
    int64_t exp;  // tenths
    const char* upper;
    const char* rank;
  } cases[] = {{2090, "209/210", "2"}, {249600, "24960", "9"}, {-70, "-7/50", "1"}};
  // Worked: 2090 tenths is 209, rank 2 with 210 next, so "209/210"; 249600 is 24960, the top rank,
  // so the number alone; -70 is -7, rank 1, so "-7/50".
  for (const auto& c : cases) {
    backend->withWorld([&](CgiCoupleWorld& world) {
      auto* couple = world.coupleOf(10001);
      couple->exp = c.exp;
      couple->expDetail = platform::Json::parse(R"({"basicExp": 3, "loginExp": 5, "opExp": 7, "totalExp": 15})")
                              .value_or(Value());
      return 0;
    });
    auto screen = open<THScoreInfoController>();
    ASSERT_TRUE(waitFor([&] { return screen->mUpperScoreLabel()->text() == c.upper; })) << c.upper;
    EXPECT_EQ(screen->mUpperRankLabel()->text(), c.rank);
    EXPECT_EQ(screen->mUpperTitleRankLabel()->text(), c.rank);
    EXPECT_EQ(screen->mDayTitleScoreLabel()->text(), "15");
    EXPECT_EQ(screen->mDayBasicScoreLabel()->text(), "3");
    EXPECT_EQ(screen->mDayScoreLabel()->text(), "5");
    EXPECT_EQ(screen->mDayOperationScoreLabel()->text(), "7");
    ASSERT_TRUE(screen->mBadgeImgView()->image());
    // The badge image is "Rank", the rank number and ".png".
    EXPECT_EQ(screen->mBadgeImgView()->image(), platform::Image::imageNamed(std::string("Rank") + c.rank + ".png"));
    if (c.exp == 2090) {
      tester.pump(1);
      expectGolden("score_screen.png");
      // The last row leads to the rules.
      ASSERT_TRUE(tester.tap(screen->mDetailCell()));
      tester.pump(0.6);
      auto rules = std::dynamic_pointer_cast<THScoreRuleViewController>(nav->topViewController());
      ASSERT_NE(rules, nullptr);
      // Worked: the first image sits at y 15, the second at 15 + 120 + 10 = 145, the info view at
      // 145 + 120 + 10 = 275, and the content height is 120 + 120 + 96 + 45 = 381.
      EXPECT_EQ(rules->firstImgView()->frame(), (platform::Rect{10, 15, 300, 120}));
      EXPECT_EQ(rules->secondImgView()->frame(), (platform::Rect{10, 145, 300, 120}));
      EXPECT_EQ(rules->infoView()->frame().origin.y, 275);
      EXPECT_EQ(rules->scrollView()->contentSize().height, 120 + 120 + 96 + 45);
      expectGolden("score_rules.png");
      nav->popViewControllerAnimated(false);
      tester.pump(0.3);
    }
    // Pops the score screen itself, after the rules screen was popped above.
    nav->popViewControllerAnimated(false);
    tester.pump(0.3);
  }
}

TEST_F(SettingScreensTest, AFailedScoreRequestShowsItsTipAndKeepsTheLabels) {
  // Refusing the setting CGI makes the score fetch fail: its tip appears, the total label keeps
  // "0" and no badge is set.
  backend->setHandler("twyn_app_setting", [](const CgiRequest&, CgiCoupleWorld&) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "refused");
  });
  auto screen = open<THScoreInfoController>();
  EXPECT_TRUE(waitForTip("积分信息拉取失败"));
  EXPECT_EQ(screen->mUpperScoreLabel()->text(), "0");
  EXPECT_FALSE(screen->mBadgeImgView()->image());
}

}  // namespace

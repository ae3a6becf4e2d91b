// The intro pictures and the launch's version bookkeeping: the two series from the bundle's
// configuration, the intro screen's pages, leaving by dragging and by the enter button (with the
// way into the mini game), and what an update from one build to another changes.

#include <gtest/gtest.h>

#include <filesystem>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "app/shell/THAccount.h"
#include "app/shell/THAppVersionUpdateUtil.h"
#include "app/shell/extras/THIntroduceUtil.h"
#include "app/shell/extras/THIntroduceViewController.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/screens/THShellScreens.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/UITester.h"
#include "platform/ui/Window.h"
#include "platform/testing/GoldenImage.h"
#include "platform/ui/ViewRenderer.h"

namespace {

using platform::Value;

// Where the intro's enter button may lead.
class IntroduceGameScreen : public platform::ViewController {
 public:
  // Reports the class name it is registered under in the flow test, so the enter button's way into
  // the game has a screen to show.
  std::string className() const override { return "THMoatkeepViewController"; }
};

// Writes IntroduceConfigure.plist with the given configuration and an Info.plist whose
// CFBundleShortVersionString is the build. It then points the sandbox at the folder, so later
// bundle reads use these files.
void writeIntroduceBundle(const std::filesystem::path& bundle, const Value& config, const std::string& build) {
  std::filesystem::create_directories(bundle);
  ASSERT_TRUE(platform::PropertyList::writeToFile(config, (bundle / "IntroduceConfigure.plist").string()));
  Value info = Value::emptyDictionary();
  info.set("CFBundleShortVersionString", build);
  ASSERT_TRUE(platform::PropertyList::writeToFile(info, (bundle / "Info.plist").string()));
  platform::Sandbox::setBundlePath(bundle.string());
}

// Builds "p0.png" through "p<n-1>.png"; n = 3 gives three names.
Value introduceNames(size_t n) {
  Value list = Value::emptyArray();
  for (size_t i = 0; i < n; ++i) list.push(Value("p" + std::to_string(i) + ".png"));
  return list;
}

// "allIntroduce" gives the new-user series and "updateIntroduce" the new-feature series. A value
// that is not a list gives no series.
TEST(IntroduceUtilTest, SeriesFromTheBundleConfiguration) {
  const auto bundle = platform::testing::tempDir() / "intro-util";
  Value config = Value::emptyDictionary();
  config.set("allIntroduce", introduceNames(3));
  config.set("updateIntroduce", Value(std::string("not a list")));
  writeIntroduceBundle(bundle, config, "377");
  ASSERT_TRUE(THIntroduceUtil::newUserImages());
  EXPECT_EQ(*THIntroduceUtil::newUserImages(), (std::vector<std::string>{"p0.png", "p1.png", "p2.png"}));
  EXPECT_FALSE(THIntroduceUtil::newFeatureImages());
  // Read on every call: a changed file is seen at once; a missing one gives none.
  config.set("updateIntroduce", introduceNames(1));
  writeIntroduceBundle(bundle, config, "377");
  EXPECT_EQ(THIntroduceUtil::newFeatureImages()->size(), 1u);
  std::filesystem::remove(bundle / "IntroduceConfigure.plist");
  EXPECT_FALSE(THIntroduceUtil::newUserImages());
}

// Only a change of build marks the new-user intro as shown. Only 377 to 378, and the earlier key
// holding 377 with build 378, copy the login uin into the login account; 376 to 377 does not.
// Afterwards the current key holds the build, the earlier key is gone, and the check returns
// false.
TEST(AppVersionUpdateTest, BuildChangesAtLaunch) {
  struct Case {
    const char* name;
    std::optional<std::string> previous;  // under the current key
    std::optional<std::string> old;       // under the earlier builds' key
    const char* build;
    bool introMarked, accountCopied;
  };
  const Case cases[] = {
      {"first launch", std::nullopt, std::nullopt, "377", false, false},
      {"376 to 377", "376", std::nullopt, "377", true, false},
      {"377 to 378", "377", std::nullopt, "378", true, true},
      {"same build", "378", std::nullopt, "378", false, false},
      {"the earlier key read once", std::nullopt, "377", "378", true, true},
  };
  const auto bundle = platform::testing::tempDir() / "version-bundle";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the keys the check writes, so no case inherits another's results.
    for (const char* key : {THAppVersionUpdateUtil::kBundleVersionKey, THAppVersionUpdateUtil::kOldBundleVersionKey,
                            THAppVersionUpdateUtil::kNewUserIntroShownKey, THAppVersionUpdateUtil::kLoginAccountKey}) {
      SNSUserDefaultsUtil::removeObjectForKey(key);
    }
    // The uin the check copies into the login account key when a case expects a copy.
    SNSUserDefaultsUtil::setStringValue(std::string("10001"), THAppVersionUpdateUtil::kLoginUserUinKey);
    SNSUserDefaultsUtil::setStringValue(c.previous, THAppVersionUpdateUtil::kBundleVersionKey);
    SNSUserDefaultsUtil::setStringValue(c.old, THAppVersionUpdateUtil::kOldBundleVersionKey);
    writeIntroduceBundle(bundle, Value::emptyDictionary(), c.build);
    EXPECT_FALSE(THAppVersionUpdateUtil::checkIfVersionUpdated());
    EXPECT_EQ(SNSUserDefaultsUtil::boolValueForKey(THAppVersionUpdateUtil::kNewUserIntroShownKey), c.introMarked);
    EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey(THAppVersionUpdateUtil::kLoginAccountKey),
              c.accountCopied ? std::optional<std::string>("10001") : std::nullopt);
    EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey(THAppVersionUpdateUtil::kBundleVersionKey), c.build);
    EXPECT_FALSE(SNSUserDefaultsUtil::stringValueForKey(THAppVersionUpdateUtil::kOldBundleVersionKey));
    // A second launch of the same build changes nothing more.
    SNSUserDefaultsUtil::setBoolValue(false, THAppVersionUpdateUtil::kNewUserIntroShownKey);
    THAppVersionUpdateUtil::checkIfVersionUpdated();
    EXPECT_FALSE(SNSUserDefaultsUtil::boolValueForKey(THAppVersionUpdateUtil::kNewUserIntroShownKey));
  }
  // Without a login account to carry, the saved account is removed.
  SNSUserDefaultsUtil::setStringValue(std::string("377"), THAppVersionUpdateUtil::kBundleVersionKey);
  SNSUserDefaultsUtil::setStringValue(std::string("10009"), THAppVersionUpdateUtil::kLoginAccountKey);
  SNSUserDefaultsUtil::removeObjectForKey(THAppVersionUpdateUtil::kLoginUserUinKey);
  writeIntroduceBundle(bundle, Value::emptyDictionary(), "378");
  THAppVersionUpdateUtil::checkIfVersionUpdated();
  EXPECT_FALSE(SNSUserDefaultsUtil::stringValueForKey(THAppVersionUpdateUtil::kLoginAccountKey));
}

// The pages match floor(x / width + 0.5). For example, 159 gives 0, 160 gives 1, 479 gives 1 and
// 480 gives 2. Negative offsets are not clamped: -100 gives 0 and -161 gives -1.
TEST(IntroduceScreenTest, PagingFormula) {
  struct Case {
    double x;
    int64_t page;
  };
  const Case cases[] = {{0, 0}, {159, 0}, {160, 1}, {320, 1}, {479, 1}, {480, 2}, {-100, 0}, {-161, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(THIntroduceViewController::pageForOffset(c.x, 320), c.page);
  }
}

class IntroduceScreenFlowTest : public ::testing::Test {
 protected:
  // Registers the shell's screens and the game screen under its class name. It then sets up a
  // navigation controller with a plain root screen, wrapped by the navigator and shown by the
  // tester.
  void SetUp() override {
    THShellScreens::registerScreens();
    platform::ClassRegistry::shared().registerType<platform::ViewController, IntroduceGameScreen>(
        "THMoatkeepViewController");
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    tester.pump();
  }
  void TearDown() override {
    platform::ClassRegistry::shared().unregisterClass<platform::ViewController>("THMoatkeepViewController");
  }
  // Presents "introduce" with the image names and the start-up flag. It returns the screen if that
  // is what is visible; otherwise it records a failure and returns null.
  std::shared_ptr<THIntroduceViewController> show(size_t images, bool fromStarting) {
    Value object = Value::emptyDictionary();
    object.set("images", introduceNames(images));
    object.set("fromStarting", fromStarting);
    navigator->presentModelViewControllerWidthIdentifier("introduce", false, object);
    tester.pump(0.1);
    auto intro = std::dynamic_pointer_cast<THIntroduceViewController>(nav->visibleViewController());
    EXPECT_NE(intro, nullptr);
    return intro;
  }
  bool introShown() const {
    return std::dynamic_pointer_cast<THIntroduceViewController>(nav->visibleViewController()) != nullptr;
  }

  platform::UITester tester;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
};

// The content holds one bounds width per image at the fixed content height, and the page control
// has one dot per image.
TEST_F(IntroduceScreenFlowTest, PagesAndLeavingByDragging) {
  auto intro = show(3, true);
  ASSERT_NE(intro, nullptr);
  auto scroll = intro->scrollView();
  const double w = scroll->bounds().size.width;
  EXPECT_EQ(scroll->contentSize().width, 3 * w);
  EXPECT_EQ(scroll->contentSize().height, THIntroduceViewController::kContentHeight);
  EXPECT_EQ(intro->pageCtrl()->numberOfPages(), 3);
  // The enter button stands on the last page.
  EXPECT_GE(intro->enterAppBtn()->frame().origin.x, 2 * w);
  EXPECT_LT(intro->enterAppBtn()->frame().origin.x, 3 * w);
  // 1.6 widths rounds to page 2 by the same rule that pageForOffset follows.
  scroll->setContentOffset({w * 1.6, 0});
  intro->scrollViewDidScroll(*scroll);
  EXPECT_EQ(intro->pageCtrl()->currentPage(), 2);

  // A fifth of a page past the last page keeps the intro; slightly more closes it.
  scroll->setContentOffset({w * 2.2, 0});
  intro->scrollViewDidEndDraggingWillDecelerate(*scroll, false);
  tester.pump(0.5);
  EXPECT_TRUE(introShown());
  scroll->setContentOffset({w * 2.2 + 1, 0});
  intro->scrollViewDidEndDraggingWillDecelerate(*scroll, false);
  tester.pump(0.5);
  EXPECT_FALSE(introShown());
  EXPECT_TRUE(SNSUserDefaultsUtil::boolValueForKey(THIntroduceUtil::kNewUserIntroShownKey));
  EXPECT_TRUE(SNSUserDefaultsUtil::boolValueForKey(THIntroduceUtil::kNewFeatureIntroShownKey));
  EXPECT_FALSE(THIntroduceUtil::openGameOnHomeAppear());
}

// Reads the series from the resources folder's own configuration and compares its last page with a
// golden image.
TEST_F(IntroduceScreenFlowTest, TheLastPageOfTheBundledSeries) {
  // The stand-in pictures of the app's bundle.
  platform::Sandbox::setBundlePath((platform::testing::sourceDir() / "resources").string());
  const auto previousPictures = platform::GraphicsSettings::bundleDirectory();
  platform::GraphicsSettings::setBundleDirectory(platform::testing::sourceDir() / "resources");
  // Restores the previous picture folder when the test returns, including after a failed ASSERT.
  struct RestorePictures {
    std::filesystem::path dir;
    ~RestorePictures() { platform::GraphicsSettings::setBundleDirectory(dir); }
  } restore{previousPictures};
  auto images = THIntroduceUtil::newUserImages();
  ASSERT_TRUE(images);
  Value names = Value::emptyArray();
  for (const auto& name : *images) names.push(Value(name));
  Value object = Value::emptyDictionary();
  object.set("images", names);
  object.set("fromStarting", true);
  navigator->presentModelViewControllerWidthIdentifier("introduce", false, object);
  tester.pump(0.1);
  auto intro = std::dynamic_pointer_cast<THIntroduceViewController>(nav->visibleViewController());
  ASSERT_NE(intro, nullptr);
  intro->scrollView()->setContentOffset(
      {intro->scrollView()->bounds().size.width * static_cast<double>(images->size() - 1), 0});
  intro->scrollViewDidScroll(*intro->scrollView());
  tester.pump(0.5);
  auto picture = platform::ViewRenderer::imageOfView(*tester.window(), 1);
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(*picture, platform::testing::sourceDir() / "app/shell/tests/data/intro_page.png");
}

// With four start-up images and someone signed in, the enter button opens the game at once.
// Without a sign-in it leaves the game for the next home appearance. Five images, or a series not
// from start-up, never lead to it.
TEST_F(IntroduceScreenFlowTest, TheEnterButtonLeadsIntoTheGameOnlyFromAShortStartingSeries) {
  struct Case {
    const char* name;
    size_t images;
    bool fromStarting, signedIn;
    bool gameNow, gameLater;
  };
  const Case cases[] = {
      {"four at start-up, signed in", 4, true, true, true, false},
      {"four at start-up, nobody signed in", 4, true, false, false, true},
      {"five never", 5, true, true, false, false},
      {"from the version screen", 2, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a cleared intro state and the root screen, so an earlier case's
    // pending game cannot carry over.
    THIntroduceUtil::resetForTesting();
    navigator->popToViewControllerWithIdentifier("login", Value(), false);
    nav->popToRootViewControllerAnimated(false);
    tester.pump(0.1);
    const bool signedIn = c.signedIn;
    // The account source reports this case's sign-in state, with uin 10001 either way.
    THAccount::setSource({[signedIn] { return signedIn; }, [] { return std::optional<std::string>("10001"); }});
    auto intro = show(c.images, c.fromStarting);
    ASSERT_NE(intro, nullptr);
    // On the last page, where the button stands.
    intro->scrollView()->setContentOffset(
        {intro->scrollView()->bounds().size.width * static_cast<double>(c.images - 1), 0});
    tester.pump(0.1);
    ASSERT_TRUE(tester.tap(intro->enterAppBtn()));
    tester.pump(0.5);
    EXPECT_FALSE(introShown());
    EXPECT_EQ(navigator->currentViewControllerIdentifier() == std::optional<std::string>("moatkeep"), c.gameNow);
    EXPECT_EQ(THIntroduceUtil::openGameOnHomeAppear(), c.gameLater);
    if (c.gameLater) {
      // The home screen, when it next appears, leads into the game, once.
      navigator->navigateWithIdentifier("home", Value(), false);
      tester.pump(0.1);
      EXPECT_EQ(navigator->currentViewControllerIdentifier(), std::optional<std::string>("moatkeep"));
      EXPECT_FALSE(THIntroduceUtil::openGameOnHomeAppear());
    }
  }
}

}  // namespace

// The privacy lock: its three modes and prompts, the input filter, the forgotten-code log-off,
// the salted digest it keeps (never the MD5 of the digits; an older MD5 value still unlocks and is
// rewritten) and the growing delay after wrong tries on the manual clock. Goldens of the unlock
// and set modes; the badge's widths and its golden.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "app/shell/THEnvConfig.h"
#include "app/shell/home/THBadgeView.h"
#include "app/shell/lock/THLockCode.h"
#include "app/shell/lock/THLockPasswordController.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Digest.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

// Drives the lock controller on a manual-clock UI tester and checks its prompts, visible parts,
// stored code and delegate callbacks. LockEvents records each delegate callback as a string, so a
// test compares the whole sequence at once. The fixture either pushes the lock as if from
// settings, which gives set mode with no code stored and delete mode with one, or presents it over
// a base screen for unlock mode. Every entry goes through enter, which types and then waits out
// the fourth mark, so each check that follows sees the controller's answer to the full code.
// THLockCode is also called directly for the digest format, the older MD5 path, the delay table
// and a wait that outlives one lock screen, and two tests route navigator calls held behind the
// lock. A second fixture checks the badge's width rule, its kept stretchable image and a golden.
struct LockEvents : LockPasswordDelegate {
  std::vector<std::string> calls;
  void THLockPasswordControllerRemoveCtrl(THLockPasswordController&) override { calls.push_back("remove"); }
  void THLockPasswordControllerLogoff(THLockPasswordController&) override { calls.push_back("logoff"); }
  void THLockPasswordControllerSetPasswordSuccess(THLockPasswordController&, const std::string& code) override {
    calls.push_back("set " + code);
  }
  void THLockPasswordControllerDeletePasswordSuccess(THLockPasswordController&, const std::string& code) override {
    calls.push_back("delete " + code);
  }
  void THLockPasswordControllerUnlockScreenPasswordSuccess(THLockPasswordController&,
                                                           const std::string& code) override {
    calls.push_back("unlock " + code);
  }
};

class LockPasswordTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    // The login service is set up here because the log-off tests check afterwards that the login
    // has ended.
    CgiLoopbackTest::SetUp();
    // The stand-in art of the bundle, wherever the test runs from.
    platform::GraphicsSettings::setBundleDirectory(platform::testing::sourceDir() / "resources");
    SNSLoginService::initServiceWithAppid(THEnvConfig::kServiceAppId, THEnvConfig::kAppName, "ua", "rel",
                                          THEnvConfig::kEnvType);
    // base stays the navigation root, so after a lock is popped or dismissed the tests can compare
    // the top or presented controller against it.
    base = std::make_shared<platform::ViewController>();
    nav = std::make_shared<platform::NavigationController>(base);
    tester.setRootViewController(nav);
    tester.pump();
  }

  // The lock pushed from the settings menu (modes 0 and 1).
  std::shared_ptr<THLockPasswordController> pushed() {
    auto lock = std::make_shared<THLockPasswordController>();
    // With this flag set, the lock opens in set mode when no code is stored and in delete mode
    // when one is; presented() clears it for unlock mode.
    lock->setMIsPushBySettingCtr(true);
    lock->setMLockCtrlDelegate(events);
    nav->pushViewController(lock, false);
    // Lets the non-animated push and the first layout settle before the test reads the lock's
    // views.
    tester.pump(0.3);
    return lock;
  }
  // The lock presented over the app (mode 2).
  std::shared_ptr<THLockPasswordController> presented() {
    auto lock = std::make_shared<THLockPasswordController>();
    lock->setMIsPushBySettingCtr(false);
    lock->setMLockCtrlDelegate(events);
    base->presentModalViewController(lock, false);
    tester.pump(0.3);
    return lock;
  }
  // Types the digits and lets the fourth mark show its 0.3 s; answers how many the field took.
  int64_t enter(const std::shared_ptr<THLockPasswordController>& lock, const std::string& digits) {
    // typeText feeds the field one character at a time through its change filter, so the count is
    // the digits accepted: "1a2b3" gives 3, and a refused entry during a wait gives 0.
    const int64_t taken = tester.typeText(lock->mHideTextField(), digits);
    // The controller acts on a full code only after the fourth mark's display time, so pumping
    // exactly that long lets each later assertion see the result of this entry.
    tester.pump(THLockPasswordController::kShowFourthMarkSeconds);
    return taken;
  }
  std::string prompt(const std::shared_ptr<THLockPasswordController>& lock) {
    return lock->mPasswdOperationLabel()->text();
  }
  size_t marksShown(const std::shared_ptr<THLockPasswordController>& lock) {
    size_t shown = 0;
    // One mark per position up to kCodeLength; a mark that is not hidden stands for a typed digit.
    for (size_t i = 0; i < THLockPasswordController::kCodeLength; ++i) shown += !lock->passwdImage(i)->isHidden();
    return shown;
  }
  void TearDown() override {
    platform::GraphicsSettings::resetForTesting();
    CgiLoopbackTest::TearDown();
  }
  void expectGolden(const char* name) {
    // Half a second lets animations finish before the window is rendered at scale 1 and compared
    // with the file under the test data folder.
    tester.pump(0.5);
    auto picture = platform::ViewRenderer::imageOfView(*tester.window(), 1);
    ASSERT_TRUE(picture);
    platform::testing::expectMatchesGolden(*picture, platform::testing::sourceDir() / "app/shell/tests/data" / name);
  }

  platform::UITester tester;
  std::shared_ptr<platform::ViewController> base;
  std::shared_ptr<platform::NavigationController> nav;
  // Shared by every lock a test builds, so callbacks from a second lock append to the same list.
  std::shared_ptr<LockEvents> events = std::make_shared<LockEvents>();
};

TEST_F(LockPasswordTest, TheInputFilterTakesOnlyDigitsUpToFour) {
  auto lock = pushed();
  auto& field = *lock->mHideTextField();
  // Each case sets the field text, then asks the filter about one edit. The range is location and
  // length in that text: {3, 1} covers the last of four digits. An edit is taken only when every
  // new character is an ASCII digit and the result stays within four.
  struct Case {
    const char* text;
    platform::TextRange range;
    const char* replacement;
    bool taken;
  } cases[] = {
      {"", {0, 0}, "1", true},
      {"", {0, 0}, "a", false},
      {"", {0, 0}, "1a", false},  // pasted text with a letter
      {"12", {2, 0}, "34", true},
      {"12", {2, 0}, "345", false},
      {"123", {3, 0}, "4", true},
      {"1234", {4, 0}, "5", false},  // a fifth digit
      {"1234", {3, 1}, "", true},    // deleting always works
      {"1234", {3, 1}, "9", true},   // replacing the last digit
      {"", {0, 0}, "１", false},     // a full-width digit is not a digit
  };
  for (const auto& c : cases) {
    field.setText(c.text);
    EXPECT_EQ(lock->textFieldShouldChangeCharactersInRangeReplacementString(field, c.range, c.replacement), c.taken)
        << "'" << c.text << "' + '" << c.replacement << "'";
  }
  // Typing through the tester drops the letters one by one instead of refusing the whole string,
  // leaving three digits and three marks; a backward delete removes one digit and one mark.
  field.setText("");
  EXPECT_EQ(tester.typeText(lock->mHideTextField(), "1a2b3"), 3);
  EXPECT_EQ(field.text(), "123");
  EXPECT_EQ(marksShown(lock), 3u);
  EXPECT_TRUE(tester.deleteBackward(lock->mHideTextField()));
  EXPECT_EQ(marksShown(lock), 2u);
}

TEST_F(LockPasswordTest, SettingACodeTwiceStoresASaltedDigestAndAMismatchStartsOver) {
  auto lock = pushed();
  // No code is stored, so the pushed lock is in set mode, with the return button and title shown
  // and no forgotten-code panel.
  EXPECT_EQ(lock->mLockType(), THLockPasswordController::kSetType);
  EXPECT_EQ(prompt(lock), "请输入密码");
  EXPECT_FALSE(lock->mReturnBtn()->isHidden());
  EXPECT_TRUE(lock->mForgetPasswdView()->isHidden());
  EXPECT_FALSE(lock->mLogoLabel()->isHidden());

  // The first entry is kept while the field and its marks are cleared for the second.
  EXPECT_EQ(enter(lock, "1234"), 4);
  EXPECT_EQ(prompt(lock), "请再次输入");
  EXPECT_EQ(lock->mHideTextField()->text(), "");
  EXPECT_EQ(marksShown(lock), 0u);
  // A different second entry drops the kept first one, so the next entry counts as a first entry
  // again.
  enter(lock, "5678");
  EXPECT_EQ(prompt(lock), "两次密码不一致，请重新输入");
  EXPECT_EQ(lock->mFirstInputStr(), "");
  // The third entry is a first entry again.
  enter(lock, "1111");
  EXPECT_EQ(prompt(lock), "请再次输入");
  // Nothing is written until two equal entries arrive.
  EXPECT_FALSE(THLockCode::stored());
  enter(lock, "1111");

  auto stored = THLockCode::stored();
  ASSERT_TRUE(stored);
  // The stored string must not equal or contain the MD5 hex of the digits. rfind with position 0
  // only matches the PBKDF2-SHA256 prefix at the start, carrying 100000 rounds.
  EXPECT_NE(*stored, platform::Digest::md5Hex("1111"));
  EXPECT_EQ(stored->find(platform::Digest::md5Hex("1111")), std::string::npos);
  EXPECT_EQ(stored->rfind("pbkdf2-sha256$100000$", 0), 0u) << *stored;
  EXPECT_TRUE(THLockCode::matches("1111", *stored));
  EXPECT_FALSE(THLockCode::matches("1112", *stored));
  // The set callback comes before remove, and half a second later the lock has been popped,
  // leaving base on top.
  EXPECT_EQ(events->calls, (std::vector<std::string>{"set 1111", "remove"}));
  tester.pump(0.5);
  EXPECT_EQ(nav->topViewController(), base);
}

TEST_F(LockPasswordTest, StoredDigestsAreSaltedAndMalformedValuesNeverMatch) {
  const std::string a = THLockCode::digest("2580");
  const std::string b = THLockCode::digest("2580");
  // digest takes a new salt on each call, so two digests of one code differ, yet both match, since
  // matches reads what it needs from the stored string.
  EXPECT_NE(a, b);  // a fresh salt each time
  EXPECT_TRUE(THLockCode::matches("2580", a));
  EXPECT_TRUE(THLockCode::matches("2580", b));
  // A bare MD5 hex of the digits is the older form and still matches, but only for those same
  // digits.
  EXPECT_TRUE(THLockCode::matches("2580", platform::Digest::md5Hex("2580")));
  EXPECT_FALSE(THLockCode::matches("2581", platform::Digest::md5Hex("2580")));
  // The second argument is the round count, so this string carries 1000; it is the base for the
  // broken variants below.
  const std::string salted = THLockCode::digest("2580", 1000);
  const auto cut = salted.rfind('$');
  // Every variant must be refused. They are: empty; 16 hex digits, too short for an MD5; an MD5
  // whose last character is not hex; a round count of 0 or far too large; the last field replaced
  // by "00"; a trailing extra $; and another algorithm name. Position 14 is just past
  // "pbkdf2-sha256$", so find locates the $ after the count.
  for (const std::string& stored :
       {std::string(""), std::string("d41d8cd98f00b204"), platform::Digest::md5Hex("2580").substr(1) + "g",
        "pbkdf2-sha256$0" + salted.substr(salted.find('$', 14)), "pbkdf2-sha256$99999999999" + salted.substr(salted.find('$', 14)),
        salted.substr(0, cut) + "$00", salted + "$", "pbkdf2-sha1" + salted.substr(13)}) {
    EXPECT_FALSE(THLockCode::matches("2580", stored)) << stored;
  }
}

TEST_F(LockPasswordTest, AWrongCodeShowsTheForgottenPanelAndTheRightOneStillUnlocks) {
  // store writes the digest directly. The presented lock then opens in unlock mode, with the logo
  // picture in place of the title, no return button and the keyboard up.
  ASSERT_TRUE(THLockCode::store("2468"));
  auto lock = presented();
  EXPECT_EQ(lock->mLockType(), THLockPasswordController::kUnlockType);
  EXPECT_TRUE(lock->mReturnBtn()->isHidden());
  EXPECT_TRUE(lock->mLogoLabel()->isHidden());
  EXPECT_FALSE(lock->mLogoImgView()->isHidden());
  EXPECT_TRUE(lock->mForgetPasswdView()->isHidden());
  EXPECT_TRUE(lock->mHideTextField()->isFirstResponder());

  // In unlock mode a wrong code sets the prompt text but hides its label and shows the
  // forgotten-code panel instead; the lock stays presented.
  enter(lock, "1357");
  EXPECT_EQ(prompt(lock), "输入密码不正确，请重新输入");
  EXPECT_TRUE(lock->mPasswdOperationLabel()->isHidden());
  EXPECT_FALSE(lock->mForgetPasswdView()->isHidden());
  EXPECT_EQ(base->presentedViewController(), lock);
  expectGolden("lock_unlock_wrong.png");

  // The right code after a wrong one still unlocks: unlock then remove are reported, the lock is
  // dismissed and the stored code is kept.
  enter(lock, "2468");
  EXPECT_EQ(base->presentedViewController(), nullptr);
  EXPECT_EQ(events->calls, (std::vector<std::string>{"unlock 2468", "remove"}));
  EXPECT_TRUE(THLockCode::stored());
}

TEST_F(LockPasswordTest, AnOlderMd5CodeStillUnlocksAndIsRewrittenSalted) {
  // Writes an MD5 hex directly under the key, bypassing store, as an older install would have left
  // it.
  SNSUserDefaultsUtil::setStringValue(platform::Digest::md5Hex("0420"), THLockCode::kLockPasswdKey);
  auto lock = presented();
  // Unlocking with it replaces the stored value by a salted digest that still matches the same
  // digits.
  enter(lock, "0420");
  EXPECT_EQ(base->presentedViewController(), nullptr);
  auto stored = THLockCode::stored();
  ASSERT_TRUE(stored);
  EXPECT_FALSE(THLockCode::isLegacy(*stored));
  EXPECT_TRUE(THLockCode::matches("0420", *stored));
}

TEST_F(LockPasswordTest, SwitchingTheLockOffAsksTheCodeOnceAndRemovesIt) {
  ASSERT_TRUE(THLockCode::store("9753"));
  auto lock = pushed();
  // With a code stored, a pushed lock is in delete mode.
  EXPECT_EQ(lock->mLockType(), THLockPasswordController::kDeleteType);
  EXPECT_EQ(prompt(lock), "请输入密码");
  // Unlike unlock mode, a wrong code here keeps the prompt label visible and the forgotten-code
  // panel hidden, and the code stays stored.
  enter(lock, "9999");
  EXPECT_EQ(prompt(lock), "输入密码不正确，请重新输入");
  EXPECT_FALSE(lock->mPasswdOperationLabel()->isHidden());
  EXPECT_TRUE(lock->mForgetPasswdView()->isHidden());
  EXPECT_TRUE(THLockCode::stored());
  enter(lock, "9753");
  // The right code removes the stored value entirely rather than replacing it.
  EXPECT_FALSE(SNSUserDefaultsUtil::stringValueForKey("THLockPasswd"));
  EXPECT_EQ(events->calls, (std::vector<std::string>{"delete 9753", "remove"}));
  tester.pump(0.5);
  EXPECT_EQ(nav->topViewController(), base);
}

TEST_F(LockPasswordTest, WrongTriesWaitAGrowingDelayOnTheClock) {
  ASSERT_TRUE(THLockCode::store("1357"));
  auto lock = presented();
  // The first three wrong tries each take all four digits.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(enter(lock, "0000"), 4) << "free try " << i;
  // The third wrong try in a row starts a 5-second wait: digits are refused until it ends, and the
  // screen says how long is left, counting down with the clock.
  EXPECT_EQ(tester.typeText(lock->mHideTextField(), "1"), 0);
  EXPECT_FALSE(lock->mPasswdOperationLabel()->isHidden());
  EXPECT_EQ(prompt(lock), "输错次数过多，请5秒后再试");
  // After 2 s of the 5 the prompt reads 3. After 4.9 s only a fraction of a second is left, yet
  // digits are still refused and the prompt reads 1, so the remainder is shown rounded up.
  tester.pump(2);
  EXPECT_EQ(prompt(lock), "输错次数过多，请3秒后再试");
  tester.pump(2.9);
  EXPECT_EQ(tester.typeText(lock->mHideTextField(), "1"), 0);
  EXPECT_EQ(prompt(lock), "输错次数过多，请1秒后再试");
  // Another 0.2 s ends the wait, and the normal prompt returns.
  tester.pump(0.2);
  EXPECT_EQ(prompt(lock), THLockPasswordController::kEnterPrompt);
  // This fourth wrong try is taken in full and starts a 10 s wait.
  EXPECT_EQ(enter(lock, "0000"), 4);
  // The fourth waits twice as long.
  tester.pump(9.8);
  // Still refused after 9.8 s; another 0.3 s passes the end, and the right code goes in.
  EXPECT_EQ(tester.typeText(lock->mHideTextField(), "1"), 0);
  tester.pump(0.3);
  EXPECT_EQ(enter(lock, "1357"), 4);
  EXPECT_EQ(base->presentedViewController(), nullptr);
  // The right code forgets the wrong tries.
  EXPECT_EQ(THLockCode::remainingDelay(), 0);
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey(THLockCode::kFailedTriesKey), 0);

  // delayAfterFailures is 0 below three failures, then 5 s doubling with each failure, capped at
  // 600 s. For example, 9 gives 5 × 2^6 = 320; 10 would give 640 and is cut to 600, as is 1000.
  struct Step {
    int64_t failures;
    double delay;
  } steps[] = {{0, 0}, {2, 0}, {3, 5}, {4, 10}, {5, 20}, {9, 320}, {10, 600}, {1000, 600}};
  for (const auto& s : steps) EXPECT_EQ(THLockCode::delayAfterFailures(s.failures), s.delay) << s.failures;
}

TEST_F(LockPasswordTest, WhatPushesOpenWaitsBehindTheUnlockScreen) {
  ASSERT_TRUE(THLockCode::store("1357"));
  // The navigator wraps the same navigation controller, so its pushes and presents act on what the
  // lock covers.
  auto navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
  auto& registry = platform::ClassRegistry::shared();
  // Plain view controllers are registered under these class names so the navigator has something
  // to build for the identifiers used below.
  registry.registerClass<platform::ViewController>("THEmojiModalViewController",
                                                   [] { return std::make_shared<platform::ViewController>(); });
  registry.registerClass<platform::ViewController>("THPokerViewController",
                                                   [] { return std::make_shared<platform::ViewController>(); });
  // The guard's destructor undoes both registrations and resets the navigator even when an ASSERT
  // returns early, so later tests do not see them.
  struct Cleanup {
    ~Cleanup() {
      platform::ClassRegistry::shared().unregisterClass<platform::ViewController>("THEmojiModalViewController");
      platform::ClassRegistry::shared().unregisterClass<platform::ViewController>("THPokerViewController");
      THViewControllerNavigator::resetForTesting();
    }
  } cleanup;

  // A push opens the emoji store and another screen while the lock is up: neither opens over it
  // nor under it, and the navigator cannot take the lock away.
  auto lock = presented();
  // A modal present, a push and a dismiss are all held. That makes the count 3, with the lock
  // still visible, nothing over it and base still on top.
  navigator->presentModelViewControllerWidthIdentifier("emojiStore", true, platform::Value());
  navigator->navigateWithIdentifier("poker", platform::Value());
  navigator->dismissModalViewControllerAnimated(false);
  tester.pump(0.5);
  EXPECT_EQ(nav->visibleViewController(), lock);
  EXPECT_EQ(lock->presentedViewController(), nullptr);
  EXPECT_EQ(nav->topViewController(), base);
  EXPECT_EQ(navigator->heldNavigationCount(), 3u);
  // A wrong code keeps them waiting; the right one lets them through, in order.
  enter(lock, "0000");
  tester.pump(0.5);
  EXPECT_EQ(nav->visibleViewController(), lock);
  // After the unlock the held calls are replayed, leaving none held. The lock is no longer
  // presented, and a pushed screen sits above base.
  enter(lock, "1357");
  tester.pump(0.5);
  EXPECT_EQ(navigator->heldNavigationCount(), 0u);
  EXPECT_EQ(lock->presentingViewController(), nullptr);
  EXPECT_NE(nav->topViewController(), base);  // the pushed screen
  EXPECT_NE(nav->visibleViewController(), lock);

  // Without the lock nothing waits.
  navigator->presentModelViewControllerWidthIdentifier("emojiStore", false, platform::Value());
  EXPECT_EQ(navigator->heldNavigationCount(), 0u);
}

TEST_F(LockPasswordTest, LoggingOffDropsWhatWaitedBehindTheLock) {
  ASSERT_TRUE(THLockCode::store("2468"));
  auto navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
  platform::ClassRegistry::shared().registerClass<platform::ViewController>(
      "THEmojiModalViewController", [] { return std::make_shared<platform::ViewController>(); });
  struct Cleanup {
    ~Cleanup() {
      platform::ClassRegistry::shared().unregisterClass<platform::ViewController>("THEmojiModalViewController");
      THViewControllerNavigator::resetForTesting();
    }
  } cleanup;
  auto lock = presented();
  // One present is held.
  navigator->presentModelViewControllerWidthIdentifier("emojiStore", true, platform::Value());
  EXPECT_EQ(navigator->heldNavigationCount(), 1u);
  // A wrong try shows the forgotten-code panel, whose log-off button drops the held present
  // instead of replaying it and dismisses the lock.
  enter(lock, "1111");
  // tapText reports whether a view showing that text was found and tapped.
  ASSERT_TRUE(tester.tapText("注销登录"));
  tester.pump(0.5);
  EXPECT_EQ(navigator->heldNavigationCount(), 0u);
  EXPECT_EQ(base->presentedViewController(), nullptr);
}

TEST_F(LockPasswordTest, TheWaitSurvivesANewLockScreenAndAClockSetBack) {
  ASSERT_TRUE(THLockCode::store("1357"));
  auto lock = presented();
  // Three wrong tries start a wait. A new lock presented afterwards refuses digits too, because
  // the wait is read through THLockCode rather than kept in one controller.
  for (int i = 0; i < 3; ++i) enter(lock, "0000");
  lock->dismissModalViewControllerAnimated(false);
  tester.pump(0.3);
  auto again = presented();
  EXPECT_EQ(tester.typeText(again->mHideTextField(), "1"), 0);
  // A clock moved a day back waits at most the longest delay, not a day.
  tester.clock().setWallTime(platform::Clock::wallTime() - 86400);
  // remainingDelay is bounded by kMaxDelaySeconds, so pumping just past that bound ends the wait
  // and the right code unlocks.
  EXPECT_EQ(THLockCode::remainingDelay(), THLockCode::kMaxDelaySeconds);
  tester.pump(THLockCode::kMaxDelaySeconds + 0.1);
  EXPECT_EQ(enter(again, "1357"), 4);
  EXPECT_EQ(base->presentedViewController(), nullptr);
}

TEST_F(LockPasswordTest, LoggingOffForgetsTheCodeAndEndsTheLogin) {
  ASSERT_TRUE(THLockCode::store("2468"));
  auto lock = presented();
  enter(lock, "1111");
  bool loggedOut = false;
  // The observer runs when the login service posts its logout notification, and it checks that the
  // code was already removed by then.
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      SNSLoginService::kLogoutNotification, platform::Value(), [&](const platform::Notification&) {
        loggedOut = true;
        // The code is gone before the login screen shows again.
        EXPECT_FALSE(THLockCode::stored());
      });
  ASSERT_TRUE(tester.tapText("注销登录"));
  tester.pump(0.3);
  // Log-off reports only logoff to the delegate, with no remove. It ends the login, dismisses the
  // lock and resets the failed-try count to 0.
  EXPECT_TRUE(loggedOut);
  EXPECT_FALSE(SNSLoginService::sharedService()->isLogin());
  EXPECT_EQ(base->presentedViewController(), nullptr);
  EXPECT_EQ(events->calls, (std::vector<std::string>{"logoff"}));
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey(THLockCode::kFailedTriesKey), 0);
}

TEST_F(LockPasswordTest, SetModeGolden) {
  auto lock = pushed();
  // After the first entry, set mode waits for the second; two digits of it leave two marks in the
  // golden.
  enter(lock, "1234");
  tester.typeText(lock->mHideTextField(), "56");
  EXPECT_EQ(marksShown(lock), 2u);
  expectGolden("lock_set_again.png");
}

// ---- The badge

class BadgeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the bundle art is needed; this fixture has no backend.
    platform::GraphicsSettings::setBundleDirectory(platform::testing::sourceDir() / "resources");
  }
  void TearDown() override { platform::GraphicsSettings::resetForTesting(); }
  platform::UITester tester;
};

TEST_F(BadgeViewTest, WidthFollowsTheTextWithAMinimumAndEmptyHides) {
  // A badge built at (100, 50) stays hidden until text is set.
  auto badge = THBadgeView::fromLayout({100, 50});
  EXPECT_TRUE(badge->isHidden());
  const auto font = badge->label()->font();
  for (const std::string text : {"1", "9", "N", "99", "100", "新消息"}) {
    badge->setLabelText(text);
    const double width = platform::TextMeasurer::sizeOfText(text, font).width;
    // Width is 18 plus the text width, never below 26, with the label placed at x 9. "1" is at
    // most 8 wide and gives exactly 26; "100" is wider than 8 and grows the badge.
    const double expected = std::max(26.0, 18 + width);
    EXPECT_FALSE(badge->isHidden()) << text;
    EXPECT_EQ(badge->label()->text(), text);
    EXPECT_EQ(badge->label()->frame().origin.x, 9);
    EXPECT_EQ(badge->label()->frame().origin.y, 4);
    EXPECT_EQ(badge->bgImageView()->frame().size.width, expected) << text;
    EXPECT_EQ(badge->frame().size.width, expected) << text;
    EXPECT_EQ(badge->frame().size.height, THBadgeView::kHeight);
    EXPECT_EQ(badge->frame().origin.x, 100);
    EXPECT_EQ(badge->frame().origin.y, 50);
  }
  // These two bounds make the loop above cover both the minimum width and growth past it.
  EXPECT_LE(platform::TextMeasurer::sizeOfText("1", font).width, 8);
  EXPECT_GT(18 + platform::TextMeasurer::sizeOfText("100", font).width, 26);

  // The stretchable picture is made once and kept.
  auto image = badge->image();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->leftCapWidth(), 13);
  EXPECT_EQ(image->topCapHeight(), 0);
  const auto frame = badge->frame();
  badge->setLabelText("");
  EXPECT_TRUE(badge->isHidden());
  EXPECT_EQ(badge->frame(), frame);  // nothing else changes
  badge->setLabelText("7");
  EXPECT_FALSE(badge->isHidden());
  // Showing the badge again reuses the same image object in the badge and its background view.
  EXPECT_EQ(badge->image(), image);
  EXPECT_EQ(badge->bgImageView()->image(), image);
}

TEST_F(BadgeViewTest, Golden) {
  auto screen = std::make_shared<platform::ViewController>();
  tester.setRootViewController(screen);
  auto root = screen->view();
  // Six badges 40 points apart, each with a caption. The empty one stays hidden, and its caption
  // says so.
  root->setBackgroundColor(platform::Color::hex(0xFCEFF2));
  double y = 40;
  for (const std::string text : {"1", "N", "99", "100", "", "新"}) {
    auto badge = THBadgeView::fromLayout({40, y});
    root->addSubview(badge);
    badge->setLabelText(text);
    auto caption = std::make_shared<platform::Label>(platform::Rect{120, y, 160, 20});
    caption->setText(text.empty() ? "(empty: hidden)" : "\"" + text + "\"");
    caption->setBackgroundColor(platform::Color::clear());
    root->addSubview(caption);
    y += 40;
  }
  tester.pump(0.2);
  auto picture = platform::ViewRenderer::imageOfView(*tester.window(), 1);
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(*picture, platform::testing::sourceDir() / "app/shell/tests/data/badges.png");
}

}  // namespace

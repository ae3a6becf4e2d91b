// The screen navigator: its identifier table, screens made by name, returning to a screen on the
// stack, the deferred object of a new screen, modal screens, popping and the path log.

#include <gtest/gtest.h>

#include "app/shell/THAccount.h"
#include "app/shell/home/THHomeInfoParser.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace {

using platform::Value;

// A screen standing for a screen class of the table; it records what the navigator hands it.
class NavigatorTestScreen : public platform::ViewController {
 public:
  // The name is kept and returned by className, so one class stands in for every registered screen
  // name.
  explicit NavigatorTestScreen(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }
  // Every call is recorded, a null object included, so tests can count launches and read the
  // object each one carried.
  void launchWithObject(const Value& object) override {
    launches.push_back(object);
  }
  // Kept apart from launches so a passed object can be told apart from a launch object.
  void acceptObject(const Value& object) override { accepted.push_back(object); }

  std::vector<Value> launches;
  std::vector<Value> accepted;

 private:
  std::string name_;
};

// Only these five names get factories. Identifiers in the table whose class is not listed here,
// such as "poker", create no screen.
const std::vector<std::string> kNavigatorTestClasses{"THLoginViewController", "THHomeViewController",
                                                     "THMessageViewController", "THIntroduceViewController",
                                                     "THAnniversaryListViewController"};

class ViewControllerNavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& name : kNavigatorTestClasses) {
      // The name is captured by value, so each screen a factory makes reports the name it was
      // registered under.
      platform::ClassRegistry::shared().registerClass<platform::ViewController>(
          name, [name] { return std::make_shared<NavigatorTestScreen>(name); });
    }
    // Each test starts from an empty navigation stack bound to a fresh navigator.
    nav = std::make_shared<platform::NavigationController>();
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
  }
  void TearDown() override {
    for (const auto& name : kNavigatorTestClasses) {
      platform::ClassRegistry::shared().unregisterClass<platform::ViewController>(name);
    }
  }
  std::shared_ptr<NavigatorTestScreen> screen(size_t index) const {
    // at() throws when the index is past the stack, and the cast yields null for a screen of
    // another class.
    return std::dynamic_pointer_cast<NavigatorTestScreen>(nav->viewControllers().at(index));
  }
  // One turn of the main loop, and the clock past the navigator's small delay.
  void turn() {
    // Work posted to the main loop runs first; the clock then moves by the navigator's delay, and
    // the second drain runs anything that has become due.
    platform::RunLoop::main()->drain();
    clock->advance(platform::seconds(THViewControllerNavigator::kDeferredObjectDelay));
    platform::RunLoop::main()->drain();
  }

  // Declared first, so the manual clock is in place before the navigator exists and is removed
  // only after it.
  platform::ManualClockScope clock;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
};

TEST_F(ViewControllerNavigatorTest, IdentifierTable) {
  const auto& table = THViewControllerNavigator::identifierTable();
  // The table has 29 rows and its lookup is case-sensitive, so "Home" is absent.
  EXPECT_EQ(table.size(), 29u);
  const std::vector<std::pair<std::string, std::string>> rows{
      {"home", "THHomeViewController"},
      {"inviteSended", "THInviteSendedViewController"},
      {"portraitSettring", "THPortraitSelectViewController"},
      {"anniversarySharedToKestrel", "THAnniversaryKestrelSharedViewController"},
      {"hidesetting", "THSetArgDebugViewController"},
      {"moatkeep", "THMoatkeepViewController"},
  };
  for (const auto& [identifier, className] : rows) EXPECT_EQ(table.at(identifier), className) << identifier;
  EXPECT_EQ(table.count("Home"), 0u);
  // Creating the navigator in SetUp also made it the shared navigator.
  EXPECT_EQ(THViewControllerNavigator::sharedNavigator(), navigator);
}

TEST_F(ViewControllerNavigatorTest, LoginThenHomeThenBackToLogin) {
  navigator->navigateWithIdentifier("login", Value());
  navigator->navigateWithIdentifier("home", Value());
  // The log starts with "[start]" and adds "->[kind]identifier" for each logged step.
  EXPECT_EQ(navigator->pathLog(), "[start]->[push]login->[push]home");
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "home");
  EXPECT_TRUE(navigator->hasViewControllerWithIdentifier("login"));
  // New screens with no object get no call.
  EXPECT_TRUE(screen(0)->launches.empty());
  auto login = screen(0);

  // Back to the login screen: popped to, and told even with no object.
  navigator->navigateWithIdentifier("login", Value(), false, THViewControllerNavigator::kPresentTypeModal);
  EXPECT_EQ(navigator->pathLog(), "[start]->[push]login->[push]home->[pop]login");
  ASSERT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(nav->viewControllers()[0], login);
  ASSERT_EQ(login->launches.size(), 1u);
  EXPECT_TRUE(login->launches[0].isNull());
}

TEST_F(ViewControllerNavigatorTest, PushAddsASecondInstance) {
  navigator->navigateWithIdentifier("login", Value());
  navigator->navigateWithIdentifier("message", Value("a"));
  // A push always adds a new instance, even when a screen with the same identifier is already on
  // the stack.
  navigator->pushViewControllerWithIdentifier("message", Value("b"), false);
  ASSERT_EQ(nav->viewControllers().size(), 3u);
  EXPECT_NE(screen(1), screen(2));
  EXPECT_EQ(navigator->pathLog(), "[start]->[push]login->[push]message->[push]message");
  // Going to "message" returns to the lowest one.
  navigator->navigateWithIdentifier("message", Value("c"));
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(navigator->pathLog(), "[start]->[push]login->[push]message->[push]message->[pop]message");
}

TEST_F(ViewControllerNavigatorTest, ANewScreenGetsItsObjectOnTheNextTurn) {
  navigator->navigateWithIdentifier("login", Value());
  navigator->navigateWithIdentifier("message", Value("hello"), true);
  auto message = screen(1);
  EXPECT_TRUE(message->launches.empty());  // not during the push
  platform::RunLoop::main()->drain();
  // Draining alone is not enough: the object arrives only after the clock passes the delay.
  EXPECT_TRUE(message->launches.empty());  // not before the delay
  turn();
  ASSERT_EQ(message->launches.size(), 1u);
  EXPECT_EQ(message->launches[0].string(), "hello");

  // Passing an object reaches the current screen at once, through acceptObject rather than launch.
  navigator->passObjectToCurrentViewController(Value(7));
  ASSERT_EQ(message->accepted.size(), 1u);
  EXPECT_EQ(message->accepted[0].intValue(), 7);
}

TEST_F(ViewControllerNavigatorTest, UnknownIdentifiersAndMissingClassesShowNothing) {
  navigator->navigateWithIdentifier("login", Value());
  // "HOME" differs from "home" only in case. None of these three pushes a screen or writes a log
  // entry.
  for (const char* identifier : {"nowhere", "HOME", "poker" /* in the table, no class in this library */}) {
    navigator->navigateWithIdentifier(identifier, Value("x"));
    EXPECT_EQ(navigator->controllerWithIdentifier(identifier), nullptr) << identifier;
  }
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(navigator->pathLog(), "[start]->[push]login");
}

TEST_F(ViewControllerNavigatorTest, ModalScreensAndTheCurrentIdentifier) {
  navigator->navigateWithIdentifier("login", Value());
  // A modal screen is logged as "[modal]" and becomes the current identifier.
  navigator->presentModelViewControllerWidthIdentifier("introduce", false, Value());
  EXPECT_EQ(navigator->pathLog(), "[start]->[push]login->[modal]introduce");
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "introduce");
  // Already current: nothing.
  navigator->presentModelViewControllerWidthIdentifier("introduce", false, Value());
  EXPECT_EQ(navigator->pathLog(), "[start]->[push]login->[modal]introduce");
  navigator->dismissModalViewControllerAnimated(false);
  // After the dismissal and a turn of the loop, the login screen is current again.
  turn();
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "login");

  // An unregistered screen presented over the stack (a lock screen): no identifier, while the
  // current controller stays the top of the stack.
  auto lock = std::make_shared<NavigatorTestScreen>("THLockPasswordController");
  // Presenting a controller made directly, not by identifier, gives no current identifier, while
  // the current controller stays the top of the stack.
  navigator->presentModelViewController(lock, false);
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), std::nullopt);
  EXPECT_EQ(navigator->currentViewController(), screen(0));
}

TEST_F(ViewControllerNavigatorTest, PopToAScreenOrOneLevel) {
  navigator->navigateWithIdentifier("login", Value());
  // Popping to a screen that is not on the stack and has nothing below to return to leaves the
  // single screen in place with no launch.
  navigator->popToViewControllerWithIdentifier("home", Value("x"), false);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_TRUE(screen(0)->launches.empty());

  navigator->navigateWithIdentifier("home", Value());
  navigator->navigateWithIdentifier("message", Value());
  auto home = screen(1);
  // "anniversaryList" is not on the stack, so one level is popped and home, now the top screen,
  // receives the object.
  navigator->popToViewControllerWithIdentifier("anniversaryList", Value("below"), false);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  ASSERT_EQ(home->launches.size(), 1u);
  EXPECT_EQ(home->launches[0].string(), "below");

  // Popping to login reaches it and launches it once with a null object.
  navigator->popToViewControllerWithIdentifier("login", Value(), false);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(screen(0)->launches.size(), 1u);
  // Pops write no path entries.
  EXPECT_EQ(navigator->pathLog(), "[start]->[push]login->[push]home->[push]message");
}

TEST_F(ViewControllerNavigatorTest, MainPageAnniversariesWaitWhileTheListIsOpen) {
  int stored = 0;
  // The handler counts how many times the parser hands on anniversaries.
  THHomeInfoParser::setAnniversaryHandler([&](const Value&) { ++stored; });
  THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
  // A minimal page: code 0, with empty user and empty memoralday dictionaries.
  Value page = Value::emptyDictionary();
  page.set("code", 0);
  page.set("user", Value::emptyDictionary());
  page.set("memoralday", Value::emptyDictionary());
  navigator->navigateWithIdentifier("login", Value());
  navigator->navigateWithIdentifier("anniversaryList", Value());
  // While the anniversary list is open the parser does not hand on the page's anniversaries; after
  // navigating back to login it does.
  THHomeInfoParser::homeInfoWithSourceData(page);
  EXPECT_EQ(stored, 0);
  navigator->navigateWithIdentifier("login", Value());
  THHomeInfoParser::homeInfoWithSourceData(page);
  EXPECT_EQ(stored, 1);
}

}  // namespace

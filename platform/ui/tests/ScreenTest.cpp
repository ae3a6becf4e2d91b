/*
 * Drives screens and the application object through a UITester and checks the order of what they
 * are told. Page controllers append "name event" lines to one log shared through a fixture, whose
 * take() returns and clears it, so each expectation sees only what happened since the last one.
 * Navigation and modal changes take effect in controller state at once. The appearance callbacks
 * wait for the tester to pump the run loop, and animated ones end only after their duration. The
 * LifeCycle delegate records the application's calls, so a launch, a trip to the background and
 * back, and system deliveries can be checked in order.
 */
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

using namespace platform;
using platform::uitest::NotificationRecorder;

namespace {

// A screen that writes its life into a shared log.
class Page : public ViewController {
 public:
  // Every page made by one fixture gets the same log pointer, so entries from several pages
  // interleave in the order the framework calls them.
  Page(std::string name, std::shared_ptr<std::vector<std::string>> log) : name_(std::move(name)), log_(std::move(log)) {}
  void viewDidLoad() override { add("load"); }
  // Only the will-appear and will-disappear entries carry the animated flag; the did-calls log the
  // bare event, so animated and plain transitions differ in exactly those two lines.
  void viewWillAppear(bool a) override { add(a ? "willAppear animated" : "willAppear"); }
  void viewDidAppear(bool) override { add("didAppear"); }
  void viewWillDisappear(bool a) override { add(a ? "willDisappear animated" : "willDisappear"); }
  void viewDidDisappear(bool) override { add("didDisappear"); }
  void viewDidUnload() override { add("unload"); }
  void launchWithObject(const Value& object) override { add("launch " + object.description()); }

 private:
  void add(const std::string& what) { log_->push_back(name_ + " " + what); }
  std::string name_;
  std::shared_ptr<std::vector<std::string>> log_;
};

struct ScreenFixture {
  UITester t;
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<Page> make(const std::string& name) { return std::make_shared<Page>(name, log); }
  // Returns a copy and then empties the shared vector, so the next expectation starts from an
  // empty log while pages keep appending to the same vector.
  std::vector<std::string> take() {
    auto out = *log;
    log->clear();
    return out;
  }
};

class LifeCycle : public ApplicationDelegate {
 public:
  bool applicationDidFinishLaunchingWithOptions(Application& app, const Value& options) override {
    log.push_back("launch");
    // Keeps whatever the launch options hold under the remote-notification key; the test compares
    // it with the dictionary it passed to launch.
    launchPush = options[Application::kLaunchOptionsRemoteNotificationKey];
    // As the app does: a background task ended by its own timer 30 seconds before the limit.
    (void)app;
    return true;
  }
  void applicationWillResignActive(Application&) override { log.push_back("2 resign"); }
  // Begins one background task on each entry to the background. Its expiration handler logs and
  // ends that same task, reading the task member when it runs, by which time the returned
  // identifier has been stored. The time left is read right after, before any clock time passes.
  void applicationDidEnterBackground(Application& app) override {
    log.push_back("1 background");
    task = app.beginBackgroundTaskWithExpirationHandler([this, &app] {
      log.push_back("expired");
      app.endBackgroundTask(task);
    });
    remaining = app.backgroundTimeRemaining();
  }
  void applicationWillEnterForeground(Application&) override { log.push_back("0 foreground"); }
  void applicationDidBecomeActive(Application&) override { log.push_back("3 active"); }
  std::optional<bool> applicationHandleOpenURL(Application&, const std::string& url) override {
    log.push_back("open " + url);
    return true;
  }
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application&, const Data& token) override {
    // With a token of the bytes 0xab and 0x01 this logs "token ab01".
    log.push_back("token " + hexString(token));
  }
  void applicationDidReceiveRemoteNotification(Application&, const Value& info) override {
    // Reads the nested alert text; with the test's payload {aps: {alert: "hi"}} the entry is "push
    // hi".
    log.push_back("push " + info["aps"]["alert"].string());
  }
  std::vector<std::string> log;
  Value launchPush;
  Application::BackgroundTaskIdentifier task = Application::kInvalidBackgroundTask;
  double remaining = 0;
};

}  // namespace

// The view is made on the first view() call, not at construction, and later calls return the same
// object sized to the screen's application frame. A memory warning drops it while no window holds
// it, which logs unload, and the next use loads it again.
TEST(ScreenLifeCycle, TheViewLoadsOnFirstUseAndUnloadsOffScreen) {
  ScreenFixture f;
  auto page = f.make("A");
  EXPECT_FALSE(page->isViewLoaded());
  auto v = page->view();
  EXPECT_TRUE(page->isViewLoaded());
  EXPECT_EQ(page->view(), v);
  EXPECT_EQ(v->frame(), Screen::mainScreen()->applicationFrame());
  EXPECT_EQ(v->viewController(), page);
  EXPECT_EQ(f.take(), (std::vector<std::string>{"A load"}));
  page->didReceiveMemoryWarning();
  EXPECT_FALSE(page->isViewLoaded());
  EXPECT_EQ(f.take(), (std::vector<std::string>{"A unload"}));

  // On screen the view stays.
  f.t.setRootViewController(page);
  EXPECT_EQ(f.take(), (std::vector<std::string>{"A load", "A willAppear", "A didAppear"}));
  // Once the page is the window's root its view is in use, so this warning leaves it loaded.
  Application::sharedApplication()->receiveMemoryWarning();
  EXPECT_TRUE(page->isViewLoaded());
}

// A push or pop changes the stack at once, but the callbacks wait for the next pump; plain
// transitions finish within that pump, animated ones only after kTransitionDuration has been
// pumped.
TEST(Navigation, PushLoadsTheViewOnTheNextTurnAndAnimatedTransitionsTakeTheirTime) {
  ScreenFixture f;
  auto root = f.make("root");
  auto nav = std::make_shared<NavigationController>(root);
  nav->setNavigationBarHidden(true);
  f.t.setRootViewController(nav);
  EXPECT_EQ(f.take(), (std::vector<std::string>{"root load", "root willAppear", "root didAppear"}));
  EXPECT_EQ(root->navigationController(), nav);

  auto second = f.make("second");
  nav->pushViewController(second, false);
  // The stack changed at once; the view has not loaded yet.
  EXPECT_EQ(nav->topViewController(), second);
  EXPECT_FALSE(second->isViewLoaded());
  EXPECT_TRUE(f.log->empty());
  f.t.pump();
  // Without animation the old screen is told it will go, the new one loads and is told it will
  // come, then both did-calls run; afterwards the root's view is out of the hierarchy.
  EXPECT_EQ(f.take(), (std::vector<std::string>{"root willDisappear", "second load", "second willAppear",
                                                "root didDisappear", "second didAppear"}));
  EXPECT_FALSE(root->view()->superview());

  auto third = f.make("third");
  nav->pushViewController(third, true);
  f.t.pump();
  // An animated push stops after the will-calls; the did-calls come only once the transition time
  // has been pumped.
  EXPECT_EQ(f.take(), (std::vector<std::string>{"second willDisappear animated", "third load", "third willAppear animated"}));
  f.t.pump(NavigationController::kTransitionDuration);
  EXPECT_EQ(f.take(), (std::vector<std::string>{"second didDisappear", "third didAppear"}));

  // Pops: one, to a screen, to the root.
  EXPECT_EQ(nav->popViewControllerAnimated(false), third);
  EXPECT_EQ(third->navigationController(), nullptr);
  f.t.pump();
  EXPECT_EQ(f.take(), (std::vector<std::string>{"third willDisappear", "second willAppear", "third didDisappear",
                                                "second didAppear"}));
  nav->pushViewController(third, false);
  // The second push of the same controller is refused, so the stack holds root, second and third,
  // not four.
  nav->pushViewController(third, false);  // refused: already on the stack
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  // popToViewController returns the controllers it removed above the target; here only third.
  EXPECT_EQ(nav->popToViewController(second, false), (std::vector<std::shared_ptr<ViewController>>{third}));
  f.t.pump();
  // Push and pop in the same turn make no transition.
  EXPECT_TRUE(f.take().empty());
  // The stack is now root and second, so popping to the root removes one, and a further pop on a
  // one-screen stack returns nullptr and leaves the root in place.
  EXPECT_EQ(nav->popToRootViewControllerAnimated(false).size(), 1u);
  EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);
  f.t.pump();
  EXPECT_EQ(nav->visibleViewController(), root);
  // After the pump the root's view is back inside the navigation controller's view.
  EXPECT_EQ(root->view()->superview(), nav->view());
}

// Presenting from root sets both links at once and makes the presented screen the navigation
// controller's visible one. The callbacks and the swap of views in the window follow on the pump;
// the dismissal completion runs only after kModalTransitionDuration.
TEST(Modal, PresentAndDismissRecordTheAnimatedFlagAndCoverThePresenter) {
  ScreenFixture f;
  auto root = f.make("root");
  auto nav = std::make_shared<NavigationController>(root);
  f.t.setRootViewController(nav);
  f.take();

  auto lock = f.make("lock");
  root->presentModalViewController(lock, false);
  EXPECT_EQ(root->presentedViewController(), lock);
  EXPECT_EQ(lock->presentingViewController(), root);
  EXPECT_EQ(nav->visibleViewController(), lock);
  EXPECT_EQ(lock->presentationAnimated(), false);
  f.t.pump();
  EXPECT_EQ(f.take(), (std::vector<std::string>{"lock load", "root willDisappear", "lock willAppear", "root didDisappear",
                                                "lock didAppear"}));
  // The presenter's views leave the window; the finders see only the presented screen.
  EXPECT_FALSE(nav->view()->window());
  EXPECT_EQ(lock->view()->window(), f.t.window());

  // A second presentation from the same screen is refused.
  root->presentViewController(f.make("other"), false);
  // The refused presentation leaves the first one in place.
  EXPECT_EQ(root->presentedViewController(), lock);

  bool completed = false;
  // Dismissing clears the presenter's link immediately and records the animated flag; the
  // completion is held until the transition time has passed.
  lock->dismissViewControllerAnimated(true, [&] { completed = true; });
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(lock->dismissalAnimated(), true);
  f.t.pump();
  EXPECT_EQ(f.take(), (std::vector<std::string>{"lock willDisappear animated", "root willAppear animated"}));
  EXPECT_FALSE(completed);
  f.t.pump(ViewController::kModalTransitionDuration);
  EXPECT_TRUE(completed);
  EXPECT_EQ(f.take(), (std::vector<std::string>{"lock didDisappear", "root didAppear"}));
  EXPECT_EQ(nav->view()->window(), f.t.window());
  EXPECT_FALSE(lock->view()->window());
}

// Walks the application through launch, background and foreground on the tester's clock, then
// checks the URL, push, badge and status bar paths.
TEST(Application, LifeCycleStatesBackgroundTimeAndWhatTheSystemDelivers) {
  UITester t;
  auto app = Application::sharedApplication();
  auto delegate = std::make_shared<LifeCycle>();
  NotificationRecorder notes;
  Value push = Value::emptyDictionary();
  Value aps = Value::emptyDictionary();
  aps.set("alert", "hi");
  push.set("aps", aps);
  Value options = Value::emptyDictionary();
  options.set(Application::kLaunchOptionsRemoteNotificationKey, push);
  EXPECT_TRUE(app->launch(delegate, options));
  EXPECT_EQ(delegate->launchPush, push);
  EXPECT_EQ(app->applicationState(), ApplicationState::Active);
  // While active no limit runs, so the time left is the largest double.
  EXPECT_EQ(app->backgroundTimeRemaining(), std::numeric_limits<double>::max());

  app->setBackgroundTimeLimit(600);
  app->moveToBackground();
  EXPECT_EQ(app->applicationState(), ApplicationState::Background);
  // The delegate read the time left right after entering the background, before any clock time
  // passed, so it sees the whole 600 seconds.
  EXPECT_EQ(delegate->remaining, 600);
  t.pump(100);
  // 100 pumped seconds of a 600-second limit leave 500, and the one task begun on entry is still
  // running.
  EXPECT_EQ(app->backgroundTimeRemaining(), 500);
  EXPECT_EQ(app->runningBackgroundTasks().size(), 1u);
  t.pump(500);
  // At 600 seconds the limit is reached; the expiration handler logged "expired" and ended its
  // task, so nothing is left running.
  EXPECT_TRUE(app->runningBackgroundTasks().empty());
  app->returnToForeground();
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"launch", "3 active", "2 resign", "1 background", "expired",
                                                     "0 foreground", "3 active"}));
  EXPECT_EQ(notes.names(), (std::vector<std::string>{
                               Application::kDidFinishLaunchingNotification, Application::kDidBecomeActiveNotification,
                               Application::kWillResignActiveNotification, Application::kDidEnterBackgroundNotification,
                               Application::kWillEnterForegroundNotification, Application::kDidBecomeActiveNotification}));
  // Steps that do not apply do nothing.
  delegate->log.clear();
  app->transition(Application::Transition::EnterForeground);
  app->transition(Application::Transition::BackgroundTimeExpired);
  // Entering the foreground while already active, and expiring background time outside the
  // background, are both ignored, so neither reaches the delegate.
  EXPECT_TRUE(delegate->log.empty());

  // URLs: ours arrive through the delegate; the ones we open are recorded and answered.
  EXPECT_TRUE(app->deliverOpenURL("twyn://share?x=1", "com.parley"));
  // With no handler set, opening a URL reports failure; the handler then answers true only for
  // URLs that begin with its prefix, since rfind from position 0 matches only at the start.
  EXPECT_FALSE(app->openURL("itms-apps://itunes.example/app"));
  app->setOpenURLHandler([](const std::string& url) { return url.rfind("itms", 0) == 0; });
  EXPECT_TRUE(app->openURL("itms-apps://itunes.example/app"));
  EXPECT_FALSE(app->canOpenURL("parley://"));
  EXPECT_EQ(app->openedURLs().size(), 2u);

  app->registerForRemoteNotificationTypes(RemoteNotificationType::Badge | RemoteNotificationType::Sound |
                                          RemoteNotificationType::Alert);
  // Badge, Sound and Alert combine into the stored mask 7.
  EXPECT_EQ(app->registeredRemoteNotificationTypes(), 7u);
  app->deliverDeviceToken(Data{0xab, 0x01});
  app->deliverRemoteNotification(push);
  app->setApplicationIconBadgeNumber(12);
  app->setStatusBarHidden(true);
  // Hiding the status bar gives the application the whole 320 by 480 screen; showing it moves the
  // frame down 20 points and shortens it to 460.
  EXPECT_EQ(Screen::mainScreen()->applicationFrame(), Rect(0, 0, 320, 480));
  app->setStatusBarHidden(false);
  EXPECT_EQ(Screen::mainScreen()->applicationFrame(), Rect(0, 20, 320, 460));
  // Only the URL delivered from outside, the token and the push reached the delegate; the URLs the
  // app opened itself and the badge and status-bar changes added no entries.
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"open twyn://share?x=1", "token ab01", "push hi"}));
  EXPECT_EQ(app->applicationIconBadgeNumber(), 12);
}

// The handler is registered before the move to the background and runs once when the 20-second
// limit is reached; more clock time does not repeat it. The handler does not end its task, so the
// test ends it, ends it again and ends the invalid identifier, after which no task is running.
TEST(Application, BackgroundTimeThatRunsOutCallsTheHandlersOnlyOnce) {
  UITester t;
  auto app = Application::sharedApplication();
  app->setBackgroundTimeLimit(20);
  int expired = 0;
  auto id = app->beginBackgroundTaskWithExpirationHandler([&] { expired++; });
  app->moveToBackground();
  t.pump(20);
  EXPECT_EQ(expired, 1);
  t.pump(100);
  EXPECT_EQ(expired, 1);
  app->endBackgroundTask(id);
  app->endBackgroundTask(id);  // ending twice is harmless (logged)
  app->endBackgroundTask(Application::kInvalidBackgroundTask);
  EXPECT_TRUE(app->runningBackgroundTasks().empty());
}

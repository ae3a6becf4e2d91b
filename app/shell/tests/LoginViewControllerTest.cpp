// The login screen with its two form views: the checks of a typed login, the verification step,
// and, against the devserver's CGI backend on loopback, the routing by pairing state after a
// login and the refresh decision.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "app/shell/THAccount.h"
#include "app/shell/THEnvConfig.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfoService.h"
#include "platform/ui/Application.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/login/THLoginViewController.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/screens/THPlaceholderScreen.h"
#include "app/shell/screens/THShellScreens.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "SNSLib/UI/SLTipView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/Window.h"

namespace {

using platform::Value;

// Checks the login screen's two form views on their own, then the login controller inside a
// navigator, against a loopback CGI backend whose couple world each test can rewrite.
// LoginRecordingDelegate records both form views' callbacks as strings. The form tests build a
// view on a bare root and drive it by taps, return keys and direct calls. The controller fixture
// opens the login identifier through the navigator, and setUser sets the user's pairing state and
// auth flag in the backend world. loginAndRoute marks the login service as logged in, calls the
// success handler and waits on a real clock until a new main-page request has been answered. The
// tests then check the current screen's class, alerts, the loading tip and values kept in user
// defaults.
class LoginRecordingDelegate : public THLoginViewDelegate, public THVerifyCodeViewDelegate {
 public:
  void loginViewDidSubmitId(THLoginView&, const std::string& account, const std::string& password) override {
    events.push_back("login " + account + "/" + password);
  }
  void verifyCodeViewDidSubmitVerifyCode(THVerifyCodeView&, const std::string& code) override {
    events.push_back("code " + code);
  }
  void verifyCodeViewRequestToRefreshVerifyCode(THVerifyCodeView&) override { events.push_back("refresh"); }
  std::vector<std::string> events;
};

TEST(LoginFormViewTest, ReturnKeysLoadingAndClear) {
  platform::UITester tester;
  auto root = std::make_shared<platform::ViewController>();
  tester.setRootViewController(root);
  auto form = THLoginView::create(root->view()->bounds());
  root->view()->addSubview(form);
  tester.pump();
  // No delegate: return in the password field does nothing.
  EXPECT_FALSE(form->textFieldShouldReturn(*form->pswTextField()));
  auto delegate = std::make_shared<LoginRecordingDelegate>();
  form->setDelegate(delegate);
  // The leading space is kept, because the form passes the account on as typed.
  tester.typeText(form->idTextField(), " 10001");
  tester.typeText(form->pswTextField(), "pw");
  // Return in the account field moves to the password field and submits nothing.
  EXPECT_FALSE(form->textFieldShouldReturn(*form->idTextField()));
  EXPECT_TRUE(form->pswTextField()->isFirstResponder());
  EXPECT_TRUE(delegate->events.empty());
  // Return in the password field submits, giving the first event, and still answers false.
  EXPECT_FALSE(form->textFieldShouldReturn(*form->pswTextField()));
  // The keyboard covers the button (the login screen moves up for it): put it away first.
  form->pswTextField()->resignFirstResponder();
  tester.pump(1);
  ASSERT_TRUE(tester.tap(form->loginBtn()));
  // One event comes from the return key and one from the button, and both carry the account with
  // its leading space.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"login  10001/pw", "login  10001/pw"}));

  // Loading hides the inputs and the button, spins the indicator and gives up the keyboard.
  // Setting it false brings back the inputs and the button and stops and hides the indicator.
  form->setIsLoading(true);
  EXPECT_FALSE(form->loadingIndicator()->isHidden());
  EXPECT_TRUE(form->loadingIndicator()->isAnimating());
  EXPECT_TRUE(form->inputFieldView()->isHidden());
  EXPECT_TRUE(form->loginBtn()->isHidden());
  EXPECT_FALSE(form->pswTextField()->isFirstResponder());
  form->setIsLoading(false);
  EXPECT_TRUE(form->loadingIndicator()->isHidden());
  EXPECT_FALSE(form->loadingIndicator()->isAnimating());
  EXPECT_FALSE(form->inputFieldView()->isHidden());
  EXPECT_FALSE(form->loginBtn()->isHidden());
  form->clear();
  EXPECT_EQ(form->idTextField()->text(), "");
  EXPECT_EQ(form->pswTextField()->text(), "");
}

TEST(LoginFormViewTest, VerifyViewSubmitsRefreshesAndEmptiesItsField) {
  platform::UITester tester;
  auto root = std::make_shared<platform::ViewController>();
  tester.setRootViewController(root);
  auto verify = THVerifyCodeView::create(root->view()->bounds());
  root->view()->addSubview(verify);
  tester.pump();
  // Without a delegate a submit still gives up the keyboard.
  tester.typeText(verify->verifyCodeTextField(), "ab12");
  EXPECT_TRUE(verify->verifyCodeTextField()->isFirstResponder());
  // Called directly rather than through a tap.
  verify->handleSubmitBtnTapped();
  EXPECT_FALSE(verify->verifyCodeTextField()->isFirstResponder());
  auto delegate = std::make_shared<LoginRecordingDelegate>();
  verify->setDelegate(delegate);
  // Submit sends the code still in the field, ab12.
  ASSERT_TRUE(tester.tap(verify->submitBtn()));
  ASSERT_TRUE(tester.tap(verify->refreshBtn()));
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"code ab12", "refresh"}));
  // A 4 × 2 picture with 32 bytes, 4 per pixel. It replaces the shown image and clears the typed
  // code.
  verify->acceptVerifyImage(platform::Image::imageWithPixels(4, 2, platform::Data(32, 0xff)));
  EXPECT_EQ(verify->verifyCodeTextField()->text(), "");
  EXPECT_NE(verify->verifyImageView()->image(), nullptr);
}

class LoginViewControllerTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    // Registers the shell's screens so identifiers such as login and home resolve in the
    // navigator.
    THShellScreens::registerScreens();
    SNSLoginService::initServiceWithAppid(THEnvConfig::kServiceAppId, THEnvConfig::kAppName, "ua", "rel",
                                          THEnvConfig::kEnvType);
    // The account source answers true and the id 10001, the user the backend world is set up for.
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    openLoginScreen();
  }
  void openLoginScreen() {
    // Rebuilds the data center and the navigation stack, so each table row starts from a fresh
    // login screen; the cast fails the test if login is not the current controller.
    THDataCenter::resetForTesting();
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    navigator->navigateWithIdentifier("login", Value());
    tester.pump();
    login = std::dynamic_pointer_cast<THLoginViewController>(navigator->currentViewController());
    ASSERT_NE(login, nullptr);
  }
  void setUser(int32_t state, int32_t appAuthFlag = 0) {
    backend->withWorld([&](CgiCoupleWorld& world) {
      // Any unpaired state unpairs first, so a couple from an earlier row does not linger; pairing
      // links 10001 with 10002, the couple whose key is checked later.
      if (state != CgiCoupleWorld::kPaired) world.unpair(10001);
      if (state == CgiCoupleWorld::kPaired) world.pair(10001, 10002);
      world.user(10001)->state = state;
      world.user(10001)->appAuthFlag = appAuthFlag;
      return 0;
    });
  }
  // Logs in (the login service's success) and waits for the main page to be routed.
  void loginAndRoute() {
    auto service = SNSLoginService::sharedService();
    // Sets what a successful login would leave in the service, then calls the success handler
    // directly.
    service->setIsLogin(true);
    service->setUin("10001");
    service->setAccount("10001");
    // The count taken first lets the wait tell this main-page request from earlier ones.
    const size_t before = backend->requestCount("twyn_app_mainpage");
    login->serviceDidLoginSuccess();
    // pump with a predicate runs the real clock and reports whether the predicate came true. No
    // pending block means the answer has been handled, and the extra 0.5 s lets the routing push
    // finish.
    ASSERT_TRUE(pump([&] {
      return backend->requestCount("twyn_app_mainpage") > before && !THHomeInfoService::sharedService()->hasPendingBlock();
    }));
    tester.pump(0.5);
  }
  std::string shown() const {
    auto current = navigator->currentViewController();
    return current ? current->className() : "";
  }

  // The real clock lets pump wait for the loopback backend's answers.
  platform::UITester tester{platform::UITester::ClockMode::Real};
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
  std::shared_ptr<THLoginViewController> login;
};

TEST_F(LoginViewControllerTest, RoutesByPairingState) {
  struct Row {
    int32_t state;
    int32_t appAuthFlag;
    const char* screen;
  };
  // State 0 stays on login with an alert. States 1, 5, 6 and 7 go to invite, 2 to invite-sent, and
  // 4 to the rejected screen. State 3 goes home unless appAuthFlag is 1, which opens the
  // start-right settings.
  const std::vector<Row> rows{
      {0, 0, "THLoginViewController"},      {1, 0, "THInviteViewController"},
      {5, 0, "THInviteViewController"},     {6, 0, "THInviteViewController"},
      {7, 0, "THInviteViewController"},     {2, 0, "THInviteSendedViewController"},
      {3, 0, "THHomeViewController"},       {3, 1, "THStartRightSettingViewController"},
      {4, 0, "THInviteRejectViewController"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("state " + std::to_string(row.state) + " appauthflag " + std::to_string(row.appAuthFlag));
    // Each row reopens the login screen, so every route starts from login.
    openLoginScreen();
    setUser(row.state, row.appAuthFlag);
    loginAndRoute();
    EXPECT_EQ(shown(), row.screen);
    auto alerts = platform::AlertView::visibleAlerts();
    // An unregistered user gets one alert while the login button stays visible; the alert is
    // closed before the next row.
    if (row.state == 0) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0]->message(), "您还未注册。");
      EXPECT_TRUE(login->loginView()->loginBtn()->isHidden() == false);
      tester.tapAlertButton("确定");
      tester.pump(0.5);
    } else {
      EXPECT_TRUE(alerts.empty());
    }
    // Every row saves the uin, state 0 included.
    EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey(THLoginViewController::kLoginUserUinKey), "10001");
  }
  // The first run of this version was recorded per couple, once.
  EXPECT_TRUE(SNSUserDefaultsUtil::dateValueForKey(THLoginViewController::installTimeKey("10001_10002")));
  // Rows without a partner put "(null)" in the partner's place in the couple key.
  EXPECT_TRUE(SNSUserDefaultsUtil::dateValueForKey(THLoginViewController::installTimeKey("10001_(null)")));
  // The login asked for the business configuration and the platform's push registration.
  EXPECT_GE(backend->requestCount("twyn_app_config"), 1u);
  // The login also registered for remote notifications with this types value.
  EXPECT_EQ(platform::Application::sharedApplication()->registeredRemoteNotificationTypes(), 7u);
}

TEST_F(LoginViewControllerTest, AMainPageRoutesAgainOnlyWhenTheCoupleChanged) {
  setUser(1);
  loginAndRoute();
  ASSERT_EQ(shown(), "THInviteViewController");
  // The same couple and state from another screen: nothing moves.
  auto refreshed = [&] {
    const size_t before = backend->requestCount("twyn_app_mainpage");
    login->handleRequestLoadHomeInfo(false);
    ASSERT_TRUE(pump([&] {
      return backend->requestCount("twyn_app_mainpage") > before &&
             !THHomeInfoService::sharedService()->hasPendingBlock();
    }));
    tester.pump(0.5);
  };
  // 1 -> 5: the same class of state.
  setUser(5);
  // Three controllers means the root, login and one invite screen, so no second invite was pushed.
  refreshed();
  EXPECT_EQ(shown(), "THInviteViewController");
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  // 5 -> 2: routed again.
  setUser(2);
  refreshed();
  EXPECT_EQ(shown(), "THInviteSendedViewController");
  // Asked for by another screen: always routed, with the loading tip meanwhile.
  setUser(2);
  // A request marked IsPushRequest is routed even when nothing changed, and the loading tip shows
  // while it waits.
  platform::NotificationCenter::defaultCenter().postNotificationName(THLoginViewController::kLoadHomeInfoNotification,
                                                                     Value(std::string("{\"IsPushRequest\":\"1\"}")));
  tester.pump();
  EXPECT_NE(tester.findByText("正在拉取小屋信息"), nullptr);
  ASSERT_TRUE(pump([&] { return !THHomeInfoService::sharedService()->hasPendingBlock(); }));
  tester.pump(0.5);
  EXPECT_EQ(shown(), "THInviteSendedViewController");
  EXPECT_EQ(nav->viewControllers().size(), 3u);  // popped to login, then a new "sent" screen
}

TEST_F(LoginViewControllerTest, RefreshDecisionTable) {
  // On another screen than login.
  navigator->pushViewControllerWithIdentifier("home", Value(), false);
  tester.pump();
  const std::optional<std::string> a("10001"), b("10002"), c("10003"), none;
  // Each call gives a state and two ids before the change, then after it. A refresh is skipped
  // only when the state class and both ids are unchanged and every id is present.
  EXPECT_FALSE(login->ifNeedRefresh(3, a, b, 3, a, b));
  EXPECT_FALSE(login->ifNeedRefresh(1, a, b, 5, a, b));  // 1, 5, 6, 7 are one class
  EXPECT_TRUE(login->ifNeedRefresh(1, a, b, 2, a, b));
  EXPECT_TRUE(login->ifNeedRefresh(3, a, b, 3, a, c));
  EXPECT_TRUE(login->ifNeedRefresh(3, a, none, 3, a, none));
  EXPECT_TRUE(login->ifNeedRefresh(3, none, b, 3, a, b));
  // On the login screen: always.
  navigator->popToViewControllerWithIdentifier("login", Value(), false);
  tester.pump();
  EXPECT_TRUE(login->ifNeedRefresh(3, a, b, 3, a, b));
}

TEST_F(LoginViewControllerTest, TypedLoginChecksAndVerificationSwap) {
  auto form = login->loginView();
  // An account of only whitespace counts as empty.
  form->idTextField()->setText(" \n");
  form->pswTextField()->setText("");
  form->handleLoginBtnTapped();
  auto alerts = platform::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "请输入帐号。");
  tester.tapAlertButton("确定");
  tester.pump(0.5);
  form->idTextField()->setText("10001");
  // An account with an empty password gives the second check's alert.
  form->handleLoginBtnTapped();
  alerts = platform::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "请输入密码。");
  tester.tapAlertButton("确定");
  tester.pump(0.5);

  // A verification picture replaces the form; a submitted code brings it back.
  login->serviceDidReceiveVerifyImage(platform::Image::imageWithPixels(4, 2, platform::Data(32, 0xff)));
  EXPECT_EQ(form->superview(), nullptr);
  EXPECT_NE(login->verifyCodeView()->superview(), nullptr);
  login->verifyCodeViewDidSubmitVerifyCode(*login->verifyCodeView(), "abcd");
  EXPECT_NE(form->superview(), nullptr);
  EXPECT_EQ(login->verifyCodeView()->superview(), nullptr);

  // A failed login: the service's text (or the default), the form back, the spinner off.
  login->serviceDidReceiveVerifyImage(platform::Image::imageWithPixels(4, 2, platform::Data(32, 0xff)));
  form->setIsLoading(true);
  // An empty error text falls back to the default message. The form replaces the verify view
  // again, and its loading state is cleared.
  login->serviceDidLoginError("");
  alerts = platform::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "帐号或密码错误，请重新输入。");
  EXPECT_NE(form->superview(), nullptr);
  EXPECT_TRUE(form->loadingIndicator()->isHidden());
}

TEST_F(LoginViewControllerTest, LogoutForgetsTheAccountAndTheLock) {
  // Seeds a uin and a lock value, then leaves login for home.
  SNSUserDefaultsUtil::setStringValue(std::string("10001"), THLoginViewController::kLoginUserUinKey);
  SNSUserDefaultsUtil::setStringValue(std::string("digest"), THLoginViewController::kLockPasswdKey);
  navigator->pushViewControllerWithIdentifier("home", Value(), false);
  tester.pump();
  login->loginView()->pswTextField()->setText("secret");
  // Logout clears both keys and the typed password, and it makes login current again.
  platform::NotificationCenter::defaultCenter().postNotificationName(SNSLoginService::kLogoutNotification);
  tester.pump(0.5);
  EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey(THLoginViewController::kLoginUserUinKey), std::nullopt);
  EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey(THLoginViewController::kLockPasswdKey), std::nullopt);
  EXPECT_EQ(login->loginView()->pswTextField()->text(), "");
  EXPECT_EQ(shown(), "THLoginViewController");
}

}  // namespace

namespace {

TEST_F(LoginViewControllerTest, ALostSessionAsksForThePasswordAgainWithTheAccountFilledIn) {
  setUser(3);
  loginAndRoute();
  ASSERT_EQ(shown(), "THHomeViewController");
  login->loginView()->pswTextField()->setText("old");
  login->loginView()->setIsLoading(true);
  // The relogin takes effect a second later. At 0.5 s home is still shown; at 1.5 s login is
  // current with the account filled in, the password cleared and one alert up.
  platform::NotificationCenter::defaultCenter().postNotificationName(SNSLoginService::kNeedReloginNotification);
  tester.pump(0.5);
  EXPECT_EQ(shown(), "THHomeViewController");  // a second passes first
  tester.pump(1);
  EXPECT_EQ(shown(), "THLoginViewController");
  EXPECT_EQ(login->loginView()->idTextField()->text(), "10001");
  EXPECT_EQ(login->loginView()->pswTextField()->text(), "");
  auto alerts = platform::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "由于您长时间未登录，记住密码已过期，请重新输入密码。");
  ASSERT_TRUE(tester.tapAlertButton("确定"));
  // Closing the alert leaves the form's spinner off.
  tester.pump(0.5);
  EXPECT_TRUE(login->loginView()->loadingIndicator()->isHidden());
}

TEST_F(LoginViewControllerTest, TheLoadingTipClosesWhenASilentReloadOverlapsIt) {
  setUser(2);
  loginAndRoute();
  ASSERT_EQ(shown(), "THInviteSendedViewController");
  // A screen asks for the main page (tip up), and before it answers a silent relogin asks again.
  login->handleRequestLoadHomeInfo(true);
  login->handleRequestLoadHomeInfo(false);
  tester.pump();
  EXPECT_NE(tester.findByText("正在拉取小屋信息"), nullptr);
  ASSERT_TRUE(pump([&] { return !THHomeInfoService::sharedService()->hasPendingBlock(); }));
  tester.pump(0.5);
  EXPECT_EQ(tester.findByText("正在拉取小屋信息"), nullptr);
  EXPECT_EQ(shown(), "THInviteSendedViewController");

  // A failed answer closes it too.
  backend->setHandler("twyn_app_mainpage", [](const CgiRequest&, CgiCoupleWorld&) {
    return CgiReply::error(1005, "小屋暂时打不开");
  });
  // Two requests with the tip, both failing, still leave no tip up.
  login->handleRequestLoadHomeInfo(true);
  login->handleRequestLoadHomeInfo(true);
  ASSERT_TRUE(pump([&] { return !THHomeInfoService::sharedService()->hasPendingBlock(); }));
  tester.pump(0.5);
  EXPECT_EQ(tester.findByText("正在拉取小屋信息"), nullptr);
}

// A main page withdrawn before its answer (a relogin cancels every request) closes the masked tip
// it opened and shows no error.
TEST_F(LoginViewControllerTest, TheLoadingTipClosesWhenItsMainPageIsWithdrawn) {
  setUser(2);
  loginAndRoute();
  ASSERT_EQ(shown(), "THInviteSendedViewController");
  login->handleRequestLoadHomeInfo(true);
  tester.pump();
  ASSERT_NE(tester.findByText("正在拉取小屋信息"), nullptr);
  // Cancelling every request clears the pending block at once. After the pump, neither the tip's
  // text nor the controller's tip view remains.
  SNSRequestService::sharedService()->cancelAllRequest();
  EXPECT_FALSE(THHomeInfoService::sharedService()->hasPendingBlock());
  tester.pump(0.5);
  EXPECT_EQ(tester.findByText("正在拉取小屋信息"), nullptr);
  EXPECT_EQ(login->tipView(), nullptr);
  EXPECT_EQ(shown(), "THInviteSendedViewController");
}

TEST_F(LoginViewControllerTest, AFailedMainPageShowsItsMessageAndStays) {
  setUser(1);
  // The main page fails on the first login, so the controller stays on login. It keeps a tip view
  // carrying the backend's message, and the form's spinner is off.
  backend->setHandler("twyn_app_mainpage", [](const CgiRequest&, CgiCoupleWorld&) {
    return CgiReply::error(1005, "小屋暂时打不开");
  });
  loginAndRoute();
  EXPECT_EQ(shown(), "THLoginViewController");
  ASSERT_NE(login->tipView(), nullptr);
  EXPECT_EQ(login->tipView()->message(), "小屋暂时打不开");
  EXPECT_TRUE(login->loginView()->loadingIndicator()->isHidden());
}

}  // namespace

/*
 * Drives the login screen: it shows the form, logs in through the shared login service, then loads
 * the home info and routes to the screen that matches the user's pairing state. Service callbacks
 * arrive through a lazily made delegate object that reaches back through a weak pointer, and form
 * and verify-code submissions come in through the two views' delegates. After a successful login
 * the home info is fetched. homeInfoLoaded then starts the update check and the install-date
 * record, and route navigates unless ifNeedRefresh finds nothing changed. Observers set up in the
 * constructor move the view with the keyboard and handle logout, forced relogin, return to the
 * foreground and outside home-info reload requests.
 */
#include "app/shell/login/THLoginViewController.h"

#include <fmt/format.h>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Config/THBizConfigService.h"
#include "SNSLib/Foundation/SLStringUtil.h"
#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Login/SNSLoginServiceDelegate.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Service/THDateUtil.h"
#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/extras/THIntroduceUtil.h"
#include "app/shell/extras/THShellText.h"
#include "app/shell/home/THHomeInfoService.h"
#include "app/shell/lock/THLockPasswordController.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/push/THNotificationCenter.h"
#include "app/shell/settings/THVersion.h"
#include "app/shell/settings/THVersionInfoService.h"
#include "crashreport/core/AnalyticsInterface.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

using platform::Value;

// The pairing states grouped as the refresh decision sees them.
int32_t loginStateClass(int32_t state) {
  // States 4, 2 and 3 each form their own class, and every other value (0, 1, 5, 6, 7 and so on)
  // falls into class 0. So a change from 1 to 5 counts as no change of class.
  switch (state) {
    case 4:
      return 1;
    case 2:
      return 2;
    case 3:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

THLoginViewController::THLoginViewController() {
  auto& center = platform::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserverForName(platform::Keyboard::kDidShowNotification, Value(),
                                                 [this](const platform::Notification&) {
                                                   if (!isViewLoaded()) return;
                                                   const double screenHeight =
                                                       platform::Screen::mainScreen()->bounds().height();
                                                   auto root = view();
                                                   platform::View::animateWithDuration(
                                                       kKeyboardShowDuration, 0,
                                                       platform::ViewAnimationOptions::BeginFromCurrentState,
                                                       [root, screenHeight] {
                                                         auto frame = root->frame();
                                                         // Lifts the root view so the form stays above the
                                                         // keyboard. The origin y is the screen height minus
                                                         // 590, so a 568-point screen gives -22 and a
                                                         // 480-point screen gives -110.
                                                         frame.origin = platform::Point{0, screenHeight - 480 - 110};
                                                         root->setFrame(frame);
                                                       },
                                                       nullptr);
                                                 }));
  observers_.push_back(center.addObserverForName(platform::Keyboard::kWillHideNotification, Value(),
                                                 [this](const platform::Notification&) {
                                                   if (!isViewLoaded()) return;
                                                   auto root = view();
                                                   platform::View::animateWithDuration(kKeyboardHideDuration, [root] {
                                                     auto frame = root->frame();
                                                     // Undoes the lift from the show handler by putting
                                                     // the origin back at 0, 0.
                                                     frame.origin = platform::Point{0, 0};
                                                     root->setFrame(frame);
                                                   });
                                                 }));
  observers_.push_back(center.addObserverForName(SNSLoginService::kLogoutNotification, Value(),
                                                 [this](const platform::Notification&) { handleLogout(); }));
  observers_.push_back(center.addObserverForName(SNSLoginService::kNeedReloginNotification, Value(),
                                                 [this](const platform::Notification&) { handleNeedRelogin(); }));
  observers_.push_back(center.addObserverForName(platform::Application::kDidBecomeActiveNotification, Value(),
                                                 [this](const platform::Notification&) { handleAppDidBecomeActive(); }));
  observers_.push_back(center.addObserverForName(kLoadHomeInfoNotification, Value(),
                                                 [this](const platform::Notification& n) {
                                                   // A notification that carries any object counts as
                                                   // an explicit request. Such a request shows the
                                                   // loading tip and routes even when nothing changed.
                                                   handleRequestLoadHomeInfo(!n.object.isNull());
                                                 }));
}

THLoginViewController::~THLoginViewController() = default;

std::shared_ptr<THLoginViewController> THLoginViewController::self() {
  return std::static_pointer_cast<THLoginViewController>(shared_from_this());
}

std::shared_ptr<SNSLoginServiceDelegate> THLoginViewController::loginDelegate() {
  // Made once and kept, so every service call gets the same delegate object.
  if (loginDelegate_) return loginDelegate_;
  auto d = std::make_shared<SNSLoginServiceDelegate>();
  // The callbacks hold the controller weakly. The controller owns this object, so a strong capture
  // would form a cycle, and a callback that arrives after the controller is gone does nothing.
  std::weak_ptr<THLoginViewController> weak = self();
  d->serviceDidLoginSuccess = [weak](SNSLoginService&) {
    if (auto s = weak.lock()) s->serviceDidLoginSuccess();
  };
  d->serviceDidLoginErrorWithErrorType = [weak](SNSLoginService&, int32_t, const std::string& description) {
    if (auto s = weak.lock()) s->serviceDidLoginError(description);
  };
  d->serviceDidReceiveVerifyImage = [weak](SNSLoginService&, const std::shared_ptr<platform::Image>& image) {
    if (auto s = weak.lock()) s->serviceDidReceiveVerifyImage(image);
  };
  d->serviceNeedRelogin = [weak](SNSLoginService&) {
    if (auto s = weak.lock()) s->serviceNeedRelogin();
  };
  loginDelegate_ = d;
  return d;
}

void THLoginViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Screen::mainScreen()->bounds());
  root->setBackgroundColor(platform::Color::hex(0xfdf3f5));
  setView(root);
}

void THLoginViewController::viewDidLoad() {
  const auto bounds = view()->bounds();
  // The verify-code view is made here but is only added when the service asks for an image.
  loginView_ = THLoginView::create(bounds);
  verifyCodeView_ = THVerifyCodeView::create(bounds);
  loginView_->setIsLoading(false);
  view()->addSubview(loginView_);
  loginView_->setDelegate(std::static_pointer_cast<THLoginViewDelegate>(self()));
  verifyCodeView_->setDelegate(std::static_pointer_cast<THVerifyCodeViewDelegate>(self()));
  // Prefills the account saved on the last successful login, or an empty string when none is
  // stored.
  loginView_->idTextField()->setText(SNSUserDefaultsUtil::stringValueForKey(kLoginUserUinKey).value_or(""));
  // With a remembered account the last login is retried at once. The spinner shows only when the
  // service reports that the attempt started.
  if (SNSLoginService::currentLoginAccount()) {
    if (auto service = SNSLoginService::sharedService();
        service && service->loginWithLastLoginAccountWithDelegate(loginDelegate())) {
      loginView_->setIsLoading(true);
    }
  }
}

void THLoginViewController::viewWillAppear(bool) {
  EVR::trackPageViewBegin("login");
  // Each time the screen is about to appear, it may be covered by the unlock screen and then by an
  // introduction.
  presentPrivacyLock();
  presentIntroductions();
}

void THLoginViewController::presentIntroductions() {
  std::optional<std::vector<std::string>> images;
  // The new-user introduction comes before the new-feature one. When both have been shown, or the
  // chosen image list is absent, nothing is presented. Otherwise the images go to the "introduce"
  // screen as a list, with fromStarting set.
  if (!SNSUserDefaultsUtil::boolValueForKey(THIntroduceUtil::kNewUserIntroShownKey)) {
    images = THIntroduceUtil::newUserImages();
  } else if (!SNSUserDefaultsUtil::boolValueForKey(THIntroduceUtil::kNewFeatureIntroShownKey)) {
    images = THIntroduceUtil::newFeatureImages();
  } else {
    return;
  }
  if (!images) return;
  auto navigator = THViewControllerNavigator::sharedNavigator();
  if (!navigator) return;
  Value list = Value::emptyArray();
  for (const auto& name : *images) list.push(Value(name));
  Value object = Value::emptyDictionary();
  object.set("images", list);
  object.set("fromStarting", true);
  navigator->presentModelViewControllerWidthIdentifier("introduce", false, object);
}

void THLoginViewController::viewWillDisappear(bool) { EVR::trackPageViewEnd("login"); }

void THLoginViewController::presentPrivacyLock() {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  auto current = navigator ? navigator->currentViewController() : nullptr;
  auto nav = current ? current->navigationController() : nullptr;
  // The lock is laid over the top screen of the current navigation stack, or over the current
  // screen itself when it has no navigation controller.
  auto visible = nav ? nav->visibleViewController() : current;
  THLockPasswordController::presentUnlockIfLocked(visible);
}

void THLoginViewController::showAlert(const std::string& message, bool withDelegate) {
  std::weak_ptr<platform::AlertViewDelegate> delegate;
  // Only alerts given a delegate report their button tap to alertViewClickedButtonAtIndex, which
  // then stops the spinner.
  if (withDelegate) delegate = std::static_pointer_cast<platform::AlertViewDelegate>(self());
  auto alert = std::make_shared<platform::AlertView>(kAlertTitle, message, delegate, std::string(kAlertButton));
  alert->show();
}

void THLoginViewController::showView(const std::shared_ptr<platform::View>& shown,
                                     const std::shared_ptr<platform::View>& hidden) {
  // Swaps one view for the other. Each step is skipped when already done, so calling it twice
  // changes nothing.
  if (hidden && hidden->superview()) hidden->removeFromSuperview();
  if (shown && !shown->superview()) view()->addSubview(shown);
}

void THLoginViewController::loginViewDidSubmitId(THLoginView&, const std::string& account,
                                                 const std::string& password) {
  std::optional<std::string> message;
  if (password.empty()) message = kNoPasswordText;
  // The account check is set last, so when both fields are empty the no-account message wins. An
  // account of only spaces counts as empty after trimming.
  if (SLStringUtil::trim(account).value_or("").empty()) message = kNoAccountText;
  if (message) {
    showAlert(*message, false);
    return;
  }
  // The spinner stays on until a later callback turns it off.
  loginView_->setIsLoading(true);
  if (auto service = SNSLoginService::sharedService()) {
    service->loginWithUserAccount(account, password, loginDelegate());
  }
}

void THLoginViewController::serviceDidReceiveVerifyImage(const std::shared_ptr<platform::Image>& image) {
  if (!isViewLoaded()) return;
  verifyCodeView_->acceptVerifyImage(image);
  // The login form gives way to the verify-code view, which holds the new image. The pending login
  // then waits for submitVerifyCode.
  showView(verifyCodeView_, loginView_);
}

void THLoginViewController::verifyCodeViewDidSubmitVerifyCode(THVerifyCodeView&, const std::string& code) {
  if (auto service = SNSLoginService::sharedService()) service->submitVerifyCode(code, loginDelegate());
  // The form comes back with its spinner still on while the code is checked.
  showView(loginView_, verifyCodeView_);
}

void THLoginViewController::verifyCodeViewRequestToRefreshVerifyCode(THVerifyCodeView&) {
  if (auto service = SNSLoginService::sharedService()) service->refreshVerifyImageWithDelegate(loginDelegate());
}

void THLoginViewController::serviceDidLoginSuccess() {
  auto service = SNSLoginService::sharedService();
  if (!service) return;
  // Saves the account for the next prefill. It then registers the user id with analytics and push
  // before loading the home info without the tip.
  SNSUserDefaultsUtil::setStringValue(service->account(), kLoginUserUinKey);
  const std::string uin = service->uin().value_or("");
  EVR::reportLumo(uin);
  AnalyticsInterface::setUserId(uin);
  THNotificationCenter::defaultCenter()->registerOnlinePush();
  platform::Application::sharedApplication()->registerForRemoteNotificationTypes(kPushTypes);
  THBizConfigService::sharedService()->updateBizConfig();
  handleRequestLoadHomeInfo(false);
}

void THLoginViewController::serviceDidLoginError(const std::string& description) {
  // The alert shows even when the view is not loaded; only the view work below needs the view.
  showAlert(description.empty() ? std::string(kLoginFailedText) : description, false);
  if (!isViewLoaded()) return;
  if (verifyCodeView_->superview()) showView(loginView_, verifyCodeView_);
  loginView_->setIsLoading(false);
}

void THLoginViewController::handleRequestLoadHomeInfo(bool requested) {
  // The home info held before the request is read now, so the callback can compare the old and new
  // state, uin and pair uin.
  auto previous = THDataCenter::defaultDataCenter()->homeInfo();
  const int32_t previousState = previous && previous->userInfo ? previous->userInfo->state() : 0;
  const std::optional<std::string> previousUin = previous && previous->userInfo ? previous->userInfo->uin() : std::nullopt;
  const std::optional<std::string> previousPairUin =
      previous && previous->pairInfo ? previous->pairInfo->uin() : std::nullopt;
  std::shared_ptr<SLTipView> tip;
  if (requested) {
    auto app = platform::Application::sharedApplication();
    auto window = app->delegate() ? app->delegate()->window() : nullptr;
    if (!window) window = app->keyWindow();
    tip = SLTipView::create(std::string(kLoadingHomeText), true, window, false);
    tip->setNeedsMask(true);
    tip->show();
  }
  std::weak_ptr<THLoginViewController> weak = self();
  THHomeInfoService::sharedService()->getHomeInfoWithBlock(
      [weak, tip, requested, previousState, previousUin, previousPairUin](
          const std::shared_ptr<THHomeServiceResponse>& response) {
        auto s = weak.lock();
        // The tip closes even when the controller is gone, because the closure holds it strongly.
        if (tip) tip->close();
        if (!s) return;
        // homeInfoLoaded also runs for failures and shows their error, but routing only follows a
        // success.
        s->homeInfoLoaded(response);
        if (!response || !response->success()) return;
        auto home = response->homeInfo;
        const int32_t state = home && home->userInfo ? home->userInfo->state() : 0;
        const auto uin = home && home->userInfo ? home->userInfo->uin() : std::nullopt;
        const auto pairUin = home && home->pairInfo ? home->pairInfo->uin() : std::nullopt;
        const bool refresh = s->ifNeedRefresh(previousState, previousUin, previousPairUin, state, uin, pairUin);
        // An explicit request always routes; otherwise routing happens only when ifNeedRefresh
        // finds a change.
        if (!refresh && !requested) return;
        s->route(state, home && home->appauthflag);
      });
}

void THLoginViewController::homeInfoLoaded(const std::shared_ptr<THHomeServiceResponse>& response) {
  if (!response || !response->success()) {
    if (loginView_) loginView_->setIsLoading(false);
    // Withdrawn at a relogin or logout: no error to show.
    if (response && response->cancelled()) return;
    const std::string message = response ? response->message().value_or("") : std::string();
    auto navigator = THViewControllerNavigator::sharedNavigator();
    auto current = navigator ? navigator->currentViewController() : nullptr;
    // One tip view is made on the first failure, placed on the current screen's view or on this
    // one, and reused later with the new message.
    if (!tipView_) tipView_ = SLTipView::create(message, false, current ? current->view() : view(), true);
    tipView_->setMessage(message);
    tipView_->show();
    return;
  }
  // On success the update check and the install-date record start, and listeners are told to
  // recount messages.
  getUpdateInfo();
  setupVersionInfo();
  platform::NotificationCenter::defaultCenter().postNotificationName(kMessageNumChangedNotification);
}

void THLoginViewController::route(int32_t state, bool appauthflag) {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  if (!navigator) return;
  // Navigation first returns to the login screen, so every route starts from it.
  if (navigator->currentViewControllerIdentifier() != std::optional<std::string>("login")) {
    navigator->popToViewControllerWithIdentifier("login", Value(), false);
  }
  // State 0 stays on the form with a not-registered alert. States 1, 5, 6 and 7 go to the invite
  // screen, 2 pushes the sent-invite screen, 3 goes home and 4 goes to the reject screen. Any
  // other value just leaves the login screen shown.
  switch (state) {
    case 0:
      if (loginView_) loginView_->setIsLoading(false);
      showAlert(kNotRegisteredText, false);
      break;
    case 1:
    case 5:
    case 6:
    case 7:
      navigator->navigateWithIdentifier("invite", Value(), false);
      break;
    case 2:
      navigator->pushViewControllerWithIdentifier("inviteSended", Value(), false);
      break;
    case 3: {
      if (auto home = THDataCenter::defaultDataCenter()->homeInfo()) {
        auto resources = SLResourceManager::sharedManager();
        if (home->userInfo) resources->removeCachedResourceByUrl(home->userInfo->portraitUrl());
        if (home->pairInfo) resources->removeCachedResourceByUrl(home->pairInfo->portraitUrl());
      }
      // When appauthflag is set, the rights screen is made by class name and pushed. When no such
      // class is registered or there is no navigation controller, the code logs and falls through
      // to home.
      if (appauthflag) {
        auto rights = platform::ClassRegistry::shared().create<platform::ViewController>(kRightSettingClassName);
        if (rights && navigationController()) {
          navigationController()->pushViewController(rights, true);
          break;
        }
        KYN_LOG(0, "no {} in this build: going home", kRightSettingClassName);
      }
      // Home is navigated to only when it is not already in the stack.
      if (!navigator->hasViewControllerWithIdentifier("home")) navigator->navigateWithIdentifier("home", Value(), true);
      break;
    }
    case 4:
      navigator->navigateWithIdentifier("reject", Value(), false);
      break;
    default:
      break;
  }
}

bool THLoginViewController::ifNeedRefresh(int32_t previousType, const std::optional<std::string>& previousUin,
                                          const std::optional<std::string>& previousPairUin, int32_t currentType,
                                          const std::optional<std::string>& currentUin,
                                          const std::optional<std::string>& currentPairUin) const {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  auto current = navigator ? navigator->currentViewController() : nullptr;
  const bool onLogin = std::dynamic_pointer_cast<THLoginViewController>(current) != nullptr;
  // Returns no refresh only when the state class is unchanged, all four uins are present with old
  // equal to new, and the current screen is not the login screen. Example: old state 1, new state
  // 5, same uins, on the home screen gives false. The same values on the login screen give true,
  // and so does any missing uin.
  const bool same = loginStateClass(previousType) == loginStateClass(currentType) && previousUin && currentUin &&
                    previousPairUin && currentPairUin && *previousPairUin == *currentPairUin &&
                    *previousUin == *currentUin && !onLogin;
  return !same;
}

std::string THLoginViewController::installTimeKey(const std::string& houseKey) {
  return THDateUtil::installTimeKey(houseKey);
}

void THLoginViewController::setupVersionInfo() {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  // A missing house key builds the key from the text "(null)". The server date is written only the
  // first time for each key, so later logins keep the first date.
  const std::string key = installTimeKey(home && home->houseKey ? *home->houseKey : "(null)");
  // Kept in the form the date reader takes back (THDateUtil::currentVersionInstallDate).
  if (!SNSUserDefaultsUtil::dateValueForKey(key)) SNSUserDefaultsUtil::setDateValue(THDateUtil::serverDate(), key);
}

// For version 2.1 these give Update2.1Version and Update2.1Date, the keys under which a postponed
// version and its time are saved.
std::string THLoginViewController::versionKeyFor(const std::string& version) {
  return fmt::format("Update{}Version", version);
}

std::string THLoginViewController::dateKeyFor(const std::string& version) {
  return fmt::format("Update{}Date", version);
}

void THLoginViewController::getUpdateInfo() {
  std::weak_ptr<THLoginViewController> weak = self();
  THVersionInfoService::sharedService()->getVersionInfoWithBlock(
      [weak](const std::shared_ptr<THBaseServiceResponse>& response) {
        if (auto s = weak.lock()) s->showUpdateInfo(response);
      });
}

void THLoginViewController::showUpdateInfo(const std::shared_ptr<THBaseServiceResponse>& response) {
  // Only a response with code 0 that reports a new version leads to an alert.
  if (!response || response->code() != 0) return;
  auto version = std::static_pointer_cast<THVersion>(response->userInfo());
  if (!version || !version->mIfHaveNewVersion) return;
  // The version and feature texts are cut to kMaxVersionCharacters and kMaxFeatureCharacters
  // characters. With no version string the title is kUpdateTitle alone.
  const std::string newest =
      version->mLastestVersionStr
          ? THShellTextPrefixOfCharacters(*version->mLastestVersionStr, kMaxVersionCharacters).text
          : std::string();
  const std::string title = version->mLastestVersionStr ? std::string(kUpdateTitle) + newest : kUpdateTitle;
  const std::string message =
      THShellTextPrefixOfCharacters(THVersionInfoService::featureMessage(response->sourceData()),
                                    kMaxFeatureCharacters)
          .text;
  auto delegate = std::weak_ptr<platform::AlertViewDelegate>(std::static_pointer_cast<platform::AlertViewDelegate>(self()));
  // A forced update gets one button and shows unless an update alert is already up. It skips the
  // postpone check, so it appears again on each later check once it closes.
  if (version->mIfNeedForceUpdate) {
    if (updateAlertView_) return;
    updateAlertView_ = std::make_shared<platform::AlertView>(title, message, delegate, std::string(kUpdateButton));
    updateAlertView_->show();
    return;
  }
  // The version and its keys are kept in members so that a later postpone tap can save them.
  versionStr_ = version->mLastestVersionStr.value_or("");
  versionKeyStr_ = versionKeyFor(versionStr_);
  dateKeyStr_ = dateKeyFor(versionStr_);
  // A postponed alert for the same version stays hidden until kPostponeSeconds have passed since
  // the saved date. A different version, or no saved date, shows the alert at once.
  if (!versionStr_.empty() && SNSUserDefaultsUtil::stringValueForKey(versionKeyStr_) == versionStr_) {
    auto postponed = SNSUserDefaultsUtil::dateValueForKey(dateKeyStr_);
    if (postponed && platform::Date::now().timeIntervalSince1970() - postponed->timeIntervalSince1970() <
                         kPostponeSeconds) {
      return;
    }
  }
  if (updateAlertView_) return;
  updateAlertView_ = std::make_shared<platform::AlertView>(title, message, delegate, std::string(kPostponeButton),
                                                           std::vector<std::string>{kUpdateButton});
  updateAlertView_->show();
}

void THLoginViewController::handleNeedRelogin() {
  // Requests are cancelled at once, while the move to the login screen waits kReloginDelay on the
  // main queue. The weak pointer drops that step if the controller is gone by then.
  SNSRequestService::sharedService()->cancelRequestWithDelegate(nullptr);
  std::weak_ptr<THLoginViewController> weak = self();
  platform::DispatchQueue::main()->afterSeconds(kReloginDelay, [weak] {
    if (auto s = weak.lock()) s->serviceNeedRelogin();
  });
}

void THLoginViewController::serviceNeedRelogin() {
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    // Goes back to login, cancels all requests and resets the form while keeping the service's
    // account. It then alerts with this controller as delegate, so the tap stops the spinner.
    navigator->navigateWithIdentifier("login", Value(), true);
  }
  SNSRequestService::sharedService()->cancelAllRequest();
  if (isViewLoaded()) {
    loginView_->clear();
    loginView_->setIsLoading(false);
    auto service = SNSLoginService::sharedService();
    if (service && service->account()) loginView_->idTextField()->setText(*service->account());
  }
  showAlert(kReloginText, true);
}

void THLoginViewController::handleLogout() {
  if (isViewLoaded()) {
    loginView_->setIsLoading(false);
    loginView_->pswTextField()->setText("");
  }
  // Removes the saved account and the lock code key, then syncs the defaults before navigating to
  // login.
  SNSUserDefaultsUtil::removeObjectForKey(kLoginUserUinKey);
  SNSUserDefaultsUtil::removeObjectForKey(kLockPasswdKey);
  platform::UserDefaults::standardUserDefaults().synchronize();
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("login", Value());
  }
}

void THLoginViewController::handleAppDidBecomeActive() {
  if (isViewLoaded()) {
    loginView_->idTextField()->resignFirstResponder();
    loginView_->pswTextField()->resignFirstResponder();
    verifyCodeView_->verifyCodeTextField()->resignFirstResponder();
  }
  auto navigator = THViewControllerNavigator::sharedNavigator();
  // Back in the foreground on any screen except login, the last account logs in again without
  // prompting. On the login screen the user's own input is left alone.
  if (!navigator || navigator->currentViewControllerIdentifier() == std::optional<std::string>("login")) return;
  if (auto service = SNSLoginService::sharedService()) service->loginWithLastLoginAccountWithDelegate(loginDelegate());
}

void THLoginViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) {
  // Any titled alert other than kAlertTitle is treated as an update alert.
  if (!alert.title().empty() && alert.title() != kAlertTitle) {
    // An update alert: the forced one has only its update button.
    const bool postponed = alert.cancelButtonIndex() >= 0 && buttonIndex == alert.cancelButtonIndex() &&
                           alert.buttonTitleAtIndex(buttonIndex) == kPostponeButton;
    // A postpone records the version and the current time, so the optional alert stays hidden for
    // this version until kPostponeSeconds pass. Any other button, including the forced alert's
    // single update button, opens the store page.
    if (postponed) {
      SNSUserDefaultsUtil::setStringValue(versionStr_, versionKeyStr_);
      SNSUserDefaultsUtil::setDateValue(platform::Date::now(), dateKeyStr_);
      SNSUserDefaultsUtil::flush();
    } else {
      platform::Application::sharedApplication()->openURL(kStoreProductUrl);
    }
    // Clearing the held alert lets the next check show one again. An alert that is not the held
    // one leaves it set.
    if (updateAlertView_.get() == &alert) updateAlertView_.reset();
    return;
  }
  // Plain alerts stop the spinner; this is what the relogin alert relies on, since it is shown
  // with this controller as delegate.
  if (loginView_) loginView_->setIsLoading(false);
}

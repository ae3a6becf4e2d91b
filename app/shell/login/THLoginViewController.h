#pragma once
// THLoginViewController: the first screen (navigator identifier "login"), kept at the bottom of
// the stack. It logs in with the last account or the typed one through SNSLoginService, shows the
// verification picture when asked, and after every login loads the main page and routes by the
// user's pairing state: 0 the not-registered alert; 1, 5, 6, 7 "invite"; 2 "inviteSended"; 3
// "home" (or the visibility-rights screen first when the server asks); 4 "reject". It follows
// relogin, logout and the return to the app. After every main page it checks for a newer
// version (an update alert the user may postpone for 7 days, or a forced one shown every time)
// and records this version's first run for the couple; each time it comes on screen it shows
// the intro pictures not seen yet.

#include <memory>
#include <optional>
#include <string>

#include "app/shell/login/THLoginView.h"
#include "app/shell/login/THVerifyCodeView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

class SNSLoginServiceDelegate;
class SLTipView;
class THBaseServiceResponse;
class THHomeServiceResponse;

class THLoginViewController : public platform::ViewController,
                              public THLoginViewDelegate,
                              public THVerifyCodeViewDelegate,
                              public platform::AlertViewDelegate {
 public:
  static constexpr const char* kClassName = "THLoginViewController";
  static constexpr const char* kLoginUserUinKey = "__THLoginUserUinKey";
  static constexpr const char* kLockPasswdKey = "THLockPasswd";
  static constexpr const char* kLoadHomeInfoNotification = "SNSLoginServiceLoadTwynHomeInfoNotification";
  static constexpr const char* kMessageNumChangedNotification = "__THMessageReceivedNumChangedNotification";
  static constexpr const char* kInstallTimeKeyPrefix = "__install_time";
  static constexpr const char* kAlertTitle = "提示";
  static constexpr const char* kAlertButton = "确定";
  static constexpr const char* kNoPasswordText = "请输入密码。";
  static constexpr const char* kNoAccountText = "请输入帐号。";
  static constexpr const char* kLoginFailedText = "帐号或密码错误，请重新输入。";
  static constexpr const char* kNotRegisteredText = "您还未注册。";
  static constexpr const char* kLoadingHomeText = "正在拉取小屋信息";
  static constexpr const char* kReloginText = "由于您长时间未登录，记住密码已过期，请重新输入密码。";
  static constexpr double kReloginDelay = 1.0;
  // The screen moves above the keyboard and back, in seconds.
  static constexpr double kKeyboardShowDuration = 0.3;
  static constexpr double kKeyboardHideDuration = 0.2;
  static constexpr const char* kRightSettingClassName = "THStartRightSettingViewController";
  // Push types for the platform's push registration: badge, sound and alert.
  static constexpr uint32_t kPushTypes = 7;
  // The update alert.
  static constexpr const char* kUpdateTitle = "发现新版本";
  static constexpr const char* kUpdateButton = "前往更新";
  static constexpr const char* kPostponeButton = "暂不更新";
  // A postponed version is not offered again for this long, in seconds.
  static constexpr double kPostponeSeconds = 604800;
  // The longest version number and feature text shown, in characters.
  static constexpr size_t kMaxVersionCharacters = 32;
  static constexpr size_t kMaxFeatureCharacters = 2000;
  // Where the update is taken: the product's page in the platform's app store.
  static constexpr const char* kStoreProductUrl = "itms-apps://itunes.apple.com/app/twynhome";

  THLoginViewController();
  ~THLoginViewController() override;
  std::string className() const override { return kClassName; }

  const std::shared_ptr<THLoginView>& loginView() const { return loginView_; }
  const std::shared_ptr<THVerifyCodeView>& verifyCodeView() const { return verifyCodeView_; }
  const std::shared_ptr<SLTipView>& tipView() const { return tipView_; }
  const std::shared_ptr<platform::AlertView>& updateAlertView() const { return updateAlertView_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // THLoginViewDelegate
  void loginViewDidSubmitId(THLoginView& view, const std::string& account, const std::string& password) override;
  // THVerifyCodeViewDelegate
  void verifyCodeViewDidSubmitVerifyCode(THVerifyCodeView& view, const std::string& code) override;
  void verifyCodeViewRequestToRefreshVerifyCode(THVerifyCodeView& view) override;
  // AlertViewDelegate
  void alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) override;

  // The login service's outcomes.
  void serviceDidLoginSuccess();
  void serviceDidLoginError(const std::string& description);
  void serviceDidReceiveVerifyImage(const std::shared_ptr<platform::Image>& image);
  void serviceNeedRelogin();

  // Loads the main page and routes; `requested` when another screen asked for it.
  void handleRequestLoadHomeInfo(bool requested);
  void refreshHomeInfo() { handleRequestLoadHomeInfo(false); }
  void handleNeedRelogin();
  void handleLogout();
  void handleAppDidBecomeActive();
  bool ifNeedRefresh(int32_t previousType, const std::optional<std::string>& previousUin,
                     const std::optional<std::string>& previousPairUin, int32_t currentType,
                     const std::optional<std::string>& currentUin,
                     const std::optional<std::string>& currentPairUin) const;
  void setupVersionInfo();
  // The user-defaults key of this version's first run for the couple.
  static std::string installTimeKey(const std::string& houseKey);
  // Asks for the newest version and shows the update alert when one is offered.
  void getUpdateInfo();
  // The keys under which a postponed version and the time of postponing are kept.
  static std::string versionKeyFor(const std::string& version);
  static std::string dateKeyFor(const std::string& version);

 private:
  // The main page's answer: a failure shows its message in the tip; a success records this
  // version's first run for the couple and tells the home screen to refresh its badges.
  void homeInfoLoaded(const std::shared_ptr<THHomeServiceResponse>& response);
  void route(int32_t state, bool appauthflag);
  void showAlert(const std::string& message, bool withDelegate);
  void showView(const std::shared_ptr<platform::View>& shown, const std::shared_ptr<platform::View>& hidden);
  std::shared_ptr<THLoginViewController> self();
  std::shared_ptr<SNSLoginServiceDelegate> loginDelegate();
  void presentPrivacyLock();
  void presentIntroductions();
  void showUpdateInfo(const std::shared_ptr<THBaseServiceResponse>& response);

  std::shared_ptr<THLoginView> loginView_;
  std::shared_ptr<THVerifyCodeView> verifyCodeView_;
  std::shared_ptr<SLTipView> tipView_;
  std::shared_ptr<platform::AlertView> updateAlertView_;
  std::string versionStr_;
  std::string versionKeyStr_;
  std::string dateKeyStr_;
  std::shared_ptr<SNSLoginServiceDelegate> loginDelegate_;
  std::vector<platform::NotificationCenter::ObserverToken> observers_;
};

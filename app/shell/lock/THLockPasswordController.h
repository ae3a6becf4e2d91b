#pragma once
// THLockPasswordController: the privacy lock's screen, one screen with three modes:
//   0  setting a new code (entered twice), pushed from the settings menu when no code is stored;
//   1  switching the lock off (the stored code asked once, then removed), pushed from the
//      settings menu when a code is stored;
//   2  unlocking, presented modally over the app when it resigns active or the login screen is
//      about to show while a code is stored ("THLockPasswd").
// A user who forgot the code can only log off (the panel shown after a wrong code in mode 2).
//
// The code is kept as a salted, slow digest and wrong tries wait a growing delay (THLockCode).
// The four digit marks show for 0.3 s after the fourth digit before the entry is checked; the
// field takes nothing meanwhile. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class ImageView;
class Label;
class Timer;
class View;
}  // namespace platform

class THLockPasswordController;

// Observer of the lock screen; every call is optional.
class LockPasswordDelegate {
 public:
  virtual ~LockPasswordDelegate() = default;
  virtual void THLockPasswordControllerRemoveCtrl(THLockPasswordController& controller) { (void)controller; }
  virtual void THLockPasswordControllerLogoff(THLockPasswordController& controller) { (void)controller; }
  virtual void THLockPasswordControllerSetPasswordSuccess(THLockPasswordController& controller,
                                                          const std::string& passwordStr) {
    (void)controller, (void)passwordStr;
  }
  virtual void THLockPasswordControllerDeletePasswordSuccess(THLockPasswordController& controller,
                                                             const std::string& passwordStr) {
    (void)controller, (void)passwordStr;
  }
  virtual void THLockPasswordControllerUnlockScreenPasswordSuccess(THLockPasswordController& controller,
                                                                   const std::string& passwordStr) {
    (void)controller, (void)passwordStr;
  }
};

class THLockPasswordController : public platform::ViewController, public platform::TextFieldDelegate {
 public:
  static constexpr const char* kNibName = "THLockPasswordController";
  static constexpr const char* kLockPasswdKey = "THLockPasswd";
  static constexpr const char* kTitle = "请输入密码";
  static constexpr const char* kEnterPrompt = "请输入密码";
  static constexpr const char* kWrongPrompt = "输入密码不正确，请重新输入";
  static constexpr const char* kAgainPrompt = "请再次输入";
  static constexpr const char* kMismatchPrompt = "两次密码不一致，请重新输入";
  // Shown while wrong tries make the next one wait; %lld is the whole seconds left.
  static constexpr const char* kWaitPromptFormat = "输错次数过多，请%lld秒后再试";
  static constexpr const char* kForgetText = "忘记密码？";
  static constexpr const char* kLogOffTitle = "注销登录";
  static constexpr const char* kReturnTitle = "返回";
  static constexpr const char* kLogoText = "Twynhome";
  static constexpr const char* kBackgroundImage = "pwd_bg.png";
  static constexpr const char* kLogoImage = "pwd_logo.png";
  static constexpr const char* kMarkImage = "pwd_point.png";
  static constexpr double kShowFourthMarkSeconds = 0.3;
  static constexpr size_t kCodeLength = 4;

  enum LockType : int { kSetType = 0, kDeleteType = 1, kUnlockType = 2 };

  THLockPasswordController();
  ~THLockPasswordController() override;
  std::string className() const override { return "THLockPasswordController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // Callers set these after making the screen and before showing it.
  bool mIsPushBySettingCtr() const { return pushedBySetting_; }
  void setMIsPushBySettingCtr(bool v) { pushedBySetting_ = v; }
  std::shared_ptr<LockPasswordDelegate> mLockCtrlDelegate() const { return delegate_.lock(); }
  void setMLockCtrlDelegate(std::weak_ptr<LockPasswordDelegate> d) { delegate_ = std::move(d); }

  int mLockType() const { return lockType_; }
  // The unlock screen (mode 2), the one that lets the app go on; the settings' set and switch-off
  // screens do not count.
  bool isUnlockScreen() const { return !pushedBySetting_; }
  static bool isUnlockScreen(const std::shared_ptr<platform::ViewController>& controller);
  // Presents the unlock screen over the visible screen when the lock is on and the unlock screen
  // is not already the one shown; answers whether the unlock screen shows.
  static bool presentUnlockIfLocked(const std::shared_ptr<platform::ViewController>& visible);
  // In modes 1 and 2 the stored digest; in mode 0 the first entry of the new code ("" before it).
  const std::string& mFirstInputStr() const { return firstInput_; }

  const std::shared_ptr<platform::TextField>& mHideTextField() const { return hideTextField_; }
  const std::shared_ptr<platform::ImageView>& passwdImage(size_t index) const { return marks_[index]; }
  const std::shared_ptr<platform::Label>& mPasswdOperationLabel() const { return operationLabel_; }
  const std::shared_ptr<platform::Button>& mReturnBtn() const { return returnBtn_; }
  const std::shared_ptr<platform::View>& mForgetPasswdView() const { return forgetView_; }
  const std::shared_ptr<platform::ImageView>& mBackImgView() const { return backImgView_; }
  const std::shared_ptr<platform::ImageView>& mLogoImgView() const { return logoImgView_; }
  const std::shared_ptr<platform::Label>& mLogoLabel() const { return logoLabel_; }

  void showSubViews();
  void showKeyboard();
  void textChange();
  void goReturn();
  void logOff();

  // TextFieldDelegate: the input filter.
  bool textFieldShouldChangeCharactersInRangeReplacementString(platform::TextField& field, platform::TextRange range,
                                                               const std::string& replacement) override;

 private:
  void checkEntry(const std::string& entry);
  void close(bool animated);
  void setMarksShown(size_t count);
  // Says on the screen how long the wait after wrong tries still lasts, until it ends.
  void showWait();

  bool pushedBySetting_ = false;
  int lockType_ = kUnlockType;
  std::string firstInput_;
  bool checking_ = false;
  std::weak_ptr<LockPasswordDelegate> delegate_;

  std::shared_ptr<platform::TextField> hideTextField_;
  std::shared_ptr<platform::ImageView> marks_[kCodeLength];
  std::shared_ptr<platform::Label> operationLabel_;
  std::shared_ptr<platform::Button> returnBtn_;
  std::shared_ptr<platform::View> forgetView_;
  std::shared_ptr<platform::ImageView> backImgView_;
  std::shared_ptr<platform::ImageView> logoImgView_;
  std::shared_ptr<platform::Label> logoLabel_;
  std::shared_ptr<platform::Timer> checkTimer_;
  std::shared_ptr<platform::Timer> waitTimer_;

  platform::NotificationCenter::ObserverToken activeObserver_;
  platform::NotificationCenter::ObserverToken textObserver_;
};

#pragma once
// THLockPasswordController: the privacy lock's screen, shown over the app when it resigns active
// while a lock code is set ("THLockPasswd").
//
// Stand-in: the privacy lock itself (code entry and checking) is not in this build; this screen
// only covers the app with its title so that nothing of the couple shows while it is up.

#include "platform/ui/ViewController.h"

class THLockPasswordController : public platform::ViewController {
 public:
  static constexpr const char* kNibName = "THLockPasswordController";
  static constexpr const char* kLockPasswdKey = "THLockPasswd";
  static constexpr const char* kTitle = "请输入密码";

  THLockPasswordController();
  std::string className() const override { return "THLockPasswordController"; }
  void viewDidLoad() override;

  bool mIsPushBySettingCtr() const { return pushedBySetting_; }
  void setMIsPushBySettingCtr(bool v) { pushedBySetting_ = v; }

 private:
  bool pushedBySetting_ = false;
};

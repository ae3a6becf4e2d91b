#include "app/shell/screens/THShellScreens.h"

#include "app/shell/extras/THShellExtras.h"
#include "app/shell/home/THHomeViewController.h"
#include "app/shell/login/THLoginViewController.h"
#include "app/shell/pairing/THLumoFriendDataBase.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "app/shell/screens/THPlaceholderScreen.h"
#include "app/shell/settings/THFeedbackViewController.h"
#include "app/shell/settings/THMainSettingViewController.h"
#include "app/shell/settings/THNotificationSettingController.h"
#include "app/shell/settings/THScoreInfoController.h"
#include "app/shell/settings/THVersionViewController.h"
#include "app/shell/settings/THBasicSettingViewController.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

struct ShellScreenStandIn {
  const char* className;
  const char* title;
};

// Stand-ins for the screens the login screen routes to, kept for any that no feature registers.
// The visibility-rights screen has none: without it the login routes home, where a stand-in
// would leave the user on a screen with no way back.
constexpr ShellScreenStandIn kShellScreenStandIns[] = {
    {"THInviteViewController", "邀请另一半"},
    {"THInviteSendedViewController", "邀请已发送"},
    {"THInviteRejectViewController", "邀请被拒绝"},
};

}  // namespace

std::vector<std::string> THShellScreens::registerScreens() {
  auto& registry = platform::ClassRegistry::shared();
  registry.registerType<platform::ViewController, THLoginViewController>(THLoginViewController::kClassName);
  // The pairing screens, their push handlers and the friend store.
  THPairingSupport::registerClasses();
  THLumoFriendDataBase::registerModel();
  // The rights screens, the intro, the system pushes, the recommended apps and the debug screen.
  THShellExtras::registerClasses();
  // The settings menu ("setting") and the screens it pushes.
  registry.registerType<platform::ViewController, THMainSettingViewController>(THMainSettingViewController::kClassName);
  registry.registerType<platform::ViewController, THVersionViewController>(THVersionViewController::kClassName);
  registry.registerType<platform::ViewController, THBasicSettingViewController>(
      THBasicSettingViewController::kClassName);
  registry.registerType<platform::ViewController, THNotificationSettingController>(
      THNotificationSettingController::kClassName);
  registry.registerType<platform::ViewController, THFeedbackViewController>(THFeedbackViewController::kClassName);
  registry.registerType<platform::ViewController, THScoreInfoController>(THScoreInfoController::kClassName);
  registry.registerType<platform::ViewController, THScoreRuleViewController>(THScoreRuleViewController::kClassName);
  if (!registry.contains<platform::ViewController>(THHomeViewController::kClassName)) {
    registry.registerType<platform::ViewController, THHomeViewController>(THHomeViewController::kClassName);
  }
  std::vector<std::string> standIns;
  for (const auto& standIn : kShellScreenStandIns) {
    if (registry.contains<platform::ViewController>(standIn.className)) continue;
    registry.registerClass<platform::ViewController>(
        standIn.className, [name = std::string(standIn.className), title = std::string(standIn.title)] {
          return std::make_shared<THPlaceholderScreen>(name, title);
        });
    standIns.emplace_back(standIn.className);
  }
  return standIns;
}

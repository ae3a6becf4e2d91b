/*
 * Implements the helpers the pairing screens share. Tips go over the key window, and tips that do
 * not close themselves get a timed close through limitBusyTip. Asynchronous replies and deferred
 * blocks hold only weak references to tips, buttons and the navigation controller, so anything
 * released in the meantime is skipped. registerClasses maps each pairing screen and push-handler
 * name to its type in the shared ClassRegistry.
 */
#include "app/shell/pairing/THPairingSupport.h"

#include <fmt/format.h>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/pair/THPairRelationService.h"
#include "app/shell/pairing/SNSLumoFriendsGroupViewController.h"
#include "app/shell/pairing/THInviteListViewController.h"
#include "app/shell/pairing/THInviteResultViewControllers.h"
#include "app/shell/pairing/THInviteViewController.h"
#include "app/shell/pairing/THLumoFriendSelectViewController.h"
#include "app/shell/pairing/THPairingNotificationHandlers.h"
#include "app/shell/push/THNotificationCenter.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

std::shared_ptr<SLTipView> THPairingSupport::showTip(const std::optional<std::string>& text, bool loading,
                                                     bool autoClose, bool mask) {
  // The key window is the tip's parent, so the tip covers whatever screen is showing.
  std::shared_ptr<platform::View> parent = platform::Application::sharedApplication()->keyWindow();
  auto tip = SLTipView::create(text, loading, parent, autoClose);
  tip->setNeedsMask(mask);
  tip->show();
  // Auto-closing tips close themselves; only the others get the time limit.
  if (!autoClose) limitBusyTip(tip);
  return tip;
}

void THPairingSupport::limitBusyTip(const std::shared_ptr<SLTipView>& tip) {
  std::weak_ptr<SLTipView> weak = tip;
  // The weak capture lets a tip that was released before the limit simply be skipped.
  platform::DispatchQueue::main()->afterSeconds(kBusyTipLimitSeconds, [weak] {
    if (auto shown = weak.lock()) shown->close();
  });
}

void THPairingSupport::signOut() {
  auto center = THNotificationCenter::defaultCenter();
  // No completion block is passed for dropping the token.
  center->dropDeviceTokenWithBlock(nullptr);
  center->unRegisterOnlinePush();
  if (auto login = SNSLoginService::sharedService()) login->logout();
}

void THPairingSupport::refreshInviteCount(const std::shared_ptr<THPairRelationService>& service,
                                          const std::shared_ptr<platform::Button>& button) {
  if (!service) return;
  std::weak_ptr<platform::Button> weakButton = button;
  service->getInviteListWithBlock([weakButton](const std::shared_ptr<THBaseServiceResponse>& response) {
    auto target = weakButton.lock();
    // Updates only when the button still exists, the code is 0, userInfo is present and the raw
    // "inviters" entry is an array; any other reply leaves the title as it is.
    if (!target || response->code() != 0 || !response->userInfo() || !response->sourceData()["inviters"].isArray()) {
      return;
    }
    // Once those checks pass, userInfo is taken to hold the service's Inviters list.
    const auto& list = *std::static_pointer_cast<THPairRelationService::Inviters>(response->userInfo());
    // For example, three inviters set the title to "3", and an empty list sets it to "0".
    target->setTitle(list.empty() ? std::string("0") : fmt::format("{}", list.size()), platform::ControlState::Normal);
  });
}

void THPairingSupport::hideNavigationBar(platform::ViewController& screen) {
  auto navigation = screen.navigationController();
  if (!navigation) return;
  // Hides the bar without animation.
  navigation->setNavigationBarHidden(true, false);
  // Once the transition that shows the screen has run, its view takes the whole content frame.
  std::weak_ptr<platform::NavigationController> weak = navigation;
  // Hides the bar again on a later turn of the main queue, but only if it is still hidden, so a
  // screen that showed the bar in the meantime keeps it.
  platform::DispatchQueue::main()->async([weak] {
    if (auto n = weak.lock(); n && n->isNavigationBarHidden()) n->setNavigationBarHidden(true, false);
  });
}

void THPairingSupport::postLoadHomeInfo() {
  platform::Value object = platform::Value::emptyDictionary();
  // The flag is sent as the string "1".
  object.set("IsPushRequest", "1");
  platform::NotificationCenter::defaultCenter().postNotificationName(kLoadHomeInfoNotification, object);
}

void THPairingSupport::removeLockPasswd() {
  SNSUserDefaultsUtil::removeObjectForKey(kLockPasswdKey);
  // Flushing writes the removal out at once instead of waiting for a later save.
  SNSUserDefaultsUtil::flush();
}

std::shared_ptr<THUserInfo> THPairingSupport::ensurePairInfo() {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  if (!home) return nullptr;
  // The new empty record is stored on the home info, so later calls return the same object.
  if (!home->pairInfo) home->pairInfo = std::make_shared<THUserInfo>();
  return home->pairInfo;
}

std::optional<std::string> THPairingSupport::partnerText(const std::shared_ptr<THUserInfo>& partner) {
  if (!partner) return std::nullopt;
  const auto& nick = partner->nickname();
  const auto& uin = partner->uin();
  // For example, nick "Ann" and uin "1001" give "Ann(1001)"; with only the number, "(1001)".
  if (uin) return nick ? fmt::format("{}({})", *nick, *uin) : fmt::format("({})", *uin);
  if (nick) return *nick;
  return std::nullopt;
}

// Each registered name is spelled exactly like its class name, so lookups by class name find the
// type.
void THPairingSupport::registerClasses() {
  auto& registry = platform::ClassRegistry::shared();
  registry.registerType<platform::ViewController, THInviteViewController>("THInviteViewController");
  registry.registerType<platform::ViewController, THInviteSendedViewController>("THInviteSendedViewController");
  registry.registerType<platform::ViewController, THInviteSuccessViewController>("THInviteSuccessViewController");
  registry.registerType<platform::ViewController, THInviteRejectViewController>("THInviteRejectViewController");
  registry.registerType<platform::ViewController, THInviteListViewController>("THInviteListViewController");
  registry.registerType<platform::ViewController, SNSLumoFriendsGroupViewController>(
      "SNSLumoFriendsGroupViewController");
  registry.registerType<platform::ViewController, THLumoFriendSelectViewController>(
      "THLumoFriendSelectViewController");
  registry.registerType<THRemoteNotificationHandler, THAcceptRemoteNotificationHandler>(
      "THAcceptRemoteNotificationHandler");
  registry.registerType<THRemoteNotificationHandler, THRefuseRemoteNotificationHandler>(
      "THRefuseRemoteNotificationHandler");
  registry.registerType<THRemoteNotificationHandler, THDivoceRemoteNotificationHandler>(
      "THDivoceRemoteNotificationHandler");
}

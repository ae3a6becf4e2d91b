/*
 * Gives the push dispatcher two handlers, each chosen by its push type. One shows the push's text
 * in an alert. The other opens the emoji store modally, either straight away or from an alert's
 * button. Both alert texts go through systemPushText.
 */
#include "app/shell/extras/THSystemPushHandlers.h"

#include "app/shell/extras/THShellText.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/push/THRemoteNotification.h"

namespace {

constexpr const char* kSystemPushAlertTitle = "提示";

std::string systemPushText(const THRemoteNotification& notification) {
  // A push with no body shows an empty alert. Longer bodies are cut to
  // kSystemPushMaxAlertCharacters whole characters, and the cut flag is dropped.
  return THShellTextPrefixOfCharacters(notification.alertBody().value_or(""), kSystemPushMaxAlertCharacters).text;
}

void systemPushOpenStore() {
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->presentModelViewControllerWidthIdentifier(THEmotionPromotionNotificationHandler::kStoreIdentifier,
                                                         true, platform::Value());
  }
}

}  // namespace

bool THSystemAlertNotificationHandler::canHandleNotification(const THRemoteNotification& notification) {
  return notification.type() == kType;
}

void THSystemAlertNotificationHandler::handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                                                          bool) {
  auto alert = std::make_shared<platform::AlertView>(kSystemPushAlertTitle, systemPushText(*notification),
                                                     std::weak_ptr<platform::AlertViewDelegate>(), std::string("确定"));
  alert->show();
}

bool THEmotionPromotionNotificationHandler::canHandleNotification(const THRemoteNotification& notification) {
  return notification.type() == kType;
}

void THEmotionPromotionNotificationHandler::handleNotification(
    const std::shared_ptr<THRemoteNotification>& notification, bool isFromAppLaunchOption) {
  if (isFromAppLaunchOption) {
    systemPushOpenStore();
    return;
  }
  auto alert = std::make_shared<platform::AlertView>(kSystemPushAlertTitle, systemPushText(*notification),
                                                     weak_from_this(), std::string("取消"),
                                                     std::vector<std::string>{"确定"});
  alert->show();
}

void THEmotionPromotionNotificationHandler::alertViewClickedButtonAtIndex(platform::AlertView&, int64_t buttonIndex) {
  // Only index 1 opens the store; every other index does nothing.
  if (buttonIndex == 1) systemPushOpenStore();
}

/*
 * Implements the three pairing push handlers. Each canHandleNotification compares the push type
 * with the handler's own kType. handleNotification first copies the partner's "uin" and "nick"
 * into the home info's partner record. The accept and refuse handlers then navigate at once, while
 * the dissolve handler shows an alert and navigates only when its button is tapped. The helpers in
 * the anonymous namespace read one string from the push data and navigate by identifier.
 */
#include "app/shell/pairing/THPairingNotificationHandlers.h"

#include <fmt/format.h>

#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/push/THRemoteNotification.h"

namespace {

// Returns nothing when the data is not a dictionary or lacks the key, which is why a missing key
// clears the matching partner field.
std::optional<std::string> pairingPushText(const THRemoteNotification& notification, const char* key) {
  const platform::Value& data = notification.data();
  if (!data.isDictionary() || !data.contains(key)) return std::nullopt;
  return SNSConvertUtil::stringWithObject(data[key]);
}

// Does nothing when there is no shared navigator.
void pairingNavigate(const char* identifier) {
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier(identifier, platform::Value(), false);
  }
}

}  // namespace

void THPairingUpdatePartnerFromNotification(const THRemoteNotification& notification) {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  if (!home || !home->pairInfo) return;
  home->pairInfo->setUin(pairingPushText(notification, "uin"));
  home->pairInfo->setNickname(pairingPushText(notification, "nick"));
}

bool THAcceptRemoteNotificationHandler::canHandleNotification(const THRemoteNotification& notification) {
  return notification.type() == kType;
}

void THAcceptRemoteNotificationHandler::handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                                                           bool) {
  THPairingUpdatePartnerFromNotification(*notification);
  pairingNavigate("inviteSuccess");
}

bool THRefuseRemoteNotificationHandler::canHandleNotification(const THRemoteNotification& notification) {
  return notification.type() == kType;
}

void THRefuseRemoteNotificationHandler::handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                                                           bool) {
  THPairingUpdatePartnerFromNotification(*notification);
  pairingNavigate("reject");
}

bool THDivoceRemoteNotificationHandler::canHandleNotification(const THRemoteNotification& notification) {
  return notification.type() == kType;
}

std::string THDivoceRemoteNotificationHandler::messageFor(const std::optional<std::string>& uin,
                                                          const std::optional<std::string>& nick) {
  // Both values are needed: the nickname fills the first placeholder and the number the
  // parenthesised one, e.g. nick "Ann" and uin "1001" give "Ann(1001)" followed by the fixed text.
  // If either is missing, the generic message is used.
  if (uin && nick) return fmt::format(fmt::runtime(kNamedMessageFormat), *nick, *uin);
  return kGenericMessage;
}

void THDivoceRemoteNotificationHandler::handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                                                           bool) {
  THPairingUpdatePartnerFromNotification(*notification);
  // The push data is read a second time for the message text. alert_ holds the alert so it stays
  // alive while shown. weak_from_this is empty unless the handler is owned by a shared_ptr.
  alert_ = std::make_shared<platform::AlertView>(kAlertTitle,
                                                 messageFor(pairingPushText(*notification, "uin"),
                                                            pairingPushText(*notification, "nick")),
                                                 weak_from_this(), std::string(kAlertButton));
  alert_->show();
}

// Any button index leads to the invitation screen.
void THDivoceRemoteNotificationHandler::alertViewClickedButtonAtIndex(platform::AlertView&, int64_t) {
  pairingNavigate("invite");
}

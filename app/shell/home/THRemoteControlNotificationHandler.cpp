/*
 * Turns a remote-control push into an order for THServerRemoteControlService after checking that
 * its data is a dictionary and carries a usable flags number.
 */
#include "app/shell/home/THRemoteControlNotificationHandler.h"

#include <optional>
#include <string>

#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/shell/home/THServerRemoteControlService.h"
#include "app/shell/push/THRemoteNotification.h"

bool THRemoteControlNotificationHandler::canHandleNotification(const THRemoteNotification& notification) {
  return notification.type() == kType;
}

void THRemoteControlNotificationHandler::handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                                                            bool) {
  if (!notification) return;
  const platform::Value& data = notification->data();
  if (!data.isDictionary()) return;
  // When "controlflags" cannot be made into a number, the conversion gives null and the push is
  // dropped without running anything.
  const platform::Value flags = SNSConvertUtil::numberWithObject(data["controlflags"]);
  if (flags.isNull()) return;
  // The parameter is JSON sent as text; anything else (an object, a number) gives none.
  std::optional<std::string> param;
  if (data["controlparam"].isString()) param = data["controlparam"].string();
  // The flags are handed on whole; which bits act is left to the service's executor.
  THServerRemoteControlService::sharedServiceRemoteControlService()->executeWithFlags(flags.intValue(), param);
}

#include "app/shell/push/THRemoteNotificationHandler.h"

#include "app/shell/push/THRemoteNotification.h"
#include "platform/foundation/Log.h"

// Type 0, which comes from a payload without "aps", is declined unless the set lists it.
bool THTypeNotificationHandler::canHandleNotification(const THRemoteNotification& notification) {
  return types_.count(notification.type()) != 0;
}

void THTypeNotificationHandler::handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                                                   bool isFromAppLaunchOption) {
  TWYN_LOG_INFO("{}: push of type {} (from launch: {}) has no feature in this build", name_, notification->type(),
                isFromAppLaunchOption);
}

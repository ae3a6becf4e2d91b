/*
 * Handles pushes of type kType. Unless the navigator's current screen is the web-app screen, it
 * adds one to the home info's unread game message count and posts kNumChangedNotification, with
 * the push wrapped in a THGameMsgPushObject as its object.
 */
#include "app/together/THGameMsgReceiveHandler.h"

#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/push/THRemoteNotification.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
// The push as a notification's object.
class THGameMsgPushObject : public platform::ValueObject {
 public:
  explicit THGameMsgPushObject(std::shared_ptr<THRemoteNotification> push) : push(std::move(push)) {}
  // Observers that check the object's class name see "THRemoteNotification", not this wrapper's
  // name.
  std::string className() const override { return "THRemoteNotification"; }
  std::shared_ptr<THRemoteNotification> push;
};
}  // namespace

bool THGameMsgReceiveHandler::canHandleNotification(const THRemoteNotification& notification) {
  return notification.type() == kType;
}

void THGameMsgReceiveHandler::handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                                                 bool /*isFromAppLaunchOption*/) {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  const auto current = navigator ? navigator->currentViewControllerIdentifier() : std::nullopt;
  // With no navigator or no current identifier, the empty string never matches the web screen, so
  // the push is counted.
  if (current.value_or("") == kWebScreenIdentifier) return;
  // When there is no home info, only the count is skipped: the change notification is still
  // posted.
  if (auto home = THDataCenter::defaultDataCenter()->homeInfo()) home->unreadGameMsgNum += 1;
  platform::NotificationCenter::defaultCenter().postNotificationName(
      kNumChangedNotification, platform::Value(std::static_pointer_cast<platform::ValueObject>(
                                   std::make_shared<THGameMsgPushObject>(notification))));
}

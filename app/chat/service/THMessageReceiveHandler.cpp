#include "app/chat/service/THMessageReceiveHandler.h"

#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/chat/service/THMessageService.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/NotificationCenter.h"

bool THMessageReceiveHandler::canHandleNotification(const THRemoteNotification& notification) {
  return notification.type() == kPushType;
}

void THMessageReceiveHandler::handleNotification(const std::shared_ptr<THRemoteNotification>& notification, bool) {
  if (!notification) return;
  auto& center = platform::NotificationCenter::defaultCenter();
  const platform::Value object(std::static_pointer_cast<platform::ValueObject>(
      std::make_shared<THMessagePushObject>(notification)));
  auto navigator = THViewControllerNavigator::sharedNavigator();
  const auto current = navigator ? navigator->currentViewControllerIdentifier() : std::nullopt;
  if (current.value_or("") != kChatScreenIdentifier) {
    const platform::Value unread = SNSConvertUtil::dictionaryWithObject(notification->data()["unread"]);
    if (!unread.isNull()) {
      if (auto home = THDataCenter::defaultDataCenter()->homeInfo()) {
        auto take = [&](const char* key, int32_t& into) {
          const platform::Value n = SNSConvertUtil::numberWithObject(unread[key]);
          if (!n.isNull()) into = n.intValue();
        };
        take("whisper", home->unreadMessageNum);
        take("share", home->unreadSharedFeedsNum);
        take("game", home->unreadGameMsgNum);
      }
      center.postNotificationName(THMessageService::kReceivedNumChangedNotification);
    }
    center.postNotificationName(THMessageService::kReceivedNumChangedNotification, object);
  }
  center.postNotificationName(kReceivedNotification, object);
}

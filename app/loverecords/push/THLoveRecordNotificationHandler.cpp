#include "app/loverecords/push/THLoveRecordNotificationHandler.h"

#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// The push as a notification's object.
class THLoveRecordPushObject : public platform::ValueObject {
 public:
  explicit THLoveRecordPushObject(std::shared_ptr<THRemoteNotification> push) : push(std::move(push)) {}
  std::string className() const override { return "THRemoteNotification"; }
  std::shared_ptr<THRemoteNotification> push;
};

}  // namespace

bool THLoveRecordNotificationHandler::canHandleNotification(const THRemoteNotification& notification) {
  return notification.type() == kPushType;
}

void THLoveRecordNotificationHandler::handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                                                         bool) {
  if (!notification) return;
  auto navigator = THViewControllerNavigator::sharedNavigator();
  const auto current = navigator ? navigator->currentViewControllerIdentifier() : std::nullopt;
  if (current.value_or("") == kTimelineScreenIdentifier) return;
  const platform::Value unread = SNSConvertUtil::dictionaryWithObject(notification->data()["unread"]);
  if (unread.isNull()) return;
  if (auto home = THDataCenter::defaultDataCenter()->homeInfo()) {
    auto take = [&](const char* key, int32_t& into) {
      const platform::Value n = SNSConvertUtil::numberWithObject(unread[key]);
      if (!n.isNull()) into = SNSConvertUtil::intFromValue(n, into);
    };
    take("whisper", home->unreadMessageNum);
    take("share", home->unreadSharedFeedsNum);
    take("game", home->unreadGameMsgNum);
  }
  platform::NotificationCenter::defaultCenter().postNotificationName(
      kReceivedNumChangedNotification, platform::Value(std::static_pointer_cast<platform::ValueObject>(
                                           std::make_shared<THLoveRecordPushObject>(notification))));
}

/*
 * Handles anniversary reminder pushes by reading the anniversary id from the push data and opening
 * that anniversary's detail screen through the shared navigator. When the id is already stored,
 * the screen opens at once. Otherwise the service fetches the anniversary list first, and the
 * store is read again only if that request succeeds.
 */
#include "app/anniversary/push/THAnniversaryRemindHandler.h"

#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/service/THAnniversaryService.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/push/THRemoteNotification.h"

namespace {

void remindHandlerOpenDetail(int64_t identifier) {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  if (!navigator) return;
  auto anniversary = THAnniversaryDataBase::sharedDataBase()->anniversaryWithIdentifier(identifier);
  // Navigation goes ahead even without a stored record, passing an empty Value instead.
  navigator->navigateWithIdentifier(THAnniversaryRemindHandler::kDetailIdentifier,
                                    anniversary ? platform::Value(std::shared_ptr<platform::ValueObject>(anniversary))
                                                : platform::Value(),
                                    true);
}

}  // namespace

bool THAnniversaryRemindHandler::canHandleNotification(const THRemoteNotification& notification) {
  // The range is inclusive, so types 89, 90, 91 and 92 all match.
  return notification.type() >= kFirstType && notification.type() <= kLastType;
}

void THAnniversaryRemindHandler::handleNotification(const std::shared_ptr<THRemoteNotification>& notification, bool) {
  if (!notification || !notification->data().isDictionary()) return;
  // The id goes through numberWithObject before the number check. A missing or non-numeric id
  // opens nothing.
  const platform::Value id = SNSConvertUtil::numberWithObject(notification->data()["id"]);
  if (!id.isNumber()) return;
  const int64_t identifier = id.int64Value();
  if (THAnniversaryDataBase::sharedDataBase()->anniversaryWithIdentifier(identifier)) {
    remindHandlerOpenDetail(identifier);
    return;
  }
  THAnniversaryService::sharedService()->getAnniversarieswithOption(
      kListOption, [identifier](const std::shared_ptr<THAnniversaryResponse>& response) {
        // A failed or null response opens nothing. The lambda holds only the id, not the handler.
        if (response && response->success()) remindHandlerOpenDetail(identifier);
      });
}

#include "app/shell/home/THServerRemoteControlHandlers.h"

#include <array>
#include <mutex>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THServerRemoteControlService.h"
#include "app/shell/home/THServerRemoteParam.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"

namespace {

struct RemoteHandlersState {
  std::array<THServerRemoteControlHandlers::StoreAction, 4> stores;
  std::shared_ptr<platform::Timer> logoutTimer;
};
platform::Immortal<RemoteHandlersState> gRemoteHandlers;

void remoteHandlersStore(THServerRemoteControlHandlers::Store store, const char* what) {
  auto& action = gRemoteHandlers->stores[static_cast<size_t>(store)];
  if (action) {
    action();
  } else {
    KYN_LOG(1, "remote control: no {} store in this build", what);
  }
}

bool remoteHandlersWebUrl(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

void remoteHandlersRemoveMessages() {
  remoteHandlersStore(THServerRemoteControlHandlers::Store::kMessages, "message");
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("home", platform::Value(), false);
  }
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  if (home && home->houseKey) {
    SNSUserDefaultsUtil::setDateValue(platform::Date(0),
                                      std::string(THServerRemoteControlHandlers::kSyncTimeKeyPrefix) + *home->houseKey);
    SNSUserDefaultsUtil::flush();
  }
  KYN_LOG(2, "REMOTE CONTROL TO RESET MESSAGES SUCCESS.");
}

void remoteHandlersScheduleLogout() {
  auto& timer = gRemoteHandlers->logoutTimer;
  if (timer && timer->isValid()) return;  // one sign-out is enough
  timer = platform::Timer::scheduledSeconds(THServerRemoteControlHandlers::kLogoutDelaySeconds, false, [] {
    gRemoteHandlers->logoutTimer.reset();
    THPairingSupport::signOut();
  });
}

}  // namespace

void THServerRemoteControlHandlers::setStoreAction(Store store, StoreAction action) {
  gRemoteHandlers->stores[static_cast<size_t>(store)] = std::move(action);
}

void THServerRemoteControlHandlers::install() {
  THServerRemoteControlService::sharedServiceRemoteControlService()->setExecutor(
      [](int32_t flags, const std::optional<std::string>& param) {
        run(flags, THServerRemoteParam::paramWithString(param));
      });
}

void THServerRemoteControlHandlers::run(int32_t flags, const std::shared_ptr<THServerRemoteParam>& param) {
  if (flags & 0x1) SLResourceManager::sharedManager()->removeAllCachedResource();
  if (flags & 0x2) {
    platform::Application::sharedApplication()->registerForRemoteNotificationTypes(
        platform::RemoteNotificationType::Badge | platform::RemoteNotificationType::Sound |
        platform::RemoteNotificationType::Alert);
  }
  if (flags & 0x4) remoteHandlersRemoveMessages();
  if (flags & 0x8) remoteHandlersStore(Store::kFavoriteMessages, "favourite message");
  if ((flags & 0x10) && param && param->url) {
    if (remoteHandlersWebUrl(*param->url)) {
      platform::Application::sharedApplication()->openURL(*param->url);
    } else {
      KYN_LOG(1, "remote control: refused to open a url that is not http or https");
    }
  }
  if (flags & 0x20) remoteHandlersScheduleLogout();
  if (flags & 0x40) remoteHandlersStore(Store::kEmojiPackages, "emoji package");
  if (flags & 0x80) KYN_LOG(1, "remote control: the log folder order is not handled in this build");
  if (flags & 0x100) remoteHandlersStore(Store::kLoveRecords, "love record");
}

bool THServerRemoteControlHandlers::logoutPending() {
  const auto& timer = gRemoteHandlers->logoutTimer;
  return timer && timer->isValid();
}

void THServerRemoteControlHandlers::resetForTesting() {
  if (gRemoteHandlers->logoutTimer) gRemoteHandlers->logoutTimer->invalidate();
  gRemoteHandlers->logoutTimer.reset();
  for (auto& store : gRemoteHandlers->stores) store = nullptr;
}

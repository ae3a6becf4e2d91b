#pragma once
// THAnniversaryRemindHandler: the reminder pushes of anniversaries (types 89-92) open the
// anniversary's detail screen; an anniversary not stored yet is fetched with the list first.

#include <memory>

#include "app/shell/push/THRemoteNotificationHandler.h"

class THAnniversaryRemindHandler : public THRemoteNotificationHandler {
 public:
  static constexpr int32_t kFirstType = 89;
  static constexpr int32_t kLastType = 92;
  static constexpr const char* kDetailIdentifier = "anniversaryDetail";
  // The list option of a list fetched for a push.
  static constexpr int32_t kListOption = 0;

  bool canHandleNotification(const THRemoteNotification& notification) override;
  void handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                          bool isFromAppLaunchOption) override;
};

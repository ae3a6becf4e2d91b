#pragma once
// THRemoteControlNotificationHandler: the push of type 101672956 carries a remote-control order in
// its data: "controlflags" (a number) and "controlparam" (the parameter's JSON text). The order runs
// through THServerRemoteControlService like one from a main page. The dispatcher only offers pushes
// it accepted (the authenticated long connection, the platform's push entry).

#include <cstdint>
#include <memory>

#include "app/shell/push/THRemoteNotificationHandler.h"

class THRemoteControlNotificationHandler : public THRemoteNotificationHandler {
 public:
  static constexpr int32_t kType = 101672956;
  bool canHandleNotification(const THRemoteNotification& notification) override;
  // The launch flag makes no difference.
  void handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                          bool isFromAppLaunchOption) override;
};

#pragma once
// THGameMsgReceiveHandler: push 102, a move in a play-together app. It counts into the home's
// unread game messages and tells the badges, unless a web app is open ("togetherWeb"), where the
// push changes nothing.

#include "app/shell/push/THRemoteNotificationHandler.h"

class THGameMsgReceiveHandler : public THRemoteNotificationHandler {
 public:
  static constexpr int32_t kType = 102;
  static constexpr const char* kWebScreenIdentifier = "togetherWeb";
  static constexpr const char* kNumChangedNotification = "__THMessageReceivedNumChangedNotification";

  bool canHandleNotification(const THRemoteNotification& notification) override;
  void handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                          bool isFromAppLaunchOption) override;
};

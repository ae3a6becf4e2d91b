#pragma once
// THLoveRecordNotificationHandler: the dispatcher's handler of the love-record push (type 30).
// Away from the timeline it copies the push's unread counters ("whisper", "share", "game") into
// the home info and announces the change; on the timeline, or without counters, nothing happens.

#include <memory>

#include "app/shell/push/THRemoteNotification.h"
#include "app/shell/push/THRemoteNotificationHandler.h"

class THLoveRecordNotificationHandler : public THRemoteNotificationHandler {
 public:
  static constexpr int32_t kPushType = 30;
  static constexpr const char* kTimelineScreenIdentifier = "record";
  static constexpr const char* kReceivedNumChangedNotification = "__THMessageReceivedNumChangedNotification";

  bool canHandleNotification(const THRemoteNotification& notification) override;
  void handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                          bool isFromAppLaunchOption) override;
};

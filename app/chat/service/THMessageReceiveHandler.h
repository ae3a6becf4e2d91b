#pragma once
// THMessageReceiveHandler: the dispatcher's handler of the chat push (type 10). Away from the chat
// screen it takes the push's unread counts into the home info and tells the home screen; it
// always announces the push (kReceivedNotification, object a THMessagePushObject) so that the chat
// screen's receiver syncs.

#include <memory>
#include <string>

#include "app/shell/push/THRemoteNotification.h"
#include "app/shell/push/THRemoteNotificationHandler.h"
#include "platform/foundation/Value.h"

// A push as the object of a notification.
class THMessagePushObject : public platform::ValueObject {
 public:
  explicit THMessagePushObject(std::shared_ptr<THRemoteNotification> push) : push(std::move(push)) {}
  std::string className() const override { return "THRemoteNotification"; }
  std::shared_ptr<THRemoteNotification> push;
};

class THMessageReceiveHandler : public THRemoteNotificationHandler {
 public:
  static constexpr int32_t kPushType = 10;
  static constexpr const char* kReceivedNotification = "__THMessageReceivedNotification";
  // The navigator's identifier of the chat screen.
  static constexpr const char* kChatScreenIdentifier = "message";

  bool canHandleNotification(const THRemoteNotification& notification) override;
  void handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                          bool isFromAppLaunchOption) override;
};

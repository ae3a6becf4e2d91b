#pragma once
// Two push handlers of the dispatcher: 100 carries a text the app simply shows in an alert; 101
// announces new emoji and leads to the emoji store ("emojiStore"): at once when the push opened
// the app, else after the user says yes in an alert. The push's text is shown as plain text.
// Main thread only.

#include <cstdint>
#include <memory>

#include "app/shell/push/THRemoteNotificationHandler.h"
#include "platform/ui/AlertView.h"

class THSystemAlertNotificationHandler : public THRemoteNotificationHandler {
 public:
  static constexpr int32_t kType = 100;
  bool canHandleNotification(const THRemoteNotification& notification) override;
  void handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                          bool isFromAppLaunchOption) override;
};

class THEmotionPromotionNotificationHandler
    : public THRemoteNotificationHandler,
      public platform::AlertViewDelegate,
      public std::enable_shared_from_this<THEmotionPromotionNotificationHandler> {
 public:
  static constexpr int32_t kType = 101;
  static constexpr const char* kStoreIdentifier = "emojiStore";
  bool canHandleNotification(const THRemoteNotification& notification) override;
  void handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                          bool isFromAppLaunchOption) override;
  void alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) override;
};

// The longest push text shown, in characters; longer texts are cut on a character boundary.
inline constexpr size_t kSystemPushMaxAlertCharacters = 512;

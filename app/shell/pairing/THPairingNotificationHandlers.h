#pragma once
// The pushes that tell a user what the partner did with the pairing: 20 the partner accepted the
// invitation (the success screen opens), 22 the partner refused it (the rejection screen opens),
// 21 the partner dissolved the pair (an alert, then the invitation screen). Each takes the partner
// from the push's data ("uin", "nick") into the home info's partner record first. The dispatcher
// makes one of each and keeps it. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/push/THRemoteNotificationHandler.h"
#include "platform/ui/AlertView.h"

// Sets the home info's partner "uin" and "nick" from the push (a missing key clears the field);
// nothing when the home info has no partner record.
void THPairingUpdatePartnerFromNotification(const THRemoteNotification& notification);

class THAcceptRemoteNotificationHandler : public THRemoteNotificationHandler {
 public:
  static constexpr int32_t kType = 20;
  bool canHandleNotification(const THRemoteNotification& notification) override;
  void handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                          bool isFromAppLaunchOption) override;
};

class THRefuseRemoteNotificationHandler : public THRemoteNotificationHandler {
 public:
  static constexpr int32_t kType = 22;
  bool canHandleNotification(const THRemoteNotification& notification) override;
  void handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                          bool isFromAppLaunchOption) override;
};

class THDivoceRemoteNotificationHandler : public THRemoteNotificationHandler,
                                          public platform::AlertViewDelegate,
                                          public std::enable_shared_from_this<THDivoceRemoteNotificationHandler> {
 public:
  static constexpr int32_t kType = 21;
  static constexpr const char* kAlertTitle = "提示";
  static constexpr const char* kAlertButton = "确定";
  static constexpr const char* kNamedMessageFormat = "{}({})已经解除了和您的情侣关系";
  static constexpr const char* kGenericMessage = "您的另一半已经解除了和您的情侣关系";

  bool canHandleNotification(const THRemoteNotification& notification) override;
  void handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                          bool isFromAppLaunchOption) override;
  void alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) override;

  // The alert's text for the partner's number and nickname.
  static std::string messageFor(const std::optional<std::string>& uin, const std::optional<std::string>& nick);
  const std::shared_ptr<platform::AlertView>& alert() const { return alert_; }

 private:
  std::shared_ptr<platform::AlertView> alert_;
};

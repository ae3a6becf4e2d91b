#pragma once
// The dispatcher's handlers. A remote handler says whether a push is its own (without acting) and
// then acts on it; THTypeNotificationHandler takes the pushes of its types only, which is how
// every handler of the app decides. Local handlers get the platform's local notification as it is.

#include <memory>
#include <set>
#include <string>

#include "platform/foundation/Value.h"

class THRemoteNotification;

class THRemoteNotificationHandler {
 public:
  virtual ~THRemoteNotificationHandler() = default;
  virtual bool canHandleNotification(const THRemoteNotification& notification) = 0;
  virtual void handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                                  bool isFromAppLaunchOption) = 0;
};

class THLocalNotificationHandler {
 public:
  virtual ~THLocalNotificationHandler() = default;
  virtual bool canHandleNotification(const platform::Value& notification) = 0;
  virtual void handleNotification(const platform::Value& notification, bool isFromAppLaunchOption) = 0;
};

class THTypeNotificationHandler : public THRemoteNotificationHandler {
 public:
  THTypeNotificationHandler(std::string name, std::set<int32_t> types)
      : name_(std::move(name)), types_(std::move(types)) {}

  const std::string& name() const { return name_; }
  bool canHandleNotification(const THRemoteNotification& notification) override;
  // Without the feature behind it the push is only logged.
  void handleNotification(const std::shared_ptr<THRemoteNotification>& notification,
                          bool isFromAppLaunchOption) override;

 private:
  std::string name_;
  std::set<int32_t> types_;
};

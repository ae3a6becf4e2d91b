#pragma once
// Tests hand pushes to the dispatcher directly; the app itself has only the platform's push
// service (through THAppDelegate) and the long connection's push channel.

#include "app/shell/push/THNotificationCenter.h"

class THNotificationCenterTestAccess {
 public:
  static void receive(THNotificationCenter& center, const platform::Value& payload, bool fromLaunch) {
    center.receiveRemoteNotification(payload, fromLaunch);
  }
  static void pushArrived(THNotificationCenter& center, const platform::Data& bytes) { center.didPushArrived(bytes); }
};

#include "app/shell/extras/THShellExtras.h"

#include "app/shell/extras/THAppRecommendViewController.h"
#include "app/shell/extras/THIntroduceViewController.h"
#include "app/shell/extras/THSetArgDebugViewController.h"
#include "app/shell/extras/THSystemPushHandlers.h"
#include "app/shell/home/THRemoteControlNotificationHandler.h"
#include "app/shell/home/THServerRemoteControlHandlers.h"
#include "app/shell/rights/THRightScreens.h"
#include "platform/foundation/ClassRegistry.h"

void THShellExtras::registerClasses() {
  auto& registry = platform::ClassRegistry::shared();
  THRightScreensRegister();
  registry.registerType<platform::ViewController, THIntroduceViewController>(THIntroduceViewController::kClassName);
  registry.registerType<platform::ViewController, THAppRecommendViewController>(
      THAppRecommendViewController::kClassName);
#ifndef NDEBUG
  // The hidden debug settings exist only in debug builds (kDebugScreensBuilt); the class is not
  // declared in the others.
  registry.registerType<platform::ViewController, THSetArgDebugViewController>(THSetArgDebugViewController::kClassName);
#endif
  registry.registerType<THRemoteNotificationHandler, THSystemAlertNotificationHandler>(
      "THSystemAlertNotificationHandler");
  registry.registerType<THRemoteNotificationHandler, THEmotionPromotionNotificationHandler>(
      "THEmotionPromotionNotificationHandler");
  registry.registerType<THRemoteNotificationHandler, THRemoteControlNotificationHandler>(
      "THRemoteControlNotificationHandler");
  // The remote-control orders of main pages and pushes run through the handlers.
  THServerRemoteControlHandlers::install();
}

/*
 * Registers the love-records feature with shared registries: a model builder, class-name
 * registrations for the push handler and screens, and a remote-control store action.
 */
#include "app/loverecords/THLoveRecordsModule.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/push/THLoveRecordNotificationHandler.h"
#include "app/loverecords/screens/THLoveRecordAddViewController.h"
#include "app/loverecords/screens/THLoveRecordEditViewController.h"
#include "app/loverecords/screens/THLoveRecordsController.h"
#include "app/shell/home/THServerRemoteControlHandlers.h"
#include "app/shell/push/THRemoteNotificationHandler.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ViewController.h"

// Call before anything looks these classes up by name or builds the app model.
void THLoveRecordsModule::install() {
  SNSCoreData::registerModelBuilder(SNSCoreData::kAppModelName, &THLoveRecordDataBase::addEntitiesToModel);
  platform::ClassRegistry::shared().registerType<THRemoteNotificationHandler, THLoveRecordNotificationHandler>(
      "THLoveRecordNotificationHandler");
  // The compose screen registers its own classes through its registerClasses hook.
  THLoveRecordAddViewController::registerClasses(platform::ClassRegistry::shared());
  platform::ClassRegistry::shared().registerType<platform::ViewController, THLoveRecordsController>(
      THLoveRecordsController::kClassName);
  platform::ClassRegistry::shared().registerType<platform::ViewController, THLoveRecordEditViewController>(
      "THLoveRecordEditViewController");
  // The remote-control order that removes the records the server already has.
  THServerRemoteControlHandlers::setStoreAction(THServerRemoteControlHandlers::Store::kLoveRecords, [] {
    // If the shared database is absent, the order does nothing.
    if (auto store = THLoveRecordDataBase::sharedDataBase()) store->removeAllRecords();
  });
}

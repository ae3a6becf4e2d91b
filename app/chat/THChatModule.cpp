/*
 * Wires the chat into the app at start-up. It adds the chat's entities to the app's store model
 * and registers its push handler and message screen classes by name. It gives the app a
 * store-trimming callback, starts the shared send service, and installs the poke favourites. It
 * also sets the remote-control actions that empty the message and favourite stores.
 */
#include "app/chat/THChatModule.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/chat/favorites/THFavoriteMessageDataBase.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/poke/THPokeFavoritesModule.h"
#include "app/chat/screen/THMessageViewController.h"
#include "app/chat/service/THMessageReceiveHandler.h"
#include "app/chat/service/THMessageSendService.h"
#include "app/shell/THAppDelegate.h"
#include "app/shell/home/THServerRemoteControlHandlers.h"
#include "app/shell/push/THRemoteNotificationHandler.h"
#include "platform/foundation/ClassRegistry.h"

void THChatModule::install() {
  SNSCoreData::registerModelBuilder(SNSCoreData::kAppModelName, &THMessageDataBase::addEntitiesToModel);
  platform::ClassRegistry::shared().registerType<THRemoteNotificationHandler, THMessageReceiveHandler>(
      "THMessageReceiveHandler");
  THAppDelegate::setChatStoreTrimmer(
      [](size_t keep) { THMessageDataBase::sharedDataBase()->checkAndRemoveOldMessages(keep); });
  // Called only to create the shared service; the returned value is not used.
  THMessageSendService::sharedService();
  THPokeFavoritesModule::install();
  // The remote-control orders that empty the chat's stores.
  THServerRemoteControlHandlers::setStoreAction(THServerRemoteControlHandlers::Store::kMessages, [] {
    // With no store the action does nothing.
    auto store = THMessageDataBase::sharedDataBase();
    if (!store) return;
    // Messages are deleted one by one and saved once at the end; a missing list still leads to a
    // save.
    if (auto all = store->allMessages()) {
      for (const auto& message : *all) store->deleteMessage(message);
    }
    store->save();
  });
  THServerRemoteControlHandlers::setStoreAction(THServerRemoteControlHandlers::Store::kFavoriteMessages, [] {
    auto store = THFavoriteMessageDataBase::sharedDataBase();
    if (!store) return;
    // Favourites are all deleted in one call, then saved.
    store->deleteMessages(store->allFavoriteMessage());
    store->save();
  });
  platform::ClassRegistry::shared().registerType<platform::ViewController, THMessageViewController>(
      THMessageViewController::kClassName);
}

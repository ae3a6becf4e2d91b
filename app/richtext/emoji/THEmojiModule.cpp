/*
 * Wires the emoji packages into the app at start-up. It adds their entities to the app model's
 * builder and registers the store screens and package lists by name so they can be created from
 * those names. It also installs a remote action that empties the package store, and gives the
 * emoji button a resource-cache picture source when it has none.
 */
#include "app/richtext/emoji/THEmojiModule.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/richtext/SNSEmojiResourceCacheSource.h"
#include "app/richtext/emoji/THEmojiDataBase.h"
#include "app/richtext/emoji/THEmojiModalViewController.h"
#include "app/richtext/emoji/THEmojiSelectControl.h"
#include "app/richtext/emoji/THEmojiStoreDetailViewController.h"
#include "app/richtext/emoji/THEmojiStoreViewController.h"
#include "app/shell/home/THServerRemoteControlHandlers.h"
#include "platform/foundation/ClassRegistry.h"

void THEmojiModule::install() {
  SNSCoreData::registerModelBuilder(SNSCoreData::kAppModelName, &THEmojiDataBase::addEntitiesToModel);
  auto& registry = platform::ClassRegistry::shared();
  registry.registerClass<platform::ViewController>(
      THEmojiModalViewController::kClassName,
      []() -> std::shared_ptr<platform::ViewController> { return THEmojiModalViewController::create(); });
  registry.registerType<platform::ViewController, THEmojiStoreViewController>("THEmojiStoreViewController");
  registry.registerType<platform::ViewController, THEmojiStoreDetailViewController>("THEmojiStoreDetailViewController");
  THEmojiSelectControl::registerLists(registry);
  // The remote-control order that removes the installed packages (their files stay on disk).
  THServerRemoteControlHandlers::setStoreAction(THServerRemoteControlHandlers::Store::kEmojiPackages, [] {
    auto store = THEmojiDataBase::sharedDataBase();
    // Without an open store the action does nothing.
    if (!store) return;
    for (const auto& collection : store->allEmojiCollectionData()) store->removeEmojiCollectionData(collection);
    // One save after all the removals writes the emptied store.
    store->save();
  });
  // Set only when absent, so a repeated install keeps a source that was set earlier.
  if (!SNSEmojiButtion::resourceSource()) SNSEmojiButtion::setResourceSource(std::make_shared<SNSEmojiResourceCacheSource>());
}

/*
 * Start-up registration: the favourites' entity builder is added to the app's store model, and the
 * poke screen and the favourites screen are registered as view controllers under their class
 * names.
 */
#include "app/chat/poke/THPokeFavoritesModule.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/chat/favorites/THFavoriteMessageDataBase.h"
#include "app/chat/favorites/THMessageFavoriteViewController.h"
#include "app/chat/poke/THPokerViewController.h"
#include "platform/foundation/ClassRegistry.h"

void THPokeFavoritesModule::install() {
  SNSCoreData::registerModelBuilder(SNSCoreData::kAppModelName, &THFavoriteMessageDataBase::addEntitiesToModel);
  platform::ClassRegistry::shared().registerType<platform::ViewController, THPokerViewController>(
      THPokerViewController::kClassName);
  platform::ClassRegistry::shared().registerType<platform::ViewController, THMessageFavoriteViewController>(
      THMessageFavoriteViewController::kClassName);
}

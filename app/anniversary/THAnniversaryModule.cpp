/*
 * Sets up the anniversary feature when the app starts. install() hands the entity builder to
 * SNSCoreData for the app's model, and registers the push handler and each screen in the shared
 * ClassRegistry under its class name. It then gives the home screen its anniversary card and
 * passes the anniversary data found by the home parser on to THAnniversaryParser. Nothing here
 * creates a record; it only connects the feature's types to the shell's lookup points.
 */
#include "app/anniversary/THAnniversaryModule.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/push/THAnniversaryRemindHandler.h"
#include "app/anniversary/screens/THAnniversaryDetailViewController.h"
#include "app/anniversary/screens/THAnniversaryEditViewController.h"
#include "app/anniversary/screens/THAnniversaryHomeCard.h"
#include "app/anniversary/screens/THAnniversaryKestrelSharedViewController.h"
#include "app/anniversary/screens/THAnniversaryListViewController.h"
#include "app/anniversary/screens/THAnniversaryRecommendController.h"
#include "app/anniversary/screens/THAnniversaryShareViewController.h"
#include "app/anniversary/screens/THFestivalsRemindControllerViewController.h"
#include "app/anniversary/screens/THRemindTimeSettingController.h"
#include "app/anniversary/service/THAnniversaryParser.h"
#include "app/shell/home/THHomeInfoParser.h"
#include "app/shell/home/THHomeViewController.h"
#include "app/shell/push/THRemoteNotificationHandler.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ViewController.h"

void THAnniversaryModule::install() {
  // This registers a callback instead of adding entities now. addEntitiesToModel returns early on
  // a model that already has the anniversary entity, so installing again adds no second copy of
  // the entities.
  SNSCoreData::registerModelBuilder(SNSCoreData::kAppModelName, &THAnniversaryDataBase::addEntitiesToModel);
  auto& registry = platform::ClassRegistry::shared();
  // The handler is registered under its base type THRemoteNotificationHandler, with its own class
  // name as the key string.
  registry.registerType<THRemoteNotificationHandler, THAnniversaryRemindHandler>("THAnniversaryRemindHandler");
  // Each screen is registered under the platform::ViewController base, keyed by a string that
  // repeats its class name.
  registry.registerType<platform::ViewController, THAnniversaryEditViewController>("THAnniversaryEditViewController");
  registry.registerType<platform::ViewController, THRemindTimeSettingController>("THRemindTimeSettingController");
  registry.registerType<platform::ViewController, THAnniversaryListViewController>("THAnniversaryListViewController");
  registry.registerType<platform::ViewController, THAnniversaryDetailViewController>(
      "THAnniversaryDetailViewController");
  registry.registerType<platform::ViewController, THFestivalsRemindControllerViewController>(
      "THFestivalsRemindControllerViewController");
  registry.registerType<platform::ViewController, THAnniversaryRecommendController>("THAnniversaryRecommendController");
  registry.registerType<platform::ViewController, THAnniversaryShareViewController>("THAnniversaryShareViewController");
  registry.registerType<platform::ViewController, THAnniversaryKestrelSharedViewController>(
      "THAnniversaryKestrelSharedViewController");
  // THFireAnniversaryController is registered the same way as the screens above.
  registry.registerType<platform::ViewController, THFireAnniversaryController>("THFireAnniversaryController");
  // The home's card of the day comes from here.
  THHomeViewController::setAnniversaryCard(std::make_shared<THAnniversaryHomeCard>());
  // The lambda ignores whatever anniversariesWithSourceData returns, so only what that call does
  // itself counts here. This path always passes false as the second argument.
  THHomeInfoParser::setAnniversaryHandler(
      [](const platform::Value& memorial) { THAnniversaryParser::anniversariesWithSourceData(memorial, false); });
}

#include "app/anniversary/THAnniversaryModule.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/push/THAnniversaryRemindHandler.h"
#include "app/anniversary/screens/THAnniversaryEditViewController.h"
#include "app/anniversary/screens/THRemindTimeSettingController.h"
#include "app/anniversary/service/THAnniversaryParser.h"
#include "app/shell/home/THHomeInfoParser.h"
#include "app/shell/push/THRemoteNotificationHandler.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ViewController.h"

void THAnniversaryModule::install() {
  SNSCoreData::registerModelBuilder(SNSCoreData::kAppModelName, &THAnniversaryDataBase::addEntitiesToModel);
  auto& registry = platform::ClassRegistry::shared();
  registry.registerType<THRemoteNotificationHandler, THAnniversaryRemindHandler>("THAnniversaryRemindHandler");
  registry.registerType<platform::ViewController, THAnniversaryEditViewController>("THAnniversaryEditViewController");
  registry.registerType<platform::ViewController, THRemindTimeSettingController>("THRemindTimeSettingController");
  THHomeInfoParser::setAnniversaryHandler(
      [](const platform::Value& memorial) { THAnniversaryParser::anniversariesWithSourceData(memorial, false); });
}

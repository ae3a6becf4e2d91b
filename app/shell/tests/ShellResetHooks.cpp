// Every test starts without the shell's singletons, and without the network service's and the
// request framework's (the app library's own hooks).

#include "SNSLib/tests/SNSRequestResetHooks.cpp"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/shell/THAccount.h"
#include "app/shell/THAppDelegate.h"
#include "share/PYApi.h"
#include "SNSLib/Foundation/THSetArgDebug.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"
#include "app/shell/extras/THIntroduceUtil.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfoParser.h"
#include "app/shell/home/THHomeInfoService.h"
#include "app/shell/home/THServerRemoteControlHandlers.h"
#include "app/shell/home/THServerRemoteControlService.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/pair/THPairRelationService.h"
#include "app/shell/pairing/THLoveHouseInfoService.h"
#include "app/shell/push/THApnDeviceTokenService.h"
#include "app/shell/push/THNotificationCenter.h"
#include "app/shell/settings/THFeedbackViewController.h"
#include "platform/media/AudioServices.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MessageComposeViewController.h"

namespace {
// The lambda runs once during static initialization of this file, so the hook is registered before
// any test body runs; the constant itself is never read.
const bool kShellResetHooksRegistered = [] {
  // The callback calls resetForTesting on each shell, upload, share and data singleton in turn, so
  // state left by one test cannot reach the next.
  platform::testing::addResetHook([] {
    SNSCoreData::resetForTesting();
    THAccount::resetForTesting();
    THAppDelegate::resetForTesting();
    PYApi::resetForTesting();
    THDataCenter::resetForTesting();
    THIntroduceUtil::resetForTesting();
    THSetArgDebug::resetForTesting();
    SNSFileUploader::resetForTesting();
    THHomeInfoParser::resetForTesting();
    THHomeInfoService::resetForTesting();
    THServerRemoteControlService::resetForTesting();
    THServerRemoteControlHandlers::resetForTesting();
    THViewControllerNavigator::resetForTesting();
    THPairRelationService::resetForTesting();
    THLoveHouseInfoService::resetForTesting();
    THApnDeviceTokenService::resetForTesting();
    THNotificationCenter::resetForTesting();
    THFeedbackViewController::resetForTesting();
    // The platform media and message-compose singletons are reset here as well, so audio and
    // compose state set up in one test does not carry into another.
    platform::AudioServices::resetForTesting();
    platform::AudioSession::resetForTesting();
    platform::MessageComposeViewController::resetForTesting();
  });
  // Returning true only gives the constant a value to hold; the registration is the point.
  return true;
}();
}  // namespace

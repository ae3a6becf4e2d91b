// Every test of the app library starts clean: the toolkit, the library's singletons, and text
// widths that are easy to reckon (narrow characters half the point size, wide ones the full size).
#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Foundation/SLConsole.h"
#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Foundation/THSetArgDebug.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/FontEngine.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Application.h"

namespace {
[[maybe_unused]] const bool kRegistered = [] {
  platform::testing::addResetHook([] {
    SNSCoreData::resetForTesting();
    SLConsole::resetForTesting();
    SNSDeviceInfoUtil::resetForTesting();
    THSetArgDebug::resetForTesting();
    KynLogger::resetForTesting();
    platform::NotificationCenter::resetForTesting();
    platform::Application::resetForTesting();
    platform::FontEngine::setDeterministicMetrics(true);
  });
  return true;
}();
}  // namespace

#include "app/shell/THAppVersionUpdateUtil.h"

#include <cstdlib>

#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "platform/foundation/UserDefaults.h"

bool THAppVersionUpdateUtil::checkIfVersionUpdated() {
  const std::string build = SNSDeviceInfoUtil::appBuildNumber();
  const auto stored = SNSUserDefaultsUtil::stringValueForKey(kBundleVersionKey);
  const bool changed = stored && *stored != build;
  if (changed) {
    SNSUserDefaultsUtil::setBoolValue(true, kNewUserIntroShownKey);
    if (std::atoll(build.c_str()) > kAccountCarryBuild) {
      SNSUserDefaultsUtil::setStringValue(SNSUserDefaultsUtil::stringValueForKey(kLoginUserUinKey), kLoginAccountKey);
    }
  }
  SNSUserDefaultsUtil::setStringValue(build, kBundleVersionKey);
  platform::UserDefaults::standardUserDefaults().synchronize();
  return changed;
}

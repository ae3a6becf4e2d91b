/*
 * Records the build number at each launch and, when it differs from the stored one, marks the
 * introduction shown and may carry the last login over.
 */
#include "app/shell/THAppVersionUpdateUtil.h"

#include <cstdlib>

#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"

bool THAppVersionUpdateUtil::checkIfVersionUpdated() {
  const std::string build = SNSDeviceInfoUtil::appBuildNumber();
  auto stored = SNSUserDefaultsUtil::stringValueForKey(kBundleVersionKey);
  if (!stored) stored = SNSUserDefaultsUtil::stringValueForKey(kOldBundleVersionKey);
  // A first install has nothing stored under either key, so it neither marks the introduction nor
  // carries the account.
  if (stored && *stored != build) {
    SNSUserDefaultsUtil::setBoolValue(true, kNewUserIntroShownKey);
    if (std::atoll(build.c_str()) > kAccountCarryBuild) {
      SNSUserDefaultsUtil::setStringValue(SNSUserDefaultsUtil::stringValueForKey(kLoginUserUinKey), kLoginAccountKey);
    }
  }
  SNSUserDefaultsUtil::setStringValue(build, kBundleVersionKey);
  SNSUserDefaultsUtil::removeObjectForKey(kOldBundleVersionKey);
  SNSUserDefaultsUtil::flush();
  return false;
}

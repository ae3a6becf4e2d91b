#pragma once
// THAppVersionUpdateUtil: the version bookkeeping of each launch. When the build number differs
// from the one stored at the last launch, the first-run introduction counts as shown and (for
// builds above 377) the account typed at the last login becomes the login service's saved
// account; then the current build number is stored and written at once.
//
// Earlier builds kept the build number under "TwynAppBundleVersionKey": when the current key holds
// none, that one is read (once: it is removed as the current key is written).

#include <cstdint>

class THAppVersionUpdateUtil {
 public:
  static constexpr const char* kBundleVersionKey = "__TwynAppBundleVersionKey__";
  static constexpr const char* kOldBundleVersionKey = "TwynAppBundleVersionKey";
  static constexpr const char* kNewUserIntroShownKey = "__NewUserIntroShown__";
  static constexpr const char* kLoginUserUinKey = "__THLoginUserUinKey";
  static constexpr const char* kLoginAccountKey = "__SNSLoginUserAccountKey";
  static constexpr int64_t kAccountCarryBuild = 377;

  // Always answers false: the launch goes on the same way after an update.
  static bool checkIfVersionUpdated();
};

#pragma once
// THAppVersionUpdateUtil: the version bookkeeping of each launch. When the build number differs
// from the one stored at the last launch, the first-run introduction counts as shown and (for
// builds above 377) the account typed at the last login becomes the login service's saved
// account; then the current build number is stored.

#include <cstdint>

class THAppVersionUpdateUtil {
 public:
  static constexpr const char* kBundleVersionKey = "TwynAppBundleVersionKey";
  static constexpr const char* kNewUserIntroShownKey = "__NewUserIntroShown__";
  static constexpr const char* kLoginUserUinKey = "__THLoginUserUinKey";
  static constexpr const char* kLoginAccountKey = "__SNSLoginUserAccountKey";
  static constexpr int64_t kAccountCarryBuild = 377;

  // Answers whether the version changed since the last launch.
  static bool checkIfVersionUpdated();
};

#pragma once
// THIntroduceUtil: the two series of intro pictures, read from the bundle's
// "IntroduceConfigure.plist" on every call: "allIntroduce" for a new user, "updateIntroduce" for
// the new features of this version. None when the file or the key is missing.
//
// The pending-game flag: an intro of at most four pictures closed with its enter button at
// start-up while nobody is signed in leads into the mini game when the home screen next comes on
// screen. Process-wide, false at launch, not stored.

#include <optional>
#include <string>
#include <vector>

class THIntroduceUtil {
 public:
  static constexpr const char* kConfigName = "IntroduceConfigure";
  static constexpr const char* kNewUserIntroShownKey = "__NewUserIntroShown__";
  static constexpr const char* kNewFeatureIntroShownKey = "__NewFeatureIntroShown_1.4__";
  // The most pictures one series may name.
  static constexpr size_t kMaxImages = 32;

  static std::optional<std::vector<std::string>> newUserImages();
  static std::optional<std::vector<std::string>> newFeatureImages();

  static bool openGameOnHomeAppear();
  static void setOpenGameOnHomeAppear(bool open);
  static void resetForTesting();
};

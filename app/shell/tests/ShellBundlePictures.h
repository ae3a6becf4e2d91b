#pragma once
// The app's named pictures come from the source tree's bundle folder whatever folder the tests run
// in (ctest runs them in the build folder); the folder in place before is put back afterwards.

#include <filesystem>

#include "platform/graphics/GraphicsSettings.h"
#include "platform/testing/TestSupport.h"

class ShellBundlePictures {
 public:
  ShellBundlePictures() : previous_(platform::GraphicsSettings::bundleDirectory()) {
    platform::GraphicsSettings::setBundleDirectory(platform::testing::sourceDir() / "resources");
  }
  ~ShellBundlePictures() { platform::GraphicsSettings::setBundleDirectory(previous_); }
  ShellBundlePictures(const ShellBundlePictures&) = delete;
  ShellBundlePictures& operator=(const ShellBundlePictures&) = delete;

 private:
  std::filesystem::path previous_;
};

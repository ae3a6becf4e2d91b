// Every photos test starts without the album's image cache, the portrait manager and the camera
// screen's event observer, with the standard cameras and screen and the bundle's pictures.
#include "app/photos/album/THImageCache.h"
#include "app/photos/camera/THCameraViewController.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIDevice.h"
#include "app/photos/portrait/THUserPortraitManager.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"
#include "platform/testing/TestSupport.h"

namespace {
[[maybe_unused]] const bool kCaptureResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    THImageCache::resetForTesting();
    THUserPortraitManager::resetForTesting();
    THCameraViewController::setEventObserver(nullptr);
    platform::CaptureDevice::resetForTesting();
    platform::CaptureDeviceInput::resetForTesting();
    platform::UIDevice::resetForTesting();
    platform::Screen::resetForTesting();
    // Named pictures come from the repository's bundle folder, whatever the working folder.
    platform::GraphicsSettings::setBundleDirectory(platform::testing::sourceDir() / "resources");
    platform::Image::clearNamedImageCache();
  });
  return true;
}();
}  // namespace

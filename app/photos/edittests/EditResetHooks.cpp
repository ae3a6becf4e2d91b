// Every editing test starts without the edit history, the layout record, the edit flow, the home
// picture uploader, the filter screen's event observer, the filter group's choice, and with every
// picker source available and an empty photo library.
#include "app/photos/beautify/UIManager.h"
#include "app/photos/edit/THImageEditInstance.h"
#include "app/photos/filter/FilterViewController.h"
#include "app/photos/history/ImageEditHistoryManager.h"
#include "app/photos/homeimage/THHomeImageUploader.h"
#include "app/photos/imaging/ImageFilter.h"
#include "platform/foundation/Device.h"
#include "platform/media/ImagePickerController.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/testing/TestSupport.h"

namespace {
[[maybe_unused]] const bool kEditResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    ImageEditHistoryManager::resetForTesting();
    UIManager::resetForTesting();
    THImageEditInstance::resetForTesting();
    THHomeImageUploader::resetForTesting();
    FilterViewController::setEventObserver(nullptr);
    photos::ImageFilterManager::instance().resetForTesting();
    platform::ImagePickerController::resetForTesting();
    platform::PhotoLibrary::resetForTesting();
    platform::Device::resetForTesting();
  });
  return true;
}();
}  // namespace

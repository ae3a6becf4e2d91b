/*
 * Runs one photo pick from start to finish. selectImage presents either a navigation stack around
 * the camera screen or the library picker. The picker and camera callbacks fit the picture into a
 * square box and push the crop screen or the filter screen onto that same stack, and a crop result
 * is pushed on as a filter screen. isClip_ and isCamera_, set at each start, choose the box and
 * the stack that later callbacks use. The controllers are dropped on save and on the pickers' own
 * cancels, so a later start builds new ones.
 */
#include "app/photos/edit/THImageEditInstance.h"

#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Foundation/SNSUUID.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/photos/clip/ResizeCategory.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

// Created on the first shareInstance call and emptied by resetForTesting, so the next call makes a
// fresh flow.
platform::Immortal<std::shared_ptr<THImageEditInstance>> editInstanceShared;

// A null picture, or one correctImge cannot fit, gives null, and the callers answer that with the
// failure tip.
std::shared_ptr<platform::Image> editInstanceFitted(const std::shared_ptr<platform::Image>& image, double box) {
  return image ? ResizeCategory::correctImge(*image, platform::Size{box, box}) : nullptr;
}

}  // namespace

std::shared_ptr<THImageEditInstance> THImageEditInstance::shareInstance() {
  if (!*editInstanceShared) *editInstanceShared = std::make_shared<THImageEditInstance>();
  return *editInstanceShared;
}

void THImageEditInstance::resetForTesting() {
  editInstanceShared->reset();
}

void THImageEditInstance::setSelectDelegate(const std::weak_ptr<THSelectImageDelegate>& d) {
  if (d.expired()) return;
  selectDelegate_ = d;
}

float THImageEditInstance::getWidthDivHeightValueFromClipType(int32_t type) {
  if (type == 0) return 1.338f;
  if (type == 2) return 0.75f;
  return 1.0f;
}

double THImageEditInstance::cropBoxForLibrary() {
  return SNSDeviceInfoUtil::getDeviceType() == kSmallCropDevice ? kSmallCropBox : kCropBox;
}

// Nothing is shown without a key window; raised puts the tip 40 points above the window's centre,
// at (160, 200) in a 320 by 480 window.
void THImageEditInstance::showTip(const std::string& text, bool raised) {
  auto app = platform::Application::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  if (!window) return;
  auto tip = SLTipView::create(text, false, window, true);
  if (raised) {
    const auto bounds = window->bounds();
    tip->setCustomCenter(true);
    tip->setCenterPoint(
        platform::Point{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2 - kTipRaise});
  }
  tip->show();
}

void THImageEditInstance::removeShotFile() {
  if (!shotFile_) return;
  THImageLocalFileManager::shareImageFileManager().deleteImageByPath(*shotFile_);
  shotFile_.reset();
}

void THImageEditInstance::tellCancel() {
  // Holds the flow for the whole delegate call, whatever references the delegate lets go of.
  auto keep = shared_from_this();
  auto d = selectDelegate_.lock();
  if (d && d->respondsToDidCancelSelect()) d->didCancelSelect(*this);
}

std::shared_ptr<platform::ViewController> THImageEditInstance::presentingScreen() const {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  if (!navigator) return nullptr;
  auto current = navigator->currentViewController();
  auto nav = current ? current->navigationController() : nullptr;
  // Falls back from the current screen's own stack to the navigator's stack, and to the current
  // screen when no stack shows one.
  if (!nav) nav = navigator->naviController();
  auto visible = nav ? nav->visibleViewController() : nullptr;
  return visible ? visible : current;
}

void THImageEditInstance::selectImage(bool camera, bool clip) {
  using Source = platform::ImagePickerControllerSourceType;
  // An unavailable source ends the start at once with a raised tip and a cancel, leaving the flags
  // and controllers untouched.
  if (!platform::ImagePickerController::isSourceTypeAvailable(camera ? Source::Camera : Source::PhotoLibrary)) {
    showTip(camera ? kNoCameraTip : kNoLibraryTip, true);
    tellCancel();
    return;
  }
  isClip_ = clip;
  isCamera_ = camera;
  auto self = shared_from_this();
  if (camera) {
    // The camera stack is built once and reused until a cancel or a save drops it; the library
    // picker gets its delegate and source again each time.
    if (!mCameraPickerCtrl_) {
      mCameraCtrl_ = std::make_shared<THCameraViewController>();
      mCameraCtrl_->setDelegate(std::weak_ptr<THAvCameraDelegate>(self));
      mCameraCtrl_->setIfHaveDiy(mIfHaveDiy_);
      mCameraPickerCtrl_ = std::make_shared<platform::NavigationController>(mCameraCtrl_);
      mCameraPickerCtrl_->setNavigationBarHidden(true, false);
    }
  } else {
    if (!mAlbumPickerCtrl_) {
      mAlbumPickerCtrl_ = platform::ImagePickerController::create();
      mAlbumPickerCtrl_->setNavigationBarHidden(true, false);
    }
    mAlbumPickerCtrl_->setImagePickerDelegate(std::weak_ptr<platform::ImagePickerControllerDelegate>(self));
    mAlbumPickerCtrl_->setSourceType(Source::PhotoLibrary);
  }
  auto presenting = presentingScreen();
  // With no screen to present from, the controllers stay built, but nothing is shown and the
  // delegate is not told.
  if (!presenting) return;
  if (camera) {
    const std::string version = SNSDeviceInfoUtil::osVersion();
    // Only a version string starting with '7' is left in place: "6.1", an empty string and "10.0"
    // all shift the presenting view 20 points up, and the view is remembered for
    // restoreShiftedScreen.
    if (version.empty() || version[0] != '7') {
      auto shifted = presenting->view();
      platform::Rect f = shifted->frame();
      f.origin.y -= kOldSystemShift;
      shifted->setFrame(f);
      shiftedView_ = shifted;
    }
    presenting->presentViewController(mCameraPickerCtrl_, true);
  } else {
    presenting->presentViewController(mAlbumPickerCtrl_, true);
  }
}

void THImageEditInstance::restoreShiftedScreen() {
  // Only a view that is still alive is moved back, and the reference is cleared so a second call
  // moves nothing.
  if (auto shifted = shiftedView_.lock()) {
    platform::Rect f = shifted->frame();
    f.origin.y += kOldSystemShift;
    shifted->setFrame(f);
  }
  shiftedView_.reset();
}

std::shared_ptr<SNSClipViewController> THImageEditInstance::makeClipScreen(
    const std::shared_ptr<platform::Image>& picture) {
  auto clip = std::make_shared<SNSClipViewController>();
  mClipCtrl_ = clip;
  // The crop screen shows and cuts the same fitted picture, so its cut is in that picture's
  // points.
  clip->setMShowImage(picture);
  clip->setMClipImage(picture);
  clip->setWidthDivHeightValue(getWidthDivHeightValueFromClipType(clipType_));
  clip->setMClipDelegate(std::weak_ptr<SNSClipViewControllerDelegate>(shared_from_this()));
  return clip;
}

std::shared_ptr<FilterViewController> THImageEditInstance::makeFilterScreen() {
  auto filter = std::make_shared<FilterViewController>();
  mFilterCtrl_ = filter;
  filter->setIfHaveDiy(mIfHaveDiy_);
  filter->setFromCamera(isCamera_);
  return filter;
}

void THImageEditInstance::pushOn(const std::shared_ptr<platform::NavigationController>& nav,
                                 const std::shared_ptr<platform::ViewController>& screen) {
  if (!nav) return;
  nav->setNavigationBarHidden(true, false);
  nav->pushViewController(screen, true);
}

void THImageEditInstance::imagePickerControllerDidFinishPickingMediaWithInfo(
    platform::ImagePickerController&, const platform::ImagePickerMediaInfo& info) {
  const auto& picked = info.originalImage;
  if (!picked) {
    showTip(kPickFailedTip, false);
    return;
  }
  // A picture that cannot be drawn at the screen's size opens no empty screen.
  auto fitted = editInstanceFitted(picked, isClip_ ? cropBoxForLibrary() : kFilterBox);
  if (!fitted) {
    showTip(kPickFailedTip, false);
    return;
  }
  if (isClip_) {
    pushOn(mAlbumPickerCtrl_, makeClipScreen(fitted));
    return;
  }
  auto filter = makeFilterScreen();
  filter->set_image(fitted);
  filter->setMFilterDelegate(std::weak_ptr<THFilterCtrlDelegate>(shared_from_this()));
  pushOn(mAlbumPickerCtrl_, filter);
}

void THImageEditInstance::imagePickerControllerDidCancel(platform::ImagePickerController&) {
  isClip_ = false;
  auto self = shared_from_this();
  tellCancel();
  if (mAlbumPickerCtrl_) mAlbumPickerCtrl_->dismissViewControllerAnimated(true);
  // The picker is dropped after its dismissal, so the next library start creates a new one.
  mAlbumPickerCtrl_.reset();
}

void THImageEditInstance::didSelectCameraWithAvCamera(THCameraViewController& camera,
                                                      const std::shared_ptr<platform::Image>& image) {
  if (!image) {
    showTip(kPickFailedTip, false);
    return;
  }
  // The DIY choice is read from the camera before fitting, so it is kept even when the fitting
  // fails.
  diySelectIndex_ = camera.diySelectIndex();
  auto fitted = editInstanceFitted(image, kCameraCropBox);
  if (!fitted) {
    showTip(kPickFailedTip, false);
    return;
  }
  if (isClip_) {
    pushOn(mCameraPickerCtrl_, makeClipScreen(fitted));
    return;
  }
  auto filter = makeFilterScreen();
  filter->setDiySelectIndex(diySelectIndex_);
  filter->setFilterSelectIndex(0);
  auto& files = THImageLocalFileManager::shareImageFileManager();
  // The earlier shot's file is deleted before a new one is written under a fresh UUID name; if the
  // path or the save fails, the filter screen gets the picture with no local file.
  removeShotFile();
  if (auto path = files.filePathForPath(SNSUUID::UUID())) {
    if (files.imageSaveToPath(fitted, *path)) {
      filter->setImgLocalUrl(*path);
      shotFile_ = *path;
    }
  }
  filter->set_image(fitted);
  filter->setMFilterDelegate(std::weak_ptr<THFilterCtrlDelegate>(shared_from_this()));
  pushOn(mCameraPickerCtrl_, filter);
}

void THImageEditInstance::cancelSelectCameraWithAvCamera(THCameraViewController&) {
  // Keeps the flow alive through the delegate's call and the teardown after it.
  auto self = shared_from_this();
  removeShotFile();
  tellCancel();
  if (mCameraPickerCtrl_) mCameraPickerCtrl_->dismissViewControllerAnimated(true);
  restoreShiftedScreen();
  if (mCameraCtrl_) mCameraCtrl_->setNullMode();
  mCameraCtrl_.reset();
  mCameraPickerCtrl_.reset();
}

void THImageEditInstance::didClickSelectAlbumPhoto(THCameraViewController&) {
  // Restarts as a library pick with cropping, which sets isCamera_ to false, so the crop and
  // filter results then go onto the library picker's stack.
  selectImage(false, true);
}

void THImageEditInstance::clipControllerSaveImage(SNSClipViewController&,
                                                  const std::shared_ptr<platform::Image>& image) {
  auto filter = makeFilterScreen();
  filter->setDiySelectIndex(diySelectIndex_);
  filter->setFilterSelectIndex(0);
  filter->set_image(image);
  filter->setMFilterDelegate(std::weak_ptr<THFilterCtrlDelegate>(shared_from_this()));
  // The stack is chosen by isCamera_, the source of the current start; the filter index starts
  // again at 0, and the DIY index is whatever the last camera shot left.
  pushOn(isCamera_ ? mCameraPickerCtrl_ : mAlbumPickerCtrl_, filter);
}

void THImageEditInstance::cancelClipImageInController(SNSClipViewController&) {
  std::shared_ptr<platform::NavigationController> nav = isCamera_ ? mCameraPickerCtrl_ : mAlbumPickerCtrl_;
  // Goes back to the picker's list or the camera screen; the delegate is not told.
  if (nav) nav->popToRootViewControllerAnimated(true);
}

void THImageEditInstance::cancelEditFilter(FilterViewController&) {
  auto self = shared_from_this();
  // Only the camera stack is popped; a library picker keeps its filter screen on top while the
  // delegate hears of the cancel.
  if (mCameraPickerCtrl_) mCameraPickerCtrl_->popToRootViewControllerAnimated(true);
  tellCancel();
}

void THImageEditInstance::saveEditFilter(FilterViewController&, const std::shared_ptr<platform::Image>& image) {
  auto self = shared_from_this();
  removeShotFile();
  auto d = selectDelegate_.lock();
  if (d && d->respondsToDidSelectImage()) d->didSelectImage(*this, image);
  // The delegate hears even of a null picture, but the notification goes out only when there is
  // one.
  if (image) {
    platform::Value payload = platform::Value::emptyDictionary();
    payload.set(platform::Value(kSaveFilterImageKey), platform::Value(std::make_shared<THEditedImage>(image)));
    platform::NotificationCenter::defaultCenter().postNotificationName(kSaveFilterNotification, payload);
  }
  auto presented = [](const std::shared_ptr<platform::ViewController>& c) {
    return c && c->presentingViewController() != nullptr;
  };
  const bool libraryOnTop = presented(mAlbumPickerCtrl_) && !mAlbumPickerCtrl_->presentedViewController();
  // When both stacks are up, the upper one goes first without animation and the lower one with it,
  // so a single slide is seen; otherwise the one presented goes with animation.
  if (libraryOnTop) {
    if (presented(mCameraPickerCtrl_)) {
      mAlbumPickerCtrl_->dismissViewControllerAnimated(false);
      mCameraPickerCtrl_->dismissViewControllerAnimated(true);
    } else {
      mAlbumPickerCtrl_->dismissViewControllerAnimated(true);
    }
  } else if (presented(mCameraPickerCtrl_)) {
    if (presented(mAlbumPickerCtrl_)) {
      mCameraPickerCtrl_->dismissViewControllerAnimated(false);
      mAlbumPickerCtrl_->dismissViewControllerAnimated(true);
    } else {
      mCameraPickerCtrl_->dismissViewControllerAnimated(true);
    }
  }
  // Everything is dropped whatever was dismissed, so the next start builds its controllers anew.
  restoreShiftedScreen();
  if (mCameraCtrl_) mCameraCtrl_->setNullMode();
  mCameraCtrl_.reset();
  mCameraPickerCtrl_.reset();
  mAlbumPickerCtrl_.reset();
}

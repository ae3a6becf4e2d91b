/*
 * Runs the camera screen: a preview area above a bottom tool bar, an AVCamCaptureManager made on
 * first appearance and started on each one, and the selected decoration (top and bottom images
 * plus four coloured bands) from a list read at construction. A cover view hides the preview
 * whenever the camera is not ready: on appearance, before a shot and before a camera switch.
 * hideCameraCover slides the cover away and re-enables the capture button. Photos, cancels and
 * album requests go to the weak delegate, each user action is reported through report, and blocks
 * and timers hold only a weak pointer to the screen.
 */
#include "app/photos/camera/THCameraViewController.h"

#include <cmath>
#include <numbers>

#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/CaptureVideoPreviewLayer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

using platform::Rect;

namespace {

// One observer is shared by every camera screen. setEventObserver sets it, and report calls it
// after each tracked event; an empty function means no observer.
platform::Immortal<THCameraViewController::EventObserver> cameraEventObserver;

platform::Size cameraScreenSize() {
  return platform::Screen::mainScreen()->bounds().size;
}

}  // namespace

void THCameraViewController::setEventObserver(EventObserver observer) {
  *cameraEventObserver = std::move(observer);
}

THCameraViewController::THCameraViewController() : platform::ViewController(kNibName) {
  readResourceWithType();
}

// The pending cover timer is stopped so it cannot fire into this screen. The session is then torn
// down, and the delegate is cleared so no later manager callback reaches this object.
THCameraViewController::~THCameraViewController() {
  if (afterShotTimer_) afterShotTimer_->invalidate();
  if (cameraManager_) {
    if (cameraManager_->session()) cameraManager_->destroySession();
    cameraManager_->setDelegate({});
  }
}

std::shared_ptr<THCameraViewController> THCameraViewController::self() {
  return std::static_pointer_cast<THCameraViewController>(sharedController());
}

// A null props value is tracked as a plain custom event, and anything else as a key-value event.
// Either way, the same event and props then go to the screen-wide observer, if one is set.
void THCameraViewController::report(const std::string& event, const platform::Value& props) {
  if (props.isNull()) {
    EVR::trackCustomEvent(event, platform::Value());
  } else {
    EVR::trackCustomKeyValueEvent(event, props);
  }
  if (*cameraEventObserver) (*cameraEventObserver)(event, props);
}

void THCameraViewController::readResourceWithType() {
  diyResArray_ = THSelectObj::readList(THSelectObj::kDiyList);
}

void THCameraViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  const platform::Size screen = cameraScreenSize();
  root->setFrame(Rect(0, 0, screen.width, screen.height));
  root->setBackgroundColor(platform::Color::black());
  // The preview area takes the full width and the screen height less the tool bar. The bands and
  // the bottom image are placed from ph.
  const double W = screen.width, H = screen.height, ph = H - kToolBarHeight;

  cameraView_ = std::make_shared<SNSGestureEditView>(Rect(0, 0, W, ph));
  cameraView_->setBackgroundColor(platform::Color::black());
  cameraView_->setDelegate(std::weak_ptr<SNSGestureEditViewDelegate>(self()));
  root->addSubview(cameraView_);

  frameDiyImgView_ = std::make_shared<platform::ImageView>(Rect(0, 0, W, ph));
  topDiyImgView_ = std::make_shared<platform::ImageView>(Rect(0, kBandWidth, W, 52));
  bottomDiyImgView_ = std::make_shared<platform::ImageView>(Rect(0, ph - kBandWidth - 40, W, 40));
  frameTopView_ = std::make_shared<platform::View>(Rect(0, 0, W, kBandWidth));
  frameBottomView_ = std::make_shared<platform::View>(Rect(0, ph - kBandWidth, W, kBandWidth));
  frameLeftView_ = std::make_shared<platform::View>(Rect(0, 0, kBandWidth, ph));
  frameRightView_ = std::make_shared<platform::View>(Rect(W - kBandWidth, 0, kBandWidth, ph));
  // The decoration overlays ignore touches, so taps, pinches and swipes fall through to the
  // gesture view below them.
  for (const auto& v :
       std::vector<std::shared_ptr<platform::View>>{frameDiyImgView_, topDiyImgView_, bottomDiyImgView_, frameTopView_,
                                                    frameBottomView_, frameLeftView_, frameRightView_}) {
    v->setUserInteractionEnabled(false);
    root->addSubview(v);
  }

  // The cover is built here, but only setupCameraCoverView puts it into the view hierarchy.
  cameraCoverView_ = std::make_shared<platform::View>(Rect(0, 0, W, H));
  cameraCoverView_->setBackgroundColor(platform::Color::rgba(0.16, 0.16, 0.18, 1));

  toolBar_ = std::make_shared<platform::View>(Rect(0, ph, W, kToolBarHeight));
  toolBar_->setBackgroundColor(platform::Color::rgba(0.08, 0.08, 0.08, 1));
  root->addSubview(toolBar_);
  std::weak_ptr<THCameraViewController> weak = self();
  // Each button calls its member action through a weak pointer, so the view tree that owns the
  // button keeps no strong reference to the controller. A null title leaves the button without
  // text; the flash button gets its image from setFlashState instead.
  auto button = [&](Rect frame, const char* title, void (THCameraViewController::*action)()) {
    auto b = std::make_shared<platform::Button>(frame);
    if (title) {
      b->setTitle(std::string(title), platform::ControlState::Normal);
      b->setTitleColor(platform::Color::white(1), platform::ControlState::Normal);
      b->titleLabel()->setFont(platform::Font::systemFont(14));
    }
    b->addTarget(
        this,
        [weak, action](const std::shared_ptr<platform::Control>&) {
          if (auto screen = weak.lock()) ((*screen).*action)();
        },
        platform::ControlEvents::TouchUpInside);
    return b;
  };
  cancelButton_ = button(Rect(4, 10, 56, 33), "取消", &THCameraViewController::cancelTakeCamera);
  flashSettingButton_ = button(Rect(66, 10, 40, 33), nullptr, &THCameraViewController::flashControlAction);
  // The capture button is centred: on a screen 320 points wide it runs from x 128 to 192.
  captureButton_ = button(Rect(W / 2 - 32, 4, 64, 45), nullptr, &THCameraViewController::takePhotoAction);
  captureButton_->setBackgroundColor(platform::Color::rgba(0.95, 0.45, 0.6, 1));
  captureButton_->layer()->setCornerRadius(22);
  changeCameraButton_ = button(Rect(W - 116, 10, 52, 33), "切换", &THCameraViewController::toggleCameraAction);
  albumBtn_ = button(Rect(W - 60, 10, 56, 33), "相册", &THCameraViewController::getAlbumPhoto);
  for (const auto& b : {cancelButton_, flashSettingButton_, captureButton_, changeCameraButton_, albumBtn_}) {
    toolBar_->addSubview(b);
  }
  // The toggle sits just above the spot where the selection strip rests on the tool bar.
  showOrHideThumbBtn_ = button(Rect(W - 40, ph - THResourceSelectView::kHeight - 36, 32, 32), "▼",
                               &THCameraViewController::showOrHideThumbnails);
  showOrHideThumbBtn_->setBackgroundColor(platform::Color::rgba(0, 0, 0, 0.5));
  root->addSubview(showOrHideThumbBtn_);
}

// These are the views hidden when the screen has no decorations, and the album button is among
// them.
std::vector<std::shared_ptr<platform::View>> THCameraViewController::diyViews() const {
  return {topDiyImgView_, bottomDiyImgView_, frameDiyImgView_, albumBtn_,
          frameTopView_,  frameBottomView_,  frameLeftView_,   frameRightView_};
}

// Thumbnails load from each item's image name. The strip's item views are created only when the
// list has entries, but the delegate is set either way.
std::shared_ptr<THResourceSelectView> THCameraViewController::loadSelectView() {
  auto strip = THResourceSelectView::loadStrip(cameraScreenSize().width);
  if (diyResArray_ && !diyResArray_->empty()) {
    for (const auto& item : *diyResArray_) {
      if (item->imageName()) item->setThumbImage(platform::Image::imageNamed(*item->imageName()));
    }
    strip->setObjsArray(*diyResArray_);
    strip->createViews();
  }
  strip->setDelegate(std::weak_ptr<THSlectViewDelegate>(self()));
  return strip;
}

void THCameraViewController::viewDidLoad() {
  const double screenHeight = cameraScreenSize().height;
  if (ifHaveDiy_) {
    diySelectView_ = loadSelectView();
    Rect f = diySelectView_->frame();
    // This rests the strip directly on top of the tool bar.
    f.origin.y = screenHeight - kToolBarHeight - f.size.height;
    diySelectView_->setFrame(f);
    view()->addSubview(diySelectView_);
    // The first decoration is applied at once, so the overlays do not start out empty.
    selectDiyWithIndex(0);
    for (const auto& v : diyViews()) v->setHidden(false);
  } else {
    for (const auto& v : diyViews()) v->setHidden(true);
  }
  // The thumbnail toggle shows only when decorations exist and the screen is no taller than
  // kSmallScreenHeight.
  showOrHideThumbBtn_->setHidden(screenHeight > kSmallScreenHeight || !ifHaveDiy_);
  setupCameraCoverView();
}

void THCameraViewController::resetCameraCoverView() {
  const platform::Size screen = cameraScreenSize();
  cameraCoverView_->setFrame(Rect(0, 0, screen.width, screen.height));
  cameraCoverView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth |
                                        platform::ViewAutoresizing::FlexibleHeight);
  cameraCoverView_->setHidden(false);
}

void THCameraViewController::setupCameraCoverView() {
  resetCameraCoverView();
  // The cover goes above the preview but below the tool bar, so the buttons stay reachable while
  // the camera starts.
  view()->insertSubviewAboveSubview(cameraCoverView_, cameraView_);
  view()->bringSubviewToFront(cameraCoverView_);
  view()->bringSubviewToFront(toolBar_);
}

void THCameraViewController::viewWillAppear(bool animated) {
  if (auto nav = navigationController()) {
    nav->view()->setBackgroundColor(platform::Color::black());
    nav->setNavigationBarHidden(true, true);
  }
  auto app = platform::Application::sharedApplication();
  if (app && !app->isStatusBarHidden()) app->setStatusBarHidden(true, true);
  // Each appearance starts covered and with capture disabled. captureManagerDidStartRunning later
  // lifts the cover and turns capture back on.
  resetCameraCoverView();
  view()->setUserInteractionEnabled(true);
  disableUI();
  if (ifHaveDiy_) showBands(true);
  platform::ViewController::viewWillAppear(animated);
}

void THCameraViewController::viewDidAppear(bool animated) {
  // The manager is made once per screen, and later appearances only restart it. The front camera
  // is chosen only in decoration mode, and only when the device has one.
  if (!cameraManager_) {
    cameraManager_ = AVCamCaptureManager::create();
    cameraManager_->setDelegate(std::weak_ptr<AVCamCaptureManagerDelegate>(self()));
    const bool front = ifHaveDiy_ && cameraManager_->hasFrontCamrea();
    cameraManager_->setupSessionWithCameraPosition(front ? AVCamCaptureManager::kPositionFront
                                                         : AVCamCaptureManager::kPositionBack);
    if (cameraManager_->session()) {
      previewLayer_ = platform::CaptureVideoPreviewLayer::layerWithSession(cameraManager_->session());
      previewLayer_->setFrame(cameraView_->bounds());
      previewLayer_->setVideoGravity(platform::CaptureVideoPreviewLayer::kGravityResizeAspectFill);
      cameraView_->layer()->insertSublayerAtIndex(previewLayer_, 0);
    }
    // The cover animations use this size, which is the preview area rather than the full screen.
    visiblePhotoSize_ = cameraView_->frame().size;
    // This applies a flash mode chosen before the manager existed.
    setFlashState(flashMode_);
    // The switch button needs at least two cameras, and the flash button needs a flash on the
    // current camera.
    changeCameraButton_->setHidden(cameraManager_->cameraCount() < 2);
    flashSettingButton_->setHidden(!cameraManager_->hasFlash());
  }
  // This is called on every appearance and stopped in viewDidDisappear. The manager cancels a
  // start that is still queued when the stop comes.
  cameraManager_->startRunningAsynchronously();
  platform::ViewController::viewDidAppear(animated);
}

void THCameraViewController::viewWillDisappear(bool animated) {
  if (auto app = platform::Application::sharedApplication()) app->setStatusBarHidden(false, false);
  platform::ViewController::viewWillDisappear(animated);
}

void THCameraViewController::viewDidDisappear(bool animated) {
  if (cameraManager_) cameraManager_->stopRunning();
  platform::ViewController::viewDidDisappear(animated);
}

// The cover and tool bar are kept on top. The cover then slides down by the preview height, and
// only after the slide is it hidden and capture re-enabled.
void THCameraViewController::hideCameraCover() {
  view()->bringSubviewToFront(cameraCoverView_);
  view()->bringSubviewToFront(toolBar_);
  std::weak_ptr<THCameraViewController> weak = self();
  const platform::Size size = visiblePhotoSize_;
  platform::View::animateWithDuration(
      kCoverAwaySeconds, 0, platform::ViewAnimationOptions::CurveEaseIn,
      [weak, size] {
        if (auto screen = weak.lock())
          screen->cameraCoverView_->setFrame(Rect(0, size.height, size.width, size.height));
      },
      [weak](bool) {
        auto screen = weak.lock();
        if (!screen) return;
        screen->cameraCoverView_->setHidden(true);
        screen->enableUI();
      });
}

// Only the capture button is toggled; the other buttons stay active.
void THCameraViewController::disableUI() {
  captureButton_->setEnabled(false);
}

void THCameraViewController::enableUI() {
  captureButton_->setEnabled(true);
}

// A camera switch can change whether a flash exists, so the flash button is re-checked here.
void THCameraViewController::checkCameraTools() {
  if (cameraManager_) flashSettingButton_->setHidden(!cameraManager_->hasFlash());
}

void THCameraViewController::showBands(bool shown) {
  for (const auto& v : {frameTopView_, frameBottomView_, frameLeftView_, frameRightView_}) v->setHidden(!shown);
}

// The cover snaps over the preview through a zero-length animation, and all touches stop. In the
// completion the bands are hidden and the still is requested; with no manager, the screen recovers
// as it would from a failed shot.
void THCameraViewController::takePhotoAction() {
  report("diy.shot");
  view()->bringSubviewToFront(cameraCoverView_);
  cameraCoverView_->setHidden(false);
  view()->setUserInteractionEnabled(false);
  disableUI();
  std::weak_ptr<THCameraViewController> weak = self();
  const platform::Size size = visiblePhotoSize_;
  platform::View::animateWithDuration(
      0, 0, platform::ViewAnimationOptions::CurveEaseIn,
      [weak, size] {
        if (auto screen = weak.lock()) screen->cameraCoverView_->setFrame(Rect(0, 0, size.width, size.height));
      },
      [weak](bool) {
        auto screen = weak.lock();
        if (!screen) return;
        screen->showBands(false);
        if (screen->cameraManager_) {
          screen->cameraManager_->captureStillImage();
        } else {
          screen->recoverFromFailedShot();
        }
      });
}

// The photo goes to the delegate first. A one-shot timer then lifts the cover after
// kAfterShotSeconds, and invalidating any earlier timer keeps at most one pending.
void THCameraViewController::captureManagerStillImageCaptured(AVCamCaptureManager& /*m*/,
                                                              const std::shared_ptr<platform::Image>& image) {
  if (auto d = delegate_.lock()) d->didSelectCameraWithAvCamera(*this, image);
  std::weak_ptr<THCameraViewController> weak = self();
  if (afterShotTimer_) afterShotTimer_->invalidate();
  afterShotTimer_ = platform::Timer::scheduledSeconds(kAfterShotSeconds, false, [weak] {
    if (auto screen = weak.lock()) screen->hideCameraCover();
  });
}

void THCameraViewController::captureManagerCaptureStillImageFailed(AVCamCaptureManager& /*m*/,
                                                                   const platform::ErrorInfo* /*error*/) {
  recoverFromFailedShot();
}

void THCameraViewController::recoverFromFailedShot() {
  // No photo came: the preview shows again and the user can shoot again or leave.
  view()->setUserInteractionEnabled(true);
  if (ifHaveDiy_) showBands(true);
  // Hiding the cover also re-enables the capture button.
  hideCameraCover();
}

// The preview is live at this point, so the cover slides away and capture is enabled.
void THCameraViewController::captureManagerDidStartRunning(AVCamCaptureManager& /*m*/) {
  hideCameraCover();
}

void THCameraViewController::captureManagerDidToggleCamera(AVCamCaptureManager& /*m*/) {
  checkCameraTools();
}

void THCameraViewController::toggleCameraAction() {
  report("diy.shotswitch");
  view()->bringSubviewToFront(cameraCoverView_);
  view()->bringSubviewToFront(toolBar_);
  // The cover and tool bar are raised before this guard, so they are raised even when no switch is
  // possible.
  if (!cameraManager_ || !cameraManager_->canToggleCamera()) return;
  cameraCoverView_->setHidden(false);
  disableUI();
  std::weak_ptr<THCameraViewController> weak = self();
  const platform::Size size = visiblePhotoSize_;
  platform::View::animateWithDuration(
      kCoverAwaySeconds, 0, platform::ViewAnimationOptions::CurveEaseIn,
      [weak, size] {
        if (auto screen = weak.lock()) screen->cameraCoverView_->setFrame(Rect(0, 0, size.width, size.height));
      },
      [weak](bool) {
        auto screen = weak.lock();
        if (!screen || !screen->cameraManager_) return;
        // switching_ is true only while toggleCamera runs, so captureManagerDidFailWithError
        // ignores failures reported during the call. The switch's own result decides what happens
        // next.
        screen->switching_ = true;
        const bool switched = screen->cameraManager_->toggleCamera();
        screen->switching_ = false;
        if (switched) return;
        // The old camera still runs: the failure is shown and the preview comes back.
        showTip(kSwitchFailedTip);
        screen->hideCameraCover();
      });
}

void THCameraViewController::captureManagerDidFailWithError(AVCamCaptureManager& /*m*/,
                                                            const platform::ErrorInfo* /*error*/) {
  // Failures that arrive during a camera switch are left to toggleCameraAction. Any other failure
  // shows a tip and brings the preview back.
  if (switching_) return;
  showTip(kCameraFailedTip);
  recoverFromFailedShot();
}

void THCameraViewController::showTip(const std::string& text) {
  auto app = platform::Application::sharedApplication();
  // No tip is shown when there is no key window.
  if (auto window = app ? app->keyWindow() : nullptr) SLTipView::create(text, false, window, true)->show();
}

void THCameraViewController::gestureEditViewDidTapAtPoint(SNSGestureEditView& /*view*/, platform::Point p) {
  if (!cameraManager_ || !cameraManager_->hasFocus()) return;
  // The centre of the camera's frame is used when there is no preview layer to convert the tap.
  platform::Point interest{0.5, 0.5};
  if (previewLayer_) interest = cameraManager_->captureDevicePointOfInterestForPoint(p, *previewLayer_);
  // The 70-point mark sits at the tap in view coordinates, while focus and exposure get the
  // converted point of interest. The mark fades over one second and then removes itself.
  auto mark = std::make_shared<platform::ImageView>(platform::Image::imageNamed(kFocusImage));
  mark->setBounds(Rect(0, 0, 70, 70));
  mark->setCenter(p);
  mark->setUserInteractionEnabled(false);
  cameraView_->addSubview(mark);
  cameraManager_->autoFocusAtPoint(interest);
  // Exposure is set only when the device supports it.
  if (cameraManager_->hasExposure()) cameraManager_->exposureAtPoint(interest);
  platform::View::animateWithDuration(
      1.0, [mark] { mark->setAlpha(0); }, [mark](bool) { mark->removeFromSuperview(); });
}

void THCameraViewController::gestureEditViewDidSwipeWithDirection(SNSGestureEditView& /*view*/, uint32_t direction) {
  const int32_t n = diyResArray_ ? static_cast<int32_t>(diyResArray_->size()) : 0;
  int32_t i = diySelectIndex_;
  // Direction 1 (right) steps back one item and wraps from the first to the last; a left swipe
  // steps forward and wraps from the last to the first. With 3 items, a right swipe from 0 gives 2
  // and a left swipe from 2 gives 0. A negative index goes to 0 either way.
  if (direction == 1) {
    i = i < 0 ? 0 : (i == 0 ? n - 1 : i - 1);
  } else {
    i = (i < 0 || i >= n - 1) ? 0 : i + 1;
  }
  // With no list the index stays at 0.
  if (i < 0) i = 0;
  selectDiyWithIndex(i);
}

void THCameraViewController::selectDiyWithIndex(int32_t index) {
  // A negative index skips the report and the overlay change, and is only passed on to the strip.
  if (index >= 0) {
    platform::Value props = platform::Value::emptyDictionary();
    props.set("inCamera", "0");
    report("diy.switch", props);
    diySelectIndex_ = index;
    if (diySelectView_) diySelectView_->selectItemWithIndex(index);
    // An index past the end of the list, or a missing list, clears both images and paints the
    // bands black.
    const bool listed = diyResArray_ && static_cast<size_t>(index) < diyResArray_->size();
    if (listed) {
      const auto& item = (*diyResArray_)[static_cast<size_t>(index)];
      topDiyImgView_->setImage(item->topImage() ? platform::Image::imageNamed(*item->topImage()) : nullptr);
      bottomDiyImgView_->setImage(item->bottomImage() ? platform::Image::imageNamed(*item->bottomImage()) : nullptr);
      for (const auto& band : {frameTopView_, frameBottomView_, frameLeftView_, frameRightView_}) {
        band->setBackgroundColor(item->bandColor());
      }
    } else {
      topDiyImgView_->setImage(nullptr);
      bottomDiyImgView_->setImage(nullptr);
      for (const auto& band : {frameTopView_, frameBottomView_, frameLeftView_, frameRightView_}) {
        band->setBackgroundColor(platform::Color::black());
      }
    }
  }
  if (diySelectView_) diySelectView_->selectItemWithIndex(index);
}

void THCameraViewController::selectViewDidSelectIndex(THResourceSelectView& /*view*/, int32_t index) {
  // Negative indexes from the strip are ignored.
  if (index >= 0) selectDiyWithIndex(index);
}

void THCameraViewController::showOrHideThumbnails() {
  if (!diySelectView_) return;
  // The screen fills the main screen (its status bar is hidden).
  const double viewHeight = cameraScreenSize().height;
  // The strip counts as hidden when its top sits at the screen's bottom edge, which is where a
  // hiding toggle leaves it.
  const bool hidden = std::fabs(diySelectView_->frame().origin.y - viewHeight) < 0.001;
  // Touches on the toggle stay off during the animation, so a second tap cannot start a toggle
  // from a half-moved strip.
  showOrHideThumbBtn_->setUserInteractionEnabled(false);
  std::weak_ptr<THCameraViewController> weak = self();
  platform::View::animateWithDuration(
      kStripToggleSeconds,
      [weak, hidden, viewHeight] {
        auto screen = weak.lock();
        if (!screen) return;
        Rect strip = screen->diySelectView_->frame();
        Rect button = screen->showOrHideThumbBtn_->frame();
        if (hidden) {
          // Showing puts the strip back on the tool bar and lifts the button by kStripToggleMove.
          // Hiding moves the strip below the screen and lowers the button by the same amount.
          strip.origin.y = viewHeight - kToolBarHeight - strip.size.height;
          button.origin.y -= kStripToggleMove;
        } else {
          strip.origin.y = viewHeight;
          button.origin.y += kStripToggleMove;
        }
        screen->diySelectView_->setFrame(strip);
        screen->showOrHideThumbBtn_->setFrame(button);
      },
      [weak](bool) {
        auto screen = weak.lock();
        if (!screen) return;
        auto& b = screen->showOrHideThumbBtn_;
        // Each toggle turns the button half a turn, so its arrow flips direction.
        b->setTransform(b->transform().rotated(std::numbers::pi));
        b->setUserInteractionEnabled(true);
      });
}

void THCameraViewController::flashControlAction() {
  // The modes cycle 0 to 2, 2 to 1, and any other value back to 0.
  const int32_t next = flashMode_ == 0 ? 2 : (flashMode_ == 2 ? 1 : 0);
  setFlashState(next);
}

void THCameraViewController::setFlashState(int32_t mode) {
  // Mode 0 shows the off image, 2 shows the auto image, and any other value shows the on image.
  // The mode is stored even without a manager, and viewDidAppear applies it later.
  const char* image = mode == 0 ? kFlashOffImage : (mode == 2 ? kFlashAutoImage : kFlashOnImage);
  flashSettingButton_->setImage(platform::Image::imageNamed(image), platform::ControlState::Normal);
  flashMode_ = mode;
  if (cameraManager_) cameraManager_->setFlashMode(mode);
}

void THCameraViewController::cancelTakeCamera() {
  platform::Value props = platform::Value::emptyDictionary();
  props.set("hard", "0");
  report("diy.cancel", props);
  if (auto d = delegate_.lock()) d->cancelSelectCameraWithAvCamera(*this);
}

void THCameraViewController::getAlbumPhoto() {
  report("diy.choosepic");
  if (auto d = delegate_.lock()) d->didClickSelectAlbumPhoto(*this);
}

// This clears the manager's delegate, so no further capture callbacks reach this screen.
void THCameraViewController::setNullMode() {
  if (cameraManager_) cameraManager_->setStartMode();
}

/*
 * Builds the crop screen from a zoomable picture view, a window overlay at the same frame and a
 * bottom bar of two buttons, and turns the scroll position into a cut of the full picture.
 * loadView makes the views, and viewWillAppear frames them by windowFrame and hands the picture
 * over. The confirm button runs clipImage, which maps the visible area back to picture points and
 * gives the cut to the delegate. Both buttons reach the controller only through a weak reference,
 * so they never keep it alive.
 */
#include "app/photos/clip/SNSClipViewController.h"

#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"

using platform::Rect;

SNSClipViewController::SNSClipViewController() : platform::ViewController(kNibName) {}

void SNSClipViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(platform::Color::black());
  const Rect b = root->bounds();
  mClipView_ = std::make_shared<LHContentView>(windowFrame());
  root->addSubview(mClipView_);
  clipImgView_ = std::make_shared<platform::ImageView>(windowFrame());
  clipImgView_->setUserInteractionEnabled(false);
  root->addSubview(clipImgView_);
  // The bar of the two controls along the bottom.
  auto bar = std::make_shared<platform::View>(Rect(0, b.size.height - kBottomBarHeight, b.size.width, kBottomBarHeight));
  bar->setBackgroundColor(platform::Color::white(0.1));
  root->addSubview(bar);
  // The controller must be held by a shared_ptr here; the buttons' handlers lock this weak copy
  // and do nothing once the screen is gone.
  std::weak_ptr<SNSClipViewController> weak = std::static_pointer_cast<SNSClipViewController>(sharedController());
  auto makeButton = [&](const char* title, double x, auto action) {
    auto button = std::make_shared<platform::Button>(Rect(x, 9, 80, 40));
    button->setTitle(std::string(title), platform::ControlState::Normal);
    button->setTitleColor(platform::Color::white(1), platform::ControlState::Normal);
    button->addTarget(
        this, [weak, action](const std::shared_ptr<platform::Control>&) {
          if (auto screen = weak.lock()) ((*screen).*action)();
        },
        platform::ControlEvents::TouchUpInside);
    bar->addSubview(button);
    return button;
  };
  cancelButton_ = makeButton("取消", 10, &SNSClipViewController::cancelClipImage);
  confirmButton_ = makeButton("确定", b.size.width - 90, &SNSClipViewController::clipImage);
}

Rect SNSClipViewController::windowFrame() const {
  const double viewHeight = isViewLoaded() ? const_cast<SNSClipViewController*>(this)->view()->frame().size.height
                                           : 0;
  // The height comes from the fixed width and the aspect, and the window is centred in the view
  // above the bar: aspect 0.75 in a 480-point view gives a height of 373.3 at y = (480 - 58 -
  // 373.3) / 2 = 24.3.
  const double height = kWindowWidth / static_cast<double>(widthDivHeightValue_);
  return Rect(kWindowX, (viewHeight - kBottomBarHeight - height) * 0.5, kWindowWidth, height);
}

void SNSClipViewController::viewWillAppear(bool animated) {
  view();
  const Rect window = windowFrame();
  mClipView_->setFrame(window);
  clipImgView_->setFrame(window);
  if (auto overlay = platform::Image::imageNamed(kWindowImage)) {
    clipImgView_->setImage(overlay->stretchableImage(kWindowImageCap, kWindowImageCap));
  }
  mClipView_->showImageView(mShowImage_);
  platform::ViewController::viewWillAppear(animated);
}

void SNSClipViewController::viewDidUnload() {
  mClipView_.reset();
  clipImgView_.reset();
  cancelButton_.reset();
  confirmButton_.reset();
}

void SNSClipViewController::clipImage() {
  if (!mClipView_ || !mClipView_->mShowImageView() || !mClipImage_) return;
  const auto& scroll = *mClipView_->mShowImageView();
  const platform::Size content = scroll.contentSize();
  const platform::Size bounds = scroll.bounds().size;
  const platform::Point offset = scroll.contentOffset();
  if (!(content.width > 0)) return;
  // One ratio, taken from the widths, turns content points into picture points on both axes: an
  // 800-point picture shown 400 wide gives r = 2, so offset (50, 30) and bounds 280 by 210 cut
  // (100, 60, 560, 420).
  const double r = mClipImage_->size().width / content.width;
  auto result = pickedImageWithScale(mClipImage_,
                                     Rect(offset.x * r, offset.y * r, bounds.width * r, bounds.height * r));
  auto delegate = mClipDelegate_.lock();
  // A null cut or a delegate that declines leaves the screen as it is.
  if (result && delegate && delegate->respondsToClipControllerSaveImage()) {
    delegate->clipControllerSaveImage(*this, result);
  }
}

void SNSClipViewController::cancelClipImage() {
  auto delegate = mClipDelegate_.lock();
  if (delegate && delegate->respondsToCancelClipImageInController()) delegate->cancelClipImageInController(*this);
}

std::shared_ptr<platform::Image> SNSClipViewController::pickedImageWithScale(
    const std::shared_ptr<platform::Image>& image, const Rect& rect) {
  if (!image) return nullptr;
  // The canvas is the rounded cut size at scale 1, and the picture is drawn at its own size
  // shifted by the cut's origin: for (100, 60, 560, 420) it lands at (-100, -60) and only the 560
  // by 420 part stays.
  const double w = std::round(rect.size.width), h = std::round(rect.size.height);
  auto context = platform::GraphicsContext::createImageContext(platform::Size{w, h}, false, 1);
  if (!context) return nullptr;
  context->clipToRect(Rect(0, 0, w, h));
  image->drawInRect(*context, Rect(-rect.origin.x, -rect.origin.y, image->size().width, image->size().height));
  return context->takeImage();
}

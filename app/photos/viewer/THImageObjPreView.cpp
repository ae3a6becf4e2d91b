/*
 * Builds one pager page lazily. The constructor makes only a black view with a hidden spinner.
 * initialUI adds a zooming scroll view whose zoom target is baseView_, puts a fresh touch image
 * view in it and starts that view's load. imageViewLoadImageOver then stops the spinner and sizes
 * the image view once per build. unloadPhotos drops only the image view, so a later initialUI
 * reuses the scroll and base views; removeFromSuperview also detaches the scroll delegate and
 * releases both.
 */
#include "app/photos/viewer/THImageObjPreView.h"

#include <cmath>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Screen.h"

THImageObjPreView::THImageObjPreView(const platform::Rect& frame) : platform::View(frame) {
  setBackgroundColor(platform::Color::black());
  loadItor_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::White);
  loadItor_->setCenter(platform::Point{frame.width() / 2, frame.height() / 2});
  loadItor_->setHidden(true);
  addSubview(loadItor_);
}

std::shared_ptr<THImageObjPreView> THImageObjPreView::self() {
  // shared_from_this needs the page to be owned by a shared_ptr, so initialUI must only run on
  // pages created with make_shared.
  return std::static_pointer_cast<THImageObjPreView>(shared_from_this());
}

void THImageObjPreView::initialUI() {
  initialized_ = true;
  // Cleared so that the first picture of this build sizes the image view again.
  isAlreadySetFrameBaseImage_ = false;
  const platform::Rect area(0, 0, frame().width(), frame().height());
  // The scroll and base views are made once and outlive unloadPhotos; only the image view is
  // rebuilt.
  if (!scrollView_) {
    scrollView_ = std::make_shared<platform::ScrollView>(area);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    addSubview(scrollView_);
    baseView_ = std::make_shared<platform::View>(area);
    baseView_->setBackgroundColor(platform::Color::black());
    baseView_->setUserInteractionEnabled(false);
    scrollView_->addSubview(baseView_);
    scrollView_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(self()));
    scrollView_->setMinimumZoomScale(kMinimumZoom);
    scrollView_->setMaximumZoomScale(kMaximumZoom);
  }
  // A rebuild removes the previous image view, so baseView_ holds one image view at a time.
  if (imgView_) imgView_->removeFromSuperview();
  imgView_ = std::make_shared<THGetTouchImageView>(area);
  baseView_->addSubview(imgView_);
  imgView_->setImgInfo(imgInfo_);
  imgView_->setDelegate(self());
  // The scroll view was added after the spinner, so the spinner is brought back on top of it.
  bringSubviewToFront(loadItor_);
  loadItor_->setHidden(false);
  loadItor_->startAnimating();
  // Loading starts last, after the delegate is set, so the load's callback reaches this page.
  imgView_->loadImageData();
}

void THImageObjPreView::unloadPhotos() {
  initialized_ = false;
  if (imgView_) {
    imgView_->removeFromSuperview();
    imgView_.reset();
  }
}

// With a 320x480 screen the area is 320x460. A 1000x500 picture takes full width, giving 320x160;
// a 500x1000 picture takes full height, giving 230x460; a zero or negative size gets the whole
// area.
platform::Size THImageObjPreView::getImageViewSizeBaseImageSize(platform::Size size) {
  const platform::Rect screen = platform::Screen::mainScreen()->bounds();
  const double W = screen.width();
  const double H = screen.height() - 20;
  if (size.width <= 0 || size.height <= 0) return {W, H};
  if (W / H > size.width / size.height) return {size.width * H / size.height, H};
  return {W, size.height * W / size.width};
}

std::shared_ptr<platform::View> THImageObjPreView::viewForZoomingInScrollView(platform::ScrollView&) {
  return baseView_;
}

void THImageObjPreView::imageViewLoadImageOver(THGetTouchImageView& view, bool success, platform::Size size) {
  loadItor_->stopAnimating();
  loadItor_->setHidden(true);
  // A callback from a replaced or unloaded image view still stops the spinner but leaves the
  // current image view alone.
  if (&view != imgView_.get()) return;
  if (std::isnan(size.width) || std::isnan(size.height)) size = frame().size;
  if (success && size.width > 1e-7 && size.height > 1e-7) {
    // Only the first successful load sets the frame, centred: on a 320x460 page a fitted 320x160
    // lands at (0, 150).
    if (!isAlreadySetFrameBaseImage_) {
      isAlreadySetFrameBaseImage_ = true;
      const platform::Size fitted = getImageViewSizeBaseImageSize(size);
      imgView_->setFrame(platform::Rect((frame().width() - fitted.width) / 2, (frame().height() - fitted.height) / 2,
                                        fitted.width, fitted.height));
    }
  } else if (!imgView_->isShowingPicture()) {
    // The fail image appears only when nothing is shown yet, so a failed later load keeps an
    // earlier picture.
    imgView_->setImage(platform::Image::imageNamed(kLoadFailImage));
  }
}

void THImageObjPreView::removeFromSuperview() {
  platform::View::removeFromSuperview();
  unloadPhotos();
  if (scrollView_) scrollView_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>());
  scrollView_.reset();
  baseView_.reset();
}

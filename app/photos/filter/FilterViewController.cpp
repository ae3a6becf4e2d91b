/*
 * A full-screen editor for one picture: the photo in an aspect-fit image view over a gesture area,
 * a toolbar of buttons, and two strips, one of filters and one of frames ("diy"), that slide up
 * above the toolbar. Choosing an item in a strip, a swipe or the first viewDidLoad sets the index
 * of the current tab and calls loadFilterAtIndexWithAnimation, which snapshots the state into a
 * THFilterComposition, renders on a global queue and installs the result on the main queue; one
 * render runs at a time. Rotation only changes the view's transform until confirm, when
 * getRetImage turns the pixels to match and hands them to the delegate. viewDidLoad reads
 * ifHaveDiy_, fromCamera_ and ifShowDeleteBtn_ to pick the buttons and the opening strip.
 */
#include "app/photos/filter/FilterViewController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "analytics/EVR.h"
#include "app/photos/imaging/ImageFilter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"

using platform::Rect;
using platform::Size;

namespace {

// One observer shared by every filter screen, replaced by setEventObserver and told of each event
// after analytics.
platform::Immortal<FilterViewController::EventObserver> filterScreenEventObserver;

Size filterScreenSize() { return platform::Screen::mainScreen()->bounds().size; }

const char* const kFilterTabDiyTouch = "diySelectTouch.png";
const char* const kFilterTabDiyNormal = "diySelectNormal.png";
const char* const kFilterTabFilterTouch = "diyFilterTouch.png";
const char* const kFilterTabFilterNormal = "diyFilterNormal.png";
const char* const kFilterRetakeImage = "filter_button_chongpai.png";

// The picture turned by a quarter (clockwise or not) or a half turn, pixel for pixel.
std::shared_ptr<platform::Image> filterScreenTurned(const platform::Image& image, int quarters, double scale) {
  const int w = image.pixelWidth(), h = image.pixelHeight();
  if (w <= 0 || h <= 0) return nullptr;
  const bool swap = quarters % 2 != 0;
  // Odd quarter counts swap the sides: a 400×300 picture turned a quarter needs a 300×400 canvas.
  const int ow = swap ? h : w, oh = swap ? w : h;
  auto context = platform::GraphicsContext::createBitmap(ow, oh);
  if (!context) return nullptr;
  const auto upright = image.uprightImage();
  const uint8_t* src = upright->pixels().data();
  const int sw = upright->pixelWidth(), sh = upright->pixelHeight();
  // The loop indexes the source by w and h with rows of w*4 bytes, so an upright source of another
  // size is refused.
  if (sw != w || sh != h) return nullptr;
  uint8_t* dst = context->data();
  // Destination rows may be padded, so they step by bytesPerRow rather than ow*4.
  const size_t dstRow = context->bytesPerRow();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x) {
      int dx = x, dy = y;
      switch (quarters) {
        // With w=4, h=3, the source's top-left pixel (0,0) lands at dx=2, dy=0, the top-right of
        // the 3-wide output.
        case 1: dx = h - 1 - y, dy = x; break;          // clockwise
        case 2: dx = w - 1 - x, dy = h - 1 - y; break;  // half turn
        case 3: dx = y, dy = w - 1 - x; break;          // anticlockwise
        default: break;
      }
      std::copy_n(row + static_cast<size_t>(x) * 4, 4, dst + static_cast<size_t>(dy) * dstRow + static_cast<size_t>(dx) * 4);
    }
  }
  auto out = context->takeImage();
  // The pixels are now upright, so the orientation is Up; only the scale is attached.
  return out ? platform::Image::imageWithImage(*out, scale, platform::ImageOrientation::Up) : nullptr;
}

}  // namespace

void FilterViewController::setEventObserver(EventObserver observer) { *filterScreenEventObserver = std::move(observer); }

FilterViewController::FilterViewController() : platform::ViewController(kNibName) {
  // Both lists are read once; either may come back empty, and every use checks for that.
  filterResArray_ = THSelectObj::readList(THSelectObj::kFilterList);
  diyResArray_ = THSelectObj::readList(THSelectObj::kDiyList);
}

std::shared_ptr<FilterViewController> FilterViewController::self() {
  // Callbacks keep weak copies of this pointer, so they do nothing once the screen has gone.
  return std::static_pointer_cast<FilterViewController>(sharedController());
}

void FilterViewController::report(const std::string& event, const platform::Value& props) {
  // A null props gives a plain custom event; anything else is sent as key-value properties.
  if (props.isNull()) {
    EVR::trackCustomEvent(event, platform::Value());
  } else {
    EVR::trackCustomKeyValueEvent(event, props);
  }
  if (*filterScreenEventObserver) (*filterScreenEventObserver)(event, props);
}

std::shared_ptr<platform::Button> FilterViewController::makeButton(const Rect& frame, const std::string& title,
                                                                   std::function<void(FilterViewController&)> action) {
  auto b = std::make_shared<platform::Button>(frame);
  // Buttons made with an empty title keep no text and get their looks from images set later.
  if (!title.empty()) {
    b->setTitle(title, platform::ControlState::Normal);
    b->setTitleColor(platform::Color::white(1), platform::ControlState::Normal);
    b->titleLabel()->setFont(platform::Font::systemFont(14));
  }
  std::weak_ptr<FilterViewController> weak = self();
  b->addTarget(
      this, [weak, action](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) action(*screen);
      },
      platform::ControlEvents::TouchUpInside);
  return b;
}

void FilterViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  const Size screen = filterScreenSize();
  const double W = screen.width, H = screen.height;
  root->setFrame(Rect(0, 0, W, H));
  root->setBackgroundColor(platform::Color::black());

  // The gesture area and picture fill the screen above the toolbar; swipes and taps are caught on
  // this view.
  gestureView_ = std::make_shared<platform::View>(Rect(0, 0, W, H - kToolbarHeight));
  gestureView_->setBackgroundColor(platform::Color::black());
  root->addSubview(gestureView_);
  imageView_ = std::make_shared<platform::ImageView>(Rect(0, 0, W, H - kToolbarHeight));
  imageView_->setContentMode(platform::ViewContentMode::ScaleAspectFit);
  // The image view lets touches through to the gesture view under it.
  imageView_->setUserInteractionEnabled(false);
  gestureView_->addSubview(imageView_);

  toolbar_ = std::make_shared<platform::View>(Rect(0, H - kToolbarHeight, W, kToolbarHeight));
  toolbar_->setBackgroundColor(platform::Color::rgba(0.08, 0.08, 0.08, 1));
  toolbarBG_ = std::make_shared<platform::ImageView>(Rect(0, 0, W, kToolbarHeight));
  toolbar_->addSubview(toolbarBG_);
  root->addSubview(toolbar_);

  const auto cancel = [](FilterViewController& s) { s.cancelButtonPressed(); };
  const auto confirm = [](FilterViewController& s) { s.confirmButtonPressed(); };
  // Both cancel/confirm pairs share frames; viewDidLoad hides one pair depending on ifHaveDiy_.
  cancelBtn_ = makeButton(Rect(4, 10, 56, 33), "取消", cancel);
  okBtn_ = makeButton(Rect(W - 60, 10, 56, 33), "确定", confirm);
  filterCancelBtn_ = makeButton(Rect(4, 10, 56, 33), "取消", cancel);
  filterOkBtn_ = makeButton(Rect(W - 60, 10, 56, 33), "确定", confirm);
  rotateBtn_ = makeButton(Rect(W / 2 - 28, 10, 56, 33), "旋转", [](FilterViewController& s) { s.rotateImageView(); });
  deleteBtn_ = makeButton(Rect(64, 10, 56, 33), "删除", [](FilterViewController& s) { s.deleteImage(); });
  undoBtn_ = makeButton(Rect(W - 120, 10, 56, 33), "撤销", [](FilterViewController& s) { s.unDoEidt(); });
  // Stays disabled until addNewEditStateWithImage records a second edit state.
  undoBtn_->setHidden(true);
  undoBtn_->setEnabled(false);
  showFilterBtn_ = makeButton(Rect(W / 2 - 60, 6, 56, 41), "滤镜", [](FilterViewController& s) {
    s.showOrHideFilter(s.showFilterBtn_);
  });
  showDiyBtn_ = makeButton(Rect(W / 2 + 4, 6, 56, 41), "相框", [](FilterViewController& s) {
    s.showOrHideFilter(s.showDiyBtn_);
  });
  for (const auto& b : {cancelBtn_, okBtn_, filterCancelBtn_, filterOkBtn_, rotateBtn_, deleteBtn_, undoBtn_,
                        showFilterBtn_, showDiyBtn_}) {
    toolbar_->addSubview(b);
  }
  // The arrow above the strip that shows and hides it: it moves down onto the tool bar's edge when
  // the strip goes.
  const double arrowBottom = H - kToolbarHeight - THResourceSelectView::kHeight - (kFilterBtnMove - THResourceSelectView::kHeight);
  filterBtn_ = makeButton(Rect(W - 40, arrowBottom - 28, 32, 28), "▼", [](FilterViewController& s) {
    s.showOrHideFilter(s.filterBtn_);
  });
  filterBtn_->setBackgroundColor(platform::Color::rgba(0, 0, 0, 0.5));
  root->addSubview(filterBtn_);

  // Centred in the picture area above the toolbar.
  indicator_ = std::make_shared<platform::ActivityIndicatorView>(Rect(W / 2 - 18, (H - kToolbarHeight) / 2 - 18, 36, 36));
  indicator_->setHidesWhenStopped(true);
  root->addSubview(indicator_);
}

void FilterViewController::viewDidLoad() {
  deleteBtn_->setHidden(!ifShowDeleteBtn_);
  for (const auto& b : {showDiyBtn_, showFilterBtn_, filterOkBtn_, filterCancelBtn_}) b->setHidden(!ifHaveDiy_);
  // Frame mode shows the tab buttons and the second cancel/confirm pair; otherwise the rotate
  // button, the arrow and the first pair show.
  for (const auto& b : {rotateBtn_, filterBtn_, cancelBtn_, okBtn_}) b->setHidden(ifHaveDiy_);
  const Size screen = filterScreenSize();
  // Screens taller than kSmallScreenLimit never show the arrow.
  if (screen.height > kSmallScreenLimit) filterBtn_->setHidden(true);

  imageView_->setImage(image_);
  photos::ImageFilterManager::instance().switchFilter(0);

  std::shared_ptr<THResourceSelectView> strip;
  if (ifHaveDiy_) {
    diySelectView_ = loadSelectViewWithSelectType(kTabDiy);
    strip = diySelectView_;
    selectType_ = kTabDiy;
    showDiyBtn_->setImage(platform::Image::imageNamed(kFilterTabDiyTouch), platform::ControlState::Normal);
    showFilterBtn_->setImage(platform::Image::imageNamed(kFilterTabFilterNormal), platform::ControlState::Normal);
  } else {
    filterSelectView_ = loadSelectViewWithSelectType(kTabFilters);
    strip = filterSelectView_;
    selectType_ = kTabFilters;
    showDiyBtn_->setImage(platform::Image::imageNamed(kFilterTabDiyNormal), platform::ControlState::Normal);
    showFilterBtn_->setImage(platform::Image::imageNamed(kFilterTabFilterTouch), platform::ControlState::Normal);
  }
  // The opening strip sits flush on the toolbar; strips made later start below the screen.
  Rect f = strip->frame();
  f.origin.y = screen.height - kToolbarHeight - f.size.height;
  strip->setFrame(f);

  std::weak_ptr<FilterViewController> weak = self();
  // One recognizer per direction, each passing its own direction to swipeGesture.
  for (uint32_t direction : {platform::SwipeDirection::Left, platform::SwipeDirection::Right}) {
    auto swipe = std::make_shared<platform::SwipeGestureRecognizer>();
    swipe->setDirection(direction);
    swipe->addTarget(this, [weak, direction](platform::GestureRecognizer&) {
      if (auto s = weak.lock()) s->swipeGesture(direction);
    });
    gestureView_->addGestureRecognizer(swipe);
  }
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  tap->addTarget(this, [weak](platform::GestureRecognizer&) {
    if (auto s = weak.lock()) s->tapGesture();
  });
  gestureView_->addGestureRecognizer(tap);

  if (fromCamera_) cancelBtn_->setImage(platform::Image::imageNamed(kFilterRetakeImage), platform::ControlState::Normal);
  if (fromCamera_ || ifHaveDiy_) firstIn_ = false;
  // selectItemWithIndex renders even for the current index while inIntialState_ is set, so this
  // draws the first picture.
  selectItemWithIndex(ifHaveDiy_ ? diySelectIndex_ : filterSelectIndex_);
}

void FilterViewController::viewWillAppear(bool animated) {
  auto app = platform::Application::sharedApplication();
  if (app) app->setStatusBarHidden(true, false);
  const Rect area = gestureView_->frame();
  if (auto shown = imageView_->image()) {
    // Aspect fit: 3000×2000 in a 375×600 area gives ratio max(8, 3.33) = 8, so 375×250.
    const Size fitted = putRectoAnother(shown->size(), area.size);
    // The identity transform drops any unconfirmed rotation before the frame is set.
    imageView_->setTransform(platform::AffineTransform::identity());
    imageView_->setFrame(Rect(0, 0, fitted.width, fitted.height));
  }
  imageView_->setCenter(platform::Point{area.size.width / 2, area.size.height / 2});
  platform::ViewController::viewWillAppear(animated);
}

void FilterViewController::viewWillDisappear(bool animated) {
  auto app = platform::Application::sharedApplication();
  if (app) app->setStatusBarHidden(false, false);
  platform::ViewController::viewWillDisappear(animated);
}

void FilterViewController::viewDidUnload() {
  // finishRendering checks imageView_, so a render finishing after this does not touch the dropped
  // views.
  imageView_.reset();
  indicator_.reset();
  toolbar_.reset();
  gestureView_.reset();
  cancelBtn_.reset(), okBtn_.reset(), filterCancelBtn_.reset(), filterOkBtn_.reset(), filterBtn_.reset();
  showFilterBtn_.reset(), showDiyBtn_.reset(), deleteBtn_.reset(), undoBtn_.reset(), rotateBtn_.reset();
  toolbarBG_.reset();
  filterSelectView_.reset();
  diySelectView_.reset();
}

std::shared_ptr<THResourceSelectView> FilterViewController::loadSelectViewWithSelectType(int32_t type) {
  const Size screen = filterScreenSize();
  auto strip = THResourceSelectView::loadStrip(screen.width);
  const auto& list = type == kTabDiy ? diyResArray_ : filterResArray_;
  if (list && !list->empty()) {
    auto& filters = photos::ImageFilterManager::instance();
    // Filter thumbnails pair list item i with filter i of the shared manager; frame thumbnails
    // come from each item's own image name.
    for (size_t i = 0; i < list->size(); ++i) {
      const auto& item = (*list)[i];
      if (type == kTabDiy) {
        if (item->imageName()) item->setThumbImage(platform::Image::imageNamed(*item->imageName()));
      } else if (auto filter = filters.getFilter(static_cast<int>(i))) {
        item->setThumbImage(filter->getExampleImage());
      }
    }
    strip->setObjsArray(*list);
    strip->createViews();
  }
  strip->setDelegate(std::weak_ptr<THSlectViewDelegate>(self()));
  Rect f = strip->frame();
  // New strips are parked at the screen's bottom edge, out of sight, until showOrHideUI moves
  // them.
  f.origin.y = screen.height;
  strip->setFrame(f);
  view()->addSubview(strip);
  return strip;
}

std::shared_ptr<THResourceSelectView> FilterViewController::activeStrip() const {
  return selectType_ == kTabDiy ? diySelectView_ : filterSelectView_;
}

const std::optional<std::vector<std::shared_ptr<THSelectObj>>>& FilterViewController::activeList() const {
  return selectType_ == kTabDiy ? diyResArray_ : filterResArray_;
}

int32_t FilterViewController::getItemIndex() const { return selectType_ == kTabDiy ? diySelectIndex_ : filterSelectIndex_; }

// Each tab keeps its own index; the strip of the current tab is highlighted to match.
void FilterViewController::setItemIndex(int32_t index) {
  if (selectType_ == kTabDiy) {
    diySelectIndex_ = index;
  } else {
    filterSelectIndex_ = index;
  }
  if (auto strip = activeStrip()) strip->selectItemWithIndex(index);
}

void FilterViewController::selectItemWithIndex(int32_t index) {
  const int32_t current = getItemIndex();
  // Re-picking the shown item does nothing, except for the first render.
  if (index == current && !inIntialState_) return;
  setItemIndex(index);
  // A lower index counts as going back; loadFilterAtIndexWithAnimation ignores the direction.
  loadFilterAtIndexWithAnimation(index < current ? kDirectionBack : kDirectionForward);
  inIntialState_ = false;
}

void FilterViewController::selectViewDidSelectIndex(THResourceSelectView&, int32_t index) {
  // Negative indices are ignored; only frame switches are reported.
  if (index < 0) return;
  if (selectType_ == kTabDiy) report("diy.switch", platform::Value(platform::Value::Dictionary{{platform::Value("inCamera"), platform::Value("1")}}));
  selectItemWithIndex(index);
}

void FilterViewController::swipeGesture(uint32_t direction) {
  const auto& list = activeList();
  const int32_t n = list ? static_cast<int32_t>(list->size()) : 0;
  const int32_t a = getItemIndex();
  int32_t next = 0;
  int32_t way = kDirectionForward;
  if (direction == platform::SwipeDirection::Right) {
    // Wraps around: with 5 items, a right swipe from 0 goes to 4 and a left swipe from 4 goes to
    // 0; a negative index starts at 0.
    next = a < 0 ? 0 : (a == 0 ? n - 1 : a - 1);
    way = kDirectionBack;
  } else if (direction == platform::SwipeDirection::Left) {
    next = (a < 0 || a >= n - 1) ? 0 : a + 1;
  } else {
    return;
  }
  setItemIndex(next);
  loadFilterAtIndexWithAnimation(way);
}

THFilterComposition FilterViewController::currentComposition() const {
  // The snapshot is copied into the worker's closure, so the render reads no controller state off
  // the main thread.
  THFilterComposition c;
  c.image = image_;
  c.filterIndex = filterSelectIndex_;
  c.diyIndex = diySelectIndex_;
  c.ifHaveDiy = ifHaveDiy_;
  auto shown = imageView_ ? imageView_->image() : nullptr;
  // Falls back to the photo's size, then to zero, which makes the render give nothing.
  c.shownSize = shown ? shown->size() : (image_ ? image_->size() : Size{0, 0});
  c.screenScale = platform::Screen::mainScreen()->scale();
  c.diyItems = diyResArray_;
  c.bounded = boundedPhoto_;
  return c;
}

void FilterViewController::loadFilterAtIndexWithAnimation(int32_t direction) {
  (void)direction;  // the way of the change has no visible effect
  // While a render runs, any number of requests collapse into one follow-up, which snapshots the
  // indices current when it starts.
  if (applyingFilter_) {
    renderPending_ = true;
    return;
  }
  applyingFilter_ = true;
  renderPending_ = false;
  ++renderCount_;
  // Touches stay off until finishRendering, so no swipe or button acts on a half-finished render.
  toolbar_->setUserInteractionEnabled(false);
  gestureView_->setUserInteractionEnabled(false);
  indicator_->startAnimating();
  const THFilterComposition composition = currentComposition();
  const platform::MonoTime started = platform::Clock::now();
  std::weak_ptr<FilterViewController> weak = self();
  platform::DispatchQueue::global()->async([weak, composition, started] {
    auto result = addDiyAndFilterResourceToOriginImage(composition);
    platform::DispatchQueue::main()->async([weak, result, started] {
      // The indicator stays at least half a second; the main thread waits on its clock, not
      // the worker.
      const double elapsed = platform::toSeconds(platform::Clock::now() - started);
      // Marks that a result is ready but not yet installed.
      if (auto s = weak.lock()) s->resultWaiting_ = true;
      auto install = [weak, result] {
        if (auto s = weak.lock()) s->finishRendering(result);
      };
      // With a 0.2-second render and a minimum of kMinRenderSeconds, the install waits
      // kMinRenderSeconds - 0.2 seconds.
      if (elapsed < kMinRenderSeconds) {
        platform::DispatchQueue::main()->afterSeconds(kMinRenderSeconds - elapsed, install);
      } else {
        install();
      }
    });
  });
}

void FilterViewController::finishRendering(const std::shared_ptr<platform::Image>& result) {
  resultWaiting_ = false;
  if (!imageView_) return;
  // The image is replaced, not the transform, so a pending rotation stays on the new picture.
  imageView_->setImage(result);
  toolbar_->setUserInteractionEnabled(true);
  gestureView_->setUserInteractionEnabled(true);
  indicator_->stopAnimating();
  applyingFilter_ = false;
  // The queued request renders now with the latest indices.
  if (renderPending_) {
    renderPending_ = false;
    loadFilterAtIndexWithAnimation(kDirectionForward);
  }
}

std::shared_ptr<platform::Image> FilterViewController::addDiyAndFilterResourceToOriginImage(const THFilterComposition& c) {
  const double s = c.screenScale;
  // Frame mode draws on a fixed kDiyWidth×kDiyHeight canvas times the screen scale; plain
  // filtering uses the shown size.
  const Size canvas = c.ifHaveDiy ? Size{kDiyWidth * s, kDiyHeight * s} : c.shownSize;
  std::shared_ptr<THSelectObj> frame;
  if (c.ifHaveDiy) {
    const size_t count = c.diyItems ? c.diyItems->size() : 0;
    // The unsigned cast turns a negative index into a huge one, so it fails the bound check too.
    if (static_cast<uint32_t>(c.diyIndex) >= count) return nullptr;
    frame = (*c.diyItems)[static_cast<size_t>(c.diyIndex)];
  }
  // Rounded to whole pixels: 187.5 points at scale 2 gives 375.
  const int W = static_cast<int>(std::lround(canvas.width)), H = static_cast<int>(std::lround(canvas.height));
  if (W <= 0 || H <= 0) return nullptr;
  // Scale 1, so one unit is one pixel and the band sizes below are multiplied by s by hand.
  auto context = platform::GraphicsContext::createImageContext(Size{double(W), double(H)}, false, 1);
  if (!context) return nullptr;
  context->setInterpolationQuality(platform::InterpolationQuality::High);
  if (c.image) {
    if (const auto filter = photos::ImageFilterManager::instance().getFilter(c.filterIndex)) {
      // The original is the photo itself at every size, so a photo confirmed untouched is kept as
      // it is. The other filters refuse a photo larger than they take: they filter it reduced to
      // their bound (once for the screen), and their picture is drawn at the canvas's size anyway.
      const auto source = filter->returnsItsInput() ? c.image
                          : c.bounded               ? c.bounded->within(c.image)
                                                    : photos::FilterSettings::withinBound(c.image);
      // The filtered photo is stretched over the whole canvas, whatever its aspect.
      if (auto filtered = filter->createImage(source)) filtered->drawInRect(*context, Rect(0, 0, W, H));
    }
  }
  if (frame) {
    context->setFillColor(frame->bandColor());
    // Side and top bands are kSideBand*s wide and the bottom band kBottomBand*s, all in the
    // frame's band colour, drawn over the photo.
    context->fillRect(Rect(0, 0, kSideBand * s, H));
    context->fillRect(Rect(W - kSideBand * s, 0, kSideBand * s, H));
    context->fillRect(Rect(0, 0, W, kSideBand * s));
    context->fillRect(Rect(0, H - kBottomBand * s, W, kBottomBand * s));
    if (frame->topImage()) {
      if (auto top = platform::Image::imageNamed(*frame->topImage())) {
        // The top image is drawn at its pixel size from the top-left corner; the bottom one sits
        // on the bottom edge.
        top->drawInRect(*context, Rect(0, 0, top->pixelWidth(), top->pixelHeight()));
      }
    }
    if (frame->bottomImage()) {
      if (auto bottom = platform::Image::imageNamed(*frame->bottomImage())) {
        bottom->drawInRect(*context, Rect(0, H - bottom->pixelHeight(), bottom->pixelWidth(), bottom->pixelHeight()));
      }
    }
  }
  return context->takeImage();
}

bool FilterViewController::isSelectViewShow(const std::shared_ptr<THResourceSelectView>& strip) const {
  // A hidden strip sits with its top at the view's height, so anything more than 1 point higher
  // counts as showing.
  return strip && strip->frame().origin.y < const_cast<FilterViewController*>(this)->view()->frame().size.height - 1;
}

void FilterViewController::showOrHideFilter(const std::shared_ptr<platform::Button>& sender) {
  // Each tab button makes its tab current, builds its strip on first use, and toggles that strip
  // while hiding the other.
  if (sender == showFilterBtn_) {
    report("diy.filter");
    selectType_ = kTabFilters;
    if (!filterSelectView_) filterSelectView_ = loadSelectViewWithSelectType(kTabFilters);
    filterSelectView_->selectItemWithIndex(filterSelectIndex_);
    const bool show = !isSelectViewShow(filterSelectView_);
    showOrHideUI(false, show, show);
  } else if (sender == showDiyBtn_) {
    report("diy.framebtn");
    selectType_ = kTabDiy;
    if (!diySelectView_) diySelectView_ = loadSelectViewWithSelectType(kTabDiy);
    diySelectView_->selectItemWithIndex(diySelectIndex_);
    const bool show = !isSelectViewShow(diySelectView_);
    showOrHideUI(show, false, show);
  } else if (sender == filterBtn_) {
    // The arrow shows the frame strip and shows the filter strip only when it was parked at the
    // bottom.
    const bool atBottom =
        filterSelectView_ && std::abs(filterSelectView_->frame().origin.y - view()->frame().size.height) < 0.001;
    showOrHideUI(true, atBottom, atBottom);
  }
}

void FilterViewController::showOrHideUI(bool showDiySelectView, bool showFilterSelectView, bool showFilterBtn) {
  view()->bringSubviewToFront(toolbar_);
  showFilterBtn_->setImage(platform::Image::imageNamed(showFilterSelectView ? kFilterTabFilterTouch : kFilterTabFilterNormal),
                           platform::ControlState::Normal);
  showDiyBtn_->setImage(platform::Image::imageNamed(showDiySelectView ? kFilterTabDiyTouch : kFilterTabDiyNormal),
                        platform::ControlState::Normal);
  // These buttons stay off until the slide ends, so a second tap cannot start a slide over a
  // running one.
  for (const auto& b : {filterBtn_, showDiyBtn_, showFilterBtn_}) b->setUserInteractionEnabled(false);
  const double H = view()->frame().size.height;
  std::weak_ptr<FilterViewController> weak = self();
  platform::View::animateWithDuration(
      kStripSeconds,
      [this, showDiySelectView, showFilterSelectView, showFilterBtn, H] {
        Rect b = filterBtn_->frame();
        // The arrow moves up by kFilterBtnMove when showFilterBtn is true and down otherwise.
        b.origin.y += showFilterBtn ? -kFilterBtnMove : kFilterBtnMove;
        filterBtn_->setFrame(b);
        auto place = [H](const std::shared_ptr<THResourceSelectView>& strip, bool show) {
          if (!strip) return;
          Rect f = strip->frame();
          f.origin.x = 0;
          f.origin.y = show ? H - kToolbarHeight - f.size.height : H;
          strip->setFrame(f);
        };
        place(diySelectView_, showDiySelectView);
        place(filterSelectView_, showFilterSelectView);
      },
      [weak](bool) {
        auto s = weak.lock();
        if (!s || !s->filterBtn_) return;
        // Each slide turns the arrow half a turn, so it points the other way.
        s->filterBtn_->setTransform(s->filterBtn_->transform().rotated(std::numbers::pi));
        for (const auto& b : {s->filterBtn_, s->showDiyBtn_, s->showFilterBtn_}) b->setUserInteractionEnabled(true);
      });
}

void FilterViewController::tapGesture() {
  // Only screens shorter than kSmallScreenLimit hide the strips on a tap.
  if (filterScreenSize().height >= kSmallScreenLimit) return;
  const double H = view()->frame().size.height;
  auto showing = [H](const std::shared_ptr<THResourceSelectView>& strip) {
    const double y = strip ? strip->frame().origin.y : 0;
    return std::abs(y - H) > 1;
  };
  if (showing(filterSelectView_) || (ifHaveDiy_ && showing(diySelectView_))) showOrHideUI(false, false, false);
}

platform::Size FilterViewController::putRectoAnother(Size in, Size out) {
  if (in.width <= 0 || in.height <= 0 || out.width <= 0 || out.height <= 0) return Size{0, 0};
  // Dividing both sides by the larger ratio fits in inside out with its aspect kept; non-positive
  // sizes give 0×0.
  const double ratio = std::max(in.width / out.width, in.height / out.height);
  return Size{in.width / ratio, in.height / ratio};
}

double FilterViewController::getToScaleValue() const {
  auto shown = imageView_->image();
  if (!shown) return 1;
  const Size size = shown->size();
  const auto t = imageView_->transform();
  const Size area = gestureView_->bounds().size;
  // A near-zero b means the view is upright or half turned, so the next turn makes it sideways. A
  // 400×300 picture in a 300×500 area shows 300×225; turned it must show 300×400, so the factor is
  // 300/225 ≈ 1.33.
  if (std::abs(t.b) < 0.001) {
    const Size fitted = putRectoAnother(Size{size.height, size.width}, area);
    const double h = imageView_->bounds().size.height;
    return h > 0 ? fitted.width / h : 1;
  }
  const Size fitted = putRectoAnother(size, area);
  const double w = imageView_->frame().size.width;
  return w > 0 ? fitted.height / w : 1;
}

void FilterViewController::rotateImageView() {
  const double factor = getToScaleValue();
  // The turn and scale are added to the current transform; the picture's pixels change only on
  // confirm.
  const auto target = imageView_->transform().rotated(std::numbers::pi / 2).scaled(factor, factor);
  platform::View::animateWithDuration(kTurnSeconds, 0, platform::ViewAnimationOptions::CurveLinear,
                                      [this, target] { imageView_->setTransform(target); }, nullptr);
}

std::shared_ptr<platform::Image> FilterViewController::getRotateImage(const std::shared_ptr<platform::Image>& image,
                                                                      const platform::AffineTransform& t) {
  if (!image) return nullptr;
  // Reads the transform: b≈0 with a>0 keeps the picture, b≈0 with a<0 is a half turn, and b>0 or
  // b<0 is a quarter one way or the other.
  if (std::abs(t.b) < 0.001) {
    if (t.a > 0) return image;
    return filterScreenTurned(*image, 2, 1);
  }
  return filterScreenTurned(*image, t.b > 0 ? 1 : 3, platform::Screen::mainScreen()->scale());
}

std::shared_ptr<platform::Image> FilterViewController::getRetImage() const {
  return getRotateImage(imageView_->image(), imageView_->transform());
}

void FilterViewController::confirmButtonPressed() {
  if (isInCreateMode_ && selectType_ == kTabDiy) {
    report("diy.send", platform::Value(platform::Value::Dictionary{{platform::Value("frame"), platform::Value(std::to_string(diySelectIndex_))}}));
  }
  auto result = getRetImage();
  // The album copy is made only in create mode, on the frame tab or from the camera, and only when
  // there is a result.
  if (isInCreateMode_ && (selectType_ == kTabDiy || fromCamera_) && result) {
    platform::PhotoLibrary::saveImageToAlbum(*result, kAlbumName, nullptr);
  }
  // Holds the screen alive while the delegate may pop or release it.
  auto keep = self();
  auto d = mFilterDelegate_.lock();
  if (d && d->respondsToSaveEditFilter()) d->saveEditFilter(*this, result);
}

void FilterViewController::cancelButtonPressed() {
  if (isInCreateMode_) report("diy.cancel", platform::Value(platform::Value::Dictionary{{platform::Value("hard"), platform::Value("1")}}));
  auto nav = navigationController();
  if (!nav) return;
  if (ifShowDeleteBtn_) {
    // With the delete button shown only this screen is popped; otherwise the stack goes back to
    // its root.
    nav->popViewControllerAnimated(true);
  } else {
    nav->popToRootViewControllerAnimated(true);
  }
}

void FilterViewController::deleteImage() {
  auto keep = self();
  auto d = mFilterDelegate_.lock();
  if (d && d->respondsToDeleteImageEditFilter()) d->deleteImageEditFilter(*this);
}

void FilterViewController::initailEditState() {
  // The first state needs both a cache path and a photo; addNewEditStateWithImage does nothing
  // until it exists.
  if (!imgLocalUrl_ || !image_) return;
  if (auto jpeg = image_->jpegData(1.0)) SLResourceManager::sharedManager()->cacheData(*jpeg, *imgLocalUrl_);
  auto state = std::make_shared<THDiyEditState>();
  state->setCachePath(*imgLocalUrl_);
  editStatesArray_.push_back(state);
}

void FilterViewController::addNewEditStateWithImage(const std::shared_ptr<platform::Image>& image) {
  if (editStatesArray_.empty() || !imgLocalUrl_ || !image) return;
  undoBtn_->setEnabled(true);
  if (auto jpeg = image->jpegData(1.0)) SLResourceManager::sharedManager()->cacheData(*jpeg, *imgLocalUrl_);
  auto state = std::make_shared<THDiyEditState>();
  state->setCachePath(*imgLocalUrl_);
  const auto& last = editStatesArray_.back();
  // The current tab's index comes from the screen and the other is carried over from the last
  // state.
  state->setDiyIndex(selectType_ == kTabDiy ? diySelectIndex_ : last->diyIndex());
  state->setFilterIndex(selectType_ == kTabDiy ? last->filterIndex() : filterSelectIndex_);
  editStatesArray_.push_back(state);
}

void FilterViewController::unDoEidt() {
  // The first state is never undone; the undo button goes off when only it is left.
  if (editStatesArray_.size() < 2) return;
  editStatesArray_.pop_back();
  if (editStatesArray_.size() == 1) undoBtn_->setEnabled(false);
  auto resource = SLResourceManager::sharedManager()->resourceWithUrl(editStatesArray_.back()->cachePath());
  // When the cache has no data or it does not decode, the shown picture stays.
  if (resource && !resource->data.empty()) {
    if (auto image = platform::Image::imageWithData(resource->data)) imageView_->setImage(image);
  }
}

/*
 * Builds the plug-in panel, which has five fixed buttons with captions laid out four to a row, and
 * a quick-reply overlay that is created here but not shown. The overlay holds a paged scroll view
 * with one button per status number, eight buttons to each 320-point page. Callers must use
 * create() rather than the bare constructor, because wire() needs the panel to be owned by a
 * shared pointer before it can connect each button's tap to a handler through a weak reference.
 * Every handler ends in send(), which gives a plug-in URI to the delegate if the delegate still
 * exists. The quick-reply button instead opens the overlay, and tapping a status button sends the
 * prefix plus that button's number and closes the overlay.
 */
#include "app/chat/plugins/THInputPluginsView.h"

#include <cmath>

#include "app/chat/plugins/THQuickReplyConfigs.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"

namespace {

std::shared_ptr<platform::Button> inputPluginsButton(const platform::Rect& frame, const std::string& image,
                                                     const std::string& title) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setImage(platform::Image::imageNamed(image), platform::ControlState::Normal);
  button->setTitle(title, platform::ControlState::Normal);
  button->setTitleColor(platform::Color::white(0.35), platform::ControlState::Normal);
  return button;
}

}  // namespace

THInputPluginsView::THInputPluginsView() : platform::View(platform::Rect(0, 0, kWidth, kHeight)) {
  using platform::Rect;
  setBackgroundColor(platform::Color::hex(0xf4f1f2));
  const struct {
    std::shared_ptr<platform::Button>* slot;
    const char* image;
    const char* title;
  } plugins[] = {
      {&photoBtn, "plugin_album.png", "相册"},    {&cameraBtn, "plugin_camera.png", "拍照"},
      {&diyBtn, "plugin_diy.png", "DIY"},         {&talkToUBtn, "plugin_quickreply.png", "状态"},
      {&pokerBtn, "plugin_poker.png", "想你"},
  };
  // Button i goes in column i % 4, in steps of 77.5 points from x = 15, and in row i / 4, in steps
  // of 95 points from y = 15. So the fifth button (i = 4) starts the second row at (15, 110) and
  // gets tag 934.
  for (size_t i = 0; i < std::size(plugins); ++i) {
    const double x = 15 + static_cast<double>(i % 4) * 77.5, y = 15 + static_cast<double>(i / 4) * 95;
    *plugins[i].slot = inputPluginsButton(Rect(x, y, 60, 60), plugins[i].image, plugins[i].title);
    (*plugins[i].slot)->setTag(kTagFirstPlugin + static_cast<int64_t>(i));
    addSubview(*plugins[i].slot);
    // The caption starts 62 points below the button's top and is 10 points wider than the 60-point
    // button, shifted 5 points left so it stays centred.
    auto label = std::make_shared<platform::Label>(Rect(x - 5, y + 62, 70, 18));
    label->setText(std::string(plugins[i].title));
    label->setFont(platform::Font::systemFont(12));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setTextColor(platform::Color::white(0.35));
    label->setBackgroundColor(platform::Color::clear());
    addSubview(label);
  }

  // The overlay covers the whole panel but is only added as a subview by handleTalkToUBtnTapped.
  quickReplyView = std::make_shared<platform::View>(bounds());
  quickReplyView->setBackgroundColor(platform::Color::hex(0xf4f1f2));
  quickReplyScrollView = std::make_shared<platform::ScrollView>(Rect(0, 30, kWidth, 100));
  quickReplyScrollView->setPagingEnabled(true);
  quickReplyView->addSubview(quickReplyScrollView);
  for (size_t n = 0; n < kStatusCount; ++n) {
    // Status n sits on page n / 8 in slot n % 8. For example, status 9 lands at x = 320 + 40 =
    // 360.
    const double x = static_cast<double>(n / 8) * kWidth + static_cast<double>(n % 8) * 40;
    const std::string number = std::to_string(n);
    auto button = std::make_shared<platform::Button>(Rect(x, 0, 40, 100));
    auto image = THQuickReplyConfigs::imageNameWithQuickReplyIdentifier(number);
    // The new scale is the picture's scale times its width divided by 34. For example, a 68-point
    // picture at scale 2 is given scale 4.
    if (auto picture = image ? platform::Image::imageNamed(*image) : nullptr) {
      // Shown 34 points wide.
      button->setImage(platform::Image::imageWithImage(*picture, picture->scale() * picture->size().width / 34,
                                                       picture->imageOrientation()),
                       platform::ControlState::Normal);
    }
    button->setTag(kTagFirstStatus + static_cast<int64_t>(n));
    // A button's index in statusButtons is its status number, and handleQuickMessageBtnTapped
    // recovers the number by searching this array.
    statusButtons[n] = button;
    quickReplyScrollView->addSubview(button);
  }
  quickReplyScrollViewPageCtrl = std::make_shared<platform::PageControl>(Rect(0, 150, kWidth, 20));
  quickReplyView->addSubview(quickReplyScrollViewPageCtrl);
}

// wire() runs only after make_shared, so that weak_from_this has an owner to refer to.
std::shared_ptr<THInputPluginsView> THInputPluginsView::create() {
  auto view = std::make_shared<THInputPluginsView>();
  view->wire();
  return view;
}

void THInputPluginsView::wire() {
  // The handlers hold only this weak reference, so the buttons do not keep the panel alive, and a
  // tap that arrives after the panel is gone does nothing.
  std::weak_ptr<THInputPluginsView> weak = std::dynamic_pointer_cast<THInputPluginsView>(weak_from_this().lock());
  auto on = [this, weak](const std::shared_ptr<platform::Button>& button, void (THInputPluginsView::*action)()) {
    button->addTarget(
        this,
        [weak, action](const std::shared_ptr<platform::Control>&) {
          if (auto self = weak.lock()) ((*self).*action)();
        },
        platform::ControlEvents::TouchUpInside);
  };
  on(photoBtn, &THInputPluginsView::handlePhotoBtnTapped);
  on(cameraBtn, &THInputPluginsView::handleCameraBtnTapped);
  on(diyBtn, &THInputPluginsView::handleDiyBtnTapped);
  on(talkToUBtn, &THInputPluginsView::handleTalkToUBtnTapped);
  on(pokerBtn, &THInputPluginsView::handlePokerBtnTapped);
  // All status buttons share one handler, which works out the number from the sender.
  for (const auto& button : statusButtons) {
    button->addTarget(
        this,
        [weak](const std::shared_ptr<platform::Control>& sender) {
          if (auto self = weak.lock()) self->handleQuickMessageBtnTapped(sender);
        },
        platform::ControlEvents::TouchUpInside);
  }
  // The panel itself becomes the overlay scroll view's delegate, so page changes reach
  // scrollViewDidEndDecelerating.
  std::shared_ptr<platform::ScrollViewDelegate> pages = weak.lock();
  quickReplyScrollView->setDelegate(pages);
}

void THInputPluginsView::send(const std::string& uri) {
  // Nothing is sent once the delegate has been released.
  if (auto target = delegate.lock()) target->inputPluginsViewDidSelectedWithPluginURI(*this, uri);
}

void THInputPluginsView::handlePhotoBtnTapped() { send(kAlbumURI); }
void THInputPluginsView::handleCameraBtnTapped() { send(kCameraURI); }
void THInputPluginsView::handleDiyBtnTapped() { send(kDiyURI); }
void THInputPluginsView::handlePokerBtnTapped() { send(kPokerURI); }

void THInputPluginsView::handleTalkToUBtnTapped() {
  // The content is two pages wide (640 = 2 × kWidth), enough for the 16 buttons. Each opening
  // shows the page control at the first page.
  quickReplyScrollView->setContentSize(platform::Size{640, 100});
  addSubview(quickReplyView);
  quickReplyScrollViewPageCtrl->setNumberOfPages(2);
  quickReplyScrollViewPageCtrl->setCurrentPage(0);
}

void THInputPluginsView::handleQuickMessageBtnTapped(const std::shared_ptr<platform::Control>& sender) {
  for (size_t n = 0; n < kStatusCount; ++n) {
    if (sender && sender == statusButtons[n]) {
      send(kQuickReplyURIPrefix + std::to_string(n));
      break;
    }
  }
  quickReplyView->removeFromSuperview();
}

bool THInputPluginsView::isQuickReplyOpen() const { return quickReplyView->superview() != nullptr; }

void THInputPluginsView::reset() {
  if (isQuickReplyOpen()) quickReplyView->removeFromSuperview();
}

void THInputPluginsView::setHidden(bool hidden) {
  platform::View::setHidden(hidden);
  // Hiding the panel also closes the overlay, so the panel next appears showing the plug-in grid.
  if (hidden) reset();
}

void THInputPluginsView::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
  if (&scrollView != quickReplyScrollView.get()) return;
  const double width = scrollView.bounds().size.width;
  if (width <= 0) return;
  // Only the overlay's scroll view counts, and a zero width is skipped to avoid dividing by it. An
  // offset of 320 with a width of 320 gives page 1.
  quickReplyScrollViewPageCtrl->setCurrentPage(static_cast<int64_t>(std::floor(scrollView.contentOffset().x / width)));
}

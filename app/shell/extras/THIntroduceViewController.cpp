/*
 * Shows a full-screen paged scroll view of intro pictures with an enter button and a page
 * indicator, and closes itself through the shared navigator when there is one. launchWithObject
 * parses the picture names and calls refreshViews, which lays out one image page per name. The
 * scroll delegate methods keep the indicator in step and close the screen on an overscroll past
 * the last page. enterApp closes the screen and then decides on the mini game.
 */
#include "app/shell/extras/THIntroduceViewController.h"

#include <cmath>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "app/shell/THAccount.h"
#include "app/shell/extras/THIntroduceUtil.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Screen.h"

void THIntroduceViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Screen::mainScreen()->bounds());
  root->setBackgroundColor(platform::Color::hex(0xfdf3f5));
  const auto bounds = root->bounds();
  scrollView_ = std::make_shared<platform::ScrollView>(bounds);
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  root->addSubview(scrollView_);
  const double width = bounds.size.width;
  const double height = bounds.size.height;
  enterAppBtn_ = std::make_shared<platform::Button>(platform::Rect{(width - 160) / 2, height - 110, 160, 44});
  enterAppBtn_->setTitle(std::string("进入小窝"), platform::ControlState::Normal);
  enterAppBtn_->setTitleColor(platform::Color::hex(0xffffff), platform::ControlState::Normal);
  enterAppBtn_->setBackgroundColor(platform::Color::hex(0xE4637F));
  enterAppBtn_->layer()->setCornerRadius(22);
  scrollView_->addSubview(enterAppBtn_);
  // The button's action holds the controller weakly, because enterAppBtn_ keeps the button alive
  // and a strong capture would form a cycle. shared_from_this needs the controller to be owned by
  // a shared_ptr already.
  std::weak_ptr<THIntroduceViewController> weak =
      std::static_pointer_cast<THIntroduceViewController>(shared_from_this());
  enterAppBtn_->addTarget(
      this,
      [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->enterApp();
      },
      platform::ControlEvents::TouchUpInside);
  pageCtrl_ = std::make_shared<platform::PageControl>(platform::Rect{0, height - 40, width, 20});
  root->addSubview(pageCtrl_);
  setView(root);
}

void THIntroduceViewController::launchWithObject(const platform::Value& object) {
  guideImages_.clear();
  const platform::Value& images = object["images"];
  if (images.isArray()) {
    for (const platform::Value& name : images.array()) {
      if (guideImages_.size() >= THIntroduceUtil::kMaxImages) break;
      if (name.isString()) guideImages_.push_back(name.string());
    }
  }
  const platform::Value& starting = object["fromStarting"];
  // Missing or other-typed values give false; bools, numbers and strings go through boolValue.
  fromStarting_ = (starting.isBool() || starting.isNumber() || starting.isString()) && starting.boolValue();
  refreshViews();
}

void THIntroduceViewController::refreshViews() {
  // view() is requested first so that the scroll view, button and page control made in loadView
  // are in place before they are used.
  view();
  const auto bounds = scrollView_->bounds();
  const double w = bounds.size.width;
  const double h = bounds.size.height;
  const auto n = static_cast<int64_t>(guideImages_.size());
  // Old pages are removed first, so a second launch does not stack images.
  for (const auto& page : pageViews_) page->removeFromSuperview();
  pageViews_.clear();
  scrollView_->setContentSize({w * static_cast<double>(n), kContentHeight});
  // The enter button stands on the last page.
  auto frame = enterAppBtn_->frame();
  // Example: width 320, three pictures and a button 160 wide give x = 80 + 640 = 720. With no
  // pictures the max keeps the button on page 0.
  frame.origin.x = (w - frame.size.width) / 2 + w * static_cast<double>(std::max<int64_t>(n - 1, 0));
  enterAppBtn_->setFrame(frame);
  pageCtrl_->setNumberOfPages(n);
  scrollView_->setDelegate(std::static_pointer_cast<THIntroduceViewController>(shared_from_this()));
  for (int64_t i = 0; i < n; ++i) {
    auto page = std::make_shared<platform::ImageView>(platform::Rect{static_cast<double>(i) * w, 0, w, h});
    page->setImage(platform::Image::imageNamed(guideImages_[static_cast<size_t>(i)]));
    scrollView_->addSubview(page);
    pageViews_.push_back(page);
  }
  scrollView_->bringSubviewToFront(enterAppBtn_);
}

int64_t THIntroduceViewController::pageForOffset(double x, double w) {
  if (w <= 0) return 0;
  // Rounds to the nearest page: with w 320, x 480 gives trunc(3) - 1 = 2 and x 150 gives
  // trunc(1.97) - 1 = 0. The +1 and -1 keep trunc from rounding small negative offsets up to 0, so
  // x -200 gives -1. A zero or negative width gives page 0.
  return static_cast<int64_t>(std::trunc((x + w / 2) / w + 1)) - 1;
}

void THIntroduceViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
  if (pageCtrl_) pageCtrl_->setCurrentPage(pageForOffset(scrollView.contentOffset().x, scrollView.frame().size.width));
}

void THIntroduceViewController::scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool) {
  const double w = scrollView.frame().size.width;
  const auto n = static_cast<double>(guideImages_.size());
  // Leaves once the offset is a fifth of a page beyond the last page's start: 3 pictures at w 320
  // give a threshold of 704. With no pictures the threshold is negative.
  if (scrollView.contentOffset().x > w * (n - 1 + 0.2)) leave();
}

void THIntroduceViewController::leave() {
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->dismissModalViewControllerAnimated(true);
  } else {
    dismissViewControllerAnimated(true);
  }
}

void THIntroduceViewController::enterApp() {
  leave();
  // leave runs first, so the screen closes even when no game follows. Only a start-up series of at
  // most kGameSeriesMaxImages pictures goes on.
  if (guideImages_.size() > kGameSeriesMaxImages || !fromStarting_) return;
  if (THAccount::isLogin()) {
    if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
      navigator->navigateWithIdentifier("moatkeep", platform::Value(), false);
    }
  } else {
    // Without a signed-in user the game is deferred through the shared flag.
    THIntroduceUtil::setOpenGameOnHomeAppear(true);
  }
}

void THIntroduceViewController::viewWillDisappear(bool) {
  // Both flags are set whichever series was shown, on every disappearance.
  SNSUserDefaultsUtil::setBoolValue(true, THIntroduceUtil::kNewUserIntroShownKey);
  SNSUserDefaultsUtil::setBoolValue(true, THIntroduceUtil::kNewFeatureIntroShownKey);
}

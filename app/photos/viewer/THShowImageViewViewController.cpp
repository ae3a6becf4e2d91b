/*
 * Runs the full-screen pager. loadView builds the root, the paging scroll view and both bars.
 * viewDidLoad makes this controller the pager's delegate and moves the bars off screen.
 * launchWithObject, taken once, fills objsArray_ and one THImageObjPreView per picture, set side
 * by side one pager width apart. objsArray_ and preViewsArray_ stay parallel index for index, and
 * currentIndex_ points into both for scrolling, saving, deleting and the description bar. Only
 * pages within one of the current index are built, and the others are unloaded when a scroll ends.
 */
#include "app/photos/viewer/THShowImageViewViewController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/service/THRecordImageEditService.h"
#include "app/photos/album/THAlbumService.h"
#include "app/richtext/SNSTextView.h"
#include "app/richtext/SNSTextViewComponentsProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

namespace {

using platform::Rect;
using platform::Value;

// A missing or non-string field gives nullopt, which leaves that info field empty.
std::optional<std::string> previewerText(const Value& v) {
  if (!v.isString()) return std::nullopt;
  return v.string();
}

// Empty when there is no shared application; callers then show no tip.
std::shared_ptr<platform::View> previewerWindow() {
  auto app = platform::Application::sharedApplication();
  std::shared_ptr<platform::View> window;
  if (app) window = app->keyWindow();
  return window;
}

}  // namespace

THShowImageViewViewController::THShowImageViewViewController() = default;

THShowImageViewViewController::~THShowImageViewViewController() {
  if (scrollView_) scrollView_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>());
}

std::shared_ptr<THShowImageViewViewController> THShowImageViewViewController::self() {
  return std::static_pointer_cast<THShowImageViewViewController>(shared_from_this());
}

// Falls back to the screen width before loadView has made the pager.
double THShowImageViewViewController::pagerWidth() const {
  return scrollView_ ? scrollView_->frame().width() : platform::Screen::mainScreen()->bounds().width();
}

// A 480-point screen gives pages 460 points high.
double THShowImageViewViewController::pageHeight() const {
  return platform::Screen::mainScreen()->bounds().height() - kStatusBarHeight;
}

void THShowImageViewViewController::loadView() {
  using namespace platform;
  const Rect screen = Screen::mainScreen()->bounds();
  const double w = screen.width();
  auto root = std::make_shared<View>(Rect(0, 0, w, pageHeight()));
  root->setBackgroundColor(Color::black());
  // The hidden bars wait outside the screen's bounds: they must not show over the status bar.
  root->setClipsToBounds(true);
  setView(root);
  scrollView_ = std::make_shared<ScrollView>(Rect(0, 0, w, pageHeight()));
  scrollView_->setTag(kTagPager);
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setBackgroundColor(Color::black());
  root->addSubview(scrollView_);

  barView_ = std::make_shared<View>(Rect(0, 0, w, kBarHeight));
  barView_->setTag(kTagTopBar);
  barView_->setBackgroundColor(Color::hex(0x3A3A3A, 0.85));
  root->addSubview(barView_);
  auto back = std::make_shared<Button>(Rect(6, 6, 56, 32));
  back->setTag(kTagReturn);
  back->setTitle("返回", ControlState::Normal);
  back->setTitleColor(Color::whiteColor(), ControlState::Normal);
  barView_->addSubview(back);
  auto more = std::make_shared<Button>(Rect(w - 62, 6, 56, 32));
  more->setTag(kTagMore);
  more->setTitle("更多", ControlState::Normal);
  more->setTitleColor(Color::whiteColor(), ControlState::Normal);
  barView_->addSubview(more);
  indexLabel_ = std::make_shared<Label>(Rect(80, 0, w - 160, kBarHeight));
  indexLabel_->setTag(kTagIndexLabel);
  indexLabel_->setBackgroundColor(Color::clear());
  indexLabel_->setTextColor(Color::whiteColor());
  indexLabel_->setFont(Font::boldSystemFont(17));
  indexLabel_->setTextAlignment(TextAlignment::Center);
  barView_->addSubview(indexLabel_);

  // Placed at the bottom of the root: with a 460-point root the bar starts at 410.
  bottomInfoView_ = std::make_shared<View>(Rect(0, pageHeight() - kBottomBarHeight, w, kBottomBarHeight));
  bottomInfoView_->setTag(kTagBottomBar);
  bottomInfoView_->setBackgroundColor(Color::hex(0x3A3A3A, 0.85));
  root->addSubview(bottomInfoView_);

  // The button actions hold the controller weakly, so they neither keep it alive nor act after it
  // is gone.
  std::weak_ptr<THShowImageViewViewController> weak = self();
  back->addTarget(
      this,
      [weak](const std::shared_ptr<Control>&) {
        if (auto s = weak.lock()) s->clickGoReturn();
      },
      ControlEvents::TouchUpInside);
  more->addTarget(
      this,
      [weak](const std::shared_ptr<Control>&) {
        if (auto s = weak.lock()) s->clickMoreBtn();
      },
      ControlEvents::TouchUpInside);
}

void THShowImageViewViewController::viewDidLoad() {
  scrollView_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(self()));
  // Both bars start hidden: the top one above the screen, the bottom one below.
  Rect top = barView_->frame();
  // A 44-point bar moves to y -44, just above the root.
  top.origin.y = -top.height();
  barView_->setFrame(top);
  Rect bottom = bottomInfoView_->frame();
  // From 410 the bottom bar moves to 460, the root's height, where the root clips it.
  bottom.origin.y += bottom.height();
  bottomInfoView_->setFrame(bottom);
}

void THShowImageViewViewController::viewDidUnload() {
  if (scrollView_) scrollView_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>());
  scrollView_.reset();
  barView_.reset();
  bottomInfoView_.reset();
  indexLabel_.reset();
  infoTextView_.reset();
  currentView_.reset();
  preViewsArray_.clear();
}

std::shared_ptr<THPreViewInfoObj> THShowImageViewViewController::infoWithValue(const Value& v) {
  // An info object is taken as it is; any value other than a dictionary gives null, which the
  // caller skips.
  if (auto info = v.objectAs<THPreViewInfoObj>()) return info;
  if (!v.isDictionary()) return nullptr;
  auto info = std::make_shared<THPreViewInfoObj>();
  info->setImgeUrlStr(previewerText(v["imgeUrlStr"]));
  info->setSmallImgUrlStr(previewerText(v["smallImgUrlStr"]));
  info->setLocalUrlStr(previewerText(v["localUrlStr"]));
  info->setInfoStr(previewerText(v["infoStr"]));
  info->setAlbumIDStr(previewerText(v["albumIDStr"]));
  info->setImageIDStr(previewerText(v["imageIDStr"]));
  // A flag given as a string or left out reads as false.
  info->setIsGif(v["isGif"].isNumber() && v["isGif"].boolValue());
  return info;
}

void THShowImageViewViewController::launchWithObject(const Value& object) {
  // Only the first launch with a dictionary acts; later calls change nothing.
  if (!object.isDictionary() || launched_) return;
  launched_ = true;
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  std::weak_ptr<THShowImageViewViewController> weak = self();
  // The tap toggles the bars and acts only once it is recognized.
  tap->addTarget(this, [weak](platform::GestureRecognizer& r) {
    if (r.state() != platform::GestureRecognizer::Recognized) return;
    if (auto s = weak.lock()) s->clickImageView();
  });
  view()->addGestureRecognizer(tap);

  const Value& list = object["ImgsArray"];
  if (list.isArray()) {
    // Entries that give no info are skipped and don't count, and at most kMaxPictures are kept.
    for (size_t i = 0; i < list.size() && objsArray_.size() < kMaxPictures; ++i) {
      if (auto info = infoWithValue(list.at(i))) objsArray_.push_back(std::move(info));
    }
  }
  if (auto ref = object["Delegate"].objectAs<THShowImageDelegateRef>()) mShowImageDelegate_ = ref->delegate;
  // Only the number 1 turns deleting on; a string "1" does not.
  isCanDelete_ = object["CanDelete"].isNumber() && object["CanDelete"].int64Value() == 1;
  if (objsArray_.empty()) {
    // Nothing to show: the screen leaves at once.
    platform::DispatchQueue::main()->async([weak] {
      if (auto s = weak.lock()) s->clickGoReturn();
    });
    return;
  }
  const int64_t asked = object["CurrentIndex"].isNumber() ? object["CurrentIndex"].int64Value() : 0;
  // With 5 pictures, an asked index of 7 becomes 4 and -2 becomes 0.
  currentIndex_ = static_cast<int32_t>(std::clamp<int64_t>(asked, 0, static_cast<int64_t>(objsArray_.size()) - 1));
  lastIndex_ = currentIndex_;

  const double w = pagerWidth();
  const double h = pageHeight();
  // Three pictures on a 320-point pager give 960 points of content.
  scrollView_->setContentSize(platform::Size{w * static_cast<double>(objsArray_.size()), h});
  for (size_t i = 0; i < objsArray_.size(); ++i) {
    auto page = std::make_shared<THImageObjPreView>(Rect(w * static_cast<double>(i), 0, w, h));
    page->setImgInfo(objsArray_[i]);
    page->setInitialized(false);
    // Only the current page and its direct neighbours start loading: from index 0 these are pages
    // 0 and 1.
    if (std::abs(static_cast<int64_t>(i) - currentIndex_) <= 1) page->initialUI();
    scrollView_->addSubview(page);
    preViewsArray_.push_back(std::move(page));
  }
  updateIndexLabel();
  initialInfoTextView(objsArray_[currentIndex_]);
  scrollView_->setContentOffset(platform::Point{currentIndex_ * w, 0});
  currentView_ = preViewsArray_[currentIndex_];
}

void THShowImageViewViewController::updateIndexLabel() {
  // Shows the 1-based position, such as 3/5 for index 2 of five pictures.
  if (indexLabel_) indexLabel_->setText(fmt::format("{}/{}", currentIndex_ + 1, objsArray_.size()));
}

int32_t THShowImageViewViewController::getCurrentIndex() const {
  const double w = pagerWidth();
  if (w <= 0) return 0;
  // Rounds the offset to the nearest page: an offset of 500 at width 320 gives floor(660 / 320) =
  // 2.
  return static_cast<int32_t>(std::floor((scrollView_->contentOffset().x + w / 2) / w));
}

void THShowImageViewViewController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
  // Calls from any other scroll view are ignored.
  if (&scrollView != scrollView_.get() || preViewsArray_.empty()) return;
  lastIndex_ = currentIndex_;
  const int32_t last = static_cast<int32_t>(preViewsArray_.size()) - 1;
  // Clamped because the rounded index can fall outside the pages.
  currentIndex_ = std::clamp(getCurrentIndex(), 0, last);
  currentView_ = preViewsArray_[currentIndex_];
  if (currentIndex_ != lastIndex_) {
    // Moving from 2 to 3 builds page 4 and unloads page 1; jumping from 2 to 5 builds 4 to 6 and
    // unloads 1 to 3. The isinitialized checks keep built pages from being built twice.
    auto inWindow = [](int32_t i, int32_t centre) { return std::abs(i - centre) <= 1; };
    for (int32_t i = std::max(0, currentIndex_ - 1); i <= std::min(last, currentIndex_ + 1); ++i) {
      if (!inWindow(i, lastIndex_) && !preViewsArray_[i]->isinitialized()) preViewsArray_[i]->initialUI();
    }
    for (int32_t i = std::max(0, lastIndex_ - 1); i <= std::min(last, lastIndex_ + 1); ++i) {
      if (!inWindow(i, currentIndex_) && preViewsArray_[i]->isinitialized()) preViewsArray_[i]->unloadPhotos();
    }
  }
  updateIndexLabel();
  // The description is rebuilt on every scroll end, even when the page did not change.
  initialInfoTextView(objsArray_[currentIndex_]);
}

void THShowImageViewViewController::initialInfoTextView(const std::shared_ptr<THPreViewInfoObj>& info) {
  if (infoTextView_) {
    infoTextView_->removeFromSuperview();
    infoTextView_.reset();
  }
  // The old text is removed first, so a picture with no description leaves the bar empty.
  if (!info || !info->infoStr() || info->infoStr()->empty() || !bottomInfoView_) return;
  auto textView = std::make_shared<SNSTextView>(Rect(10, 0, 310, 40));
  textView->setTag(kTagDescription);
  textView->setPadding(0);
  textView->maxTextWidth = 310;
  textView->setBackgroundColor(platform::Color::clear());
  auto format =
      std::make_shared<SNSTextFormat>(platform::Font::named("Verdana-Bold", 15), platform::Color::whiteColor(), 0);
  SNSTextViewComponentsProvider provider(format, format);
  // The description is cut down to two lines at the view's 310-point width.
  const std::string text =
      SNSTextViewComponentsProvider::summaryWithContentText(*info->infoStr(), format, 2, textView->frame().width());
  textView->setTextViewComponents(provider.componentsDetectDefaultWithContentText(text));
  textView->setFrame(Rect(10, 0, textView->textWidth(), textView->textHeight()));
  const double textHeight = textView->textHeight();
  Rect bar = bottomInfoView_->frame();
  // The bar only grows to fit taller text and keeps its state: it counts as hidden when its top
  // sits at the view's bottom. With a 460-point view and 60 points of text, a shown bar moves to
  // 400 and a hidden one stays at 460.
  if (textHeight > bar.height()) {
    const double viewHeight = view()->frame().height();
    const bool hidden = std::abs(bar.origin.y - viewHeight) < 1e-5;
    bar.size.height = textHeight;
    bar.origin.y = hidden ? viewHeight : viewHeight - textHeight;
    bottomInfoView_->setFrame(bar);
  }
  bottomInfoView_->addSubview(textView);
  infoTextView_ = std::move(textView);
}

void THShowImageViewViewController::clickImageView() {
  if (!barView_ || !bottomInfoView_) return;
  const double viewHeight = view()->frame().height();
  std::weak_ptr<platform::View> weakBar = barView_;
  std::weak_ptr<platform::View> weakBottom = bottomInfoView_;
  // The bars count as shown when the top bar is within a point of y 0, and both move to the other
  // state. The animation holds the bars weakly and does nothing once either is released.
  const bool shown = std::abs(barView_->frame().origin.y) < 1;
  platform::View::animateWithDuration(kBarAnimation, [weakBar, weakBottom, shown, viewHeight] {
    auto bar = weakBar.lock();
    auto bottom = weakBottom.lock();
    if (!bar || !bottom) return;
    Rect top = bar->frame();
    Rect low = bottom->frame();
    top.origin.y = shown ? -top.height() : 0;
    low.origin.y = shown ? viewHeight : viewHeight - low.height();
    bar->setFrame(top);
    bottom->setFrame(low);
  });
}

void THShowImageViewViewController::clickGoReturn() {
  // Without a navigation controller nothing happens.
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void THShowImageViewViewController::clickMoreBtn() {
  // Save is always at index 0 and Delete at index 1 only when deleting is allowed.
  std::vector<std::string> titles{kSaveTitle};
  if (isCanDelete_) titles.push_back(kDeleteTitle);
  moreSheet_ =
      std::make_shared<platform::ActionSheet>(std::nullopt, std::weak_ptr<platform::ActionSheetDelegate>(self()),
                                              std::string(kCancelTitle), std::nullopt, titles);
  if (isCanDelete_) moreSheet_->setDestructiveButtonIndex(1);
  moreSheet_->showInView(view());
}

void THShowImageViewViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t index) {
  if (&sheet != moreSheet_.get()) return;
  const int64_t buttons = sheet.numberOfButtons();
  // With Delete offered the sheet has three buttons and index 1 deletes; with two buttons only
  // index 0 saves, and any other index does nothing.
  if (buttons == 3) {
    if (index == 0) clickSaveBtn();
    if (index == 1) deleteCurrentImage();
  } else if (buttons == 2 && index == 0) {
    clickSaveBtn();
  }
}

void THShowImageViewViewController::showTip(const std::string& text) {
  if (auto window = previewerWindow()) SLTipView::create(text, false, window, true)->show();
}

void THShowImageViewViewController::clickSaveBtn() {
  // What is saved is the picture itself, never the thumbnail shown while it loads: until the
  // picture's bytes are here, the user is told it has not loaded yet.
  std::optional<platform::Data> bytes;
  // The bytes come from the resource cache under the full picture's address; no address or nothing
  // cached gives the not-loaded tip.
  if (currentIndex_ >= 0 && static_cast<size_t>(currentIndex_) < objsArray_.size()) {
    const auto& info = objsArray_[currentIndex_];
    if (info->imgeUrlStr()) bytes = SLResourceManager::sharedManager()->cachedDataWithUrl(*info->imgeUrlStr());
  }
  if (!bytes) {
    showTip(kNotLoadedTip);
    return;
  }
  auto image = platform::Image::imageWithData(*bytes);
  // Cached bytes that don't decode to an image give the save-failed tip.
  if (!image) {
    showTip(kSaveFailedTip);
    return;
  }
  std::weak_ptr<THShowImageViewViewController> weak = self();
  platform::PhotoLibrary::saveImageToAlbum(
      *image, kAlbumName, [](const std::string&, const platform::ErrorInfo* error) {
        auto window = previewerWindow();
        if (window) SLTipView::create(std::string(error ? kSaveFailedTip : kSavedTip), false, window, true)->show();
      });
}

void THShowImageViewViewController::deleteCurrentImage() {
  // Deleting runs only when allowed and when the current index points at a picture.
  if (!isCanDelete_ || currentIndex_ < 0 || static_cast<size_t>(currentIndex_) >= objsArray_.size()) return;
  if (auto window = previewerWindow()) {
    // A masked tip covers the screen while the request runs and is closed when the reply comes.
    deletingTip_ = SLTipView::create(std::string(kDeletingTip), true, window, false);
    deletingTip_->setNeedsMask(true);
    deletingTip_->show();
  }
  // The info is held by pointer so the reply can find the same picture again even if indices have
  // shifted.
  const auto info = objsArray_[currentIndex_];
  std::weak_ptr<THShowImageViewViewController> weak = self();
  auto service = std::make_shared<THAlbumService>();
  // Missing album or image ids are sent as empty strings.
  service->deletePhotoWithId(info->albumIDStr().value_or(""), info->imageIDStr().value_or(""),
                             [weak, info](const std::shared_ptr<THBaseServiceResponse>& reply) {
                               auto s = weak.lock();
                               if (!s) return;
                               if (s->deletingTip_) s->deletingTip_->close();
                               // The list may have changed meanwhile: act on the photo that was asked for.
                               auto at = std::find(s->objsArray_.begin(), s->objsArray_.end(), info);
                               // A null reply, a non-zero code or a picture no longer in the list
                               // counts as failure; the failure tip is skipped only for a reply
                               // marked cancelled.
                               if (!reply || reply->code() != 0 || at == s->objsArray_.end()) {
                                 if (!reply || !reply->cancelled()) s->showTip(kDeleteFailedTip);
                                 return;
                               }
                               // The index is taken from where the picture is now, before the
                               // delegate and handleDeleteSuccess use it.
                               s->currentIndex_ = static_cast<int32_t>(at - s->objsArray_.begin());
                               if (auto d = s->mShowImageDelegate_.lock()) d->hasdeletePhoto(s->currentIndex_, *info);
                               // Only an album address (base + "800") names a love-record image.
                               const std::string url = info->imgeUrlStr().value_or("");
                               const std::string suffix(kLargeSuffix);
                               // An address p800 removes the record image for p. An address that
                               // is only the suffix, or lacks it, removes nothing.
                               if (url.size() > suffix.size() && url.ends_with(suffix)) {
                                 THLoveRecordDataBase::sharedDataBase()->deleteLoveRecordImageWithImageUrl(
                                     url.substr(0, url.size() - suffix.size()));
                               }
                               s->handleDeleteSuccess();
                               THRecordImageEditService::sharedService()->setIfHaveDeleteRecord(true);
                             });
}

void THShowImageViewViewController::handleDeleteSuccess() {
  // Deleting the only page leaves the previewer.
  if (preViewsArray_.size() <= 1) {
    clickGoReturn();
    return;
  }
  const double w = pagerWidth();
  auto gone = preViewsArray_[currentIndex_];
  gone->setHidden(true);
  gone->removeFromSuperview();
  // Later pages move one width left to close the gap: deleting page 1 at width 320 moves page 2
  // from 640 to 320.
  for (size_t i = static_cast<size_t>(currentIndex_) + 1; i < preViewsArray_.size(); ++i) {
    Rect f = preViewsArray_[i]->frame();
    f.origin.x -= w;
    preViewsArray_[i]->setFrame(f);
  }
  preViewsArray_.erase(preViewsArray_.begin() + currentIndex_);
  objsArray_.erase(objsArray_.begin() + currentIndex_);
  const int32_t last = static_cast<int32_t>(preViewsArray_.size()) - 1;
  // Deleting the last page makes the new last page current.
  if (currentIndex_ > last) currentIndex_ = last;
  currentView_ = preViewsArray_[currentIndex_];
  if (!currentView_->isinitialized()) currentView_->initialUI();
  // True whenever at least two pages remain. The next page is built, or the previous one when the
  // current page is last: with pages 0 to 2 and current 2, page 1 is built.
  if (currentIndex_ >= 1 || last >= 1) {
    const int32_t neighbour = currentIndex_ == last ? currentIndex_ - 1 : currentIndex_ + 1;
    if (neighbour >= 0 && !preViewsArray_[neighbour]->isinitialized()) preViewsArray_[neighbour]->initialUI();
  }
  updateIndexLabel();
  // The content shrinks by one page width to match the remaining pages.
  scrollView_->setContentSize(platform::Size{w * static_cast<double>(preViewsArray_.size()), pageHeight()});
  initialInfoTextView(objsArray_[currentIndex_]);
}

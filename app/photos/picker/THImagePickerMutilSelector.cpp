/*
 * Singleton multi-photo selector layered over the library picker. Each accepted pick reserves a
 * Place with a ticket. A background job fits the full picture and a thumbnail, and addPrepared
 * then fills that Place on the main queue. pics_ and selectedImages_ are rebuilt from the prepared
 * places in pick order. They feed a rotated table strip with a counter and a done button. Done
 * hands the records to the delegate, writes files in the background and closes; cancel drops
 * everything. Tickets let results for dropped places be ignored.
 */
#include "app/photos/picker/THImagePickerMutilSelector.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "SNSLib/Foundation/SNSUUID.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/photos/clip/ResizeCategory.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

using platform::Rect;

namespace {
// Created lazily by sharedImageSelector; after resetForTesting the next call makes a fresh
// instance.
platform::Immortal<std::shared_ptr<THImagePickerMutilSelector>> mutilSelectorInstance;
}  // namespace

std::shared_ptr<THImagePickerMutilSelector> THImagePickerMutilSelector::sharedImageSelector() {
  if (!*mutilSelectorInstance) *mutilSelectorInstance = std::make_shared<THImagePickerMutilSelector>();
  return *mutilSelectorInstance;
}

void THImagePickerMutilSelector::resetForTesting() {
  mutilSelectorInstance->reset();
}

void THImagePickerMutilSelector::init() {
  isFirstIn_ = true;
  // Preparations of an earlier use no longer reach this one.
  dropUnprepared();
}

bool THImagePickerMutilSelector::loadImageFinished() const {
  // Also true when no places remain.
  return std::ranges::all_of(places_, [](const Place& p) { return p.info != nullptr; });
}

void THImagePickerMutilSelector::dropUnprepared() {
  std::erase_if(places_, [](const Place& p) { return !p.info; });
}

// The two lists stay parallel: index i in both comes from the same prepared place, in pick order.
void THImagePickerMutilSelector::rebuildPrepared() {
  pics_.clear();
  selectedImages_.clear();
  for (const auto& p : places_) {
    if (!p.info) continue;
    pics_.push_back(p.info);
    selectedImages_.push_back(p.full);
  }
}

std::string THImagePickerMutilSelector::counterText() const {
  const auto n = static_cast<int32_t>(pics_.size());
  // The remaining count subtracts prepared picks only, not places still loading.
  return fmt::format("已选择{}张，还能选{}张", n, maxSelectNum_ - n);
}

void THImagePickerMutilSelector::removeStrip() {
  if (textlabel_) textlabel_->removeFromSuperview();
  if (tbv_) tbv_->removeFromSuperview();
  if (selectedPan_) selectedPan_->removeFromSuperview();
}

void THImagePickerMutilSelector::navigationControllerWillShowViewController(
    platform::NavigationController& nav, const std::shared_ptr<platform::ViewController>& controller,
    bool /*animated*/) {
  // The flag alternates. A call with it set only clears the strip and the flag, and the next call
  // builds the strip and sets it again.
  if (isFirstIn_) {
    isFirstIn_ = false;
    removeStrip();
    return;
  }
  // The picker's own view fills the screen on the phone; here it may start below the status bar,
  // so the strip sits at the bottom of that view.
  const double W = platform::Screen::mainScreen()->bounds().size.width;
  const double H = nav.view()->bounds().size.height;
  auto shown = controller->view();
  if (!shown->subviews().empty()) {
    auto first = shown->subviews().front();
    Rect f = first->frame();
    // The first subview of the shown screen loses 80 points of height.
    f.size.height -= 80;
    first->setFrame(f);
  }
  // Full screen width, pinned to the bottom of the navigation view.
  selectedPan_ = std::make_shared<platform::View>(Rect(0, H - kStripHeight, W, kStripHeight));
  selectedPan_->setBackgroundColor(platform::Color::clear());
  selectedPan_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleHeight);
  auto backing = std::make_shared<platform::ImageView>(Rect(0, 0, W, kStripHeight));
  backing->setAutoresizingMask(platform::ViewAutoresizing::FlexibleHeight);
  backing->setBackgroundColor(platform::Color::rgba(0, 0, 0, 0.5));
  selectedPan_->addSubview(backing);
  shown->setBackgroundColor(platform::Color::white(1));
  textlabel_ = std::make_shared<platform::Label>(Rect(8, 20, 300, 14));
  textlabel_->setBackgroundColor(platform::Color::clear());
  textlabel_->setFont(platform::Font::systemFont(14));
  textlabel_->setTextColor(platform::Color::white(1));
  textlabel_->setText(counterText());
  selectedPan_->addSubview(textlabel_);
  doneButton_ = platform::Button::buttonWithType(platform::ButtonType::RoundedRect);
  doneButton_->setFrame(Rect(245, 9, 68, 42));
  doneButton_->setTitle(std::string(kDoneTitle), platform::ControlState::Normal);
  doneButton_->setAlpha(0.7);
  // Weak capture keeps the button from holding the selector.
  std::weak_ptr<THImagePickerMutilSelector> weak = shared_from_this();
  doneButton_->addTarget(
      this,
      [weak](const std::shared_ptr<platform::Control>&) {
        if (auto self = weak.lock()) self->doneHandler();
      },
      platform::ControlEvents::TouchUpInside);
  selectedPan_->addSubview(doneButton_);
  // The table's rows run from left to right once it is turned a quarter counter-clockwise.
  tbv_ = std::make_shared<platform::TableView>(Rect(0, 50, 80, W), platform::TableViewStyle::Plain);
  tbv_->setTransform(platform::AffineTransform::rotation(-std::numbers::pi / 2));
  // Centred in the strip; after rotation the row height of 70 becomes horizontal spacing.
  tbv_->setCenter(platform::Point{W / 2, 96});
  tbv_->setRowHeight(70);
  tbv_->setShowsVerticalScrollIndicator(false);
  tbv_->setPagingEnabled(true);
  // Both links are weak, to the selector itself.
  tbv_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(shared_from_this()));
  tbv_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(shared_from_this()));
  tbv_->setBackgroundColor(platform::Color::clear());
  tbv_->setScrollsToTop(true);
  tbv_->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
  selectedPan_->addSubview(tbv_);
  nav.view()->addSubview(selectedPan_);
  isFirstIn_ = true;
}

std::optional<int64_t> THImagePickerMutilSelector::numberOfSectionsInTableView(platform::TableView& /*table*/) {
  return 1;
}

int64_t THImagePickerMutilSelector::tableViewNumberOfRowsInSection(platform::TableView& /*table*/, int64_t /*s*/) {
  return static_cast<int64_t>(pics_.size());
}

std::shared_ptr<platform::TableViewCell> THImagePickerMutilSelector::tableViewCellForRowAtIndexPath(
    platform::TableView& /*table*/, const platform::IndexPath& path) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  // Rows out of range get an empty cell.
  if (path.row < 0 || static_cast<size_t>(path.row) >= pics_.size()) return cell;
  auto holder = std::make_shared<platform::View>(Rect(0, 0, 60, 60));
  holder->setBackgroundColor(platform::Color::rgba(0, 0, 1, 1));
  // Turned a quarter back, undoing the table's rotation so thumbnails appear upright.
  holder->setTransform(platform::AffineTransform::rotation(std::numbers::pi / 2));
  holder->setCenter(platform::Point{45, 45});
  cell->contentView()->addSubview(holder);
  auto thumb = std::make_shared<platform::ImageView>(Rect(0, 0, 60, 60));
  thumb->setImage(pics_[static_cast<size_t>(path.row)]->thumbnailImage());
  thumb->setClipsToBounds(true);
  thumb->setContentMode(platform::ViewContentMode::ScaleAspectFill);
  thumb->layer()->setBorderColor(platform::Color::white(1));
  thumb->layer()->setBorderWidth(1);
  holder->addSubview(thumb);
  return cell;
}

void THImagePickerMutilSelector::tableViewDidSelectRowAtIndexPath(platform::TableView& /*table*/,
                                                                  const platform::IndexPath& path) {
  if (path.row < 0 || static_cast<size_t>(path.row) >= pics_.size()) return;
  // Row n is the n-th prepared place.
  const auto removed = pics_[static_cast<size_t>(path.row)];
  // Removes by record identity; rebuilding then renumbers the rows.
  std::erase_if(places_, [&](const Place& p) { return p.info == removed; });
  rebuildPrepared();
  updateTableView();
}

void THImagePickerMutilSelector::updateTableView() {
  if (textlabel_) textlabel_->setText(counterText());
  if (!tbv_) return;
  tbv_->reloadData();
  // Example with 10 rows: content 700, table length 320, so the offset is 700 - 320 - 230 = 150,
  // never below 0.
  if (pics_.size() < 5) {
    tbv_->setContentOffset(platform::Point{0, 0}, true);
  } else {
    const double end = tbv_->contentSize().height - tbv_->bounds().size.height - 230;
    tbv_->setContentOffset(platform::Point{0, std::max(0.0, end)}, true);
  }
}

bool THImagePickerMutilSelector::ifImageAlreadySelect(const std::optional<std::string>& url) const {
  if (!url) return false;
  // Every place counts, prepared or not; a place without a URL never matches.
  return std::ranges::any_of(places_, [&](const Place& p) { return p.url && *p.url == *url; });
}

void THImagePickerMutilSelector::tip(const std::string& message) {
  auto app = platform::Application::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  SLTipView::create(message, false, window, true)->show();
}

void THImagePickerMutilSelector::imagePickerControllerDidFinishPickingMediaWithInfo(
    platform::ImagePickerController& /*picker*/, const platform::ImagePickerMediaInfo& info) {
  // Picks still being prepared count: their places are taken.
  if (maxSelectNum_ < 0 || places_.size() >= static_cast<size_t>(maxSelectNum_)) {
    tip(fmt::format(kLimitTip, maxSelectNum_));
    return;
  }
  std::optional<std::string> url;
  // An empty reference URL becomes no URL, so such picks are never refused as duplicates.
  if (!info.referenceURL.empty()) url = info.referenceURL;
  if (ifImageAlreadySelect(url)) {
    tip(kDuplicateTip);
    return;
  }
  auto original = info.originalImage;
  if (!original) return;
  // Pre-increment makes the first ticket 1.
  const uint64_t ticket = ++nextTicket_;
  places_.push_back(Place{ticket, url, nullptr, nullptr});
  std::weak_ptr<THImagePickerMutilSelector> weak = shared_from_this();
  // After the delay the tip appears only if some place is still unprepared.
  platform::Timer::scheduledSeconds(kLoadingTipDelay, false, [weak] {
    if (auto self = weak.lock()) self->showLoadingTipView();
  });
  // Runs off the main queue and touches no selector state; only the finished record returns,
  // through the main queue. If fitting fails, the record carries no thumbnail or size.
  auto work = [weak, original, url, ticket] {
    auto full = ResizeCategory::correctImge(*original, platform::Size{kFullBox, kFullBox});
    auto record = std::make_shared<SNSelectImgeInfo>();
    if (full) {
      record->setThumbnailImage(ResizeCategory::correctImge(*full, platform::Size{kThumbBox, kThumbBox}));
      record->setImageSize(full->size());
    }
    record->setAlbumUrlStr(url);
    // The local path is chosen now; the file is written only on done.
    record->setLocalUrlStr(THImageLocalFileManager::shareImageFileManager().filePathForPath(SNSUUID::UUID()));
    platform::DispatchQueue::main()->async([weak, ticket, record, full] {
      if (auto self = weak.lock()) self->addPrepared(ticket, record, full);
    });
  };
  // When set, runPreparation_ replaces the global queue.
  if (runPreparation_) {
    runPreparation_(std::move(work));
  } else {
    platform::DispatchQueue::global()->async(std::move(work));
  }
}

void THImagePickerMutilSelector::addPrepared(uint64_t ticket, std::shared_ptr<SNSelectImgeInfo> info,
                                             std::shared_ptr<platform::Image> full) {
  // A place dropped meanwhile (done, cancel, a new use) takes nothing.
  auto place = std::ranges::find_if(places_, [&](const Place& p) { return p.ticket == ticket; });
  // Ignored when the place is gone or already filled.
  if (place == places_.end() || place->info) return;
  if (full) {
    place->info = std::move(info);
    place->full = std::move(full);
  } else {
    // A picture that could not be drawn gives its place up with a word.
    places_.erase(place);
    tip(kUnusableTip);
  }
  rebuildPrepared();
  updateTableView();
  // The loading tip closes once every remaining place is prepared.
  if (loadImageFinished() && loadingTipView_) loadingTipView_->close();
}

void THImagePickerMutilSelector::showLoadingTipView() {
  if (loadImageFinished()) return;
  if (!loadingTipView_) {
    auto app = platform::Application::sharedApplication();
    // Created once and reused on later shows.
    loadingTipView_ = SLTipView::create(std::string(kLoadingTip), true, app ? app->keyWindow() : nullptr, false);
  }
  loadingTipView_->setMessage(std::string(kLoadingTip));
  loadingTipView_->setNeedsMask(true);
  loadingTipView_->show();
}

void THImagePickerMutilSelector::saveOnBackThread() {
  // The files are written from copies: the lists go at once.
  auto pics = std::move(pics_);
  auto images = std::move(selectedImages_);
  pics_.clear();
  selectedImages_.clear();
  places_.clear();
  // A picture the caller drops before its file is written (removed from the compose strip) is not
  // written at all.
  auto& files = THImageLocalFileManager::shareImageFileManager();
  for (size_t i = 0; i < images.size() && i < pics.size(); ++i) {
    // Each path is announced on this thread before the asynchronous write is queued.
    if (pics[i]->localUrlStr()) files.announceWrite(*pics[i]->localUrlStr());
  }
  // The lists are copied into the closure and paired by index.
  platform::DispatchQueue::global()->async([pics, images] {
    auto& files = THImageLocalFileManager::shareImageFileManager();
    for (size_t i = 0; i < images.size() && i < pics.size(); ++i) {
      if (pics[i]->localUrlStr()) files.writeAnnouncedImage(images[i], *pics[i]->localUrlStr());
    }
  });
}

void THImagePickerMutilSelector::doneHandler() {
  // Copied first, because saveOnBackThread moves pics_ away.
  const auto result = pics_;
  // Picks still being prepared are left out.
  dropUnprepared();
  if (loadingTipView_) loadingTipView_->close();
  saveOnBackThread();
  // The delegate call is optional and made only when supported.
  if (delegate_ && delegate_->respondsToImagePickerMutilSelectorDidGetImages()) {
    delegate_->imagePickerMutilSelectorDidGetImages(result);
  }
  close();
}

void THImagePickerMutilSelector::imagePickerControllerDidCancel(platform::ImagePickerController& /*picker*/) {
  // Nothing is saved; any preparation still running finds no place.
  places_.clear();
  if (loadingTipView_) loadingTipView_->close();
  pics_.clear();
  selectedImages_.clear();
  close();
}

void THImagePickerMutilSelector::close() {
  removeStrip();
  if (imagePicker_) imagePicker_->dismissViewControllerAnimated(true);
  // After closing, the selector holds neither delegate nor picker.
  delegate_.reset();
  imagePicker_.reset();
}

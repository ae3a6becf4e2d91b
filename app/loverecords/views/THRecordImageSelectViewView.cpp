/*
 * Runs the compose screen's photo strip. An action sheet offers camera, library or DIY input, and
 * the photo editor or the multi-photo picker hands the pictures back. Each picture becomes a
 * file-backed info record plus a cell view, pushed in that order by addImageInfo, so a photo's
 * index is the same in both lists; delegeImageObj and removePhotosWithoutFile rely on that.
 * showView_ marks the current photo, set by adding or by a cell tap, and editModel_, set by a tap,
 * turns the next picture into a replacement. adjustAddBtnLayer recomputes every frame after each
 * change.
 */
#include "app/loverecords/views/THRecordImageSelectViewView.h"

#include <algorithm>

#include "SNSLib/Foundation/SNSUUID.h"
#include "analytics/EVR.h"
#include "app/photos/clip/ResizeCategory.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/media/ImagePickerController.h"

namespace {

// The picker's result reaches the strip through this: the process-wide picker keeps its delegate
// strongly, the strip only weakly.
class StripPickerForwarder : public THImagePickerMutilSelectorDelegate {
 public:
  explicit StripPickerForwarder(std::weak_ptr<THRecordImageSelectViewView> strip) : strip_(std::move(strip)) {}
  void imagePickerMutilSelectorDidGetImages(const std::vector<std::shared_ptr<SNSelectImgeInfo>>& pics) override {
    // If the strip has been released, the picked photos are dropped here instead of reaching a
    // dead view.
    if (auto s = strip_.lock()) s->imagePickerMutilSelectorDidGetImages(pics);
  }

 private:
  std::weak_ptr<THRecordImageSelectViewView> strip_;
};

void stripEvent(const char* name) {
  EVR::trackCustomEvent(std::string(name), platform::Value());
}

}  // namespace

THRecordImageSelectViewView::THRecordImageSelectViewView(const platform::Rect& frame) : platform::View(frame) {
  setBackgroundColor(platform::Color::white(0.93));
  scrollView_ = std::make_shared<platform::ScrollView>(bounds());
  scrollView_->setBackgroundColor(platform::Color::clear());
  addSubview(scrollView_);
  // The background starts inset by 5 points; its frame becomes blackImgRect_, the base that every
  // layout grows from.
  backImgView_ = std::make_shared<platform::View>(platform::Rect(5, 5, 310, 89));
  backImgView_->setBackgroundColor(platform::Color::whiteColor());
  scrollView_->addSubview(backImgView_);
  addBtn_ = std::make_shared<platform::Button>(platform::Rect(kGridLeft, kGridTop, kCell, kCell));
  addBtn_->setTitle(std::string("+"), platform::ControlState::Normal);
  addBtn_->setTitleColor(platform::Color::white(0.55), platform::ControlState::Normal);
  addBtn_->titleLabel()->setFont(platform::Font::systemFont(36));
  addBtn_->setBackgroundColor(platform::Color::white(0.88));
  addBtn_->addTarget(
      this, [this](const auto&) { clickAddImage(); }, platform::ControlEvents::TouchUpInside);
  scrollView_->addSubview(addBtn_);
  blackImgRect_ = backImgView_->frame();
}

THRecordImageSelectViewView::~THRecordImageSelectViewView() = default;

std::shared_ptr<THRecordImageSelectViewView> THRecordImageSelectViewView::self() {
  return std::static_pointer_cast<THRecordImageSelectViewView>(shared());
}

void THRecordImageSelectViewView::addViewToSuperView() {
  backImgView_->layer()->setCornerRadius(kCornerRadius);
  backImgView_->setClipsToBounds(true);
  blackImgRect_ = backImgView_->frame();
}

void THRecordImageSelectViewView::initAddBtnLayer() {
  // Only diary mode moves the add cell, to (126, 10); in photo mode adjustAddBtnLayer places it in
  // the grid.
  if (addLoveRecordType_ == kTypeDiary) addBtn_->setFrame({kDiaryAddX, kDiaryAddY, kCell, kCell});
  scrollView_->setScrollEnabled(true);
  scrollView_->setShowsVerticalScrollIndicator(false);
  adjustAddBtnLayer();
}

int64_t THRecordImageSelectViewView::indexOfShowView() const {
  // Shared pointers are compared, so a null showView_, or one not in the list, gives -1.
  auto it = std::find(imgViewArray_.begin(), imgViewArray_.end(), showView_);
  return it == imgViewArray_.end() ? -1 : static_cast<int64_t>(it - imgViewArray_.begin());
}

void THRecordImageSelectViewView::addImageObj(const std::shared_ptr<platform::Image>& image) {
  if (!image) return;
  // Edit mode replaces the current photo in place: its file is overwritten with the full picture,
  // and the record and cell get an 80-point thumbnail; no view or record is added. The mode ends
  // after one picture, even when no current photo was found.
  if (editModel_) {
    const int64_t index = indexOfShowView();
    if (index >= 0 && index < static_cast<int64_t>(shImgInfoArray_.size())) {
      auto& info = shImgInfoArray_[static_cast<size_t>(index)];
      auto thumb = ResizeCategory::correctImge(*image, {kThumbBox, kThumbBox});
      if (info->localUrlStr() &&
          !THImageLocalFileManager::shareImageFileManager().imageSaveToPath(image, *info->localUrlStr())) {
        TWYN_LOG_WARN("photo strip: the edited picture could not be written");
      }
      info->setThumbnailImage(thumb);
      info->setImageSize(image->size());
      showView_->thumbImgView()->setImage(thumb);
    }
    editModel_ = false;
    adjustAddBtnLayer();
    return;
  }
  // A new cell starts in the first grid slot and becomes current; adjustAddBtnLayer then moves it
  // to its own slot.
  auto view = std::make_shared<THRecordImageObjView>(platform::Rect(kGridLeft, kGridTop, kCell, kCell));
  view->setDelegate(std::static_pointer_cast<THRecordImageObjViewDelegate>(self()));
  scrollView_->addSubview(view);
  showView_ = view;
  view->thumbImgView()->setImage(image);
  imgViewArray_.push_back(view);
  adjustAddBtnLayer();
  setHidden(false);
  if (auto d = delegate()) d->selectViewDidSelectImage(*this, nullptr);
}

void THRecordImageSelectViewView::addImageInfo(const std::shared_ptr<SNSelectImgeInfo>& info, bool owned) {
  if (!info) return;
  // Paths go into a set, so a file handed twice is recorded once; a record without a path is never
  // owned.
  if (owned && info->localUrlStr()) ownFiles_.insert(*info->localUrlStr());
  shImgInfoArray_.push_back(info);
  addImageObj(info->thumbnailImage());
}

void THRecordImageSelectViewView::adjustAddBtnLayer() {
  const platform::Rect base = blackImgRect_;
  const size_t count = imgViewArray_.size();
  // In diary mode only the first photo is laid out. With no photo the background keeps the base
  // and the add cell shows; otherwise the add cell hides. With the constructor's base (5, 5, 310,
  // 89), the background grows to 225 high, the photo sits at (15, 15) sized 290 by 205, and the
  // content height is 230 + 5 = 235.
  if (addLoveRecordType_ == kTypeDiary) {
    if (count == 0) {
      backImgView_->setFrame(base);
      addBtn_->setHidden(false);
      scrollView_->setContentSize({bounds().width(), base.maxY()});
    } else {
      platform::Rect grown{base.origin.x, base.origin.y, base.width(), base.height() + kDiaryGrowth};
      backImgView_->setFrame(grown);
      auto photo = imgViewArray_.front();
      photo->setFrame(
          {grown.origin.x + 10, grown.origin.y + 10, grown.width() - 20, base.height() + kDiaryPhotoGrowth});
      photo->thumbImgView()->setContentMode(platform::ViewContentMode::ScaleAspectFit);
      addBtn_->setHidden(true);
      scrollView_->setContentSize({bounds().width(), grown.maxY() + 5});
    }
    return;
  }
  // Photo mode lays the cells out row by row, four per row, 75 points apart: photo 5 (zero-based)
  // lands in column 1, row 1, at x = 13 + 75 = 88 and y = 10 + 75 = 85.
  for (size_t i = 0; i < count; ++i) {
    const double x = kGridLeft + kStep * static_cast<double>(i % kColumns);
    const double y = kGridTop + kStep * static_cast<double>(i / kColumns);
    imgViewArray_[i]->setFrame({x, y, kCell, kCell});
  }
  // The add cell takes the next free slot; with nine photos that slot is column 1, row 2, but the
  // cell is hidden.
  addBtn_->setFrame({kGridLeft + kStep * static_cast<double>(count % kColumns),
                     kGridTop + kStep * static_cast<double>(count / kColumns), kCell, kCell});
  addBtn_->setHidden(count >= static_cast<size_t>(kMaxPhotos));
  // Up to 3 photos keep the base background; 4 to 7 add 75 points for a second row; 8 or more add
  // 150 and scroll the content down by 20 points.
  if (count < 4) {
    backImgView_->setFrame(base);
    scrollView_->setContentSize({320, base.height()});
  } else if (count < 8) {
    backImgView_->setFrame({base.origin.x, base.origin.y, base.width(), base.height() + kSecondRowGrowth});
  } else {
    backImgView_->setFrame({base.origin.x, base.origin.y, base.width(), base.height() + kThirdRowGrowth});
    scrollView_->setContentSize({320, base.height() + kThirdRowContentGrowth});
    scrollView_->setContentOffset({0, kThirdRowOffset});
  }
}

void THRecordImageSelectViewView::delegeImageObj() {
  // Without a current photo in the list, nothing is removed.
  const int64_t index = indexOfShowView();
  if (index < 0) return;
  auto removed = showView_;
  imgViewArray_.erase(imgViewArray_.begin() + index);
  // Photo mode removes the record at the cell's index and deletes its file only if this strip owns
  // it; any other mode drops every record and deletes no file.
  if (addLoveRecordType_ == kTypePhotos) {
    if (index < static_cast<int64_t>(shImgInfoArray_.size())) {
      auto info = shImgInfoArray_[static_cast<size_t>(index)];
      shImgInfoArray_.erase(shImgInfoArray_.begin() + index);
      // Only a file of this strip, and only inside Documents (the file manager refuses others).
      if (info->localUrlStr() && ownsFile(*info->localUrlStr())) {
        THImageLocalFileManager::shareImageFileManager().deleteImageByPath(*info->localUrlStr());
        ownFiles_.erase(*info->localUrlStr());
      }
    }
  } else {
    shImgInfoArray_.clear();
  }
  removed->thumbImgView()->setImage(nullptr);
  removed->removeFromSuperview();
  // The last remaining photo becomes current, or none; edit mode ends, so no later picture
  // replaces a photo that is gone.
  showView_ = imgViewArray_.empty() ? nullptr : imgViewArray_.back();
  editModel_ = false;
  adjustAddBtnLayer();
}

size_t THRecordImageSelectViewView::removePhotosWithoutFile() {
  auto& files = THImageLocalFileManager::shareImageFileManager();
  size_t removed = 0;
  // The walk runs backwards so that erasing index i leaves the lower, unvisited indices in place.
  // Records without a path are kept, and the cell at the same index goes with its record.
  for (size_t i = shImgInfoArray_.size(); i-- > 0;) {
    const auto info = shImgInfoArray_[i];
    if (!info->localUrlStr() || files.pathExit(*info->localUrlStr())) continue;
    ownFiles_.erase(*info->localUrlStr());
    shImgInfoArray_.erase(shImgInfoArray_.begin() + static_cast<int64_t>(i));
    if (i < imgViewArray_.size()) {
      auto view = imgViewArray_[i];
      imgViewArray_.erase(imgViewArray_.begin() + static_cast<int64_t>(i));
      view->thumbImgView()->setImage(nullptr);
      view->removeFromSuperview();
    }
    ++removed;
  }
  // Only when something was removed does the current photo move to the last one and the layout run
  // again.
  if (removed > 0) {
    showView_ = imgViewArray_.empty() ? nullptr : imgViewArray_.back();
    editModel_ = false;
    adjustAddBtnLayer();
  }
  return removed;
}

std::shared_ptr<platform::Image> THRecordImageSelectViewView::getSelectImage() const {
  return showView_ ? showView_->thumbImgView()->image() : nullptr;
}

void THRecordImageSelectViewView::close() {
  // Only the views are taken down; ownFiles_ survives, so discardFiles still works after close.
  for (const auto& view : imgViewArray_) view->removeFromSuperview();
  shImgInfoArray_.clear();
  imgViewArray_.clear();
  addBtn_->removeFromSuperview();
  backImgView_->removeFromSuperview();
  scrollView_->removeFromSuperview();
  if (showView_) showView_->removeFromSuperview();
  showView_ = nullptr;
}

void THRecordImageSelectViewView::discardFiles() {
  // Paths outside Documents are skipped yet still forgotten, because the set is cleared in any
  // case.
  for (const auto& path : ownFiles_) {
    if (THImageLocalFileManager::documentsFileOf(path))
      THImageLocalFileManager::shareImageFileManager().deleteImageByPath(path);
  }
  ownFiles_.clear();
}

std::shared_ptr<SNSelectImgeInfo> THRecordImageSelectViewView::infoForThumbnail(
    const std::shared_ptr<platform::Image>& thumbnail) const {
  if (!thumbnail) return nullptr;
  for (const auto& info : shImgInfoArray_) {
    if (info->thumbnailImage() == thumbnail) return info;
  }
  return nullptr;
}

void THRecordImageSelectViewView::clickAddImage() {
  stripEvent("record.addpic.addmore");
  // The sheet is built once and reused; it appears over the superview when there is one, else over
  // the strip.
  if (!uploadImgSheet_) {
    uploadImgSheet_ = std::make_shared<platform::ActionSheet>(
        std::nullopt, std::static_pointer_cast<platform::ActionSheetDelegate>(self()), std::string(kCancelTitle),
        std::nullopt, std::vector<std::string>{kCameraTitle, kLibraryTitle, kDiyTitle});
  }
  auto host = superview() ? superview()->shared() : shared();
  uploadImgSheet_->showInView(host);
}

void THRecordImageSelectViewView::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) {
  // Only this strip's own sheet is answered. Button 0 takes a camera shot; button 1 picks from the
  // library, through the multi-picker in photo mode (3 photos leave room for 6) or else through
  // the single editor; button 2 is DIY by the camera path. Every index resets edit mode, so the
  // next picture adds a photo.
  if (&sheet != uploadImgSheet_.get()) return;
  if (buttonIndex == 0) {
    stripEvent("record.addpic.byshot");
    openEditor(false, true);
  } else if (buttonIndex == 1) {
    stripEvent("record.addpic.bychoose");
    if (addLoveRecordType_ == kTypePhotos) {
      mutilImageUpload(kMaxPhotos - static_cast<int32_t>(imgViewArray_.size()));
    } else {
      openEditor(false, false);
    }
  } else if (buttonIndex == 2) {
    stripEvent("record.addpic.bydiy");
    THImageEditInstance::shareInstance()->setClipType(2);
    openEditor(true, true);
  }
  editModel_ = false;
}

void THRecordImageSelectViewView::openEditor(bool diy, bool camera) {
  auto flow = THImageEditInstance::shareInstance();
  flow->setMIfHaveDiy(diy);
  flow->setSelectDelegate(std::static_pointer_cast<THSelectImageDelegate>(self()));
  flow->selectImage(camera, false);
}

void THRecordImageSelectViewView::mutilImageUpload(int32_t count) {
  auto controller = viewController();
  if (!controller || count <= 0) return;
  auto selector = THImagePickerMutilSelector::sharedImageSelector();
  selector->init();
  // The strip keeps the newest forwarder alive, and the forwarder points back to the strip only
  // weakly.
  pickerForwarder_ = std::make_shared<StripPickerForwarder>(self());
  selector->setDelegate(pickerForwarder_);
  auto picker = platform::ImagePickerController::create();
  picker->setAllowsEditing(false);
  picker->setSourceType(platform::ImagePickerControllerSourceType::PhotoLibrary);
  picker->setImagePickerDelegate(selector);
  picker->setDelegate(selector);
  selector->setIsFirstIn(true);
  selector->setImagePicker(picker);
  selector->setMaxSelectNum(count);
  controller->presentViewController(picker, true);
}

void THRecordImageSelectViewView::imagePickerMutilSelectorDidGetImages(
    const std::vector<std::shared_ptr<SNSelectImgeInfo>>& pics) {
  for (const auto& info : pics) {
    // Picking stops at nine photos and extra picks are dropped; each added file is marked as
    // owned. The picker is dismissed even when nothing was added.
    if (static_cast<int32_t>(imgViewArray_.size()) >= kMaxPhotos) break;
    addImageInfo(info, true);
  }
  if (auto controller = viewController()) controller->dismissViewControllerAnimated(true);
}

std::shared_ptr<SNSelectImgeInfo> THRecordImageSelectViewView::photoInfoForPicture(
    const std::shared_ptr<platform::Image>& image) {
  if (!image) return nullptr;
  // The picture is fitted into 800 × 800, and the thumbnail is made from that fitted copy into 80
  // × 80.
  auto fitted = ResizeCategory::correctImge(*image, {kFullBox, kFullBox});
  if (!fitted) return nullptr;
  auto& files = THImageLocalFileManager::shareImageFileManager();
  auto path = files.filePathForPath(SNSUUID::UUID());
  // A failed fit or path gives null. A failed write still returns the record, and its missing file
  // is then what removePhotosWithoutFile looks for.
  if (!path) return nullptr;
  auto info = std::make_shared<SNSelectImgeInfo>();
  info->setThumbnailImage(ResizeCategory::correctImge(*fitted, {kThumbBox, kThumbBox}));
  info->setLocalUrlStr(*path);
  info->setImageSize(fitted->size());
  if (!files.imageSaveToPath(fitted, *path)) TWYN_LOG_WARN("photo strip: the picture could not be written");
  return info;
}

void THRecordImageSelectViewView::didSelectImage(THImageEditInstance& flow,
                                                 const std::shared_ptr<platform::Image>& image) {
  (void)flow;
  if (auto info = photoInfoForPicture(image)) addImageInfo(info, true);
}

void THRecordImageSelectViewView::clickRecordImageObjView(THRecordImageObjView& view,
                                                          const std::shared_ptr<platform::Image>& image) {
  (void)view;
  if (auto d = delegate()) d->clickRecordImageObjViewWithImage(*this, image);
}

void THRecordImageSelectViewView::getSelectView(THRecordImageObjView& view) {
  // The owning shared pointer is found by address; a cell not in the list leaves the current photo
  // unchanged.
  for (const auto& v : imgViewArray_) {
    if (v.get() == &view) showView_ = v;
  }
}

/*
 * Runs the shared album screen: a grid of the stored photos with pull-to-refresh, paging at the
 * bottom, a previewer on tap and an upload menu. The grid is drawn from mPhotos_, which is re-read
 * from THAlbumDataBase after pages and deletes rather than built from the replies. loadnew
 * replaces the store with the first page, and loadmoreWithnum adds the next one when a scroll ends
 * near the bottom. markFinishedIfAllListed sets mIsGetServerFinish_ to stop further pages, and
 * mIsInGetMore_ keeps one further page in flight at a time. Uploads go through the image edit flow
 * or the multi-picker into a THLoveRecordAddViewController, whose result comes back as
 * kResultNotification.
 */
#include "app/photos/albumscreen/THAlbumMainViewContorller.h"

#include <algorithm>

#include "SNSLib/Foundation/SNSUUID.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "app/loverecords/cells/THLoveRecordCell.h"
#include "app/loverecords/service/THRecordImageEditService.h"
#include "app/photos/album/THAlbumService.h"
#include "app/photos/clip/ResizeCategory.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/media/ImagePickerController.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

namespace {

using platform::Rect;
using platform::Value;

// Null when there is no application or no key window; showTip then shows nothing.
std::shared_ptr<platform::View> albumScreenWindow() {
  auto app = platform::Application::sharedApplication();
  std::shared_ptr<platform::View> window;
  if (app) window = app->keyWindow();
  return window;
}

}  // namespace

THAlbumMainViewContorller::THAlbumMainViewContorller() {
  // Results of the compose screen arrive as kResultNotification and are read by
  // handleAddRecordResult.
  resultObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      kResultNotification, Value(), [this](const platform::Notification& note) { handleAddRecordResult(note.object); });
}

THAlbumMainViewContorller::~THAlbumMainViewContorller() {
  // The table is told to drop its data source and delegate so it cannot call back into a
  // controller being destroyed.
  if (mTableView_) {
    mTableView_->setDataSource({});
    mTableView_->setCompleteDelegateNull();
  }
}

std::shared_ptr<THAlbumMainViewContorller> THAlbumMainViewContorller::self() {
  // Requires the controller to be held by a std::shared_ptr; the weak references handed to
  // buttons, cells, the previewer and services all come from here.
  return std::static_pointer_cast<THAlbumMainViewContorller>(shared_from_this());
}

int64_t THAlbumMainViewContorller::rowCountForPhotos(size_t n) {
  if (n == 0) return 0;
  // One row per four photos, rounded up, plus the footer row; no photos gives no rows at all,
  // footer included. Nine photos give 3 + 1 = 4 rows, with the footer at index 3.
  return static_cast<int64_t>((n + THAlbumCell::kPhotosPerRow - 1) / THAlbumCell::kPhotosPerRow) + 1;
}

void THAlbumMainViewContorller::loadView() {
  using namespace platform;
  const Rect screen = Screen::mainScreen()->bounds();
  const double w = screen.width();
  auto root = std::make_shared<View>(screen);
  root->setBackgroundColor(Color::hex(0xFDF3F5));
  setView(root);

  // The grid starts under the 44-point title bar.
  mTableView_ = std::make_shared<SLDragRefreshTableView>(Rect(0, 44, w, screen.height() - 44));
  mTableView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
  mTableView_->setTag(kTagGrid);
  mTableView_->setBackgroundColor(Color::clear());
  mTableView_->setSeparatorStyle(TableViewCellSeparatorStyle::None);
  root->addSubview(mTableView_);

  // The result banner slides down from under the title bar.
  mResultView_ = std::make_shared<View>(Rect(0, 0, w, 30));
  // Added to root before the bar, so the bar covers it while it rests at y 0.
  mResultView_->setTag(kTagResult);
  mResultView_->setBackgroundColor(Color::hex(0xFFF7C2));
  mResultLabel_ = std::make_shared<Label>(Rect(0, 0, w, 30));
  mResultLabel_->setBackgroundColor(Color::clear());
  mResultLabel_->setTextColor(Color::hex(0x8A6D3B));
  mResultLabel_->setFont(Font::systemFont(14));
  mResultLabel_->setTextAlignment(TextAlignment::Center);
  mResultView_->addSubview(mResultLabel_);
  root->addSubview(mResultView_);

  auto bar = std::make_shared<View>(Rect(0, 0, w, 44));
  bar->setBackgroundColor(Color::hex(0xFE7493));
  root->addSubview(bar);
  auto title = std::make_shared<Label>(Rect(80, 0, w - 160, 44));
  title->setText("相册");
  title->setBackgroundColor(Color::clear());
  title->setTextColor(Color::whiteColor());
  title->setFont(Font::boldSystemFont(18));
  title->setTextAlignment(TextAlignment::Center);
  bar->addSubview(title);
  auto back = std::make_shared<Button>(Rect(6, 6, 56, 32));
  back->setTag(kTagReturn);
  back->setTitle("返回", ControlState::Normal);
  back->setTitleColor(Color::whiteColor(), ControlState::Normal);
  bar->addSubview(back);
  auto upload = std::make_shared<Button>(Rect(w - 62, 6, 56, 32));
  upload->setTag(kTagUpload);
  upload->setTitle("上传", ControlState::Normal);
  upload->setTitleColor(Color::whiteColor(), ControlState::Normal);
  bar->addSubview(upload);

  // Shown only when there are no photos; loadReloaded keeps that in step.
  mGuideView_ = std::make_shared<ImageView>(Rect((w - 240) / 2, 150, 240, 160));
  mGuideView_->setTag(kTagGuide);
  mGuideView_->setImage(Image::imageNamed(kGuideImage));
  root->addSubview(mGuideView_);

  // The strip keeps to the bottom of the screen's view, which the navigation controller sizes
  // below the status bar.
  mBottomTipView_ = std::make_shared<View>(Rect(0, screen.height() - 30, w, 30));
  mBottomTipView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleTopMargin);
  mBottomTipView_->setTag(kTagHint);
  mBottomTipView_->setBackgroundColor(Color::black().withAlpha(0.6));
  auto hint = std::make_shared<Label>(Rect(10, 0, w - 20, 30));
  hint->setText("在恋爱记录里发的照片都会出现在这里");
  hint->setBackgroundColor(Color::clear());
  hint->setTextColor(Color::whiteColor());
  hint->setFont(Font::systemFont(13));
  hint->setTextAlignment(TextAlignment::Center);
  mBottomTipView_->addSubview(hint);
  root->addSubview(mBottomTipView_);

  // The buttons and the tap hold the controller weakly, so they do not keep a closed screen alive.
  std::weak_ptr<THAlbumMainViewContorller> weak = self();
  back->addTarget(
      this,
      [weak](const std::shared_ptr<Control>&) {
        if (auto s = weak.lock()) s->goreturn();
      },
      ControlEvents::TouchUpInside);
  upload->addTarget(
      this,
      [weak](const std::shared_ptr<Control>&) {
        if (auto s = weak.lock()) s->uploadPhotos();
      },
      ControlEvents::TouchUpInside);
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->addTarget(this, [weak](GestureRecognizer& r) {
    // The tap acts only once recognised, not on the other gesture states.
    if (r.state() != GestureRecognizer::Recognized) return;
    if (auto s = weak.lock()) s->clickTipsView();
  });
  mBottomTipView_->addGestureRecognizer(tap);
}

void THAlbumMainViewContorller::viewDidLoad() {
  // The guide stays hidden until the first reload knows whether any photos exist.
  mGuideView_->setHidden(true);
  mTableView_->setShowsHorizontalScrollIndicator(false);
  mTableView_->setShowsVerticalScrollIndicator(false);
  mTableView_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self()));
  mTableView_->setDelegate(std::static_pointer_cast<SLDragRefreshTableDelegate>(self()));
  mTableView_->setHeaderDragRefreshView(std::make_shared<SLTableHeaderDragRefreshView>());
}

void THAlbumMainViewContorller::viewWillAppear(bool) {
  // Coming back to a screen that already has photos hides the guide again.
  if (!mPhotos_.empty() && mGuideView_) mGuideView_->setHidden(true);
}

void THAlbumMainViewContorller::viewDidAppear(bool) {
  // Runs only on the first appearance: autoDragToRefresh is asked for first, then the stored
  // photos are shown without waiting for the server.
  if (!mIsFirstIn_) return;
  THRecordImageEditService::sharedService()->setIfHaveDeleteRecord(false);
  mTableView_->setDelegate(std::static_pointer_cast<SLDragRefreshTableDelegate>(self()));
  mTableView_->autoDragToRefresh();
  mIsFirstIn_ = false;
  showStoredPhotos();
}

void THAlbumMainViewContorller::showStoredPhotos() {
  takeStoredPhotos();
  reloadGrid();
}

void THAlbumMainViewContorller::viewDidUnload() {
  // The detached table and every view go here; reloadGrid, loadReloaded, showOperationResult and
  // the tip strip methods check for null before use.
  if (mTableView_) {
    mTableView_->setDataSource({});
    mTableView_->setCompleteDelegateNull();
  }
  mTableView_.reset();
  mBottomTipView_.reset();
  mResultView_.reset();
  mResultLabel_.reset();
  mGuideView_.reset();
}

void THAlbumMainViewContorller::goreturn() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void THAlbumMainViewContorller::takeStoredPhotos() {
  // When the store returns nothing the previous list is kept rather than emptied.
  if (auto all = THAlbumDataBase::sharedDataBase().allPhotos()) mPhotos_ = std::move(*all);
}

void THAlbumMainViewContorller::reloadGrid() {
  if (!mTableView_) return;
  mTableView_->reloadData();
  loadReloaded();
}

void THAlbumMainViewContorller::loadReloaded() {
  // While pages remain, the end-of-scroll check runs again after each reload, so a scroll already
  // resting near the bottom asks for the next page.
  if (!mIsGetServerFinish_ && mTableView_) scrollViewDidEndDecelerating(*mTableView_);
  if (mGuideView_) mGuideView_->setHidden(!mPhotos_.empty());
}

void THAlbumMainViewContorller::showTip(const std::string& text) {
  if (auto window = albumScreenWindow()) SLTipView::create(text, false, window, true)->show();
}

void THAlbumMainViewContorller::markFinishedIfAllListed(size_t before, bool pageBroughtNothing) {
  (void)before;
  // The listing ends when the album's total is reached or passed, or when a page adds nothing (an
  // album that lost photos meanwhile would otherwise be asked for pages without end).
  const int64_t total = albumInfo_ ? albumInfo_->total() : 0;
  // With no album info the total is 0 and the listing counts as finished at once. Example: 48
  // stored of a total of 60 is not finished; a page that brings the count to 60, or one that adds
  // none, is.
  if (static_cast<int64_t>(mPhotos_.size()) >= total || pageBroughtNothing) mIsGetServerFinish_ = true;
}

void THAlbumMainViewContorller::loadnew() {
  std::weak_ptr<THAlbumMainViewContorller> weak = self();
  auto service = std::make_shared<THAlbumService>();
  // The first page always asks from 0 for kFirstPageCount photos; each call makes its own service,
  // which its Request keeps alive until the reply.
  service->getAlbumIdWithstartNum(0, THAlbumService::kFirstPageCount,
                                  [weak](const std::shared_ptr<THBaseServiceResponse>& r) {
                                    auto s = weak.lock();
                                    if (!s) return;
                                    bool answered = false;
                                    // Any code other than 0 leaves the store and album info as
                                    // they were; of those, only kNoReplyCode shows a tip.
                                    if (r->code() == 0) {
                                      answered = true;
                                      const auto info = THAlbumService::albumInfoWithReply(r->sourceData());
                                      // A reply without an album object resets the album info to
                                      // an empty one, with total 0.
                                      s->albumInfo_ = info.value_or(THAlbumInfo());
                                      const Value photos = THAlbumService::photosWithReply(r->sourceData());
                                      if (photos.isArray()) {
                                        // The store is emptied only when the reply carries a photo
                                        // array, so a reply without one keeps the old photos on
                                        // screen.
                                        THAlbumDataBase::sharedDataBase().removeAllPhotos();
                                        THAlbumService::saveNewPhotoList(photos, s->albumInfo_->AlubmId());
                                      }
                                      s->takeStoredPhotos();
                                    } else if (r->code() == THAlbumService::kNoReplyCode) {
                                      s->showTip(kLoadFailedTip);
                                    }
                                    if (answered) s->markFinishedIfAllListed(0, false);
                                    // The grid reloads and the header refresh is closed whatever
                                    // the outcome.
                                    s->reloadGrid();
                                    if (s->mTableView_) s->mTableView_->setLoadCompleted();
                                  });
}

void THAlbumMainViewContorller::loadmoreWithnum(int32_t count) {
  std::weak_ptr<THAlbumMainViewContorller> weak = self();
  auto service = std::make_shared<THAlbumService>();
  // The next page starts at the number of photos already held: with 48 held and 20 asked, the
  // server is asked for photos 48 to 67.
  const size_t before = mPhotos_.size();
  service->getAlbumIdWithstartNum(static_cast<int32_t>(before), count,
                                  [weak, before](const std::shared_ptr<THBaseServiceResponse>& r) {
                                    auto s = weak.lock();
                                    if (!s) return;
                                    if (r->code() == 0) {
                                      const auto info = THAlbumService::albumInfoWithReply(r->sourceData());
                                      THAlbumService::saveNewPhotoList(THAlbumService::photosWithReply(r->sourceData()),
                                                                       info ? info->AlubmId() : std::nullopt);
                                    } else if (r->code() == THAlbumService::kNoReplyCode) {
                                      s->showTip(kLoadFailedTip);
                                    }
                                    // The list is re-read even after a failure, and the page
                                    // counts as adding nothing when the count did not grow past
                                    // before.
                                    s->takeStoredPhotos();
                                    if (r->code() == 0)
                                      s->markFinishedIfAllListed(before, s->mPhotos_.size() <= before);
                                    // The flag is cleared on every outcome, so the next scroll end
                                    // can retry a failed page.
                                    s->mIsInGetMore_ = false;
                                    s->reloadGrid();
                                  });
}

void THAlbumMainViewContorller::dragRefreshTableViewRequestUpdate(SLDragRefreshTableView&,
                                                                  std::optional<platform::Date>) {
  // A pull always reopens paging before the first page is asked again.
  mIsGetServerFinish_ = false;
  loadnew();
}

void THAlbumMainViewContorller::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
  const double y = scrollView.contentOffset().y;
  const double H = scrollView.contentSize().height;
  const double h = scrollView.frame().height();
  // A page is asked only when the offset is above 0 and past the content height less the frame and
  // one footer height. Photos must also be held, more must be left to list, and no page may be in
  // flight. With a content height of 1000 and a frame of 500, y must pass 500 less the footer
  // height.
  if (!(y > H - (h + kFooterHeight) && y > 0) || mPhotos_.empty() || mIsGetServerFinish_ || mIsInGetMore_) return;
  mIsInGetMore_ = true;
  // The footer is the last row; its spinner starts only when the table hands back a footer cell
  // for it.
  const int64_t footer = rowCountForPhotos(mPhotos_.size()) - 1;
  if (mTableView_) {
    if (auto cell = std::dynamic_pointer_cast<THLastFlashCell>(mTableView_->cellForRowAtIndexPath({0, footer}))) {
      cell->startActive();
    }
  }
  loadmoreWithnum(THAlbumService::kNextPageCount);
}

void THAlbumMainViewContorller::scrollViewWillBeginDragging(platform::ScrollView&) {
  hideBottomTipsView();
}

int64_t THAlbumMainViewContorller::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  return rowCountForPhotos(mPhotos_.size());
}

std::optional<double> THAlbumMainViewContorller::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                  const platform::IndexPath& path) {
  // The last row is the footer, with its own height; all others are grid rows.
  return path.row == rowCountForPhotos(mPhotos_.size()) - 1 ? kFooterHeight : THAlbumCell::kRowHeight;
}

std::shared_ptr<platform::TableViewCell> THAlbumMainViewContorller::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
  const int64_t rows = rowCountForPhotos(mPhotos_.size());
  if (path.row == rows - 1) {
    auto cell = std::dynamic_pointer_cast<THLastFlashCell>(table.dequeueReusableCellWithIdentifier(kFooterIdentifier));
    if (!cell) {
      cell = std::make_shared<THLastFlashCell>();
      cell->setFrame(Rect(0, 0, 320, kFooterHeight));
      // flushUI runs only for a newly made footer; a reused one is returned as it is.
      cell->flushUI(mIsGetServerFinish_);
    }
    return cell;
  }
  auto cell =
      std::dynamic_pointer_cast<THAlbumCell>(table.dequeueReusableCellWithIdentifier(THAlbumCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<THAlbumCell>();
  // The cell holds the controller weakly as its delegate, so taps reach the screen only while it
  // lives.
  cell->setAlbumDelegate(std::weak_ptr<THAlbumDelegate>(self()));
  // These are the photos left from this row on: with 9 photos, row 2 has 1 and shows one view, the
  // other three hidden.
  const int64_t left = static_cast<int64_t>(mPhotos_.size()) - THAlbumCell::kPhotosPerRow * path.row;
  if (left <= 0) return cell;
  cell->layoutPhotosWithArray(mPhotos_, static_cast<int32_t>(path.row),
                              static_cast<int32_t>(std::min<int64_t>(left, THAlbumCell::kPhotosPerRow)));
  return cell;
}

void THAlbumMainViewContorller::clickPhotowithIndex(int32_t index) {
  hideBottomTipsView();
  // The empty check keeps std::clamp's range valid, since last would be -1 with no photos.
  if (mPhotos_.empty()) return;
  Value list = Value::emptyArray();
  for (const auto& photo : mPhotos_) {
    auto info = std::make_shared<THPreViewInfoObj>();
    info->setImgeUrlStr(photo->url());
    info->setSmallImgUrlStr(photo->smallurl());
    info->setInfoStr(photo->comment());
    info->setImageIDStr(photo->photoId());
    info->setAlbumIDStr(photo->albumId());
    // The previewer gets every photo, not just the tapped one, each with its addresses, comment,
    // photo id and album id.
    list.push(Value(std::shared_ptr<platform::ValueObject>(std::move(info))));
  }
  const int32_t last = static_cast<int32_t>(mPhotos_.size()) - 1;
  Value object = Value::emptyDictionary();
  object.set("ImgsArray", list);
  // An index outside the list is clamped: 12 with 9 photos opens at 8.
  object.set("CurrentIndex", std::clamp(index, 0, last));
  object.set("CanDelete", 1);
  // The previewer's delegate is held weakly through THShowImageDelegateRef.
  object.set("Delegate", Value(std::shared_ptr<platform::ValueObject>(
                             std::make_shared<THShowImageDelegateRef>(std::weak_ptr<THShowImageDelegate>(self())))));
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier(kPreviewerIdentifier, object, true);
  }
}

void THAlbumMainViewContorller::hasdeletePhotoWithIndex(int32_t index) {
  // Out-of-range indices do nothing.
  if (index < 0 || static_cast<size_t>(index) >= mPhotos_.size()) return;
  deleteStoredPhoto(mPhotos_[static_cast<size_t>(index)]);
}

void THAlbumMainViewContorller::hasdeletePhoto(int32_t index, const THPreViewInfoObj& info) {
  const auto& photoId = info.imageIDStr();
  if (!photoId) {
    // Without a photo id, only the index can name the photo.
    hasdeletePhotoWithIndex(index);
    return;
  }
  // The grid may have been refreshed while the previewer was open: the index is of the list the
  // previewer was given, the id names the photo.
  auto at = std::find_if(mPhotos_.begin(), mPhotos_.end(),
                         [&](const std::shared_ptr<THAlbumPhotos>& p) { return p->photoId() == photoId; });
  // A photo missing from the current list is looked up in the store; if it is in neither, only the
  // grid reloads.
  deleteStoredPhoto(at != mPhotos_.end() ? *at : THAlbumDataBase::sharedDataBase().photoWithId(*photoId));
}

void THAlbumMainViewContorller::deleteStoredPhoto(const std::shared_ptr<THAlbumPhotos>& photo) {
  if (photo) {
    // The server no longer has it: the store follows, so that the next page starts where the
    // server's list now stands and the photo does not come back with it.
    auto& db = THAlbumDataBase::sharedDataBase();
    db.deletePhoto(photo);
    db.save();
    // The total drops by one but not below 0, keeping markFinishedIfAllListed in step with the
    // server's count.
    if (albumInfo_ && albumInfo_->total() > 0) albumInfo_->setTotal(albumInfo_->total() - 1);
    takeStoredPhotos();
  }
  reloadGrid();
}

bool THAlbumMainViewContorller::respondsToAddCtrlReturn() const {
  // Only forwards when the added-record delegate is still alive and itself answers.
  auto delegate = mAddRecorddelete_.lock();
  return delegate && delegate->respondsToAddCtrlReturn();
}

void THAlbumMainViewContorller::addCtrlReturn(THLoveRecordAddViewController& controller, bool ifAdd) {
  if (auto delegate = mAddRecorddelete_.lock(); delegate && delegate->respondsToAddCtrlReturn()) {
    delegate->addCtrlReturn(controller, ifAdd);
  }
}

void THAlbumMainViewContorller::uploadPhotos() {
  // The sheet is built once and reused for every later tap on upload.
  if (!uploadImgSheet_) {
    uploadImgSheet_ = std::make_shared<platform::ActionSheet>(
        std::nullopt, std::weak_ptr<platform::ActionSheetDelegate>(self()), std::string("取消"), std::nullopt,
        std::vector<std::string>{"拍照上传", "手机相册选择", "DIY上传"});
  }
  uploadImgSheet_->showInView(view());
}

void THAlbumMainViewContorller::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t index) {
  // Only this screen's sheet is acted on. Index 0 takes a picture, 1 picks up to kMaxPickedPhotos
  // from the library, and 2 takes one for DIY with clip type 2; any other index does nothing.
  if (&sheet != uploadImgSheet_.get()) return;
  auto flow = THImageEditInstance::shareInstance();
  switch (index) {
    case 0:
      EVR::trackCustomEvent(std::string("record.addpic.byshot"), platform::Value());
      flow->setMIfHaveDiy(false);
      flow->setSelectDelegate(std::weak_ptr<THSelectImageDelegate>(self()));
      flow->selectImage(true, false);
      break;
    case 1:
      EVR::trackCustomEvent(std::string("record.addpic.bychoose"), platform::Value());
      mutilImageUpload(kMaxPickedPhotos);
      break;
    case 2:
      EVR::trackCustomEvent(std::string("record.addpic.bydiy"), platform::Value());
      flow->setMIfHaveDiy(true);
      flow->setClipType(2);
      flow->setSelectDelegate(std::weak_ptr<THSelectImageDelegate>(self()));
      flow->selectImage(true, false);
      break;
    default:
      break;
  }
}

void THAlbumMainViewContorller::mutilImageUpload(int32_t maximum) {
  auto selector = THImagePickerMutilSelector::sharedImageSelector();
  // The shared selector is reset with init before each use, then acts as both delegates of the
  // picker.
  selector->init();
  selector->setDelegate(std::static_pointer_cast<THImagePickerMutilSelectorDelegate>(self()));
  auto picker = std::make_shared<platform::ImagePickerController>();
  picker->setImagePickerDelegate(selector);
  picker->setDelegate(selector);
  picker->setAllowsEditing(false);
  picker->setSourceType(platform::ImagePickerControllerSourceType::PhotoLibrary);
  selector->setIsFirstIn(true);
  selector->setImagePicker(picker);
  selector->setMaxSelectNum(maximum);
  presentViewController(picker, true);
}

void THAlbumMainViewContorller::imagePickerMutilSelectorDidGetImages(
    const std::vector<std::shared_ptr<SNSelectImgeInfo>>& pics) {
  uploadImgs_.clear();
  for (const auto& pic : pics) {
    // Null entries are dropped; the rest replace any earlier selection before the compose screen
    // opens.
    if (pic) uploadImgs_.push_back(pic);
  }
  openCompose();
}

void THAlbumMainViewContorller::didSelectImage(THImageEditInstance&, const std::shared_ptr<platform::Image>& image) {
  if (!image) return;
  auto& files = THImageLocalFileManager::shareImageFileManager();
  const auto path = files.filePathForPath(SNSUUID::UUID());
  // The picture is fitted to kPictureBox and the thumbnail made from the fitted copy; a missing
  // path or an unusable picture stops with a tip.
  auto fitted = ResizeCategory::correctImge(*image, platform::Size{kPictureBox, kPictureBox});
  if (!path || !fitted) {
    showTip(kUnusablePictureTip);
    return;
  }
  auto info = std::make_shared<SNSelectImgeInfo>();
  info->setThumbnailImage(ResizeCategory::correctImge(*fitted, platform::Size{kThumbnailBox, kThumbnailBox}));
  info->setLocalUrlStr(*path);
  info->setImageSize(fitted->size());
  // Nothing is handed on unless the fitted picture is written to its new file, named by a fresh
  // UUID.
  if (!files.imageSaveToPath(fitted, *path)) {
    showTip(kUnusablePictureTip);
    return;
  }
  uploadImgs_.clear();
  uploadImgs_.push_back(std::move(info));
  openCompose();
}

void THAlbumMainViewContorller::openCompose() {
  auto compose = std::make_shared<THLoveRecordAddViewController>();
  compose->setMAddDelegate(std::static_pointer_cast<THLoveRecordAddDelegate>(self()));
  compose->setFromRecordList(true);
  compose->setAddType(THLoveRecordAddViewController::kAddTypePhotos);
  for (auto& info : uploadImgs_) compose->uploadImgs().push_back(info);
  // The selection is emptied once copied, so the next pick starts with none.
  uploadImgs_.clear();
  if (auto nav = navigationController()) nav->pushViewController(compose, true);
}

void THAlbumMainViewContorller::handleAddRecordResult(const Value& object) {
  // Only a numeric "ResultKey" counts: 1 shows the sent banner and asks the table to refresh, 0
  // shows the failure banner, and other values do nothing.
  if (!object.isDictionary() || !object["ResultKey"].isNumber()) return;
  const int64_t result = object["ResultKey"].int64Value();
  if (result == 1) {
    showOperationResult(kSentText);
    if (mTableView_) mTableView_->autoDragToRefresh();
  } else if (result == 0) {
    showOperationResult(kSendFailedText);
  }
}

void THAlbumMainViewContorller::showOperationResult(const std::string& text) {
  if (!mResultView_ || !mResultLabel_) return;
  mResultLabel_->setText(text);
  // The animations hold the banner weakly: a screen that leaves meanwhile is not kept.
  std::weak_ptr<platform::View> weak = mResultView_;
  // The banner slides from y 0 to 44 over one second and fades over another. It then goes back to
  // y 0 at full opacity, ready for the next result.
  platform::View::animateWithDuration(
      1.0, 0, 0,
      [weak] {
        if (auto banner = weak.lock()) {
          Rect f = banner->frame();
          f.origin.y = 44;
          banner->setFrame(f);
        }
      },
      [weak](bool) {
        platform::View::animateWithDuration(
            1.0, 0, 0,
            [weak] {
              if (auto banner = weak.lock()) banner->setAlpha(0);
            },
            [weak](bool) {
              if (auto banner = weak.lock()) {
                Rect f = banner->frame();
                f.origin.y = 0;
                banner->setFrame(f);
                banner->setAlpha(1);
              }
            });
      });
}

void THAlbumMainViewContorller::hideBottomTipsView() {
  if (!mBottomTipView_) return;
  std::weak_ptr<platform::View> weak = mBottomTipView_;
  // The member is cleared first, so the strip hides only once and later taps and drags find
  // nothing to move.
  mBottomTipView_.reset();
  platform::View::animateWithDuration(
      0.5, 0, 0,
      [weak] {
        if (auto strip = weak.lock()) {
          Rect f = strip->frame();
          // The strip slides down by its own height of 30, off the bottom of the view, and is then
          // removed.
          f.origin.y += 30;
          strip->setFrame(f);
        }
      },
      [weak](bool) {
        if (auto strip = weak.lock()) strip->removeFromSuperview();
      });
}

void THAlbumMainViewContorller::clickTipsView() {
  if (!mBottomTipView_) return;
  std::weak_ptr<platform::View> weak = mBottomTipView_;
  // A tap slides the strip down by 30 but keeps it in the view and in mBottomTipView_, so a later
  // drag or photo tap still runs hideBottomTipsView on it.
  platform::View::animateWithDuration(1.0, [weak] {
    if (auto strip = weak.lock()) {
      Rect f = strip->frame();
      f.origin.y += 30;
      strip->setFrame(f);
    }
  });
}

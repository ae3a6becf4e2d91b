/*
 * The timeline screen of love records: a drag-to-refresh table with a header row (cover picture,
 * both nicknames, record count and album button), one row per record, and a footer row. The shown
 * list is set on a THLoveRecordsSync object, which the screen makes once and hands hooks to; the
 * sync object calls back through them to reload, show the banner, update counts and page.
 * Notifications from the submit queue, the updater and the album service drive reloads, the sent
 * or failed banner and the album count. From the bar, the header and the cells the screen opens an
 * add menu, compose, cover sheets, the album, record detail and the picture previewer. When the
 * compose or detail screen returns, the list is rebuilt from the database.
 */
#include "app/loverecords/screens/THLoveRecordsController.h"

#include <fmt/format.h>

#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Foundation/SNSUUID.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/UI/SLTableHeaderDragRefreshView.h"
#include "analytics/EVR.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/push/THLoveRecordsUpdater.h"
#include "app/loverecords/service/THRecordImageEditService.h"
#include "app/loverecords/submit/THLoveRecordsSubmit.h"
#include "app/photos/album/THAlbumService.h"
#include "app/photos/clip/ResizeCategory.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "app/photos/picker/THImagePickerMutilSelector.h"
#include "app/photos/previewer/THPreViewInfoObj.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/media/ImagePickerController.h"
#include "platform/ui/NavigationController.h"

namespace {

using platform::Value;

// The single accent colour used by the bar, the banner text and the album label.
const platform::Color kTimelineAccent = platform::Color::rgba(255 / 255.0, 116 / 255.0, 147 / 255.0);
// Height of the top bar: the table starts below it, and the banner slides down to it.
constexpr double kBarHeight = 44;

// Sends an analytics event with the given name and an empty payload.
void timelineEvent(const char* name) {
  EVR::trackCustomEvent(std::string(name), Value());
}

// The picker and the resource cache keep their delegates strongly; these reach the screen weakly.
class TimelinePickerForwarder : public THImagePickerMutilSelectorDelegate {
 public:
  explicit TimelinePickerForwarder(std::weak_ptr<THLoveRecordsController> screen) : screen_(std::move(screen)) {}
  void imagePickerMutilSelectorDidGetImages(const std::vector<std::shared_ptr<SNSelectImgeInfo>>& pics) override {
    if (auto s = screen_.lock()) s->imagePickerMutilSelectorDidGetImages(pics);
  }

 private:
  std::weak_ptr<THLoveRecordsController> screen_;
};

class TimelineCoverLoader : public SLResourceManagerDelegate {
 public:
  explicit TimelineCoverLoader(std::weak_ptr<THLoveRecordsController> screen) : screen_(std::move(screen)) {}
  // Always reports the resource as handled; a null resource or a screen that is gone is ignored.
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) override {
    if (auto s = screen_.lock(); s && res) s->coverLoaded(res->url, res->data);
    return true;
  }

 private:
  std::weak_ptr<THLoveRecordsController> screen_;
};

// Builds a titled bar or menu button; each caller attaches its own action.
std::shared_ptr<platform::Button> timelineButton(const platform::Rect& frame, const std::string& title,
                                                 platform::Color color) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setTitle(title, platform::ControlState::Normal);
  button->setTitleColor(color, platform::ControlState::Normal);
  return button;
}

}  // namespace

// The platform base is given kClassName.
THLoveRecordsController::THLoveRecordsController() : platform::ViewController(kClassName) {}

THLoveRecordsController::~THLoveRecordsController() = default;

// shared_from_this needs the screen to be owned by a shared_ptr already, so this can only be
// called after construction, never from the constructor.
std::shared_ptr<THLoveRecordsController> THLoveRecordsController::self() {
  return std::static_pointer_cast<THLoveRecordsController>(shared_from_this());
}

// --- Texts

std::string THLoveRecordsController::cutName(const std::optional<std::string>& name) {
  // A missing name prints as empty, so namesText still puts " & " between the two parts, for
  // example "A & " when there is no partner.
  if (!name) return "";
  // Length is counted in UTF-16 units, so a name of at most kNameCut units is shown whole, with no
  // "...".
  if (platform::Text::utf16Length(*name) <= kNameCut) return *name;
  // Cut on a character boundary at or before the sixth unit.
  int64_t end = 0;
  // Each step takes the whole composed character starting at end, and a character that would cross
  // the limit ends the loop, so emoji and surrogate pairs are never split. With a limit of 6, five
  // single-unit characters followed by a two-unit emoji stop at 5, and those five are printed with
  // "...".
  while (end < kNameCut) {
    const auto piece = platform::Text::composedCharacterAt(*name, end);
    if (piece.location + piece.length > kNameCut) break;
    end = piece.location + piece.length;
  }
  return platform::Text::substring(*name, {0, end}) + "...";
}

std::string THLoveRecordsController::namesText(const std::optional<std::string>& user,
                                               const std::optional<std::string>& partner) {
  return fmt::format("{} & {}", cutName(user), cutName(partner));
}

std::optional<std::string> THLoveRecordsController::monthTitle(platform::Date date, platform::Date above) {
  const int32_t year = SLDateUtil::yearFromDate(date);
  const int32_t month = SLDateUtil::monthFromDate(date);
  // The same year and month as the row above gives no title, so a month heading appears only on
  // the first record of each month.
  if (year == SLDateUtil::yearFromDate(above) && month == SLDateUtil::monthFromDate(above)) return std::nullopt;
  std::string yearText = std::to_string(year);
  // Years longer than three digits keep their last two: year 2014 with month 3 formats as "14年3月".
  // Shorter years are kept whole.
  if (yearText.size() > 3) yearText = yearText.substr(yearText.size() - 2);
  return fmt::format("{}年{}月", yearText, month);
}

// --- Screen

void THLoveRecordsController::loadView() {
  // The root view must exist before the subviews below are sized from its bounds.
  platform::ViewController::loadView();
  auto root = view();
  const double width = root->bounds().width();
  root->setBackgroundColor(platform::Color::rgba(253 / 255.0, 243 / 255.0, 245 / 255.0));
  std::weak_ptr<THLoveRecordsController> weak = self();
  // Turns a member function into a button action that locks a weak pointer. Buttons therefore
  // never keep the screen alive, and a tap after the screen is gone does nothing.
  auto onTap = [weak](void (THLoveRecordsController::*action)()) {
    return [weak, action](const auto&) {
      if (auto s = weak.lock()) ((*s).*action)();
    };
  };

  // The table fills the root below the bar.
  tableView_ = std::make_shared<SLDragRefreshTableView>(
      platform::Rect(0, kBarHeight, width, root->bounds().height() - kBarHeight), platform::TableViewStyle::Plain);
  tableView_->setBackgroundColor(platform::Color::clear());
  tableView_->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setShowsHorizontalScrollIndicator(false);
  // Pulled down even while it holds no rows.
  tableView_->setAlwaysBounceVertical(true);
  root->addSubview(tableView_);

  // The banner slides out from under the bar.
  resultView_ = std::make_shared<platform::View>(platform::Rect(0, 0, width, 30));
  resultView_->setBackgroundColor(platform::Color::rgba(1, 0.93, 0.95));
  resultLabel_ = std::make_shared<platform::Label>(resultView_->bounds());
  resultLabel_->setTextAlignment(platform::TextAlignment::Center);
  resultLabel_->setFont(platform::Font::systemFont(14));
  resultLabel_->setTextColor(kTimelineAccent);
  resultLabel_->setBackgroundColor(platform::Color::clear());
  resultView_->addSubview(resultLabel_);
  // Added before the bar, so at y 0 the banner is covered by the bar until showOperationResult
  // moves it down.
  root->addSubview(resultView_);

  auto bar = std::make_shared<platform::View>(platform::Rect(0, 0, width, kBarHeight));
  bar->setBackgroundColor(kTimelineAccent);
  // The title is inset 70 points on each side, which leaves room for the two 55-wide bar buttons.
  auto title = std::make_shared<platform::Label>(platform::Rect(70, 0, width - 140, kBarHeight));
  title->setText("爱情记录");
  title->setFont(platform::Font::boldSystemFont(18));
  title->setTextColor(platform::Color::whiteColor());
  title->setTextAlignment(platform::TextAlignment::Center);
  title->setBackgroundColor(platform::Color::clear());
  bar->addSubview(title);
  auto back = timelineButton({5, 7, 55, 30}, "返回", platform::Color::whiteColor());
  back->addTarget(back.get(), onTap(&THLoveRecordsController::goReturn), platform::ControlEvents::TouchUpInside);
  bar->addSubview(back);
  auto add = timelineButton({width - 60, 7, 55, 30}, "添加", platform::Color::whiteColor());
  add->addTarget(add.get(), onTap(&THLoveRecordsController::addFeed), platform::ControlEvents::TouchUpInside);
  bar->addSubview(add);
  // The bar is added after the table and the banner, so it draws over both.
  root->addSubview(bar);

  // The guide of an empty timeline.
  guideView_ = std::make_shared<platform::View>(platform::Rect(20, 140, width - 40, 120));
  // Touches go through to the table below: an empty timeline can still be pulled down.
  guideView_->setUserInteractionEnabled(false);
  auto guideText = std::make_shared<platform::Label>(guideView_->bounds());
  guideText->setText("还没有爱情记录，点右上角“添加”写下第一篇吧");
  guideText->setNumberOfLines(0);
  guideText->setTextAlignment(platform::TextAlignment::Center);
  guideText->setFont(platform::Font::systemFont(15));
  guideText->setTextColor(platform::Color::white(0.5));
  guideText->setBackgroundColor(platform::Color::clear());
  guideView_->addSubview(guideText);
  root->addSubview(guideView_);

  // The add menu and the catcher that closes it.
  catcher_ = std::make_shared<platform::Button>(root->bounds());
  // The catcher covers the whole root and stays hidden until the add menu opens. Any tap on it
  // closes the menu.
  catcher_->setHidden(true);
  catcher_->addTarget(catcher_.get(), onTap(&THLoveRecordsController::clicOutSideOfFeedAndView),
                      platform::ControlEvents::TouchUpInside);
  // Added before the menu, so the menu's buttons lie above the catcher and receive their own taps.
  root->addSubview(catcher_);
  // The menu sits just below the bar on the right and holds two 42-point buttons.
  feedAddView_ = std::make_shared<platform::View>(platform::Rect(width - 130, kBarHeight + 2, 120, 84));
  feedAddView_->setBackgroundColor(platform::Color::white(0.2, 0.9));
  feedAddView_->layer()->setCornerRadius(6);
  feedAddView_->setHidden(true);
  auto write = timelineButton({0, 0, 120, 42}, "写日记", platform::Color::whiteColor());
  write->addTarget(write.get(), onTap(&THLoveRecordsController::addLoveRecord), platform::ControlEvents::TouchUpInside);
  auto photos = timelineButton({0, 42, 120, 42}, "传照片", platform::Color::whiteColor());
  photos->addTarget(photos.get(), onTap(&THLoveRecordsController::uploadImage), platform::ControlEvents::TouchUpInside);
  feedAddView_->addSubview(write);
  feedAddView_->addSubview(photos);
  // The stretchable backdrop is optional. It goes in at index 0, behind the two buttons.
  if (auto art = platform::Image::imageNamed("record-menu-tip.png")) {
    auto menuBack = std::make_shared<platform::ImageView>(feedAddView_->bounds());
    menuBack->setImage(art->stretchableImage(20, 20));
    feedAddView_->insertSubviewAtIndex(menuBack, 0);
  }
  root->addSubview(feedAddView_);

  // The header row.
  topInfoCell_ = std::make_shared<platform::TableViewCell>();
  // The header row is this one cell. It is built here and returned for row 0 every time, never
  // dequeued.
  topInfoCell_->setFrame({0, 0, width, kTopRowHeight});
  topInfoCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  coverView_ = std::make_shared<platform::ImageView>(platform::Rect(0, 0, width, 150));
  coverView_->setContentMode(platform::ViewContentMode::ScaleAspectFill);
  coverView_->setClipsToBounds(true);
  coverView_->setBackgroundColor(platform::Color::rgba(0.98, 0.78, 0.82));
  // Enabled so that the full-size button inside the cover can take taps.
  coverView_->setUserInteractionEnabled(true);
  auto coverBtn = std::make_shared<platform::Button>(coverView_->bounds());
  coverBtn->addTarget(coverBtn.get(), onTap(&THLoveRecordsController::clickChangeTopHeadImage),
                      platform::ControlEvents::TouchUpInside);
  coverView_->addSubview(coverBtn);
  topInfoCell_->contentView()->addSubview(coverView_);
  // The names label lies over the bottom edge of the 150-point-high cover.
  namesLabel_ = std::make_shared<platform::Label>(platform::Rect(12, 112, width - 24, 30));
  namesLabel_->setFont(platform::Font::boldSystemFont(17));
  namesLabel_->setTextColor(platform::Color::whiteColor());
  namesLabel_->setBackgroundColor(platform::Color::clear());
  topInfoCell_->contentView()->addSubview(namesLabel_);
  countLabel_ = std::make_shared<platform::Label>(platform::Rect(12, 156, 200, 24));
  countLabel_->setFont(platform::Font::systemFont(14));
  countLabel_->setTextColor(platform::Color::white(0.4));
  countLabel_->setBackgroundColor(platform::Color::clear());
  topInfoCell_->contentView()->addSubview(countLabel_);
  albumBtn_ = std::make_shared<platform::Button>(platform::Rect(width - 100, 152, 90, 30));
  albumBtn_->setBackgroundColor(platform::Color::whiteColor());
  albumBtn_->layer()->setCornerRadius(6);
  albumBtn_->addTarget(albumBtn_.get(), onTap(&THLoveRecordsController::clickOpenAlbum),
                       platform::ControlEvents::TouchUpInside);
  albumLabel_ = std::make_shared<platform::Label>(albumBtn_->bounds());
  albumLabel_->setTextAlignment(platform::TextAlignment::Center);
  albumLabel_->setFont(platform::Font::systemFont(14));
  albumLabel_->setTextColor(kTimelineAccent);
  albumLabel_->setBackgroundColor(platform::Color::clear());
  // Taps on the label pass through to the album button beneath it.
  albumLabel_->setUserInteractionEnabled(false);
  albumBtn_->addSubview(albumLabel_);
  topInfoCell_->contentView()->addSubview(albumBtn_);
}

// Each hook locks a weak pointer, so the sync object can outlive the screen, and its calls then do
// nothing.
void THLoveRecordsController::installSyncHooks() {
  std::weak_ptr<THLoveRecordsController> weak = self();
  THLoveRecordsSync::Hooks hooks;
  hooks.reloadDataWithCompletion = [weak](const std::function<void()>& done) {
    if (auto s = weak.lock()) s->reloadRows();
    // The completion runs even when the screen is already gone, so whatever the sync object chains
    // after a reload still proceeds.
    if (done) done();
  };
  hooks.reloadData = [weak] {
    if (auto s = weak.lock()) s->reloadRows();
  };
  hooks.showOperationResult = [weak](const std::string& text) {
    if (auto s = weak.lock()) s->showOperationResult(text);
  };
  hooks.setLoadCompleted = [weak] {
    if (auto s = weak.lock()) s->tableView_->setLoadCompleted();
  };
  hooks.refreshAlbumCount = [weak] {
    if (auto s = weak.lock()) s->refreshAlbumCount(false);
  };
  hooks.loadMoreTrigger = [weak] {
    if (auto s = weak.lock()) s->loadMoreIfDue();
  };
  hooks.setEmptyGuideVisible = [weak](bool visible) {
    if (auto s = weak.lock()) s->guideView_->setHidden(!visible);
  };
  hooks.showRecordsCount = [weak](const std::string& text) {
    if (auto s = weak.lock()) s->countLabel_->setText(text);
  };
  // The sync object is made only here, and viewDidLoad calls this only when none exists yet.
  sync_ = std::make_shared<THLoveRecordsSync>(std::move(hooks));
}

void THLoveRecordsController::viewDidLoad() {
  auto me = self();
  if (!sync_) installSyncHooks();
  // Observers are registered once and kept in observers_; a repeated viewDidLoad adds no second
  // set.
  if (observers_.empty()) {
    std::weak_ptr<THLoveRecordsController> weak = me;
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserverForName(THLoveRecordsSubmit::kRecordResultNotification, Value(),
                                                   [weak](const platform::Notification& note) {
                                                     if (auto s = weak.lock()) s->handleAddRecordResult(note.object);
                                                   }));
    observers_.push_back(center.addObserverForName(THLoveRecordsUpdater::kUpdateResultNotification, Value(),
                                                   [weak](const platform::Notification&) {
                                                     if (auto s = weak.lock()) s->reloadRows();
                                                   }));
    observers_.push_back(
        center.addObserverForName(THAlbumService::kDeleteNotification, Value(), [weak](const platform::Notification&) {
          // A deleted album picture makes the sync object load the newest records.
          if (auto s = weak.lock()) s->sync_->loadNew();
        }));
    observers_.push_back(center.addObserverForName(THLoveRecordsSubmit::kImageUploadSuccessNotification, Value(),
                                                   [weak](const platform::Notification&) {
                                                     // Each uploaded picture adds one to the album count
                                                     // and stores it, without asking the server.
                                                     if (auto s = weak.lock()) s->setAlbumNum(s->albumNum_ + 1, true);
                                                   }));
  }
  sync_->clearRecordsOncePerVersion();
  tableView_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(me));
  // The screen is cast through SLDragRefreshTableDelegate first, so the table is given that base's
  // TableViewDelegate and with it the drag-refresh callbacks.
  tableView_->setDelegate(
      std::static_pointer_cast<platform::TableViewDelegate>(std::static_pointer_cast<SLDragRefreshTableDelegate>(me)));
  tableView_->setHeaderDragRefreshView(std::make_shared<SLTableHeaderDragRefreshView>());
  // A stored record total, if any, is shown before the server answers.
  if (auto total = THLoveRecordsSync::storedRecordsAmount()) sync_->updateRecordsAmout(*total);
  requestCover();
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  std::optional<std::string> user, partner;
  if (home && home->userInfo) user = home->userInfo->nickname();
  if (home && home->pairInfo) partner = home->pairInfo->nickname();
  namesLabel_->setText(namesText(user, partner));
  // The stored album count is shown at once; refreshAlbumCount(true) then asks the server.
  albumNum_ = static_cast<int32_t>(SNSUserDefaultsUtil::intValueForKey(THLoveRecordsSync::photosInAlbumNumKey()));
  albumLabel_->setText(fmt::format(fmt::runtime(kAlbumFormat), albumNum_));
  refreshAlbumCount(true);
}

void THLoveRecordsController::requestCover() {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  if (home && home->photoUrl && !home->photoUrl->empty()) {
    // The loader is kept in coverRequest_ and reaches the screen weakly. With a missing or empty
    // URL the default cover is shown and marked as not set, so the cover sheet then offers no
    // delete.
    auto loader = std::make_shared<TimelineCoverLoader>(self());
    coverRequest_ = loader;
    SLResourceManager::sharedManager()->requestResourceWithUrl(*home->photoUrl, loader);
  } else {
    setCover(platform::Image::imageNamed(kCoverDefault), false);
  }
}

void THLoveRecordsController::setCover(const std::shared_ptr<platform::Image>& image, bool haveHeadImage) {
  coverView_->setImage(image);
  isHaveHeadImg_ = haveHeadImage;
}

void THLoveRecordsController::coverLoaded(const std::string& url, const platform::Data& data) {
  // Only the cover of the couple of now: a download asked before the couple or its cover changed
  // shows nothing.
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  if (!home || home->photoUrl != std::optional<std::string>(url)) return;
  // Data that does not decode to an image leaves the current cover as it is.
  if (auto image = platform::Image::imageWithData(data)) setCover(image, true);
}

void THLoveRecordsController::refreshAlbumCount(bool atLoad) {
  // Each call makes a new service and drops the previously held one. The answer reaches the screen
  // only while the screen exists.
  albumService_ = std::make_shared<THAlbumService>();
  std::weak_ptr<THLoveRecordsController> weak = self();
  albumService_->getAlbumIdWithstartNum(0, kAlbumPage, [weak, atLoad](const std::shared_ptr<THBaseServiceResponse>& r) {
    auto s = weak.lock();
    if (!s || !r) return;
    // On success the count is read from data.album.total and stored only when it is a number. Only
    // a successful answer unhides the album button.
    if (r->code() == 0) {
      const Value& total = r->sourceData()["data"]["album"]["total"];
      if (total.isNumber()) s->setAlbumNum(total.intValue(), true);
      s->albumBtn_->setHidden(false);
      return;
    }
    // Failures on later refreshes change nothing. At load, -61512 stores zero, -404 shows the
    // stored count again without writing it back, and any other code keeps the count already
    // shown.
    if (!atLoad) return;
    if (r->code() == -61512) {
      s->setAlbumNum(0, true);
    } else if (r->code() == -404) {
      s->setAlbumNum(
          static_cast<int32_t>(SNSUserDefaultsUtil::intValueForKey(THLoveRecordsSync::photosInAlbumNumKey())), false);
    }
    s->albumLabel_->setText(fmt::format(fmt::runtime(kAlbumFormat), s->albumNum_));
  });
}

void THLoveRecordsController::setAlbumNum(int32_t n, bool store) {
  albumNum_ = n;
  // Without store the count is only shown; the stored value stays as it was.
  if (store) SNSUserDefaultsUtil::setIntValue(n, THLoveRecordsSync::photosInAlbumNumKey());
  albumLabel_->setText(fmt::format(fmt::runtime(kAlbumFormat), n));
}

void THLoveRecordsController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // The catcher follows the menu's visibility, so a menu left open can still be closed by a tap
  // outside it.
  catcher_->setHidden(feedAddView_->isHidden());
  // Reads at most one record from the database, only to hide the guide. This method never shows
  // the guide.
  if (!THLoveRecordDataBase::sharedDataBase()->loveRecords(false, 1).empty()) guideView_->setHidden(true);
  EVR::trackPageViewBegin("record");
}

void THLoveRecordsController::viewDidAppear(bool animated) {
  platform::ViewController::viewDidAppear(animated);
  auto edits = THRecordImageEditService::sharedService();
  const bool deletedRecord = edits && edits->ifHaveDeleteRecord();
  // The full reload runs on the first appearance and after the edit service reports a deleted
  // record. Other returns keep the list as it is.
  if (!isFirstIn_ && !deletedRecord) return;
  // Cleared here, so one deletion triggers only one reload.
  if (edits) edits->setIfHaveDeleteRecord(false);
  tableView_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(
      std::static_pointer_cast<SLDragRefreshTableDelegate>(self())));
  tableView_->autoDragToRefresh();
  // The flag is flipped, not cleared: the first pass leaves it false, while a pass caused by a
  // deletion sets it true, so the next appearance runs this block again.
  isFirstIn_ = !isFirstIn_;
  // The list restarts from the database's first page and is shown, and only then is the sync
  // object told that the list was reloaded.
  sync_->setMLoveRecordsArray(THLoveRecordDataBase::sharedDataBase()->loveRecords(false, kFirstPage));
  reloadRows();
  sync_->loadReloaded();
}

void THLoveRecordsController::viewWillDisappear(bool animated) {
  platform::ViewController::viewWillDisappear(animated);
  EVR::trackPageViewEnd("record");
}

void THLoveRecordsController::viewDidDisappear(bool animated) {
  platform::ViewController::viewDidDisappear(animated);
  // Leaving the screen closes the add menu and hides its catcher.
  feedAddView_->setHidden(true);
  catcher_->setHidden(true);
}

// --- Table

void THLoveRecordsController::reloadRows() {
  // There is no table before loadView, so hook calls that come earlier do nothing.
  if (tableView_) tableView_->reloadData();
}

int64_t THLoveRecordsController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  const auto& list = records();
  // An empty list hides even the header row. Otherwise there is the header, one row per record,
  // then the footer: 3 records give 5 rows, with the footer at row 4.
  return list.empty() ? 0 : static_cast<int64_t>(list.size()) + 2;
}

std::optional<std::string> THLoveRecordsController::getMonthInfoStr(int64_t row) const {
  const auto& list = records();
  // Only record rows, 1 to count, can have a title. A record with no date counts as time 0.
  if (row < 1 || row > static_cast<int64_t>(list.size())) return std::nullopt;
  const platform::Date date = list[static_cast<size_t>(row - 1)]->date().value_or(platform::Date(0));
  const platform::Date above =
      row == 1 ? platform::Date::now() : list[static_cast<size_t>(row - 2)]->date().value_or(platform::Date(0));
  return monthTitle(date, above);
}

std::shared_ptr<platform::TableViewCell> THLoveRecordsController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
  const auto& list = records();
  const int64_t count = static_cast<int64_t>(list.size());
  const int64_t row = path.row;
  if (row == 0) return topInfoCell_;
  if (row <= count) {
    auto cell = std::dynamic_pointer_cast<THLoveRecordCell>(
        table.dequeueReusableCellWithIdentifier(THLoveRecordCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<THLoveRecordCell>();
    cell->isListCell = true;
    // Only the final record row is flagged as last.
    cell->isLastRecordCell = row == count;
    cell->mLoveRecordDelegate = std::static_pointer_cast<THLoveRecordDelegate>(self());
    cell->mLoveRecord = list[static_cast<size_t>(row - 1)];
    cell->monthInfoStr = getMonthInfoStr(row);
    // The cell layout here and the height in the next method both depend on whether the row has a
    // month title, so both ask getMonthInfoStr.
    cell->layoutLoveRecordCell(cell->monthInfoStr.has_value(), kLayoutLines);
    cell->getImages();
    return cell;
  }
  auto footer = std::dynamic_pointer_cast<THLastFlashCell>(
      table.dequeueReusableCellWithIdentifier(THLastFlashCell::kReuseIdentifier));
  // A dequeued footer is returned as it is. Only a newly made footer is flushed with whether the
  // server has no more records.
  if (footer) return footer;
  footer = std::make_shared<THLastFlashCell>();
  footer->flushUI(sync_->mIsGetServerFinish());
  return footer;
}

std::optional<double> THLoveRecordsController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                const platform::IndexPath& path) {
  const auto& list = records();
  const int64_t row = path.row;
  if (row == 0) return kTopRowHeight;
  if (row <= static_cast<int64_t>(list.size())) {
    return THLoveRecordCell::getLoveRecordCellHeight(list[static_cast<size_t>(row - 1)], kRecordLines, true,
                                                     getMonthInfoStr(row).has_value());
  }
  return kFooterRowHeight;
}

void THLoveRecordsController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                               const platform::IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  const auto& list = records();
  // Taps on the header or footer open nothing.
  if (path.row < 1 || path.row > static_cast<int64_t>(list.size())) return;
  pushDetail(list[static_cast<size_t>(path.row - 1)], false);
}

void THLoveRecordsController::scrollViewDidEndDecelerating(platform::ScrollView&) {
  loadMoreIfDue();
}

void THLoveRecordsController::loadMoreIfDue() {
  // A negative stored old timestamp turns paging off.
  if (THLoveRecordsSync::getOldTs() < 0) return;
  // Paging starts once the offset passes the content end minus one screen and one footer. Content
  // 2000 high, bounds 500 and a footer of 60 give a limit of 1440, so an offset of 1500 loads
  // more.
  const double limit = tableView_->contentSize().height - (tableView_->bounds().height() + kFooterRowHeight);
  if (!(tableView_->contentOffset().y > limit)) return;
  // No load while one is running, while the list is empty, or after the server has reported it has
  // no more.
  if (sync_->mIsInGetMore() || records().empty() || sync_->mIsGetServerFinish()) return;
  // Set before the request, so further scroll stops do not start a second load.
  sync_->setMIsInGetMore(true);
  const int64_t footerRow = static_cast<int64_t>(records().size()) + 1;
  // The footer cell exists only while it is on screen; otherwise there is no spinner, but the load
  // still starts.
  if (auto footer = std::dynamic_pointer_cast<THLastFlashCell>(
          tableView_->cellForRowAtIndexPath(platform::IndexPath::forRow(footerRow, 0)))) {
    footer->startActive();
  }
  sync_->loadMore();
  timelineEvent(THLoveRecordsSync::kLoadMoreEvent);
}

void THLoveRecordsController::dragRefreshTableViewRequestUpdate(SLDragRefreshTableView&,
                                                                std::optional<platform::Date>) {
  TWYN_LOG_INFO("timeline: pulled down, loading new records");
  sync_->loadNew();
}

// --- The banner and the submit queue's results

void THLoveRecordsController::showOperationResult(const std::string& text) {
  resultLabel_->setText(text);
  std::weak_ptr<THLoveRecordsController> weak = self();
  // Over one second the banner drops to just below the bar, then it fades over another second.
  platform::View::animateWithDuration(
      1.0, 0, 0,
      [weak] {
        if (auto s = weak.lock()) {
          auto f = s->resultView_->frame();
          f.origin.y = kBarHeight;
          s->resultView_->setFrame(f);
        }
      },
      [weak](bool) {
        platform::View::animateWithDuration(
            1.0, 0, 0,
            [weak] {
              if (auto s = weak.lock()) s->resultView_->setAlpha(0);
            },
            [weak](bool) {
              // At the end the banner returns under the bar at full alpha, ready for the next
              // message.
              auto s = weak.lock();
              if (!s) return;
              auto f = s->resultView_->frame();
              f.origin.y = 0;
              s->resultView_->setFrame(f);
              s->resultView_->setAlpha(1);
            });
      });
}

void THLoveRecordsController::handleAddRecordResult(const platform::Value& object) {
  // Anything other than a dictionary carrying ResultKey is ignored, with no reload.
  if (!object.isDictionary() || !object.contains("ResultKey")) return;
  const int32_t result = object["ResultKey"].intValue();
  if (result == 1) {
    // The record total is raised by one only when a stored total exists.
    if (auto total = THLoveRecordsSync::storedRecordsAmount()) sync_->updateRecordsAmout(*total + 1);
    showOperationResult(kSentBanner);
    sync_->orderCurrentRecordsArray();
    // Only files inside Documents: an emoji record's cache key ("http://...") and anything else
    // outside are skipped.
    const Value& files = object[THLoveRecordsSubmit::kDeleteCacheFilesKey];
    if (files.isArray()) {
      for (const auto& path : files.array()) {
        if (!path.isString() || !THImageLocalFileManager::documentsFileOf(path.string())) continue;
        THImageLocalFileManager::shareImageFileManager().deleteImageByPath(path.string());
      }
    }
    // The record that was sent, as the announcement names it (not whatever is first in the list).
    const Value& localId = object[THLoveRecordsSubmit::kLocalIDKey];
    if (localId.isString() && !localId.string().empty()) {
      for (const auto& record : records()) {
        if (record->localId() != localId.string()) continue;
        for (const auto& image : record->contentImages()) {
          if (image->imageType() == THRecordImageInfoData::kImageTypePhoto) image->setImageLocalUrl(std::nullopt);
        }
      }
      // Saved once, after the photo local paths of every matching record are cleared.
      THLoveRecordDataBase::sharedDataBase()->save();
    }
  } else if (result == 0) {
    showOperationResult(kFailedBanner);
  }
  // Every result that passes the check reloads, including values other than 0 and 1.
  reloadRows();
}

// --- Add menu, compose and photos

void THLoveRecordsController::goReturn() {
  timelineEvent("record.cancel");
  // The table's completion delegate is cleared before the screen is popped.
  tableView_->setCompleteDelegateNull();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void THLoveRecordsController::addFeed() {
  // The catcher appears at once; only the menu's showing is animated.
  catcher_->setHidden(false);
  platform::View::animateWithDuration(0.2, [this] { feedAddView_->setHidden(false); });
  timelineEvent("record.add");
}

void THLoveRecordsController::clicOutSideOfFeedAndView() {
  catcher_->setHidden(true);
  platform::View::animateWithDuration(0.2, [this] { feedAddView_->setHidden(true); });
}

void THLoveRecordsController::pushCompose(int32_t type, std::vector<std::shared_ptr<SNSelectImgeInfo>> photos) {
  // Closes the add menu before the compose screen is pushed.
  clicOutSideOfFeedAndView();
  auto compose = std::make_shared<THLoveRecordAddViewController>();
  compose->setMAddDelegate(std::static_pointer_cast<THLoveRecordAddDelegate>(self()));
  compose->setFromRecordList(true);
  compose->setAddType(type);
  // The picked photos are moved into the compose screen's upload list.
  for (auto& p : photos) compose->uploadImgs().push_back(std::move(p));
  if (auto nav = navigationController()) nav->pushViewController(compose, true);
}

void THLoveRecordsController::addLoveRecord() {
  pushCompose(THLoveRecordAddViewController::kAddTypeDiary, {});
  timelineEvent("record.addword");
}

void THLoveRecordsController::uploadImage() {
  clicOutSideOfFeedAndView();
  // The sheet is made once and reused. Its three option buttons, shot, choose and diy, are handled
  // by index in actionSheetClickedButtonAtIndex.
  if (!uploadImgSheet_) {
    uploadImgSheet_ = std::make_shared<platform::ActionSheet>(
        std::nullopt, std::static_pointer_cast<platform::ActionSheetDelegate>(self()), std::string(kCancelTitle),
        std::nullopt, std::vector<std::string>{kShotTitle, kChooseTitle, kDiyTitle});
  }
  uploadImgSheet_->showInView(view());
  timelineEvent("record.addpic");
}

void THLoveRecordsController::didSelectImage(THImageEditInstance&, const std::shared_ptr<platform::Image>& image) {
  // A picture that yields no photo info pushes nothing.
  if (auto info = THRecordImageSelectViewView::photoInfoForPicture(image)) {
    pushCompose(THLoveRecordAddViewController::kAddTypePhotos, {info});
  }
}

void THLoveRecordsController::imagePickerMutilSelectorDidGetImages(
    const std::vector<std::shared_ptr<SNSelectImgeInfo>>& pics) {
  // The picker presented by mutilImageUpload is closed without animation before the compose screen
  // is pushed.
  if (presentedViewController()) dismissViewControllerAnimated(false);
  pushCompose(THLoveRecordAddViewController::kAddTypePhotos, pics);
}

void THLoveRecordsController::mutilImageUpload(int32_t count) {
  auto selector = THImagePickerMutilSelector::sharedImageSelector();
  // The shared selector is re-initialised and given a new weak forwarder on each pick.
  selector->init();
  pickerForwarder_ = std::make_shared<TimelinePickerForwarder>(self());
  selector->setDelegate(pickerForwarder_);
  selector->setIsFirstIn(true);
  selector->setMaxSelectNum(count);
  auto picker = platform::ImagePickerController::create();
  picker->setSourceType(platform::ImagePickerControllerSourceType::PhotoLibrary);
  picker->setAllowsEditing(false);
  // The selector serves as both of the picker's delegates and is then given the picker.
  picker->setImagePickerDelegate(selector);
  picker->setDelegate(selector);
  selector->setImagePicker(picker);
  presentViewController(picker, true);
}

// --- Cover and album

void THLoveRecordsController::clickChangeTopHeadImage() {
  timelineEvent("record.indexpic");
  auto me = std::static_pointer_cast<platform::ActionSheetDelegate>(self());
  // The sheet is rebuilt on every tap because its buttons depend on whether a cover is set. With a
  // cover, delete is at 2 and cancel at 3; without one, cancel is at 2.
  if (isHaveHeadImg_) {
    changeHeadSheet_ = std::make_shared<platform::ActionSheet>(
        std::string(kChangeCoverTitle), me, std::nullopt, std::nullopt,
        std::vector<std::string>{kAlbumUploadTitle, kShotTitle, kDeleteTitle, kCancelTitle});
    changeHeadSheet_->setDestructiveButtonIndex(2);
    changeHeadSheet_->setCancelButtonIndex(3);
  } else {
    changeHeadSheet_ =
        std::make_shared<platform::ActionSheet>(std::string(kAddCoverTitle), me, std::nullopt, std::nullopt,
                                                std::vector<std::string>{kAlbumUploadTitle, kShotTitle, kCancelTitle});
    changeHeadSheet_->setCancelButtonIndex(2);
  }
  changeHeadSheet_->showInView(view());
}

void THLoveRecordsController::addHomeImageSuccess(THHomeImageUploader&) {
  // The cover is fetched again from the home info's current photo URL.
  requestCover();
}

void THLoveRecordsController::deleteHomeImageSuccess(THHomeImageUploader&) {
  // Back to the default cover, marked as not set, so the next cover sheet offers no delete.
  setCover(platform::Image::imageNamed(kCoverDefault), false);
}

void THLoveRecordsController::clickOpenAlbum() {
  auto& registry = platform::ClassRegistry::shared();
  auto me = std::static_pointer_cast<platform::ViewController>(self());
  // The album takes this screen as its add delegate when it is made with one.
  auto album =
      registry.create<platform::ViewController, std::shared_ptr<platform::ViewController>>(kAlbumClassName, me);
  // Falls back to the plain constructor when no constructor taking the screen is registered.
  if (!album) album = registry.create<platform::ViewController>(kAlbumClassName);
  // An unregistered class logs a warning, and nothing is pushed or tracked.
  if (!album) {
    TWYN_LOG_WARN("timeline: no screen class {}", kAlbumClassName);
    return;
  }
  if (auto nav = navigationController()) nav->pushViewController(album, true);
  timelineEvent("record.photos");
}

// --- Sheets

void THLoveRecordsController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) {
  // Sheets are told apart by identity. The retry sheet acts on the record that clickRetryBtn
  // picked.
  if (&sheet == retrySheet_.get()) {
    if (!selectRecord_) return;
    if (buttonIndex == 0) {
      if (auto cell = selectedRecordCell_.lock()) cell->willRetryUpload();
      // The failure flag is cleared and saved before the record is queued again.
      selectRecord_->setIfUploadFailed(0);
      THLoveRecordDataBase::sharedDataBase()->save();
      THLoveRecordsSubmit::shareUploader()->addRecord(selectRecord_);
    } else if (buttonIndex == 1) {
      selectedRecordCell_.reset();
      auto gone = selectRecord_;
      THLoveRecordDataBase::sharedDataBase()->deleteRecord(gone);
      THLoveRecordDataBase::sharedDataBase()->save();
      auto list = records();
      // The record is removed from the shown list too, by pointer. The list is then set, shown,
      // and the sync object is told.
      list.erase(std::remove(list.begin(), list.end(), gone), list.end());
      sync_->setMLoveRecordsArray(std::move(list));
      selectRecord_ = nullptr;
      reloadRows();
      sync_->loadReloaded();
    }
    // Cancel, at index 2, does nothing and leaves selectRecord_ set.
    return;
  }
  if (&sheet == uploadImgSheet_.get()) {
    auto flow = THImageEditInstance::shareInstance();
    if (buttonIndex == 0) {
      flow->setMIfHaveDiy(false);
      flow->setSelectDelegate(std::static_pointer_cast<THSelectImageDelegate>(self()));
      flow->selectImage(true, false);
      timelineEvent("record.addpic.byshot");
    } else if (buttonIndex == 1) {
      mutilImageUpload(kMaxPickedPhotos);
      timelineEvent("record.addpic.bychoose");
    } else if (buttonIndex == 2) {
      flow->setMIfHaveDiy(true);
      flow->setClipType(2);
      flow->setSelectDelegate(std::static_pointer_cast<THSelectImageDelegate>(self()));
      flow->selectImage(true, false);
      timelineEvent("record.addpic.bydiy");
    }
    return;
  }
  if (&sheet == changeHeadSheet_.get()) {
    auto uploader = THHomeImageUploader::shareUploader();
    uploader->setEditDelegate(std::static_pointer_cast<THHomeImageDelegate>(self()));
    if (buttonIndex == 0) {
      uploader->addTwynImageWithUseCamera(false, THHomeImageUploader::kTypeCover);
    } else if (buttonIndex == 1) {
      uploader->addTwynImageWithUseCamera(true, THHomeImageUploader::kTypeCover);
    } else if (buttonIndex == 2 && sheet.numberOfButtons() == 4) {
      uploader->deleteImage();
    }
  }
}

// --- Cells and other screens

void THLoveRecordsController::clickRetryBtn(THLoveRecordCell& cell) {
  // The record and a weak reference to its cell are kept for the sheet's answer; a cell that has
  // been released is simply not told.
  selectRecord_ = cell.mLoveRecord;
  selectedRecordCell_ = std::dynamic_pointer_cast<THLoveRecordCell>(cell.shared());
  if (!retrySheet_) {
    retrySheet_ = std::make_shared<platform::ActionSheet>(
        std::nullopt, std::static_pointer_cast<platform::ActionSheetDelegate>(self()), std::nullopt, std::nullopt,
        std::vector<std::string>{kRetryTitle, kDeleteTitle, kCancelTitle});
    retrySheet_->setDestructiveButtonIndex(1);
    retrySheet_->setCancelButtonIndex(2);
  }
  retrySheet_->showInView(view());
}

// A null record opens nothing. commentsFirst is true only when the comment button opens the
// screen.
void THLoveRecordsController::pushDetail(const std::shared_ptr<THLoveRecord>& record, bool commentsFirst) {
  if (!record) return;
  auto detail = std::make_shared<THLoveRecordEditViewController>();
  detail->mDelegate = std::static_pointer_cast<THLoveRecordEditDelegate>(self());
  detail->mLoveRecord = record;
  detail->isShowCommentAtFirst = commentsFirst;
  if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

void THLoveRecordsController::clickCommentBtnWithRecord(const std::shared_ptr<THLoveRecord>& record) {
  pushDetail(record, true);
}

void THLoveRecordsController::clickRecordCellWithRecord(const std::shared_ptr<THLoveRecord>& record, int64_t index) {
  timelineEvent("record.picdetail");
  // selectRecord_ is replaced before the null check, so a null record also clears it.
  selectRecord_ = record;
  if (!record) return;
  Value infos = Value::emptyArray();
  // Images are taken in the database's order, and those without a URL are skipped, so index counts
  // only among the images kept.
  for (const auto& image : THLoveRecordDataBase::sharedDataBase()
                               ->orderImageInfosInRecord(true, 0, record)
                               .value_or(THLoveRecordDataBase::Images{})) {
    if (!image->imageUrl() || image->imageUrl()->empty()) continue;
    auto info = std::make_shared<THPreViewInfoObj>();
    // The full and small previews add different suffixes to the same base URL.
    info->setImgeUrlStr(fmt::format("{}800", *image->imageUrl()));
    info->setSmallImgUrlStr(fmt::format("{}200", *image->imageUrl()));
    info->setInfoStr(record->contentInfo());
    info->setLocalUrlStr(image->imageLocalUrl());
    infos.push(Value(std::static_pointer_cast<platform::ValueObject>(info)));
  }
  const int64_t count = static_cast<int64_t>(infos.array().size());
  if (count == 0) return;
  // The index is clamped: 3 pictures and index 5 open the third, and a negative index opens the
  // first. A record with no pictures opens nothing.
  if (index >= count) index = count - 1;
  if (index < 0) index = 0;
  Value args = Value::emptyDictionary();
  args.set("ImgsArray", infos);
  args.set("CurrentIndex", index);
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier(kPreviewerIdentifier, args, true);
  }
}

// Loads the newest records, up to the given count, from the database, shows them, and then tells
// the sync object.
void THLoveRecordsController::replaceList(int32_t newest) {
  sync_->setMLoveRecordsArray(THLoveRecordDataBase::sharedDataBase()->loveRecords(false, newest));
  reloadRows();
  sync_->loadReloaded();
}

void THLoveRecordsController::addCtrlReturn(THLoveRecordAddViewController&, bool ifAdd) {
  // Forces the view to load, because the guide and the table are used below.
  if (!isViewLoaded()) view();
  // One more record is asked for when one was added: 20 shown plus a new one reloads 21, so the
  // list keeps its length.
  const int32_t n = static_cast<int32_t>(records().size()) + (ifAdd ? 1 : 0);
  replaceList(n);
  guideView_->setHidden(!records().empty());
  // Scrolls back to the header row, where a new record appears first.
  if (!records().empty())
    tableView_->scrollToRowAtIndexPath(platform::IndexPath::forRow(0, 0), platform::TableViewScrollPosition::None,
                                       true);
}

void THLoveRecordsController::loveRecordEditCtrlWillReturn(THLoveRecordEditViewController&, bool ifDeleteRecord) {
  int32_t n = static_cast<int32_t>(records().size());
  if (ifDeleteRecord) {
    // The stored total is lowered only when one exists. If one record was shown and it was
    // deleted, n reaches 0.
    if (auto total = THLoveRecordsSync::storedRecordsAmount()) sync_->updateRecordsAmout(*total - 1);
    n -= 1;
  }
  // 0 takes them all.
  replaceList(n <= 0 ? 0 : n);
}

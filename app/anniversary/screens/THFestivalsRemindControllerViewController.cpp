/*
 * Edits festival reminders in a table. Section 0 holds the on/off switch row and, while the switch
 * is on, a reminder-time row; the festivals from a bundled plist follow in their own section.
 * Reminder offsets arrive from the service on load and come back from
 * THRemindTimeSettingController through its delegate. The switch state drives row counts and
 * layout. Saving calls the enable or disable service; on success it updates the home info flag,
 * posts the update notification and pops the screen.
 */
#include "app/anniversary/screens/THFestivalsRemindControllerViewController.h"

#include <fmt/format.h>

#include "SNSLib/UI/SLTipView.h"
#include "app/anniversary/service/THAnniversaryService.h"
#include "app/anniversary/views/THAnniversaryBar.h"
#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "app/anniversary/views/THAnniversaryTip.h"
#include "app/anniversary/views/THRemindTimeCell.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"

namespace {

using platform::Value;

// A 320×44 row with a white 300×43 panel inset 10 points, leaving a 1-point gap beneath, and a
// bold title over it.
std::shared_ptr<platform::TableViewCell> festivalRemindRow(const std::string& title) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setFrame({0, 0, 320, 44});
  cell->setBackgroundColor(platform::Color::clear());
  auto back = std::make_shared<platform::View>(platform::Rect{10, 0, 300, 43});
  back->setBackgroundColor(platform::Color::whiteColor());
  cell->contentView()->addSubview(back);
  auto label = std::make_shared<platform::Label>(platform::Rect{25, 0, 180, 44});
  label->setText(title);
  label->setFont(platform::Font::boldSystemFont(16));
  label->setBackgroundColor(platform::Color::clear());
  cell->contentView()->addSubview(label);
  return cell;
}

}  // namespace

// Festivals are read once, at construction. The stored remind flag starts from the home info and
// is false when there is none.
THFestivalsRemindControllerViewController::THFestivalsRemindControllerViewController()
    : platform::ViewController("THFestivalsRemindControllerViewController") {
  mFestivalsList_ = loadFestivals();
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  mIsFestivalRemindOpen_ = home && home->festivalRemindEnable;
}

// Valid only when the controller is owned by a shared_ptr.
std::shared_ptr<THFestivalsRemindControllerViewController> THFestivalsRemindControllerViewController::self() {
  return std::static_pointer_cast<THFestivalsRemindControllerViewController>(shared_from_this());
}

// A missing file or a non-array list gives an empty list and a warning. Non-dictionary entries are
// skipped and do not count toward kMaxFestivals. A non-string name or date becomes an empty
// string, so every kept entry has both keys as strings, which cell filling relies on.
std::vector<Value> THFestivalsRemindControllerViewController::loadFestivals() {
  std::vector<Value> out;
  auto path = platform::Sandbox::pathForResource(kConfigName, "plist");
  if (!path) {
    TWYN_LOG_WARN("resource {}.plist not found in the bundle", kConfigName);
    return out;
  }
  std::string error;
  auto list = platform::PropertyList::readFromFile(*path, &error);
  if (!list || !list->isArray()) {
    TWYN_LOG_WARN("resource {} is not a list of festivals: {}", *path, error);
    return out;
  }
  for (const Value& entry : list->array()) {
    if (out.size() >= kMaxFestivals) break;
    if (!entry.isDictionary()) continue;
    Value festival = Value::emptyDictionary();
    festival.set("name", entry["name"].isString() ? entry["name"].string() : std::string());
    festival.set("date", entry["date"].isString() ? entry["date"].string() : std::string());
    out.push_back(std::move(festival));
  }
  return out;
}

// Section 0 cells are built once here and handed out again by the data source. The table starts
// under the bar and fills the rest of the view.
void THFestivalsRemindControllerViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THAnniversaryTextRuns::rgb(253, 243, 245));
  std::weak_ptr<THFestivalsRemindControllerViewController> weak = self();
  auto bar = THAnniversaryBar::addTo(root, "节日提醒", [weak] { if (auto s = weak.lock()) s->goReturn(); });
  bar.addRightButton("保存", [weak] { if (auto s = weak.lock()) s->saveFestivalSetting(); });
  mTableBackImgView_ = std::make_shared<platform::ImageView>(platform::Rect{0, 44, 320, 370});
  root->addSubview(mTableBackImgView_);
  mTableView_ = std::make_shared<platform::TableView>(
      platform::Rect{0, THAnniversaryBar::kHeight, root->bounds().width(), root->bounds().height() - THAnniversaryBar::kHeight},
      platform::TableViewStyle::Plain);
  mTableView_->setBackgroundColor(platform::Color::clear());
  mTableView_->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
  root->addSubview(mTableView_);

  mIfRemindCell_ = festivalRemindRow("节日提醒");
  mIfRemindBackImgView_ = std::make_shared<platform::ImageView>(platform::Rect{10, 0, 300, 43});
  // Index 1 puts the switch row's background image above the white panel but below the title
  // label.
  mIfRemindCell_->contentView()->insertSubviewAtIndex(mIfRemindBackImgView_, 1);
  mRemindSwitch_ = std::make_shared<platform::Switch>(platform::Rect{220, 8, 79, 27});
  mRemindSwitch_->addTarget(
      this, [weak](const auto&) { if (auto s = weak.lock()) s->switchRemind(); }, platform::ControlEvents::ValueChanged);
  mIfRemindCell_->contentView()->addSubview(mRemindSwitch_);
  mRemindSettingCell_ = festivalRemindRow("提醒时间");
  mRemindLabel_ = std::make_shared<platform::Label>(platform::Rect{150, 0, 145, 44});
  mRemindLabel_->setTextAlignment(platform::TextAlignment::Right);
  mRemindLabel_->setTextColor(platform::Color::white(0.5));
  mRemindLabel_->setBackgroundColor(platform::Color::clear());
  mRemindSettingCell_->contentView()->addSubview(mRemindLabel_);
  // Used as the 40-point header of the festival section.
  mExplainView_ = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 40});
  auto explain = std::make_shared<platform::Label>(platform::Rect{15, 10, 290, 24});
  explain->setText("以下节日将会提醒你们");
  explain->setFont(platform::Font::systemFont(13));
  explain->setTextColor(platform::Color::white(0.5));
  explain->setBackgroundColor(platform::Color::clear());
  mExplainView_->addSubview(explain);
}

// The switch first shows the stored flag. Offsets are then fetched: a failed or empty response
// keeps the current offsets, while success replaces them (missing becomes empty) and refreshes.
// That refresh turns the switch on only if offsets exist.
void THFestivalsRemindControllerViewController::viewDidLoad() {
  auto me = self();
  mTableView_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(me));
  mTableView_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(me));
  mTableView_->reloadData();
  mRemindSwitch_->setOn(mIsFestivalRemindOpen_, false);
  std::weak_ptr<THFestivalsRemindControllerViewController> weak = me;
  auto service = std::make_shared<THAnniversaryService>();
  service->getFestivalDetailWithBlock([weak](const std::shared_ptr<THAnniversaryResponse>& response) {
    auto s = weak.lock();
    if (!s || !response || !response->success()) return;
    s->mRemindArray_ = response->festivalOffsets.value_or(std::vector<double>{});
    s->mTableView_->reloadData();
    s->flushUI();
  });
}

// Refreshes on every appearance, so offsets returned by the time-setting screen through the
// delegate update the switch and count on return.
void THFestivalsRemindControllerViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  flushUI();
}

void THFestivalsRemindControllerViewController::goReturn() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Shows the no-reminder text when empty, else the count, for example 3 for three offsets.
void THFestivalsRemindControllerViewController::showRemindCount() {
  mRemindLabel_->setText(mRemindArray_.empty() ? std::string("无提醒")
                                               : fmt::format("已设置{}个提醒", mRemindArray_.size()));
}

// Runs on the switch's value change and from flushUI. Turning the switch off discards the offsets,
// so the count shows none and a later save disables reminders. Turning it on makes the back image
// 414 high to cover the extra row. Reloading makes section 0 show 1 or 2 rows.
void THFestivalsRemindControllerViewController::switchRemind() {
  view();
  if (mRemindSwitch_->isOn()) {
    switchRowImageName_ = "anniversary_cellTop1.png";
    mTableBackImgView_->setFrame({0, 44, 320, 414});
  } else {
    mRemindArray_.clear();
    switchRowImageName_ = "anniversary_setupCell.png";
    mTableBackImgView_->setFrame({0, 44, 320, 370});
  }
  mIfRemindBackImgView_->setImage(platform::Image::imageNamed(switchRowImageName_));
  mTableView_->reloadData();
  showRemindCount();
}

// The switch follows whether offsets exist, not the saved flag; switchRemind then applies the
// matching layout and row count.
void THFestivalsRemindControllerViewController::flushUI() {
  view();
  showRemindCount();
  mRemindSwitch_->setOn(!mRemindArray_.empty(), false);
  switchRemind();
}

// Only stores the offsets; the display refreshes in viewWillAppear when this screen returns.
void THFestivalsRemindControllerViewController::remindSettingChanged(THRemindTimeSettingController&,
                                                                     const std::vector<double>& reminds) {
  mRemindArray_ = reminds;
}

// Switching on with no offsets shows a tip and sends no request. The switch is disabled while the
// request runs so its value stays equal to the captured `on`.
void THFestivalsRemindControllerViewController::saveFestivalSetting() {
  const bool on = mRemindSwitch_->isOn();
  if (on && mRemindArray_.empty()) {
    THAnniversaryTip::showText(kNoTimeText);
    return;
  }
  mRemindSwitch_->setEnabled(false);
  loadingTip_ = THAnniversaryTip::showLoading();
  std::weak_ptr<THFestivalsRemindControllerViewController> weak = self();
  auto done = [weak, on](const std::shared_ptr<THAnniversaryResponse>& response) {
    auto s = weak.lock();
    if (!s) return;
    // A null response is treated as a transfer failure.
    const int32_t code = response ? response->code() : THAnniversaryService::kTransferFailedCode;
    // Counts as saved for 0 and kAlreadyCode, and, when turning off, for kNothingToDeleteCode.
    const bool saved = code == 0 || code == kAlreadyCode || (!on && code == kNothingToDeleteCode);
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    if (saved) {
      s->mIsFestivalRemindOpen_ = on;
      if (home) home->festivalRemindEnable = on;
      platform::NotificationCenter::defaultCenter().postNotificationName(THAnniversaryService::kUpdateNotification);
    } else {
      // On failure the switch reverts to the stored flag. A cancelled request fails silently; any
      // other failure shows a tip.
      s->mIsFestivalRemindOpen_ = home && home->festivalRemindEnable;
      s->mRemindSwitch_->setOn(s->mIsFestivalRemindOpen_, false);
      if (code != THBaseServiceResponse::kCancelledCode) THAnniversaryTip::showText(kSaveFailedText);
    }
    if (s->loadingTip_) s->loadingTip_->close();
    s->loadingTip_ = nullptr;
    s->mRemindSwitch_->setEnabled(true);
    // The screen pops only after a successful save, and only after the tip is closed and the
    // switch re-enabled.
    if (saved) s->goReturn();
  };
  auto service = std::make_shared<THAnniversaryService>();
  if (on) {
    service->enableFestivalRemindWithReminders(mRemindArray_, done);
  } else {
    service->disableFestivalRemindWithBlock(done);
  }
}

// Section 0 has 2 rows while the switch is on and 1 while it is off; any other section has one row
// per festival.
int64_t THFestivalsRemindControllerViewController::tableViewNumberOfRowsInSection(platform::TableView&,
                                                                                 int64_t section) {
  if (section == 0) return mRemindSwitch_->isOn() ? 2 : 1;
  return static_cast<int64_t>(mFestivalsList_.size());
}

std::shared_ptr<platform::TableViewCell> THFestivalsRemindControllerViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
  // Returns the same prebuilt rows on every call.
  if (path.section == 0) return path.row == 0 ? mIfRemindCell_ : mRemindSettingCell_;
  auto cell = std::dynamic_pointer_cast<THRemindTimeCell>(table.dequeueReusableCellWithIdentifier(THRemindTimeCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<THRemindTimeCell>();
  // An out-of-range row gets an unfilled cell instead of indexing past the list.
  if (path.row < 0 || static_cast<size_t>(path.row) >= mFestivalsList_.size()) return cell;
  const Value& festival = mFestivalsList_[static_cast<size_t>(path.row)];
  cell->setCellInfoText(festival["name"].string());
  cell->setCellDateText(festival["date"].string());
  const int64_t count = static_cast<int64_t>(mFestivalsList_.size());
  // The first row gets mode 1, the last gets mode 3 and the rest get mode 2. With 4 festivals that
  // gives 1, 2, 2, 3; a single festival is row 0 and gets 1.
  cell->setBackGroundMode(path.row == 0 ? 1 : (path.row == count - 1 ? 3 : 2));
  cell->setCellSelected(false);
  return cell;
}

std::optional<double> THFestivalsRemindControllerViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  // 44 matches the settings rows built in loadView; festival rows are 37.
  return path.section == 0 ? 44.0 : 37.0;
}

std::optional<double> THFestivalsRemindControllerViewController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                                                  int64_t section) {
  // 40 matches the height of the explain header view.
  return section == 0 ? 22.0 : 40.0;
}

std::optional<double> THFestivalsRemindControllerViewController::tableViewHeightForFooterInSection(platform::TableView&,
                                                                                                  int64_t) {
  return 1.0;
}

std::shared_ptr<platform::View> THFestivalsRemindControllerViewController::tableViewViewForHeaderInSection(
    platform::TableView&, int64_t section) {
  return section == 0 ? commonListSectionHeaderFooterView() : mExplainView_;
}

std::shared_ptr<platform::View> THFestivalsRemindControllerViewController::tableViewViewForFooterInSection(
    platform::TableView&, int64_t) {
  return commonListSectionHeaderFooterView();
}

// A new empty clear view on each call, used as a spacer header or footer.
std::shared_ptr<platform::View> THFestivalsRemindControllerViewController::commonListSectionHeaderFooterView() {
  auto v = std::make_shared<platform::View>();
  v->setBackgroundColor(platform::Color::clear());
  return v;
}

// Any section 0 row, including the switch row, opens a new time-setting screen. It gets this
// controller as delegate and the current offsets. Every selected row is deselected with animation.
void THFestivalsRemindControllerViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                                 const platform::IndexPath& path) {
  if (path.section == 0) {
    remindSetting_ = std::make_shared<THRemindTimeSettingController>();
    remindSetting_->setDelegate(std::static_pointer_cast<THRemindSettingDelegate>(self()));
    remindSetting_->setMRemindsArray(mRemindArray_);
    if (auto nav = navigationController()) nav->pushViewController(remindSetting_, true);
  }
  table.deselectRowAtIndexPath(path, true);
}

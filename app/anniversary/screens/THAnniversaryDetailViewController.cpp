/*
 * Shows one anniversary as a table whose rows come from a fixed set of cells made in loadView and
 * then chosen in build(). build runs from launchWithObject and from the service's update
 * notification observed in viewDidLoad. That notification rebuilds at once when this screen is on
 * top, and otherwise waits for viewDidAppear. A reminder fetch reply also triggers build. A
 * love-milestone record is shown through the stored love day, while the milestone itself is kept
 * to drive the countdown row. Edit and share pass on the freshest stored copy, which liveRecord
 * looks up by the remembered id.
 */
#include "app/anniversary/screens/THAnniversaryDetailViewController.h"

#include <fmt/format.h>

#include "SNSLib/Foundation/SLDateUtil.h"
#include "analytics/EVR.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/screens/THAnniversaryWriteRecord.h"
#include "app/anniversary/service/THAnniversaryService.h"
#include "app/anniversary/views/THAnniversaryBar.h"
#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"

namespace {

using platform::Value;

// Makes a blank row or a row with one centred label. With empty text it only reserves height. The
// width is fixed at 320, with the label inset 20 points on each side.
std::shared_ptr<platform::TableViewCell> annivDetailPlainCell(double height, const std::string& text) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setFrame({0, 0, 320, height});
  cell->setBackgroundColor(platform::Color::clear());
  if (!text.empty()) {
    auto label = std::make_shared<platform::Label>(platform::Rect{20, 0, 280, height});
    label->setText(text);
    label->setFont(platform::Font::systemFont(13));
    label->setTextColor(platform::Color::white(0.55));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setBackgroundColor(platform::Color::clear());
    cell->contentView()->addSubview(label);
  }
  return cell;
}

}  // namespace

// The service is taken once here and used for the reminder fetch in build.
THAnniversaryDetailViewController::THAnniversaryDetailViewController()
    : platform::ViewController("THAnniversaryDetailViewController"),
      service_(THAnniversaryService::sharedService()) {}

THAnniversaryDetailViewController::~THAnniversaryDetailViewController() = default;

std::shared_ptr<THAnniversaryDetailViewController> THAnniversaryDetailViewController::self() {
  return std::static_pointer_cast<THAnniversaryDetailViewController>(shared_from_this());
}

void THAnniversaryDetailViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THAnniversaryTextRuns::rgb(253, 243, 245));
  // The bar, button and observer callbacks hold a weak pointer, so they do not keep the screen
  // alive and do nothing once it is gone. shared_from_this requires the screen to be owned by a
  // shared_ptr.
  std::weak_ptr<THAnniversaryDetailViewController> weak =
      std::static_pointer_cast<THAnniversaryDetailViewController>(shared_from_this());
  auto bar = THAnniversaryBar::addTo(root, "纪念日", [weak] { if (auto s = weak.lock()) s->handleReturn(); });
  editBtn_ = bar.addRightButton("编辑", [weak] { if (auto s = weak.lock()) s->handleEdit(); });
  // The edit button stays hidden until build knows the record has reminders or the detail fetch
  // has answered.
  editBtn_->setHidden(true);
  // The table fills the space between the bar and a 50-point strip at the bottom. The share button
  // sits in that strip, 45 points above the bottom edge and 38 points high.
  listView_ = std::make_shared<platform::TableView>(
      platform::Rect{0, THAnniversaryBar::kHeight, root->bounds().width(),
                     root->bounds().height() - THAnniversaryBar::kHeight - 50},
      platform::TableViewStyle::Plain);
  listView_->setBackgroundColor(platform::Color::clear());
  listView_->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
  root->addSubview(listView_);
  shareBtn_ = std::make_shared<platform::Button>(platform::Rect{20, root->bounds().height() - 45, 280, 38});
  shareBtn_->setTitle(std::string("分享纪念日"), platform::ControlState::Normal);
  shareBtn_->setTitleColor(platform::Color::whiteColor(), platform::ControlState::Normal);
  shareBtn_->setBackgroundColor(THAnniversaryTextRuns::rgb(255, 116, 147));
  shareBtn_->addTarget(
      this, [weak](const auto&) { if (auto s = weak.lock()) s->handleGotoShared(); },
      platform::ControlEvents::TouchUpInside);
  root->addSubview(shareBtn_);

  // Every possible row is made once. build only chooses which ones go into cells_, and the height
  // method tells them apart by identity.
  topCell_ = annivDetailPlainCell(kTopCellHeight, "");
  titleCell_ = std::make_shared<THAnniversaryDetailTitleCell>();
  countDownCell_ = std::make_shared<THAnniversaryCountdownCell>();
  todayCell_ = std::make_shared<THAnniversaryTodayInfoCell>();
  remindCell_ = std::make_shared<THAnniversaryRemindCell>();
  extendLoveCell_ = annivDetailPlainCell(kExtendLoveCellHeight, "相恋的每一个特别日子，都会提醒你们");
  finalCell_ = annivDetailPlainCell(kFinalCellHeight, "");
}

void THAnniversaryDetailViewController::viewDidLoad() {
  auto me = self();
  // The table gets this screen as both its data source and its delegate.
  listView_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(me));
  listView_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(me));
  std::weak_ptr<THAnniversaryDetailViewController> weak = me;
  // Each service update clears isGetRemind_, so the next build asks for reminders again if none
  // are stored.
  dataObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      THAnniversaryService::kUpdateNotification, Value(), [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->handleDataChanged();
      });
}

void THAnniversaryDetailViewController::viewDidAppear(bool animated) {
  platform::ViewController::viewDidAppear(animated);
  // An update that arrived while another screen was on top is applied here, only once.
  if (needRefreshUI_) {
    needRefreshUI_ = false;
    // Clearing the kept milestone lets build decide again from the stored record.
    anniversaryOriginData_ = nullptr;
    if (anniversaryData_) build(liveRecord());
  }
}

void THAnniversaryDetailViewController::launchWithObject(const Value& object) {
  // Anything other than a THAnniversaryData object is ignored. view() forces loadView first, so
  // the cells that build fills already exist.
  auto record = object.objectAs<THAnniversaryData>();
  if (!record) return;
  view();
  build(record);
}

// Prefers the stored row under the remembered id, so changes saved elsewhere show up. It falls
// back to the record in hand when the id is unset or no longer stored.
std::shared_ptr<THAnniversaryData> THAnniversaryDetailViewController::liveRecord() const {
  if (anniversaryId_) {
    if (auto stored = THAnniversaryDataBase::sharedDataBase()->anniversaryWithIdentifier(*anniversaryId_)) {
      return stored;
    }
  }
  return anniversaryData_;
}

bool THAnniversaryDetailViewController::isCurrentScreen() {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  // Compares raw pointers, so this is true only when this very screen is the navigator's current
  // one.
  return navigator && navigator->currentViewController().get() == this;
}

void THAnniversaryDetailViewController::handleDataChanged() {
  isGetRemind_ = false;
  if (isCurrentScreen()) {
    anniversaryOriginData_ = nullptr;
    if (anniversaryData_) build(liveRecord());
  } else {
    needRefreshUI_ = true;
  }
}

// Walks the milestone records in ascending numDays and returns the first whose count is at least
// the days already past. For example, 99 days past with records of 100 and 365 gives 100. It
// returns null when none remain or the fetch fails.
std::shared_ptr<THAnniversaryLoveExtendData> THAnniversaryDetailViewController::getNextExtendLoveDay() {
  if (!anniversaryData_) return nullptr;
  const int32_t past = anniversaryData_->numDaysPast();
  auto extends = THAnniversaryDataBase::sharedDataBase()->allExtendLoveAnns();
  if (!extends) return nullptr;
  for (const auto& e : *extends) {
    if (e->numDays().value_or(0) >= past) return e;
  }
  return nullptr;
}

std::string THAnniversaryDetailViewController::getAnnDesStrWithAnnName(const std::string& name, int32_t type,
                                                                       int32_t years) {
  // Year-based kinds show "N周年" from the first full year and their name before that, so love with
  // years 3 gives "3周年". Festivals and unknown kinds give an empty string.
  switch (type) {
    case kTHAnniversaryLove:
    case kTHAnniversaryCustom:
    case kTHAnniversaryWedding:
    case kTHAnniversaryRecommended:
      return years >= 1 ? fmt::format("{}周年", years) : name;
    case kTHAnniversaryBirthday:
    case kTHAnniversaryLoveMilestone:
      return name;
    default:
      return "";
  }
}

std::string THAnniversaryDetailViewController::getTodayDesStrWithAnnName(const std::string&, int32_t type,
                                                                         int32_t years,
                                                                         const Value& loveRecommendDic) {
  // For love and milestones, a dictionary with a numeric DaysCount and a string Desc gives the
  // day-count line. A dictionary missing either gives "", and no dictionary gives the years line.
  switch (type) {
    case kTHAnniversaryLove:
    case kTHAnniversaryLoveMilestone:
      if (loveRecommendDic.isDictionary()) {
        const Value count = loveRecommendDic["DaysCount"];
        const Value desc = loveRecommendDic["Desc"];
        if (!count.isNumber() || !desc.isString()) return "";
        return fmt::format("{}代表 “{}”", static_cast<int32_t>(count.int64Value()), desc.string());
      }
      return fmt::format("今天{}周年啦", years);
    case kTHAnniversaryBirthday:
      return "生日快乐";
    case kTHAnniversaryWedding:
      return years != 0 ? fmt::format("今天{}周年啦", years) : "新婚快乐";
    default:
      return years != 0 ? fmt::format("今天{}周年啦", years) : "记录今天的美好";
  }
}

void THAnniversaryDetailViewController::build(const std::shared_ptr<THAnniversaryData>& record) {
  if (!record) return;
  view();
  auto db = THAnniversaryDataBase::sharedDataBase();
  // 1-2: the rows start over; a milestone is shown through the stored love day when there is one.
  cells_.clear();
  // The top spacer is always the first row.
  cells_.push_back(topCell_);
  editBtn_->setHidden(true);
  anniversaryData_ = record;
  // For a milestone record, anniversaryData_ becomes the first stored love record and
  // anniversaryOriginData_ keeps the milestone. Without a stored love record, the milestone itself
  // stays in anniversaryData_.
  if (record->type() == kTHAnniversaryLoveMilestone) {
    anniversaryOriginData_ = record;
    if (auto loves = db->loveAnniversary(); loves && !loves->empty()) anniversaryData_ = loves->front();
  }
  // The id kept for liveRecord belongs to the shown record, which is the love day in the milestone
  // case.
  anniversaryId_ = anniversaryData_->anniversaryId();
  const auto& a = anniversaryData_;
  const int32_t t = a->type();
  const std::string name = a->name().value_or("");
  // An undated record is treated as dated today.
  const platform::Date date = a->date().value_or(THAnniversaryData::today());
  // 3: the title row.
  titleCell_->setName(name, t == kTHAnniversaryBirthday ? 1 : a->numDaysPast(), date, t, a->isLunarDate());
  // 4-5: the countdown, to the next milestone for a love day.
  int32_t years = t == kTHAnniversaryBirthday ? 0 : a->pastYears();
  // Birthdays count no years. For a love day, the countdown switches to the next milestone unless
  // today is itself a yearly return (days 0 with years not 0).
  int32_t days = a->numDaysToFire();
  int32_t desType = t;
  std::string desName = name;
  std::shared_ptr<THAnniversaryLoveExtendData> milestone;
  if (t == kTHAnniversaryLove && !(days == 0 && years != 0)) {
    milestone = getNextExtendLoveDay();
    if (milestone) {
      // For example, a love day 98 days before today has 99 days past and a 100-day milestone.
      // Then day is the love date plus 99 days, which is tomorrow, so days becomes 1 and years 0,
      // and the texts use the milestone's name and kind.
      const platform::Date day =
          SLDateUtil::dateWithDistance(milestone->numDays().value_or(0) - 1, SLDateUtil::kUnitDay, date);
      THAnniversaryData::calculateFireYearsAndDaysWithDate(day, a->isLunarDate(), years, days);
      desName = milestone->name().value_or("");
      desType = kTHAnniversaryLoveMilestone;
    }
  }
  // 6-7
  desStr_ = getAnnDesStrWithAnnName(desName, desType, years);
  // A birthday gets the title row only on its day. Other kinds get it from their own day on
  // (numDaysPast of 1 or more). Without the title row, the countdown row is told it comes first.
  const bool withTitle = (t == kTHAnniversaryBirthday && days == 0) || (t != kTHAnniversaryBirthday && a->numDaysPast() >= 1);
  if (withTitle) cells_.push_back(titleCell_);
  countDownCell_->setIfFirstDetailCell(!withTitle);
  // 8: the greeting.
  greetingDictionary_ = Value();
  // The greeting dictionary is filled only from a milestone with a count of at least 1 and a
  // description. Otherwise it stays empty and the greeting uses the years line.
  if (milestone && milestone->numDays().value_or(0) >= 1 && milestone->desc()) {
    greetingDictionary_ = Value::emptyDictionary();
    greetingDictionary_.set("Desc", *milestone->desc());
    greetingDictionary_.set("DaysCount", static_cast<int64_t>(*milestone->numDays()));
  }
  greeting_ = getTodayDesStrWithAnnName(desName, desType, years, greetingDictionary_);
  // 9-10: the countdown row, or the day's own row.
  if (anniversaryOriginData_) days = anniversaryOriginData_->numDaysToFire();
  // When opened from a milestone, the countdown uses the milestone's own next date, name and day,
  // replacing the days worked out above. A count of zero shows the greeting row instead.
  if (days != 0) {
    if (anniversaryOriginData_) {
      countDownCell_->setRestDays(days, anniversaryOriginData_->name().value_or(""),
                                  anniversaryOriginData_->date().value_or(date), anniversaryOriginData_->isLunarDate());
    } else {
      countDownCell_->setRestDays(days, desStr_, date, a->isLunarDate());
    }
    cells_.push_back(countDownCell_);
  } else {
    todayCell_->setDesStr(greeting_, t);
    cells_.push_back(todayCell_);
  }
  // 11-12: the reminders, fetched once when none are known.
  const auto reminders = a->sortedReminders();
  // A milestone shown on its own (no love day stored) has no record to edit.
  const bool editable = a->type() != kTHAnniversaryLoveMilestone;
  // Reminders are fetched at most once per update. With none stored and no earlier answer, the
  // request runs; its reply sets isGetRemind_ and, on success, rebuilds, which then takes this
  // first branch.
  if (!reminders.empty() || isGetRemind_) {
    editBtn_->setHidden(!editable);
  } else {
    std::weak_ptr<THAnniversaryDetailViewController> weak = self();
    // The edit button appears once the reply arrives, even if it failed. The callback does nothing
    // if the screen is gone.
    service_->getAnniversaryDetailWithAnniversary(a, [weak, editable](const std::shared_ptr<THAnniversaryResponse>& r) {
      auto s = weak.lock();
      if (!s) return;
      s->editBtn_->setHidden(!editable);
      s->isGetRemind_ = true;
      if (r && r->success() && s->anniversaryData_) s->build(s->liveRecord());
    });
  }
  // The reminder row is always added, whether or not there are reminders.
  remindCell_->setReminders(reminders);
  cells_.push_back(remindCell_);
  // 13-14
  if ((t == kTHAnniversaryLove || t == kTHAnniversaryLoveMilestone) && !reminders.empty()) {
    // The milestone note row appears only for love or milestone records that have reminders.
    cells_.push_back(extendLoveCell_);
  }
  cells_.push_back(finalCell_);
  // cells_ is complete at this point, and the row methods below read it during the reload.
  listView_->reloadData();
}

void THAnniversaryDetailViewController::handleEdit() {
  // The event is tracked even when no navigation follows.
  EVR::trackCustomEvent(std::string("anniversary.edit"), Value());
  auto navigator = THViewControllerNavigator::sharedNavigator();
  if (!navigator || !anniversaryData_) return;
  std::shared_ptr<THAnniversaryData> record = liveRecord();
  // A milestone record opens the editor on the stored love record instead.
  if (record->type() == kTHAnniversaryLoveMilestone) {
    auto loves = THAnniversaryDataBase::sharedDataBase()->loveAnniversary();
    // Without a stored love day there is nothing to edit.
    if (!loves || loves->empty()) return;
    record = loves->front();
  }
  // The edit screen gets IsAdd set to false and the record under "Anniversary".
  Value args = Value::emptyDictionary();
  args.set("IsAdd", false);
  args.set("Anniversary", Value(std::shared_ptr<platform::ValueObject>(record)));
  navigator->navigateWithIdentifier("anniversaryEdit", args, true);
}

void THAnniversaryDetailViewController::handleGotoShared() {
  auto navigator = THViewControllerNavigator::sharedNavigator();
  if (!navigator || !anniversaryData_) return;
  // liveRecord is not null here, since anniversaryData_ was checked above.
  navigator->navigateWithIdentifier("anniversaryShared", Value(std::shared_ptr<platform::ValueObject>(liveRecord())),
                                    true);
}

void THAnniversaryDetailViewController::writeLoveRecord() {
  if (!anniversaryData_) return;
  // The hint is built from the shown record's kind and name, which are the love day's in the
  // milestone case.
  THAnniversaryWriteRecord::open(
      THAnniversaryWriteRecord::hintForAnniversary(anniversaryData_->type(), anniversaryData_->name().value_or("")));
}

int64_t THAnniversaryDetailViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  // There is one section, with as many rows as build placed in cells_.
  return static_cast<int64_t>(cells_.size());
}

std::shared_ptr<platform::TableViewCell> THAnniversaryDetailViewController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  // A row outside cells_ gets a new empty cell instead of reading past the end.
  if (path.row < 0 || static_cast<size_t>(path.row) >= cells_.size()) return std::make_shared<platform::TableViewCell>();
  return cells_[static_cast<size_t>(path.row)];
}

std::optional<double> THAnniversaryDetailViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  if (path.row < 0 || static_cast<size_t>(path.row) >= cells_.size()) return 78.0;
  const auto& cell = cells_[static_cast<size_t>(path.row)];
  // Rows are matched by pointer to the cells made in loadView. Fixed rows use constants and the
  // others ask their cell. Anything unmatched gets 78.
  if (cell == topCell_) return kTopCellHeight;
  if (cell == titleCell_) return titleCell_->cellHeight();
  if (cell == countDownCell_) return countDownCell_->cellHeight();
  if (cell == remindCell_) return remindCell_->cellHeight();
  if (cell == todayCell_) return kTodayCellHeight;
  if (cell == extendLoveCell_) return kExtendLoveCellHeight;
  if (cell == finalCell_) return kFinalCellHeight;
  return 78.0;
}

void THAnniversaryDetailViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                         const platform::IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  if (path.row < 0 || static_cast<size_t>(path.row) >= cells_.size()) return;
  // Only the today row reacts to a tap, opening the record writer.
  if (std::dynamic_pointer_cast<THAnniversaryTodayInfoCell>(cells_[static_cast<size_t>(path.row)])) writeLoveRecord();
}

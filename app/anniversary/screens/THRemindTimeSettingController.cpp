/*
 * Shows a choice of reminder times for an anniversary. Section 0 holds the single "无提醒" row;
 * section 1 holds four offsets. The rows selected are kept in mSelectedScheduleList_ in the order
 * they were tapped. The caller sets mRemindsArray_ (seconds, zero or negative) before the view
 * loads, and viewDidLoad turns it into selected rows. Leaving through the bar's back button writes
 * the selection back to mRemindsArray_, hands it to the delegate and pops the screen.
 */
#include "app/anniversary/screens/THRemindTimeSettingController.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/anniversary/views/THAnniversaryBar.h"
#include "app/anniversary/views/THAnniversaryTip.h"
#include "app/anniversary/views/THRemindTimeCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace {
// Seconds before the day for the rows of section 1, in the order of the schedule texts: on the
// day, 1, 3 and 7 days before (86400 s a day).
constexpr double kRemindSettingOffsets[] = {0, -86400, -259200, -604800};
}  // namespace

THRemindTimeSettingController::THRemindTimeSettingController()
    : platform::ViewController("THRemindTimeSettingController") {}

// A row outside 0–3 gives 0, the same as "on the day".
double THRemindTimeSettingController::offsetForRow(int32_t row) {
  return row >= 0 && row < 4 ? kRemindSettingOffsets[row] : 0;
}

// Offsets are compared exactly. Two days before (-172800) matches no row and gives -1.
int32_t THRemindTimeSettingController::rowForOffset(double offset) {
  for (int32_t row = 0; row < 4; ++row) {
    if (kRemindSettingOffsets[row] == offset) return row;
  }
  return -1;
}

void THRemindTimeSettingController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  // The anniversary screens' pink bar with the title; its way out hands the chosen reminders back
  // (as the edit screen's bar does).
  std::weak_ptr<THRemindTimeSettingController> weak =
      std::static_pointer_cast<THRemindTimeSettingController>(shared_from_this());
  // The bar's way out runs goReturn, so the choice is handed back on every exit through the bar.
  auto bar = THAnniversaryBar::addTo(root, kTitle, [weak] {
    if (auto s = weak.lock()) s->goReturn();
  });
  mTitleLabel_ = bar.title;
  mBackBtn_ = bar.back;
  // The table sits below the 44-point bar and fills the rest of the view.
  mTableView_ = std::make_shared<platform::TableView>(
      platform::Rect{0, 44, root->bounds().width(), root->bounds().height() - 44}, platform::TableViewStyle::Grouped);
  root->addSubview(mTableView_);
  // An empty 30-point view used as section 1's header; its height also sets that header's height.
  mTitleView_ = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 30});
}

void THRemindTimeSettingController::viewDidLoad() {
  mScheduleList_ = {"当天 （早上9点）", "1天前（早上9点）", "3天前（早上9点）", "1星期前（早上9点）"};
  mSelectedScheduleList_.clear();
  // Runs after mRemindsArray_ has been set, so the rows already chosen show as selected on first
  // display.
  initialSelectedList();
  auto self = std::static_pointer_cast<THRemindTimeSettingController>(shared_from_this());
  mTableView_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
  mTableView_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
  mTableView_->reloadData();
}

// Duplicate and unoffered offsets are dropped, and at most kMaxReminders rows are taken. {-86400,
// -172800, -86400, 0} gives rows {1, 0}.
void THRemindTimeSettingController::initialSelectedList() {
  for (double offset : mRemindsArray_) {
    if (mSelectedScheduleList_.size() >= kMaxReminders) break;
    const int32_t row = rowForOffset(offset);
    if (row >= 0 && isSelectedRemindValue(row) < 0) mSelectedScheduleList_.push_back(row);
  }
}

int32_t THRemindTimeSettingController::isSelectedRemindValue(int32_t row) const {
  auto it = std::find(mSelectedScheduleList_.begin(), mSelectedScheduleList_.end(), row);
  return it == mSelectedScheduleList_.end() ? -1 : static_cast<int32_t>(it - mSelectedScheduleList_.begin());
}

// Toggles a row and returns true only when it was added. Adding a fourth shows a tip and changes
// nothing, changed_ included.
bool THRemindTimeSettingController::selectIndexInReminds(int32_t row) {
  if (int32_t at = isSelectedRemindValue(row); at >= 0) {
    mSelectedScheduleList_.erase(mSelectedScheduleList_.begin() + at);
    changed_ = true;
    return false;
  }
  if (mSelectedScheduleList_.size() < kMaxReminders) {
    mSelectedScheduleList_.push_back(row);
    changed_ = true;
    return true;
  }
  THAnniversaryTip::showText(fmt::format("最多可以设置{}个提醒", kMaxReminders));
  return false;
}

void THRemindTimeSettingController::saveRemindTimeSetting() {
  // With nothing changed, the offsets given are kept, cut to the first three. An unoffered one
  // such as -172800 survives this way.
  if (!changed_) {
    // Nothing was changed here: the offsets go back as they came (an unoffered one included).
    std::vector<double> kept(
        mRemindsArray_.begin(),
        mRemindsArray_.begin() + static_cast<std::ptrdiff_t>(std::min(mRemindsArray_.size(), kMaxReminders)));
    mRemindsArray_ = std::move(kept);
    return;
  }
  std::vector<double> out;
  // Rows map to offsets in the order they were chosen. Selection [3, 0] gives {-604800, 0}, and an
  // empty selection gives no reminders.
  for (int32_t row : mSelectedScheduleList_) out.push_back(offsetForRow(row));
  mRemindsArray_ = std::move(out);
}

void THRemindTimeSettingController::goReturn() {
  // Saving comes before the delegate call, so the delegate sees the final offsets, and the pop
  // comes last.
  saveRemindTimeSetting();
  if (auto d = delegate_.lock()) d->remindSettingChanged(*this, mRemindsArray_);
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

std::optional<int64_t> THRemindTimeSettingController::numberOfSectionsInTableView(platform::TableView&) {
  return 2;
}

int64_t THRemindTimeSettingController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t section) {
  return section == 0 ? 1 : static_cast<int64_t>(mScheduleList_.size());
}

std::shared_ptr<platform::TableViewCell> THRemindTimeSettingController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<THRemindTimeCell>(
      table.dequeueReusableCellWithIdentifier(THRemindTimeCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<THRemindTimeCell>();
  if (path.section == 0) {
    cell->setCellInfoText(std::string(kNoReminderText));
    cell->setBackGroundMode(0);
    // The "无提醒" row is ticked exactly when no time is selected.
    cell->setCellSelected(mSelectedScheduleList_.empty());
  } else {
    const auto row = static_cast<int32_t>(path.row);
    cell->setCellInfoText(mScheduleList_[static_cast<size_t>(row)]);
    const int32_t last = static_cast<int32_t>(mScheduleList_.size()) - 1;
    // Row 0 gets mode 1, the last row mode 3 and rows between mode 2.
    cell->setBackGroundMode(row == 0 ? 1 : row == last ? 3 : 2);
    cell->setCellSelected(isSelectedRemindValue(row) >= 0);
  }
  return cell;
}

std::optional<double> THRemindTimeSettingController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                      const platform::IndexPath& path) {
  return path.section == 0 ? kSection0RowHeight : kSection1RowHeight;
}

std::optional<double> THRemindTimeSettingController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                                       int64_t section) {
  return section == 0 ? kSection0HeaderHeight : mTitleView_->frame().height();
}

std::optional<double> THRemindTimeSettingController::tableViewHeightForFooterInSection(platform::TableView&, int64_t) {
  return 1;
}

std::shared_ptr<platform::View> THRemindTimeSettingController::tableViewViewForHeaderInSection(platform::TableView&,
                                                                                               int64_t section) {
  if (section == 1) return mTitleView_;
  return std::make_shared<platform::View>();
}

std::shared_ptr<platform::View> THRemindTimeSettingController::tableViewViewForFooterInSection(platform::TableView&,
                                                                                               int64_t) {
  return std::make_shared<platform::View>();
}

void THRemindTimeSettingController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                     const platform::IndexPath& path) {
  if (path.section == 1) {
    selectIndexInReminds(static_cast<int32_t>(path.row));
  } else {
    // Clearing counts as a change, so leaving then hands back an empty list even if an unoffered
    // offset came in.
    changed_ = true;  // "无提醒" chosen on purpose
    mSelectedScheduleList_.clear();
  }
  // Reloading redraws every tick, because a tap in one section can change the other.
  table.reloadData();
  table.deselectRowAtIndexPath(path, true);
}

/*
 * Builds the anniversary picker. The constructor fills the fixed lunar columns: 12 month names, 30
 * day names and the years 1930-2048. buildSubviews adds the selector panel, the solar picker and
 * the hidden lunar picker. buildSubviews runs from the factory and not the constructor, because it
 * needs self(). setDate and setLunarDate only store a value until the first layoutSubviews, which
 * shows whichever was set last; after that they show it at once. This object is the lunar picker's
 * data source and delegate. The month column is rebuilt for each year to hold that year's leap
 * month, and each selection is written back into lunarDate_ and passed to the delegate.
 */
#include "SNSLib/UI/SLDatePickControl.h"

#include <algorithm>

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"

namespace {

// The height of the selector panel. The buttons and the segmented control take their heights from
// it; the segmented control is inset 5 points top and bottom.
constexpr double kDatePickSelectorHeight = 39;

}  // namespace

std::shared_ptr<SLDatePickControl> SLDatePickControl::datePickControlHiddingTypeSelector(bool hide) {
  // The control is made by make_shared before buildSubviews, because self() calls
  // shared_from_this, which needs the object to be owned by a shared_ptr.
  auto control = std::make_shared<SLDatePickControl>();
  control->buildSubviews();
  control->setHideDateTypeSelector(hide);
  return control;
}

std::shared_ptr<SLDatePickControl> SLDatePickControl::createDatePickerForView(
    const std::shared_ptr<platform::View>& view, std::weak_ptr<SLDatePickControlDelegate> delegate) {
  auto control = datePickControlHiddingTypeSelector(false);
  if (view) {
    const platform::Rect bounds = view->bounds();
    const platform::Rect frame = control->frame();
    // The centre's y is the view's height minus half the control's height, so the control's bottom
    // edge sits on the view's bottom. For example, a view 568 tall and a control 255 tall give a y
    // of 440.5, so the control spans 313-568.
    control->setCenter(platform::Point{bounds.midX(), bounds.height() - frame.height() / 2});
    view->addSubview(control);
  }
  control->setDelegate(std::move(delegate));
  return control;
}

// The control starts at its full height of 255: the 39-point selector above the 216-point picker.
SLDatePickControl::SLDatePickControl() : platform::View(platform::Rect{0, 0, kWidth, kHeightWithSelector}) {
  for (int32_t m = 1; m <= 12; ++m) {
    // These are templates without a leap month, copied by buildMonthColumn. value_or("") keeps
    // each name at the same index as its value even when no name is found.
    lunarMonthDataArrTemplate_.push_back(SLLunarCalendarUtil::lunarMonthNameForMonth(m, false).value_or(""));
    lunarMonthValueArrTemplate_.push_back(m);
  }
  for (int32_t d = 1; d <= 30; ++d) {
    // There are always 30 day rows. The row count the picker asks for can be lower, from
    // pickerViewNumberOfRowsInComponent.
    lunarDayDataArr_.push_back(SLLunarCalendarUtil::lunarDayName(d).value_or(""));
    lunarDayValueArr_.push_back(d);
  }
  // The year row is year - kFirstYear, the index that showLunarDate selects.
  for (int32_t y = kFirstYear; y <= kLastYear; ++y) {
    lunarYearDataArr_.push_back(SLLunarCalendarUtil::yearNameInChinese(y) + "年");
    lunarYearValueArr_.push_back(y);
  }
}

std::shared_ptr<SLDatePickControl> SLDatePickControl::self() {
  return std::static_pointer_cast<SLDatePickControl>(shared_from_this());
}

void SLDatePickControl::buildSubviews() {
  // The button and picker actions capture a weak pointer, so the closures held by the subviews do
  // not keep the control alive.
  std::weak_ptr<SLDatePickControl> weak = self();
  dateTypeSelectPanel_ = std::make_shared<platform::View>(platform::Rect{0, 0, kWidth, kDatePickSelectorHeight});
  typeSelector_ = std::make_shared<platform::SegmentedControl>(std::vector<std::string>{"公历", "农历"});
  // The segmented control fills the middle half of the panel. The two buttons below take the left
  // and right quarters.
  typeSelector_->setFrame({kWidth / 4, 5, kWidth / 2, kDatePickSelectorHeight - 10});
  typeSelector_->setSelectedSegmentIndex(0);
  dateTypeSelectPanel_->addSubview(typeSelector_);
  showDateButton_ = std::make_shared<platform::Button>(platform::Rect{0, 0, kWidth / 4, kDatePickSelectorHeight});
  showDateButton_->setTitle(std::string("公历"), platform::ControlState::Normal);
  showDateButton_->addTarget(
      this, [weak](const auto&) { if (auto s = weak.lock()) s->showDateButtonPressed(); },
      platform::ControlEvents::TouchUpInside);
  showLunarDateButton_ =
      std::make_shared<platform::Button>(platform::Rect{kWidth * 3 / 4, 0, kWidth / 4, kDatePickSelectorHeight});
  showLunarDateButton_->setTitle(std::string("农历"), platform::ControlState::Normal);
  showLunarDateButton_->addTarget(
      this, [weak](const auto&) { if (auto s = weak.lock()) s->showLunarDateButtonPressed(); },
      platform::ControlEvents::TouchUpInside);
  dateTypeSelectPanel_->addSubview(showDateButton_);
  dateTypeSelectPanel_->addSubview(showLunarDateButton_);
  addSubview(dateTypeSelectPanel_);

  // Both pickers share this frame at the bottom of the control, and only one of them is visible at
  // a time.
  const platform::Rect pickerFrame{0, kHeightWithSelector - kPickerHeight, kWidth, kPickerHeight};
  datePicker_ = std::make_shared<platform::DatePicker>(pickerFrame);
  datePicker_->setDatePickerMode(platform::DatePickerMode::Date);
  datePicker_->addTarget(
      this, [weak](const auto&) { if (auto s = weak.lock()) s->dateValueChanged(); },
      platform::ControlEvents::ValueChanged);
  addSubview(datePicker_);
  lunarDatePicker_ = std::make_shared<platform::PickerView>(pickerFrame);
  lunarDatePicker_->setShowsSelectionIndicator(true);
  // The lunar picker gets its data source and delegate only on the first showLunarDate.
  lunarDatePicker_->setHidden(true);
  addSubview(lunarDatePicker_);
}

void SLDatePickControl::setHideDateTypeSelector(bool hide) {
  hideDateTypeSelector_ = hide;
  if (dateTypeSelectPanel_) dateTypeSelectPanel_->setHidden(hide);
  platform::Rect f = frame();
  // When hidden, the control is 216 tall with the pickers at y 0. When shown, it is 255 tall with
  // the pickers at y 39. The origin and width stay the same.
  f.size.height = hide ? kPickerHeight : kHeightWithSelector;
  setFrame(f);
  const platform::Rect pickerFrame{0, f.height() - kPickerHeight, f.width(), kPickerHeight};
  if (datePicker_) datePicker_->setFrame(pickerFrame);
  if (lunarDatePicker_) lunarDatePicker_->setFrame(pickerFrame);
}

void SLDatePickControl::layoutSubviews() {
  // Only the first layout pass shows the stored value, so later layouts do not reset what the user
  // has picked.
  if (isInitialized_) return;
  isInitialized_ = true;
  if (isLunarDate_) {
    showLunarDate(lunarDate_);
  } else {
    showDate(date_);
  }
}

void SLDatePickControl::setDate(platform::Date date) {
  date_ = date;
  isLunarDate_ = false;
  // Before the first layout the value is only stored, and isLunarDate_ decides which picker
  // layoutSubviews shows.
  if (isInitialized_) showDate(date_);
}

void SLDatePickControl::setLunarDate(const SLLunarDate& lunarDate) {
  lunarDate_ = lunarDate;
  isLunarDate_ = true;
  if (isInitialized_) showLunarDate(lunarDate_);
}

void SLDatePickControl::setDateIsLunarDate(platform::Date date, bool isLunar) {
  if (isLunar) {
    // If the conversion gives no lunar date, nothing changes and the previous value and mode stay.
    if (auto lunar = SLLunarCalendarUtil::lunarDateFromSolarDate(date)) setLunarDate(*lunar);
  } else {
    setDate(date);
  }
}

void SLDatePickControl::showDate(std::optional<platform::Date> date) {
  if (typeSelector_) typeSelector_->setSelectedSegmentIndex(0);
  // An empty date shows today and stores it, so date() is no longer empty afterwards.
  if (!date) date = platform::Date::now();
  date_ = date;
  if (datePicker_) {
    datePicker_->setDate(*date);
    datePicker_->setHidden(false);
  }
  if (lunarDatePicker_) lunarDatePicker_->setHidden(true);
}

void SLDatePickControl::buildMonthColumn(int32_t year) {
  leapMonth_ = SLLunarCalendarUtil::lunarLeapMonthForYear(year);
  lunarMonthDataArr_ = lunarMonthDataArrTemplate_;
  lunarMonthValueArr_ = lunarMonthValueArrTemplate_;
  // With a leap month of 4, the leap name is inserted at index 4, right after month 4. The values
  // become 1,2,3,4,4,5,…,12, 13 rows in all. takeMonthFromRow finds the leap row by this repeated
  // value.
  if (leapMonth_ > 0 && leapMonth_ <= 12) {
    lunarMonthDataArr_.insert(lunarMonthDataArr_.begin() + leapMonth_,
                              SLLunarCalendarUtil::lunarMonthNameForMonth(leapMonth_, true).value_or(""));
    lunarMonthValueArr_.insert(lunarMonthValueArr_.begin() + leapMonth_, leapMonth_);
  }
}

void SLDatePickControl::showLunarDate(std::optional<SLLunarDate> lunarDate) {
  if (typeSelector_) typeSelector_->setSelectedSegmentIndex(1);
  // It falls back to today's lunar date, then to the first day of kFirstYear.
  if (!lunarDate) lunarDate = SLLunarCalendarUtil::lunarDateFromSolarDate(platform::Date::now());
  if (!lunarDate) lunarDate = SLLunarDate::lunarDateWithYear(kFirstYear, 1, 1, false);
  lunarDate_ = lunarDate;
  buildMonthColumn(lunarDate->year());
  if (lunarDatePicker_) {
    if (!lunarDatePicker_->dataSource()) lunarDatePicker_->setDataSource(self());
    if (!lunarDatePicker_->delegate()) lunarDatePicker_->setDelegate(self());
    // The columns are reloaded after buildMonthColumn, so the month column matches the year's leap
    // month before rows are selected.
    lunarDatePicker_->reloadAllComponents();
    const int32_t month = lunarDate->month();
    int64_t monthRow = month - 1;
    // With a leap month of 4: month 4 gives row 3, leap month 4 gives row 4, and month 5 gives row
    // 5.
    if (leapMonth_ > 0 && (month > leapMonth_ || (month == leapMonth_ && lunarDate->isLeapMonth()))) monthRow = month;
    // A year the column cannot show is shown at the nearest end.
    const int32_t year = std::clamp(lunarDate->year(), kFirstYear, kLastYear);
    lunarDatePicker_->selectRow(year - kFirstYear, 0, false);
    lunarDatePicker_->selectRow(monthRow, 1, false);
    // The day count depends on lunarDate_, which was just assigned, so the day column is reloaded
    // before its row is selected.
    lunarDatePicker_->reloadComponent(2);
    lunarDatePicker_->selectRow(lunarDate->day() - 1, 2, false);
    // This records the shown month row, so pickerViewDidSelectRowInComponent can tell whether the
    // month has changed.
    lastSelectedMonthIndex_ = static_cast<int32_t>(monthRow);
    lunarDatePicker_->setHidden(false);
  }
  if (datePicker_) datePicker_->setHidden(true);
}

void SLDatePickControl::dateValueChanged() {
  // Only date_ changes here; lunarDate_ keeps its own value.
  date_ = datePicker_->date();
  if (auto d = delegate_.lock()) d->beDatePickControlDidSelectDate(*this, *date_);
}

void SLDatePickControl::showDateButtonPressed() {
  // Switching calendars shows the value stored for that calendar. No value is converted between
  // solar and lunar.
  isLunarDate_ = false;
  showDate(date_);
}

void SLDatePickControl::showLunarDateButtonPressed() {
  isLunarDate_ = true;
  showLunarDate(lunarDate_);
}

void SLDatePickControl::typeSelectorValueChanged() {
  // Segment 1 is lunar; any other index is solar.
  if (typeSelector_->selectedSegmentIndex() == 1) {
    showLunarDateButtonPressed();
  } else {
    showDateButtonPressed();
  }
}

// The index is clamped to the array: -1 gives element 0, and 20 on 13 rows gives element 12.
int32_t SLDatePickControl::safeIntFromArr(const std::vector<int32_t>& arr, int64_t index) {
  if (arr.empty()) return 0;
  return arr[static_cast<size_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(arr.size()) - 1))];
}

std::string SLDatePickControl::safeStringFromArr(const std::vector<std::string>& arr, int64_t index) {
  if (arr.empty()) return "";
  return arr[static_cast<size_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(arr.size()) - 1))];
}

// The three columns are year, month and day.
int64_t SLDatePickControl::numberOfComponentsInPickerView(platform::PickerView&) { return 3; }

int64_t SLDatePickControl::pickerViewNumberOfRowsInComponent(platform::PickerView&, int64_t component) {
  switch (component) {
    case 0:
      return static_cast<int64_t>(lunarYearValueArr_.size());
    case 1:
      return static_cast<int64_t>(lunarMonthValueArr_.size());
    case 2: {
      // Without a lunar date, or when the lookup gives no positive count, the column has 30 rows.
      if (!lunarDate_) return static_cast<int64_t>(lunarDayValueArr_.size());
      const int32_t days =
          SLLunarCalendarUtil::daysInLunarYear(lunarDate_->year(), lunarDate_->month(), lunarDate_->isLeapMonth());
      return days > 0 ? days : static_cast<int64_t>(lunarDayValueArr_.size());
    }
    default:
      return 0;
  }
}

std::optional<std::string> SLDatePickControl::pickerViewTitleForRowForComponent(platform::PickerView&, int64_t row,
                                                                                int64_t component) {
  switch (component) {
    case 0:
      return safeStringFromArr(lunarYearDataArr_, row);
    case 1:
      return safeStringFromArr(lunarMonthDataArr_, row);
    case 2:
      return safeStringFromArr(lunarDayDataArr_, row);
    default:
      return std::nullopt;
  }
}

std::optional<double> SLDatePickControl::pickerViewWidthForComponent(platform::PickerView&, int64_t component) {
  switch (component) {
    case 0:
      return kYearColumnWidth;
    case 1:
      return kMonthColumnWidth;
    default:
      // Every component other than 0 and 1 gets the day width.
      return kDayColumnWidth;
  }
}

void SLDatePickControl::takeMonthFromRow(int64_t row) {
  const int32_t month = safeIntFromArr(lunarMonthValueArr_, row);
  // A row is the leap month when it repeats the value of the row above. With values …,4,4,5,…, row
  // 4 gives month 4 and leap, and row 3 gives month 4 and not leap.
  const bool leap = month >= 2 && row >= 1 && safeIntFromArr(lunarMonthValueArr_, row - 1) == month;
  // lunarDate_ must be set here; both callers check this first.
  lunarDate_->setMonth(month);
  lunarDate_->setIsLeapMonth(leap);
  lastSelectedMonthIndex_ = static_cast<int32_t>(row);
}

void SLDatePickControl::pickerViewDidSelectRowInComponent(platform::PickerView& picker, int64_t, int64_t) {
  // Nothing happens until showLunarDate or setLunarDate has set a lunar date.
  if (!lunarDate_) return;
  // All three selected rows are read, not only the changed one, because a change of year or month
  // changes what the other columns mean.
  const int64_t yearRow = picker.selectedRowInComponent(0);
  const int64_t monthRow = picker.selectedRowInComponent(1);
  const int64_t dayRow = picker.selectedRowInComponent(2);
  const int32_t year = safeIntFromArr(lunarYearValueArr_, yearRow);
  // The day comes from the fixed 1-30 list, so the day is the row plus 1 whatever the day column's
  // count is.
  const int32_t day = safeIntFromArr(lunarDayValueArr_, dayRow);
  if (year == lunarDate_->year()) {
    // Within the same year, the month is taken again only when the month row has moved. The day
    // column is reloaded because its count depends on the month.
    if (monthRow != lastSelectedMonthIndex_) {
      takeMonthFromRow(monthRow);
      picker.reloadComponent(2);
    }
  } else {
    // The year is set first. The month column is then rebuilt and reloaded for it, and the month
    // is read from the same row index in the new column. That row can name a different month when
    // the new year's leap month sits elsewhere.
    lunarDate_->setYear(year);
    buildMonthColumn(year);
    picker.reloadComponent(1);
    takeMonthFromRow(monthRow);
    picker.reloadComponent(2);
  }
  // The day is set last, after year and month, and the whole lunar date goes to the delegate.
  lunarDate_->setDay(day);
  if (auto d = delegate_.lock()) d->beDatePickControlDidSelectLunarDate(*this, *lunarDate_);
}

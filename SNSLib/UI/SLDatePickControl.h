#pragma once
// SLDatePickControl: the anniversary date picker: the platform's solar date picker, or a
// three-column lunar picker (year 1930-2048, month with the year's leap month in its place, day),
// with a two-segment selector (0 solar, 1 lunar) above them that can be hidden. The solar and the
// lunar value are kept apart: switching shows the value stored for that calendar. The chosen
// value goes to the delegate. Main thread only; made with create().

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Calendar/SLLunarDate.h"
#include "platform/foundation/Date.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/View.h"

class SLDatePickControl;

class SLDatePickControlDelegate {
 public:
  virtual ~SLDatePickControlDelegate() = default;
  virtual void beDatePickControlDidSelectDate(SLDatePickControl& control, platform::Date date) {
    (void)control;
    (void)date;
  }
  virtual void beDatePickControlDidSelectLunarDate(SLDatePickControl& control, const SLLunarDate& lunarDate) {
    (void)control;
    (void)lunarDate;
  }
};

class SLDatePickControl : public platform::View,
                          public platform::PickerViewDataSource,
                          public platform::PickerViewDelegate {
 public:
  static constexpr int32_t kFirstYear = 1930;
  static constexpr int32_t kLastYear = 2048;
  static constexpr double kWidth = 320;
  static constexpr double kPickerHeight = 216;
  static constexpr double kHeightWithSelector = 255;
  static constexpr double kYearColumnWidth = 140;
  static constexpr double kMonthColumnWidth = 80;
  static constexpr double kDayColumnWidth = 60;

  // A control with the selector shown or hidden.
  static std::shared_ptr<SLDatePickControl> datePickControlHiddingTypeSelector(bool hide);
  static std::shared_ptr<SLDatePickControl> datePickControl() { return datePickControlHiddingTypeSelector(true); }
  // Places a new control at the bottom centre of the view, adds it and sets its delegate.
  static std::shared_ptr<SLDatePickControl> createDatePickerForView(const std::shared_ptr<platform::View>& view,
                                                                    std::weak_ptr<SLDatePickControlDelegate> delegate);

  SLDatePickControl();

  bool isInitialized() const { return isInitialized_; }
  bool isLunarDate() const { return isLunarDate_; }
  bool hideDateTypeSelector() const { return hideDateTypeSelector_; }
  void setHideDateTypeSelector(bool hide);
  void setDelegate(std::weak_ptr<SLDatePickControlDelegate> d) { delegate_ = std::move(d); }

  const std::optional<platform::Date>& date() const { return date_; }
  const std::optional<SLLunarDate>& lunarDate() const { return lunarDate_; }
  void setDate(platform::Date date);
  void setLunarDate(const SLLunarDate& lunarDate);
  void setDateIsLunarDate(platform::Date date, bool isLunar);
  void showDate(std::optional<platform::Date> date);
  void showLunarDate(std::optional<SLLunarDate> lunarDate);

  // Actions of the subviews.
  void dateValueChanged();
  void showDateButtonPressed();
  void showLunarDateButtonPressed();
  void typeSelectorValueChanged();

  const std::shared_ptr<platform::DatePicker>& datePicker() const { return datePicker_; }
  const std::shared_ptr<platform::PickerView>& lunarDatePicker() const { return lunarDatePicker_; }
  const std::shared_ptr<platform::View>& dateTypeSelectPanel() const { return dateTypeSelectPanel_; }
  const std::shared_ptr<platform::SegmentedControl>& typeSelector() const { return typeSelector_; }
  int32_t leapMonth() const { return leapMonth_; }
  int32_t lastSelectedMonthIndex() const { return lastSelectedMonthIndex_; }
  const std::vector<std::string>& lunarMonthDataArr() const { return lunarMonthDataArr_; }
  const std::vector<int32_t>& lunarMonthValueArr() const { return lunarMonthValueArr_; }

  // The element at the index clamped to the array (0 / "" for an empty array).
  static int32_t safeIntFromArr(const std::vector<int32_t>& arr, int64_t index);
  static std::string safeStringFromArr(const std::vector<std::string>& arr, int64_t index);

  void layoutSubviews() override;

  // PickerViewDataSource / PickerViewDelegate
  int64_t numberOfComponentsInPickerView(platform::PickerView& picker) override;
  int64_t pickerViewNumberOfRowsInComponent(platform::PickerView& picker, int64_t component) override;
  std::optional<std::string> pickerViewTitleForRowForComponent(platform::PickerView& picker, int64_t row,
                                                               int64_t component) override;
  std::optional<double> pickerViewWidthForComponent(platform::PickerView& picker, int64_t component) override;
  void pickerViewDidSelectRowInComponent(platform::PickerView& picker, int64_t row, int64_t component) override;

 private:
  std::shared_ptr<SLDatePickControl> self();
  void buildSubviews();
  void buildMonthColumn(int32_t year);
  // The month and leap flag of a month row of the current column.
  void takeMonthFromRow(int64_t row);

  bool isInitialized_ = false;
  bool isLunarDate_ = false;
  bool hideDateTypeSelector_ = false;
  std::vector<std::string> lunarYearDataArr_;
  std::vector<int32_t> lunarYearValueArr_;
  std::vector<std::string> lunarMonthDataArrTemplate_;
  std::vector<int32_t> lunarMonthValueArrTemplate_;
  std::vector<std::string> lunarMonthDataArr_;
  std::vector<int32_t> lunarMonthValueArr_;
  std::vector<std::string> lunarDayDataArr_;
  std::vector<int32_t> lunarDayValueArr_;
  std::optional<platform::Date> date_;
  std::optional<SLLunarDate> lunarDate_;
  std::shared_ptr<platform::DatePicker> datePicker_;
  std::shared_ptr<platform::PickerView> lunarDatePicker_;
  std::shared_ptr<platform::View> dateTypeSelectPanel_;
  std::shared_ptr<platform::SegmentedControl> typeSelector_;
  std::shared_ptr<platform::Button> showDateButton_;
  std::shared_ptr<platform::Button> showLunarDateButton_;
  std::weak_ptr<SLDatePickControlDelegate> delegate_;
  int32_t leapMonth_ = 0;
  int32_t lastSelectedMonthIndex_ = 0;
};

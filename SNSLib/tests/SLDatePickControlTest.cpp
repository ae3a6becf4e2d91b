/*
 * Drives the date pick control, which shows either a solar picker or a three-column lunar picker
 * (year, month, day), chosen by a type selector. The control reports each choice to its delegate.
 * showLunar sets a lunar date and forces layout, and after that the lunar picker's rows and
 * selection can be read. Spinning a column stands in for a user's choice and sends the resulting
 * date to the recorder.
 */
#include <gtest/gtest.h>

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/UI/SLDatePickControl.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"

namespace {

// Keeps every date the control reports, solar and lunar in separate lists, in the order received.
class SLDatePickControlRecorder : public SLDatePickControlDelegate {
 public:
  void beDatePickControlDidSelectDate(SLDatePickControl&, platform::Date date) override { dates.push_back(date); }
  void beDatePickControlDidSelectLunarDate(SLDatePickControl&, const SLLunarDate& lunar) override {
    lunars.push_back(lunar);
  }
  std::vector<platform::Date> dates;
  std::vector<SLLunarDate> lunars;
};

class SLDatePickControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
    // false keeps the type selector shown, which is the 255-point height checked later.
    control = SLDatePickControl::datePickControlHiddingTypeSelector(false);
    recorder = std::make_shared<SLDatePickControlRecorder>();
    control->setDelegate(recorder);
  }
  void TearDown() override { platform::Calendar::resetDefaults(); }
  // Both layout calls are made so the picker columns exist and are selected before their rows are
  // read.
  void showLunar(int y, int m, int d, bool leap) {
    control->setLunarDate(SLLunarDate::lunarDateWithYear(y, m, d, leap));
    control->layoutIfNeeded();
    control->layoutSubviews();
  }
  int64_t row(int64_t component) { return control->lunarDatePicker()->selectedRowInComponent(component); }

  std::shared_ptr<SLDatePickControl> control;
  std::shared_ptr<SLDatePickControlRecorder> recorder;
};

TEST_F(SLDatePickControlTest, TheLeapMonthTakesItsPlaceInTheMonthColumn) {
  showLunar(2014, 9, 1, true);
  ASSERT_TRUE(control->isInitialized());
  EXPECT_EQ(control->typeSelector()->selectedSegmentIndex(), 1);
  EXPECT_FALSE(control->lunarDatePicker()->isHidden());
  EXPECT_TRUE(control->datePicker()->isHidden());
  // The year column has 119 rows from 1930. In a year with a leap month the month column has 13
  // rows, with the leap month right after its ordinary month: the ordinary ninth is row 8, the
  // leap ninth row 9 and the tenth row 10.
  EXPECT_EQ(control->lunarDatePicker()->numberOfRowsInComponent(0), 119);
  EXPECT_EQ(control->lunarDatePicker()->numberOfRowsInComponent(1), 13);
  EXPECT_EQ(control->lunarDatePicker()->titleForRow(0, 0), "一九三零年");
  EXPECT_EQ(control->lunarDatePicker()->titleForRow(9, 1), "闰九月");
  // The leap ninth month of 2014 has 29 days.
  EXPECT_EQ(control->lunarDatePicker()->numberOfRowsInComponent(2), 29);
  EXPECT_EQ(control->lunarDatePicker()->titleForRow(0, 2), "初一");
  // Rows past the month's length have no title.
  EXPECT_EQ(control->lunarDatePicker()->titleForRow(29, 2), std::nullopt);
  EXPECT_EQ(row(0), 2014 - 1930);
  EXPECT_EQ(row(1), 9);
  EXPECT_EQ(row(2), 0);
  EXPECT_EQ(control->lunarDatePicker()->rowSizeForComponent(0).width, 140);

  showLunar(2014, 9, 1, false);
  EXPECT_EQ(row(1), 8);
  showLunar(2014, 10, 3, false);
  EXPECT_EQ(row(1), 10);
}

TEST_F(SLDatePickControlTest, ChangingTheYearKeepsTheMonthRow) {
  showLunar(2014, 9, 1, true);
  // Moving to 2015 keeps month row 9. 2015 has no leap month, so row 9 is now the ordinary tenth
  // month, and the month column shrinks to 12 rows.
  control->lunarDatePicker()->spinToRow(2015 - 1930, 0);
  ASSERT_EQ(recorder->lunars.size(), 1u);
  const SLLunarDate got = recorder->lunars.back();
  EXPECT_EQ(got.year(), 2015);
  EXPECT_EQ(got.month(), 10);
  EXPECT_FALSE(got.isLeapMonth());
  EXPECT_EQ(control->lunarDatePicker()->numberOfRowsInComponent(1), 12);
  EXPECT_EQ(control->leapMonth(), 0);

  // Back to 2014 and onto the leap row.
  control->lunarDatePicker()->spinToRow(2014 - 1930, 0);
  // Returning to 2014 brings back the 13-row month column, so row 9 is the leap ninth month again.
  control->lunarDatePicker()->spinToRow(9, 1);
  EXPECT_EQ(recorder->lunars.back().month(), 9);
  EXPECT_TRUE(recorder->lunars.back().isLeapMonth());
}

TEST_F(SLDatePickControlTest, DayThirtyStaysInAShortMonth) {
  showLunar(2014, 4, 1, false);  // the fourth month of 2014 has 30 days
  // Day rows are zero-based, so row 29 is day 30.
  control->lunarDatePicker()->spinToRow(29, 2);
  EXPECT_EQ(recorder->lunars.back().day(), 30);
  // Moving to the 29-day third month leaves day 30 in the reported date, while the day column
  // shows only 29 rows. The converter then carries that day 30 past the month's end.
  control->lunarDatePicker()->spinToRow(2, 1);  // the third month: 29 days
  EXPECT_EQ(recorder->lunars.back().month(), 3);
  EXPECT_EQ(recorder->lunars.back().day(), 30);
  EXPECT_EQ(control->lunarDatePicker()->numberOfRowsInComponent(2), 29);
  SLLunarDate moved = recorder->lunars.back();
  EXPECT_EQ(SLDateUtil::convertToStringFromDate(SLLunarCalendarUtil::dateFromLunarDate(moved).value(),
                                                std::string("yyyy-MM-dd")),
            "2014-04-29");  // the first day of the fourth month
}

TEST_F(SLDatePickControlTest, HeightsAndTheTwoCalendars) {
  // 255 points with the selector panel and 216 without it; the plain factory also gives the
  // 216-point height.
  EXPECT_EQ(control->frame().height(), 255);
  control->setHideDateTypeSelector(true);
  EXPECT_EQ(control->frame().height(), 216);
  EXPECT_TRUE(control->dateTypeSelectPanel()->isHidden());
  EXPECT_EQ(SLDatePickControl::datePickControl()->frame().height(), 216);

  // Now is fixed an hour into 2026-01-20, so today's lunar date is the same on every run.
  platform::ManualClockScope clock(SLDateUtil::dateWithYear(2026, 1, 20).timeIntervalSince1970() + 3600);
  control->setDate(SLDateUtil::dateWithYear(2013, 5, 20));
  control->layoutIfNeeded();
  control->layoutSubviews();
  EXPECT_EQ(control->typeSelector()->selectedSegmentIndex(), 0);
  EXPECT_FALSE(control->datePicker()->isHidden());
  // No lunar value yet: today's lunar date, and the solar value is kept apart.
  control->typeSelector()->setSelectedSegmentIndex(1);
  // Setting the segment index does not switch pickers by itself; typeSelectorValueChanged has to
  // run, as it would after a user's tap.
  control->typeSelectorValueChanged();
  ASSERT_TRUE(control->lunarDate().has_value());
  EXPECT_EQ(*control->lunarDate(), *SLLunarCalendarUtil::lunarDateFromSolarDate(platform::Date::now()));
  control->typeSelector()->setSelectedSegmentIndex(0);
  control->typeSelectorValueChanged();
  // The solar picker still holds 2013-05-20 after the switch to lunar and back.
  EXPECT_EQ(control->datePicker()->date(), SLDateUtil::dateWithYear(2013, 5, 20));
  control->datePicker()->spinToDate(SLDateUtil::dateWithYear(2013, 6, 1));
  ASSERT_EQ(recorder->dates.size(), 1u);
  EXPECT_EQ(recorder->dates[0], SLDateUtil::dateWithYear(2013, 6, 1));

  // The lookups return 0 for an empty list and take the nearest end for an index out of range: 9
  // gives the last item and -1 the first.
  EXPECT_EQ(SLDatePickControl::safeIntFromArr({}, 3), 0);
  EXPECT_EQ(SLDatePickControl::safeIntFromArr({1, 2}, 9), 2);
  EXPECT_EQ(SLDatePickControl::safeStringFromArr({"a"}, -1), "a");
}

}  // namespace

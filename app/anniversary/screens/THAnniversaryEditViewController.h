#pragma once
// THAnniversaryEditViewController ("anniversaryEdit"): create, edit or delete an anniversary: its
// name, its day as a solar or a lunar date, and up to three reminder times. The choices are
// written into the stored record inside one undo group and sent to the server; the group is kept
// when the server accepts and undone (in the store too) when it refuses.
//
// The screen holds the record's id: when a list reply replaced the stored anniversaries while it
// was open, it takes the new record of that id (or says the anniversary is gone); it never
// writes into or sends a record the store has dropped.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Calendar/SLLunarDate.h"
#include "SNSLib/UI/SLDatePickControl.h"
#include "app/anniversary/model/THAnniversaryData.h"
#include "app/anniversary/screens/THRemindTimeSettingController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

class SLTipView;

class THAnniversaryEditViewController : public platform::ViewController,
                                        public platform::TableViewDataSource,
                                        public platform::TableViewDelegate,
                                        public platform::TextFieldDelegate,
                                        public platform::ActionSheetDelegate,
                                        public SLDatePickControlDelegate,
                                        public THRemindSettingDelegate {
 public:
  static constexpr int32_t kMaxNameLength = 20;
  static constexpr double kPickerAnimationDuration = 0.3;
  static constexpr const char* kDeleteSheetTitle = "确定要删除纪念日吗";
  static constexpr const char* kDateFormat = "yyyy年MM月dd日";
  static constexpr const char* kGoneText = "该纪念日已被删除";

  THAnniversaryEditViewController();
  ~THAnniversaryEditViewController() override;
  std::string className() const override { return "THAnniversaryEditViewController"; }

  void launchWithObject(const platform::Value& object) override;
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void initialUI();
  void goReturn();
  void saveOperation();
  void deleteAnniversary();
  void selectTime() { showTimePicker(); }
  void clickCalendarDown(const std::shared_ptr<platform::Button>& button);
  void clickCalendar(const std::shared_ptr<platform::Button>& button);
  void showTimePicker();
  void hideTimePicker();
  void swapDateTypeButtonState(bool lunar);
  void tapGesture(platform::Point location);
  void keyBoardWillShow();

  // The first rule the name and day break, with its text; nothing when they may be saved.
  std::optional<std::string> validationMessage() const;

  // SLDatePickControlDelegate
  void beDatePickControlDidSelectDate(SLDatePickControl& control, platform::Date date) override;
  void beDatePickControlDidSelectLunarDate(SLDatePickControl& control, const SLLunarDate& lunarDate) override;
  // THRemindSettingDelegate
  void remindSettingChanged(THRemindTimeSettingController& controller, const std::vector<double>& reminds) override;
  // TextFieldDelegate
  bool textFieldShouldReturn(platform::TextField& field) override;
  // ActionSheetDelegate
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) override;

  // Table
  std::optional<int64_t> numberOfSectionsInTableView(platform::TableView& table) override;
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table, int64_t section) override;
  std::optional<double> tableViewHeightForFooterInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::View> tableViewViewForFooterInSection(platform::TableView& table, int64_t section) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

  // State, for the screen's tests.
  const std::shared_ptr<THAnniversaryData>& mAnniversary() const { return mAnniversary_; }
  int32_t mOpType() const { return mOpType_; }
  const std::optional<platform::Date>& mDate() const { return mDate_; }
  const std::optional<SLLunarDate>& mLunarDate() const { return mLunarDate_; }
  bool mIsLunarDate() const { return mIsLunarDate_; }
  bool mIsShowingDatePicker() const { return mIsShowingDatePicker_; }
  const std::vector<double>& mRemindArray() const { return mRemindArray_; }
  const std::shared_ptr<SLDatePickControl>& mDatePickControl() const { return mDatePickControl_; }
  const std::shared_ptr<platform::Label>& mBarLabel() const { return mBarLabel_; }
  const std::shared_ptr<platform::TextField>& mTitleTextF() const { return mTitleTextF_; }
  const std::shared_ptr<platform::Label>& mDateLabel() const { return mDateLabel_; }
  const std::shared_ptr<platform::Label>& mRemindLabel() const { return mRemindLabel_; }
  const std::shared_ptr<platform::Button>& mCalendarBtn() const { return mCalendarBtn_; }
  const std::shared_ptr<platform::Button>& mLunarCalendarBtn() const { return mLunarCalendarBtn_; }
  const std::shared_ptr<platform::TableView>& mTableView() const { return mTableView_; }
  const std::string& calendarBtnImage() const { return calendarBtnImage_; }
  const std::string& lunarCalendarBtnImage() const { return lunarCalendarBtnImage_; }
  const std::shared_ptr<platform::ActionSheet>& deleteSheet() const { return deleteSheet_; }
  const std::shared_ptr<THRemindTimeSettingController>& remindSetting() const { return remindSetting_; }

 private:
  std::shared_ptr<THAnniversaryEditViewController> self();
  void setButtonImages(const std::string& solar, const std::string& lunar);
  void showDateText();
  void showRemindText();
  bool hasDeleteSection() const;
  void popScreen();
  // The record being edited, live in the current store: the held one, else (edit) the stored one
  // of the same id or null when it is gone, else (add) a new one like it.
  std::shared_ptr<THAnniversaryData> liveAnniversary();
  static bool isLive(const std::shared_ptr<THAnniversaryData>& record);

  std::shared_ptr<THAnniversaryData> mAnniversary_;
  std::optional<int64_t> mAnniversaryId_;
  int32_t mAnniversaryType_ = 0;
  int32_t mOpType_ = 0;
  std::optional<platform::Date> mDate_;
  std::optional<SLLunarDate> mLunarDate_;
  bool mIsLunarDate_ = false;
  bool mIsShowingDatePicker_ = false;
  std::vector<double> mRemindArray_;
  std::shared_ptr<SLDatePickControl> mDatePickControl_;

  std::shared_ptr<platform::Label> mBarLabel_;
  std::shared_ptr<platform::Button> mBackBtn_;
  std::shared_ptr<platform::Button> mSaveBtn_;
  std::shared_ptr<platform::TableView> mTableView_;
  std::shared_ptr<platform::TableViewCell> mTitleCell_;
  std::shared_ptr<platform::Label> mTitleLabel_;
  std::shared_ptr<platform::TextField> mTitleTextF_;
  std::shared_ptr<platform::TableViewCell> mDateCell_;
  std::shared_ptr<platform::Label> mDateTitleLabel_;
  std::shared_ptr<platform::Label> mDateLabel_;
  std::shared_ptr<platform::Button> mCalendarBtn_;
  std::shared_ptr<platform::Button> mLunarCalendarBtn_;
  std::shared_ptr<platform::TableViewCell> mRemindSettingCell_;
  std::shared_ptr<platform::Label> mRemindLabel_;
  std::shared_ptr<platform::TableViewCell> mDeleteBtnCell_;
  std::shared_ptr<platform::Button> mDeleteBtn_;
  std::string calendarBtnImage_;
  std::string lunarCalendarBtnImage_;
  std::shared_ptr<platform::ActionSheet> deleteSheet_;
  std::shared_ptr<SLTipView> loadingTip_;
  std::shared_ptr<THRemindTimeSettingController> remindSetting_;
  platform::NotificationCenter::ObserverToken keyboardObserver_;
};

#pragma once
// THRemindTimeSettingController: when to be reminded of an anniversary: none, or up to three of
// on the day, one day, three days and one week before (nine in the morning), kept in the order
// they were chosen. The chosen offsets (seconds) reach the delegate when the screen is left.
//
// An offset this screen does not offer (two days before, set elsewhere) is kept when the user
// leaves without changing anything: a visit that changes nothing gives back the offsets it was
// given (at most three).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class THRemindTimeSettingController;

class THRemindSettingDelegate {
 public:
  virtual ~THRemindSettingDelegate() = default;
  virtual void remindSettingChanged(THRemindTimeSettingController& controller, const std::vector<double>& reminds) {
    (void)controller;
    (void)reminds;
  }
};

class THRemindTimeSettingController : public platform::ViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate {
 public:
  static constexpr size_t kMaxReminders = 3;
  static constexpr const char* kNoReminderText = "无提醒";
  static constexpr const char* kBackTitle = "返回";
  static constexpr const char* kTitle = "提醒时间";
  static constexpr double kSection0RowHeight = 43;
  static constexpr double kSection1RowHeight = 38;
  static constexpr double kSection0HeaderHeight = 22;

  THRemindTimeSettingController();
  std::string className() const override { return "THRemindTimeSettingController"; }

  void setDelegate(std::weak_ptr<THRemindSettingDelegate> d) { delegate_ = std::move(d); }
  void setMRemindsArray(std::vector<double> reminds) { mRemindsArray_ = std::move(reminds); }
  const std::vector<double>& mRemindsArray() const { return mRemindsArray_; }
  const std::vector<std::string>& mScheduleList() const { return mScheduleList_; }
  const std::vector<int32_t>& mSelectedScheduleList() const { return mSelectedScheduleList_; }
  const std::shared_ptr<platform::TableView>& mTableView() const { return mTableView_; }
  // The bar's "返回": leaves the screen with the chosen reminders.
  const std::shared_ptr<platform::Button>& mBackBtn() const { return mBackBtn_; }
  const std::shared_ptr<platform::Label>& mTitleLabel() const { return mTitleLabel_; }

  // The offset of a row of section 1 and the row of an offset (-1 for one not offered).
  static double offsetForRow(int32_t row);
  static int32_t rowForOffset(double offset);

  void goReturn();
  void initialSelectedList();
  void saveRemindTimeSetting();
  int32_t isSelectedRemindValue(int32_t row) const;
  bool selectIndexInReminds(int32_t row);

  void loadView() override;
  void viewDidLoad() override;

  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<int64_t> numberOfSectionsInTableView(platform::TableView& table) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table, int64_t section) override;
  std::optional<double> tableViewHeightForFooterInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::View> tableViewViewForFooterInSection(platform::TableView& table, int64_t section) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

 private:
  std::shared_ptr<platform::Button> mBackBtn_;
  std::shared_ptr<platform::Label> mTitleLabel_;
  std::vector<std::string> mScheduleList_;
  std::vector<int32_t> mSelectedScheduleList_;
  std::vector<double> mRemindsArray_;
  std::weak_ptr<THRemindSettingDelegate> delegate_;
  std::shared_ptr<platform::TableView> mTableView_;
  std::shared_ptr<platform::View> mTitleView_;
  bool changed_ = false;
};

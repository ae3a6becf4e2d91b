#pragma once
// THFestivalsRemindControllerViewController ("anniversaryFestival"): festival reminders on or off
// and when they come (on the day or some days before), with the festivals they cover listed from
// the bundle's "festivalConfig" property list. Saving sends the choice; on success the home
// info's festival flag follows it, the anniversary data change is posted and the screen closes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/anniversary/screens/THRemindTimeSettingController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class SLTipView;

class THFestivalsRemindControllerViewController : public platform::ViewController,
                                                  public platform::TableViewDataSource,
                                                  public platform::TableViewDelegate,
                                                  public THRemindSettingDelegate {
 public:
  static constexpr const char* kConfigName = "festivalConfig";
  // The most festivals read from the list.
  static constexpr size_t kMaxFestivals = 100;
  static constexpr const char* kNoTimeText = "请先选择提醒时间";
  static constexpr const char* kSaveFailedText = "保存失败";
  // Answers that count as saved: the server's "already so" for both, and for switching off also
  // "nothing to delete".
  static constexpr int32_t kAlreadyCode = -61700;
  static constexpr int32_t kNothingToDeleteCode = -61705;

  THFestivalsRemindControllerViewController();
  std::string className() const override { return "THFestivalsRemindControllerViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void goReturn();
  void switchRemind();
  void flushUI();
  void saveFestivalSetting();
  void remindSettingChanged(THRemindTimeSettingController& controller, const std::vector<double>& reminds) override;
  // The festivals of the bundle's list: "name" and "date" of each dictionary entry.
  static std::vector<platform::Value> loadFestivals();

  // Table
  std::optional<int64_t> numberOfSectionsInTableView(platform::TableView& table) override { (void)table; return 2; }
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
  static std::shared_ptr<platform::View> commonListSectionHeaderFooterView();

  // State, for the screen's tests.
  bool mIsFestivalRemindOpen() const { return mIsFestivalRemindOpen_; }
  const std::vector<platform::Value>& mFestivalsList() const { return mFestivalsList_; }
  const std::vector<double>& mRemindArray() const { return mRemindArray_; }
  const std::shared_ptr<platform::Switch>& mRemindSwitch() const { return mRemindSwitch_; }
  const std::shared_ptr<platform::Label>& mRemindLabel() const { return mRemindLabel_; }
  const std::shared_ptr<platform::TableView>& mTableView() const { return mTableView_; }
  const std::string& switchRowImageName() const { return switchRowImageName_; }
  const std::shared_ptr<THRemindTimeSettingController>& remindSetting() const { return remindSetting_; }

 private:
  std::shared_ptr<THFestivalsRemindControllerViewController> self();
  void showRemindCount();

  bool mIsFestivalRemindOpen_ = false;
  std::shared_ptr<platform::TableView> mTableView_;
  std::shared_ptr<platform::TableViewCell> mIfRemindCell_;
  std::shared_ptr<platform::TableViewCell> mRemindSettingCell_;
  std::shared_ptr<platform::Switch> mRemindSwitch_;
  std::shared_ptr<platform::View> mExplainView_;
  std::shared_ptr<platform::Label> mRemindLabel_;
  std::shared_ptr<platform::ImageView> mIfRemindBackImgView_;
  std::shared_ptr<platform::ImageView> mTableBackImgView_;
  std::vector<platform::Value> mFestivalsList_;
  std::vector<double> mRemindArray_;
  std::string switchRowImageName_;
  std::shared_ptr<SLTipView> loadingTip_;
  std::shared_ptr<THRemindTimeSettingController> remindSetting_;
};

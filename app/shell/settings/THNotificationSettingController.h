/*
 * Declares a settings screen that is at once a view controller and the data source and delegate of
 * its own table, so every table question about sections, rows, cells, heights and header or footer
 * views is answered by this one object. Five flags hold the shown state and are read through the
 * m-prefixed getters. The views and the per-row cells live in shared_ptr fields, which callers
 * reach through const references.
 */
#pragma once
// THNotificationSettingController: the notification settings pushed from the settings menu.
// Whether the platform delivers pushes to the app (read-only), whether pushes show their content
// in detail (the couple's house setting on the server, shown once the server told it), and the
// in-app alert sound and vibration (user defaults the push dispatcher reads). Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {
// Forward declarations are enough because this header only holds these types through shared_ptr;
// the full definitions are needed only where members are used.
class Label;
class Switch;
class TableViewCell;
}  // namespace platform

// Inheriting both table interfaces lets the controller hand itself to its table as data source and
// delegate, with no separate helper object.
class THNotificationSettingController : public platform::ViewController,
                                        public platform::TableViewDataSource,
                                        public platform::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "THNotificationSettingController";
  static constexpr const char* kTitle = "消息提醒";
  static constexpr const char* kOnText = "已开启";
  static constexpr const char* kOffText = "已关闭";
  static constexpr const char* kFetchFailedText = "详细设定拉取失败";
  static constexpr const char* kSetFailedText = "设置失败";
  static constexpr const char* kSoundDefault = "Default";
  static constexpr int64_t kBackButtonTag = 7330;

  THNotificationSettingController();
  ~THNotificationSettingController() override;
  // Builds a new std::string from kClassName on each call.
  std::string className() const override { return kClassName; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  // These getters report the cached flags, not a fresh platform or server query; all five start
  // false until the implementation sets them.
  bool mIsNotificationOn() const { return isNotificationOn_; }
  bool mIsShowDetailNotification() const { return isShowDetail_; }
  bool mIsNotificationWithSound() const { return withSound_; }
  bool mIsNotificationWithShake() const { return withShake_; }
  bool mIfHaveDetailSection() const { return haveDetailSection_; }
  // These return a reference to the held shared_ptr itself, so a caller sees the current field and
  // must copy it to share ownership; the reference lives only as long as this controller.
  const std::shared_ptr<platform::TableView>& mSettingTableView() const { return table_; }
  const std::shared_ptr<platform::Label>& mNotificationStateLabel() const { return stateLabel_; }
  const std::shared_ptr<platform::Switch>& mShowDetailSwitch() const { return detailSwitch_; }
  const std::shared_ptr<platform::Switch>& mSoundSwitch() const { return soundSwitch_; }
  const std::shared_ptr<platform::Switch>& mShakeSwitch() const { return shakeSwitch_; }

  void goReturn();
  void doDetailSwitch();
  void doSoundSwitch();
  void doShakeSwitch();
  void sendNotificationStateInfoToBack() {}

  std::optional<int64_t> numberOfSectionsInTableView(platform::TableView& table) override;
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                         const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table, int64_t section) override;
  std::optional<double> tableViewHeightForFooterInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table,
                                                                  int64_t section) override;
  std::shared_ptr<platform::View> tableViewViewForFooterInSection(platform::TableView& table,
                                                                  int64_t section) override;

 private:
  // The footer view of a section (null for an empty one).
  std::shared_ptr<platform::View> footerOf(int64_t section) const;

  bool isNotificationOn_ = false;
  bool isShowDetail_ = false;
  bool withSound_ = false;
  bool withShake_ = false;
  bool haveDetailSection_ = false;

  std::shared_ptr<platform::TableView> table_;
  // Each setting row's cell is kept in its own field, not only inside the table.
  std::shared_ptr<platform::TableViewCell> stateCell_, detailCell_, soundCell_, shakeCell_;
  std::shared_ptr<platform::Label> stateLabel_;
  std::shared_ptr<platform::View> stateInfoView_, detailInfoView_;
  std::shared_ptr<platform::Switch> detailSwitch_, soundSwitch_, shakeSwitch_;
};

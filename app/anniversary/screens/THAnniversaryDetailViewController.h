#pragma once
// THAnniversaryDetailViewController ("anniversaryDetail"): one anniversary: the days since it,
// the days until its next occurrence (or the next love-day milestone), the day's greeting, its
// reminders, and the ways to edit it, share it and write a love record about it. The rows are
// chosen anew each time the anniversary is shown.
//
// The screen holds the record's id: after a data change it takes the stored record of that id
// again (the list reply replaces every stored record), keeping the one it holds when it is gone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/anniversary/model/THAnniversaryData.h"
#include "app/anniversary/model/THAnniversaryLoveExtendData.h"
#include "app/anniversary/views/THAnniversaryCountdownCell.h"
#include "app/anniversary/views/THAnniversaryDetailTitleCell.h"
#include "app/anniversary/views/THAnniversaryRemindCell.h"
#include "app/anniversary/views/THAnniversaryTodayInfoCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class THAnniversaryService;

class THAnniversaryDetailViewController : public platform::ViewController,
                                          public platform::TableViewDataSource,
                                          public platform::TableViewDelegate {
 public:
  static constexpr double kTopCellHeight = 22;
  static constexpr double kTodayCellHeight = 112;
  static constexpr double kExtendLoveCellHeight = 120;
  static constexpr double kFinalCellHeight = 70;

  THAnniversaryDetailViewController();
  ~THAnniversaryDetailViewController() override;
  std::string className() const override { return "THAnniversaryDetailViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void launchWithObject(const platform::Value& object) override;

  void handleEdit();
  void handleGotoShared();
  void writeLoveRecord();
  void handleDataChanged();

  // The countdown description and the greeting of the day (empty for "nothing").
  static std::string getAnnDesStrWithAnnName(const std::string& name, int32_t type, int32_t years);
  // loveRecommendDic: {"Desc": text, "DaysCount": number} or null.
  static std::string getTodayDesStrWithAnnName(const std::string& name, int32_t type, int32_t years,
                                               const platform::Value& loveRecommendDic);
  // The first milestone record whose day count is at least the shown record's days passed.
  std::shared_ptr<THAnniversaryLoveExtendData> getNextExtendLoveDay();

  // Table
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

  // State, for the screen's tests.
  const std::shared_ptr<THAnniversaryData>& anniversaryData() const { return anniversaryData_; }
  const std::shared_ptr<THAnniversaryData>& anniversaryOriginData() const { return anniversaryOriginData_; }
  const std::vector<std::shared_ptr<platform::TableViewCell>>& cells() const { return cells_; }
  bool isGetRemind() const { return isGetRemind_; }
  bool needRefreshUI() const { return needRefreshUI_; }
  const std::string& desStr() const { return desStr_; }
  const std::string& greeting() const { return greeting_; }
  const platform::Value& greetingDictionary() const { return greetingDictionary_; }
  const std::shared_ptr<platform::Button>& editBtn() const { return editBtn_; }
  const std::shared_ptr<platform::TableView>& listView() const { return listView_; }
  const std::shared_ptr<platform::TableViewCell>& topCell() const { return topCell_; }
  const std::shared_ptr<THAnniversaryDetailTitleCell>& titleCell() const { return titleCell_; }
  const std::shared_ptr<THAnniversaryCountdownCell>& countDownCell() const { return countDownCell_; }
  const std::shared_ptr<THAnniversaryTodayInfoCell>& todayCell() const { return todayCell_; }
  const std::shared_ptr<THAnniversaryRemindCell>& remindCell() const { return remindCell_; }
  const std::shared_ptr<platform::TableViewCell>& extendLoveCell() const { return extendLoveCell_; }
  const std::shared_ptr<platform::TableViewCell>& finalCell() const { return finalCell_; }

 private:
  std::shared_ptr<THAnniversaryDetailViewController> self();
  void build(const std::shared_ptr<THAnniversaryData>& record);
  // The stored record of the held id (the held one when it is gone).
  std::shared_ptr<THAnniversaryData> liveRecord() const;
  bool isCurrentScreen();

  std::shared_ptr<THAnniversaryData> anniversaryData_;
  std::shared_ptr<THAnniversaryData> anniversaryOriginData_;
  std::optional<int64_t> anniversaryId_;
  std::vector<std::shared_ptr<platform::TableViewCell>> cells_;
  std::shared_ptr<THAnniversaryService> service_;
  bool needRefreshUI_ = false;
  bool isGetRemind_ = false;
  std::string desStr_;
  std::string greeting_;
  platform::Value greetingDictionary_;

  std::shared_ptr<platform::TableView> listView_;
  std::shared_ptr<platform::Button> editBtn_;
  std::shared_ptr<platform::Button> shareBtn_;
  std::shared_ptr<platform::TableViewCell> topCell_;
  std::shared_ptr<THAnniversaryDetailTitleCell> titleCell_;
  std::shared_ptr<THAnniversaryCountdownCell> countDownCell_;
  std::shared_ptr<THAnniversaryTodayInfoCell> todayCell_;
  std::shared_ptr<THAnniversaryRemindCell> remindCell_;
  std::shared_ptr<platform::TableViewCell> extendLoveCell_;
  std::shared_ptr<platform::TableViewCell> finalCell_;
  platform::NotificationCenter::ObserverToken dataObserver_;
};

/*
 * Declares the list controller as its own view controller, table data source and delegate. The
 * row-height constants are shared by initialCell, getCellHeight, layoutFirstRow and the cell
 * frames, so changing one changes the table's layout everywhere. The public accessors expose
 * internal state without changing it.
 */
#pragma once
// THAnniversaryListViewController ("anniversaryList"): the couple's anniversaries with their
// dates and countdowns, a banner when the first one falls on today, and one extra row: the
// festival reminder settings while nothing is dated and festival reminders are off (setting
// mode), else the recommendations. It fetches the list when it is made and after data changes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/anniversary/model/THAnniversaryData.h"
#include "app/anniversary/views/THAnniversaryCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// Only a shared_ptr to the service is held, so a forward declaration is enough here.
class THAnniversaryService;

class THAnniversaryListViewController : public platform::ViewController,
                                        public platform::TableViewDataSource,
                                        public platform::TableViewDelegate {
 public:
  // Shown by a tip after a failed fetch, unless the reply was cancelled.
  static constexpr const char* kFetchFailedText = "拉取纪念日列表信息失败";
  // Height of the spacer row at row 0.
  static constexpr double kTopRowHeight = 22;
  // Height of every entry row and the action row. Cards inside are drawn 2 points shorter.
  static constexpr double kRowHeight = 55;
  // Height of row 1 when the first entry is dated and due today.
  static constexpr double kTodayRowHeight = 75;
  // Height of the closing spacer at row n + 2.
  static constexpr double kFinalRowHeight = 75;

  THAnniversaryListViewController();
  ~THAnniversaryListViewController() override;
  std::string className() const override { return "THAnniversaryListViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void handleAdd();
  void handleDataChanged();
  void flushAnniversaryList();
  void refreshViews();
  // Static and pure over its argument, apart from reading the home info. True means the action row
  // leads to the festival settings instead of the recommendations.
  static bool ifShowSettingList(const std::vector<std::shared_ptr<THAnniversaryData>>& anniversaries);
  // Takes a table row (0 to n + 2) and returns a prebuilt or new cell. Rows below 0 map to the top
  // spacer and rows beyond n + 2 map to the final spacer.
  std::shared_ptr<platform::TableViewCell> initialCell(int32_t row);
  // Must describe the same row layout as initialCell.
  double getCellHeight(int32_t row) const;

  // The title of an anniversary row in normal mode and its shown name.
  static std::string shownName(const std::string& name, int32_t type);
  // Gives the banner image used when the first entry is due today.
  static std::string bannerImageNameForType(int32_t type);

  // Table
  std::optional<int64_t> numberOfSectionsInTableView(platform::TableView& table) override { (void)table; return 1; }
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

  // State, for the screen's tests.
  bool needRefreshUI() const { return needRefreshUI_; }
  const std::vector<std::shared_ptr<THAnniversaryData>>& anniversaries() const { return anniversaries_; }
  const std::shared_ptr<platform::TableView>& listView() const { return listView_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& loadingIndicator() const { return loadingIndicator_; }
  const std::shared_ptr<platform::ImageView>& firstCellBgView() const { return firstCellBgView_; }
  const std::string& bannerImageName() const { return bannerImageName_; }
  const std::shared_ptr<THAnniversaryCell>& tvFirstCell() const { return tvFirstCell_; }
  const std::shared_ptr<THAnniversaryCell>& tvSecondCell() const { return tvSecondCell_; }
  const std::shared_ptr<platform::TableViewCell>& festivalSetCell() const { return festivalSetCell_; }
  const std::shared_ptr<platform::TableViewCell>& recommendCell() const { return recommendCell_; }

 private:
  std::shared_ptr<THAnniversaryListViewController> self();
  bool settingMode() const;
  void layoutFirstRow();
  void configure(const std::shared_ptr<THAnniversaryCell>& cell, const std::shared_ptr<THAnniversaryData>& a,
                 bool firstRow);

  // Set by handleDataChanged while another screen is current, and consumed by viewWillAppear.
  bool needRefreshUI_ = false;
  // The cell reused for row 1 (which also holds the banner), restyled by layoutFirstRow and
  // configure each time.
  std::shared_ptr<THAnniversaryCell> tvFirstCell_;
  std::shared_ptr<platform::TableViewCell> finalCell_;
  std::shared_ptr<platform::TableViewCell> topCell_;
  // The cell reused for row 2, whose background depends on whether row 1 is due today.
  std::shared_ptr<THAnniversaryCell> tvSecondCell_;
  std::shared_ptr<platform::TableViewCell> recommendCell_;
  std::shared_ptr<platform::TableViewCell> festivalSetCell_;
  std::shared_ptr<platform::TableView> listView_;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator_;
  // The banner inside the first cell. It stays hidden unless row 1 is due today.
  std::shared_ptr<platform::ImageView> firstCellBgView_;
  // The last banner image chosen. It is not cleared when the banner hides.
  std::string bannerImageName_;
  // The sorted display list: the entry at index i is shown at row i + 1.
  std::vector<std::shared_ptr<THAnniversaryData>> anniversaries_;
  // Taken once from the shared service in the constructor.
  std::shared_ptr<THAnniversaryService> service_;
  // The token returned when viewDidLoad registers for the update notification.
  platform::NotificationCenter::ObserverToken dataObserver_;
};

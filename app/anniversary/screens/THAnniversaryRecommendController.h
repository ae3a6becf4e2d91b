#pragma once
// THAnniversaryRecommendController ("anniversaryRecommend"): suggestions of anniversaries the
// couple has not set yet, rebuilt from the store each time the screen shows: the love-day
// festivals first (leading to the festival reminder settings), then the couple's anniversaries
// without a date, then the server's recommended kinds the couple does not have. Each leads to the
// edit screen. No request is sent.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/anniversary/model/THAnniversary.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class THAnniversaryRecommendController : public platform::ViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate {
 public:
  THAnniversaryRecommendController();
  std::string className() const override { return "THAnniversaryRecommendController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void getServerRecommendAnniversary();
  static bool ifRecommendAlreadyExist(const std::string& name, int32_t type);
  void goReturn();

  // Table
  std::optional<int64_t> numberOfSectionsInTableView(platform::TableView& table) override { (void)table; return 1; }
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

  // State, for the screen's tests.
  const std::vector<std::shared_ptr<THRecommendAnInfo>>& recommendAnArray() const { return recommendAnArray_; }
  const std::shared_ptr<platform::TableView>& infoTable() const { return infoTable_; }
  const std::string& firstAddImageName() const { return firstAddImageName_; }

 private:
  std::shared_ptr<THRecommendAnInfo> entry(int64_t row) const;

  std::shared_ptr<platform::TableView> infoTable_;
  std::shared_ptr<platform::TableViewCell> firstCell_;
  std::shared_ptr<platform::TableViewCell> secondCell_;
  std::shared_ptr<platform::TableViewCell> lastCell_;
  std::shared_ptr<platform::Label> firstNameLabel_;
  std::shared_ptr<platform::Label> secondNameLabel_;
  std::shared_ptr<platform::ImageView> firstAddImg_;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator_;
  std::string firstAddImageName_;
  std::vector<std::shared_ptr<THRecommendAnInfo>> recommendAnArray_;
};

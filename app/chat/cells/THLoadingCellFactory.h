#pragma once
// THLoadingCellFactory: the row of the one loading marker (THLoadingPlaceHolder::sharedPlaceHolder,
// app/chat/model/THMessageTimePoint.h) that stands for "older rows are loading": 60 points high,
// a spinner in the middle. Any list may put the marker among its rows (the chat list at its top,
// the favourites list at its end). Each cell is loaded from its interface file afresh.

#include <memory>

#include "app/chat/cells/THListCellFactory.h"
#include "platform/ui/TableViewCell.h"

namespace platform {
class ActivityIndicatorView;
}

// The loading row's cell (interface file "THLoadingCell"): a running spinner, centred.
class THLoadingCell : public platform::TableViewCell {
 public:
  static constexpr const char* kClassName = "THLoadingCell";
  THLoadingCell();
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator;
};

class THLoadingCellFactory : public THListCellFactory {
 public:
  static constexpr double kHeight = 60;

  // kHeight for the marker, 0 for any other row.
  double heightForCellAtIndexPath(const platform::IndexPath& indexPath, const THListRows& datasource) override;
  std::shared_ptr<platform::TableViewCell> cellForTableView(platform::TableView& tableView,
                                                            const THListRows& datasource,
                                                            const platform::IndexPath& indexPath) override;
  // Outlet, cleared after every use.
  std::shared_ptr<THLoadingCell> tvLoadingCell;
};

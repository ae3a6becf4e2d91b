#pragma once
// THTimePointCellFactory: the rows of the chat list's time headers (THMessageTimePoint), 26 points
// high; each cell is loaded from its interface file afresh and given the time point's date.

#include <memory>

#include "app/chat/cells/THListCellFactory.h"

class THMessageListTimePointCell;

class THTimePointCellFactory : public THListCellFactory {
 public:
  double heightForCellAtIndexPath(const platform::IndexPath& indexPath, const THListRows& datasource) override;
  std::shared_ptr<platform::TableViewCell> cellForTableView(platform::TableView& tableView,
                                                            const THListRows& datasource,
                                                            const platform::IndexPath& indexPath) override;
  // Outlet, cleared after every use.
  std::shared_ptr<THMessageListTimePointCell> tvTimePointCell;
};

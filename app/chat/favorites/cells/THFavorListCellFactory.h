/*
 * Declares what a table asks of a row factory: for an index path in a THMessageRows datasource,
 * the row's height and a ready cell. The virtual destructor lets implementations be deleted
 * through this base.
 */
#pragma once
// Stand-in for the list cell-factory interface until the chat cells' framework lands.

#include <memory>

#include "app/chat/model/THMessageTimePoint.h"
#include "platform/ui/IndexPath.h"

namespace platform {
class TableView;
class TableViewCell;
}  // namespace platform

class THListCellFactory {
 public:
  virtual ~THListCellFactory() = default;
  virtual double heightForCellAtIndexPath(const platform::IndexPath& indexPath, const THMessageRows& datasource) = 0;
  virtual std::shared_ptr<platform::TableViewCell> cellForTableView(platform::TableView& tableView,
                                                                    const THMessageRows& datasource,
                                                                    const platform::IndexPath& indexPath) = 0;
};

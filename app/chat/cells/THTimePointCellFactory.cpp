/*
 * Answers the chat list's height and cell queries for time-header rows. A row whose object is a
 * THMessageTimePoint gets the fixed cell height and a new cell that carries its date, and any
 * other row is declined.
 */
#include "app/chat/cells/THTimePointCellFactory.h"

#include "app/chat/cells/THMessageListTimePointCell.h"
#include "app/chat/model/THMessageTimePoint.h"

double THTimePointCellFactory::heightForCellAtIndexPath(const platform::IndexPath& indexPath,
                                                        const THListRows& datasource) {
  // Any row whose object is not a THMessageTimePoint, a null one included, answers -1 instead of a
  // height.
  return std::dynamic_pointer_cast<THMessageTimePoint>(rowObject(datasource, indexPath))
             ? THMessageListTimePointCell::kHeight
             : -1;
}

std::shared_ptr<platform::TableViewCell> THTimePointCellFactory::cellForTableView(platform::TableView& tableView,
                                                                                  const THListRows& datasource,
                                                                                  const platform::IndexPath& indexPath) {
  (void)tableView;
  auto point = std::dynamic_pointer_cast<THMessageTimePoint>(rowObject(datasource, indexPath));
  // A row that is not a time point gets a null cell, matching the -1 height above.
  if (!point) return nullptr;
  // The new cell passes through the outlet field and leaves it empty again, so the factory holds
  // no cell between calls.
  tvTimePointCell = std::make_shared<THMessageListTimePointCell>();
  auto cell = std::move(tvTimePointCell);
  tvTimePointCell.reset();
  cell->setDate(point->date);
  return cell;
}

#pragma once
// THListCellFactory: an object that measures and makes the rows of a list it is responsible for
// and refuses the others. A list keeps an ordered set of factories and lets the first one that
// accepts a row measure and draw it (heightWithFactories, cellWithFactories below): the chat list
// over messages, time points and the loading marker, the favourites list over favourites.
//
// A row's object is any platform::ValueObject (THMessage, THMessageTimePoint,
// THLoadingPlaceHolder, a favourite...). Main thread only.

#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/IndexPath.h"

namespace platform {
class TableView;
class TableViewCell;
}  // namespace platform

// The rows of a list, in order.
using THListRows = std::vector<std::shared_ptr<platform::ValueObject>>;

class THListCellFactory {
 public:
  virtual ~THListCellFactory() = default;

  // The row's height, or a value not above 0 when the row is not this factory's.
  virtual double heightForCellAtIndexPath(const platform::IndexPath& indexPath, const THListRows& datasource) = 0;
  // The configured cell, or null when the row is not this factory's.
  virtual std::shared_ptr<platform::TableViewCell> cellForTableView(platform::TableView& tableView,
                                                                    const THListRows& datasource,
                                                                    const platform::IndexPath& indexPath) = 0;

  // The row object at the index path's row; null outside the rows.
  static std::shared_ptr<platform::ValueObject> rowObject(const THListRows& datasource,
                                                          const platform::IndexPath& indexPath);

  // The first factory rule. The height is the first answer above 0 of the factories asked in
  // order; 0 when none answers above 0 (the row takes no space).
  static double heightWithFactories(const std::vector<std::shared_ptr<THListCellFactory>>& factories,
                                    const platform::IndexPath& indexPath, const THListRows& datasource);
  // The first cell the factories give, asked in order, each inside a transaction with implicit
  // actions switched off (configuring a reused cell does not animate). When none gives one, an
  // empty plain cell (reuse identifier kEmptyCellIdentifier), so a row no factory accepts shows
  // nothing.
  static constexpr const char* kEmptyCellIdentifier = "THListEmptyCell";
  static std::shared_ptr<platform::TableViewCell> cellWithFactories(
      const std::vector<std::shared_ptr<THListCellFactory>>& factories, platform::TableView& tableView,
      const THListRows& datasource, const platform::IndexPath& indexPath);
};

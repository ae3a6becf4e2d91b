/*
 * Holds the list-wide helpers: a bounded row lookup and the first-factory-wins search for a row's
 * height and cell. Factories are asked in vector order, so an earlier factory that claims a row
 * hides that row from every later one.
 */
#include "app/chat/cells/THListCellFactory.h"

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Transaction.h"

std::shared_ptr<platform::ValueObject> THListCellFactory::rowObject(const THListRows& datasource,
                                                                    const platform::IndexPath& indexPath) {
  // A negative or past-the-end row answers null instead of indexing out of range, so a factory can
  // treat any index path as possibly not its own.
  if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= datasource.size()) return nullptr;
  return datasource[static_cast<size_t>(indexPath.row)];
}

double THListCellFactory::heightWithFactories(const std::vector<std::shared_ptr<THListCellFactory>>& factories,
                                              const platform::IndexPath& indexPath, const THListRows& datasource) {
  for (const auto& factory : factories) {
    // Null entries in the factory list are skipped.
    if (!factory) continue;
    const double height = factory->heightForCellAtIndexPath(indexPath, datasource);
    // Exactly 0 counts as a refusal, as does the -1 that message factories return.
    if (height > 0) return height;
  }
  return 0;
}

std::shared_ptr<platform::TableViewCell> THListCellFactory::cellWithFactories(
    const std::vector<std::shared_ptr<THListCellFactory>>& factories, platform::TableView& tableView,
    const THListRows& datasource, const platform::IndexPath& indexPath) {
  for (const auto& factory : factories) {
    if (!factory) continue;
    // The transaction wraps only the factory's configuring and is committed even when the factory
    // refuses.
    platform::Transaction::begin();
    platform::Transaction::setDisableActions(true);
    auto cell = factory->cellForTableView(tableView, datasource, indexPath);
    platform::Transaction::commit();
    if (cell) return cell;
  }
  auto cell = tableView.dequeueReusableCellWithIdentifier(kEmptyCellIdentifier);
  // Reuses an empty cell when the table has one, so unclaimed rows do not each allocate a new
  // cell.
  if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kEmptyCellIdentifier);
  return cell;
}

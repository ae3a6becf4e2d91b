/*
 * Recognises the loading marker by identity: a row is the loading row only when it is the shared
 * placeholder object itself, not an equal object. The cell is built in code with a clear
 * background, no selection highlight and a spinner already running. Every request makes a new
 * cell.
 */
#include "app/chat/cells/THLoadingCellFactory.h"

#include "app/chat/cells/THSpinnerView.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "platform/ui/ActivityIndicatorView.h"

THLoadingCell::THLoadingCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kClassName) {
  // The 20-point spinner at x 150 is centred in the 320 width (150 + 10 = 160), and at y 20 it is
  // centred in the 60 height (20 + 10 = 30).
  setFrame(platform::Rect(0, 0, 320, THLoadingCellFactory::kHeight));
  setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  setBackgroundColor(platform::Color::clear());
  contentView()->setBackgroundColor(platform::Color::clear());
  loadingIndicator = std::make_shared<THSpinnerView>(platform::Rect(150, 20, 20, 20));
  loadingIndicator->startAnimating();
  contentView()->addSubview(loadingIndicator);
}

double THLoadingCellFactory::heightForCellAtIndexPath(const platform::IndexPath& indexPath,
                                                      const THListRows& datasource) {
  auto row = rowObject(datasource, indexPath);
  // Any other row answers 0, which lets the next factory answer.
  return row && row == THLoadingPlaceHolder::sharedPlaceHolder() ? kHeight : 0;
}

std::shared_ptr<platform::TableViewCell> THLoadingCellFactory::cellForTableView(platform::TableView& tableView,
                                                                                const THListRows& datasource,
                                                                                const platform::IndexPath& indexPath) {
  (void)tableView;
  auto row = rowObject(datasource, indexPath);
  if (!row || row != THLoadingPlaceHolder::sharedPlaceHolder()) return nullptr;
  // The table's reuse queue is never consulted; the new cell passes through the outlet, and the
  // outlet is emptied so the factory keeps no reference.
  tvLoadingCell = std::make_shared<THLoadingCell>();
  auto cell = std::move(tvLoadingCell);
  tvLoadingCell.reset();
  return cell;
}
